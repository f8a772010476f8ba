/*
 * Keeps two shared lists of backdrops and draws each entry turned by its own slowly growing angle.
 * The fields must be set before init, which takes the speed, the list and the place in it from
 * them; a later change of priority or postDraw moves nothing. The list draws then call draw on
 * each entry in order.
 */
#include "lib/scene/Backdrop.h"

#include <cmath>
#include <cstdint>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"

namespace Sceno {

Qz::FieldList Backdrop::fields() {
  return {Qz::field("priority", &priority), Qz::field("postDraw", &postDraw), Qz::field("drawAlways", &drawAlways)};
}

Backdrop::~Backdrop() {
  // Both lists are searched, since postDraw may have changed after init.
  for (Array<Backdrop*>* list : {&preDrawList, &postDrawList}) {
    int kept = 0;
    for (int i = 0; i < list->size(); ++i)
      if ((*list)[i] != this) (*list)[kept++] = (*list)[i];
    list->setSize(kept);
  }
}

void Backdrop::init() {
  // A priority of 0 or less orders the backdrop but does not turn it (the
  // logarithm has no value there).
  if (priority > 0)
    rotationSpeed = std::log10(2.0f * static_cast<float>(priority));
  else
    rotating = false;
  if (postDraw) {
    postDrawList.append(this);
  } else {
    preDrawList.reserve(Base<Backdrop>::instances.size());
    // Equal priorities are passed over, so 3 added to 1, 3, 5 lands at index 2 and only the 5
    // moves up.
    int at = 0;
    while (at < preDrawList.size() && preDrawList[at]->priority <= priority) ++at;
    preDrawList.append(this);
    for (int i = preDrawList.size() - 1; i > at; --i) preDrawList[i] = preDrawList[i - 1];
    preDrawList[at] = this;
  }
  setFog(false);
  for (Lod& level : lod)
    for (DrawTriMesh* mesh : level.triMeshes)
      if (mesh) mesh->setSolidAlways(true);
}

void Backdrop::draw(Lumo::RenderState& rs) {
  MatrixStack& model = *rs.transformStack->model;
  model.push();
  model.markChanged();
  if (rotating) {
    if (!rs.paused) {
      rotationAngle += rotationSpeed * frameGlobals.frameTime * 0.0174533f;
      // One subtraction is enough while a step stays under a full turn.
      if (rotationAngle > 6.28319f) rotationAngle -= 6.28319f;
    }
    model.top() = Math::Matrix4::identity;
    model.top().setRotationY(rotationAngle);
    model.markChanged();
  }
  Geometry::draw(rs);
  model.pop();
  model.markChanged();
}

void Backdrop::drawPreDrawList(Lumo::RenderState& rs) {
  for (Backdrop* b : preDrawList) b->draw(rs);
}

void Backdrop::drawPostDrawList(Lumo::RenderState& rs) {
  for (Backdrop* b : postDrawList) b->draw(rs);
}

void Backdrop::setPriorityFromName(const char* text) {
  int64_t value = 0;
  bool inRun = false;
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c >= '0' && *c <= '9') {
      if (!inRun) value = 0;
      inRun = true;
      // Once the value reaches INT32_MAX further digits are ignored, so int64_t cannot overflow
      // and the cap below applies.
      if (value < INT32_MAX) value = value * 10 + (*c - '0');
    } else {
      inRun = false;
    }
  }
  priority = value < INT32_MAX ? static_cast<int32_t>(value) : INT32_MAX;
}

}  // namespace Sceno
