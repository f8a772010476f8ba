/*
 * Builds fading polygons from script instances and draws them in immediate mode. The constructor
 * registers each quad, reads its script values, derives centre and normal, and sets valid only
 * when corners, texture coordinates and texture all fit together. drawAll passes the valid quads
 * of one layer to updateAndDraw, which both advances the fade and draws, so a quad's timer and
 * alpha move on once per call. The file-wide list owns the quads that createAll makes, and
 * deleteAll frees them.
 */
#include "lib/Lumo/FadeQuad.h"

#include <cmath>
#include <cstddef>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector4.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&FadeQuad::describe>();

// A function-local static is built on first use, so the list exists whatever the order of static
// initialisation.
rt::vector<FadeQuad*>& quads() {
  static rt::vector<FadeQuad*> list;
  return list;
}

}  // namespace

// offsetof on a class with virtual functions is conditionally supported; the
// compilers we use give the plain byte offset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* FadeQuad::describe() {
  (void)described;
  // The class is described once; later calls get the cached description and add no second set of
  // variables.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("FadeQuad");
  cls->add(new InstanceVariable(SymbolName("verts"), offsetof(FadeQuad, verts),
                                ValueConverter<rt::vector<Math::Vector3>>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("uvs"), offsetof(FadeQuad, uvs),
                                 ValueConverter<rt::vector<Math::Vector2>>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("activateMinDist"), offsetof(FadeQuad, activateMinDist),
                                 ValueConverter<float>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("minTriggerTime"), offsetof(FadeQuad, minTriggerTime),
                                 ValueConverter<float>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("layer"), offsetof(FadeQuad, layer), ValueConverter<int>::instance(),
                                 nullValue()))
      ->add(new InstanceVariable(SymbolName("textureName"), offsetof(FadeQuad, textureName),
                                 ValueConverter<rt::string>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("dotFactor"), offsetof(FadeQuad, dotFactor),
                                 ValueConverter<float>::instance(), nullValue()));
  return cls;
}
#pragma GCC diagnostic pop

FadeQuad::FadeQuad(const char* instanceName) {
  // Registered before any check, so that a quad rejected below is still freed by deleteAll;
  // drawAll skips it because valid stays 0.
  quads().push_back(this);
  configure(instanceName);
  if (verts.size() < 3) {
    LOG_MESSAGE(LOG_WARNING, "FadeQuad '" << getName() << "' has " << verts.size()
                                          << " corners; it needs at least 3 and is not drawn");
    return;
  }
  Math::Vector3 sum(0.0f, 0.0f, 0.0f);
  for (const Math::Vector3& v : verts) sum = sum + v;
  float n = static_cast<float>(verts.size());
  center = Math::Vector3(sum.x / n, sum.y / n, sum.z / n);
  // Both edges start at the second corner. For corners (0,0,0), (4,0,0), (0,0,4) they become
  // (-1,0,0) and about (-0.71,0,0.71); their cross product is (0,0.71,0), which the last normalize
  // stretches to (0,1,0).
  Math::Vector3 e1 = verts[0] - verts[1];
  Math::Vector3 e2 = verts[2] - verts[1];
  e1.normalize();
  e2.normalize();
  normal = Math::cross(e1, e2);
  normal.normalize();
  activateMinDistSquared = activateMinDist * activateMinDist;
  // Without texture coordinates the quad is drawn plain white and textureName is not looked up.
  if (uvs.empty()) {
    valid = 1;
    return;
  }
  if (uvs.size() != verts.size()) {
    LOG_MESSAGE(LOG_WARNING, "FadeQuad '" << getName() << "' has " << uvs.size() << " texture coordinates for "
                                          << verts.size() << " corners and is not drawn");
    return;
  }
  // Looked up only here, so the image texture has to be loaded before the quad is created.
  texture = Base<ImageTexture>::find(textureName.c_str());
  if (!texture) {
    LOG_MESSAGE(LOG_WARNING, "FadeQuad '" << getName() << "': no image texture '" << textureName
                                          << "' is loaded; the quad is not drawn");
    return;
  }
  valid = 1;
}

void FadeQuad::createAll() {
  Class* cls = describe();
  // The names are copied first, so the instance list is not being walked while constructors run. A
  // second call would add a second set of quads.
  rt::vector<rt::string> names;
  for (Scope* instance : cls->getInstances()) names.push_back(instance->getName());
  for (const rt::string& name : names) new FadeQuad(name.c_str());
}

void FadeQuad::drawAll(Lumo::RenderState& rs, int layer) {
  rt::vector<FadeQuad*>& list = quads();
  // The test comes before the decrement, so the unsigned index stops after 0 and an empty list is
  // never indexed.
  for (std::size_t i = list.size(); i-- > 0;)
    if (list[i]->valid && list[i]->layer == layer) list[i]->updateAndDraw(rs);
}

const rt::vector<FadeQuad*>& FadeQuad::all() { return quads(); }

void FadeQuad::deleteAll() {
  rt::vector<FadeQuad*> list;
  list.swap(quads());
  for (FadeQuad* q : list) delete q;
}

void FadeQuad::updateAndDraw(Lumo::RenderState& rs) {
  Math::Vector3 camera(rs.cameraPosition.x, rs.cameraPosition.y, rs.cameraPosition.z);
  Math::Vector3 away = center - camera;
  // Out of range, the quad is not drawn and its timer and alpha stand still; they carry on from
  // there when the camera returns.
  if (!(away.dot(away) < activateMinDistSquared)) return;
  float dt = frameGlobals.frameTime;
  // Time in range adds up over separate visits: with a minTriggerTime of 2, stays of 1.5 and 0.6
  // are enough together.
  timer += dt;
  if (!(timer > minTriggerTime)) return;
  if (!triggered) {
    alpha = 0.0f;
    triggered = 1;
  }
  Math::Vector3 view(rs.cameraDirection.x, rs.cameraDirection.y, rs.cameraDirection.z);
  double c = normal.dot(view);
  // Rounding can push the dot product of two unit vectors just past 1, where acos would give NaN.
  c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
  float theta = static_cast<float>(std::acos(c));
  // Looking along the normal gives an angle of 0 and no gain. At a right angle, with dotFactor
  // 3.14 and dt 0.02, the gain is about 0.099 a frame, so the quad is opaque after eleven frames.
  float gain = theta * dotFactor * dt;
  // A negative dotFactor adds nothing, so alpha never falls.
  alpha += gain > 0.0f ? gain : 0.0f;
  if (!(alpha > 0.0f)) return;
  if (alpha > 1.0f) alpha = 1.0f;

  if (texture)
    texture->bind(rs);
  else
    rs.setTexturing(0);
  rs.setBlending(1);
  rs.setAlphaTestEnable(0);
  MatrixStack& model = *rs.transformStack->model;
  // The corners are already world positions, as the comparison of center with the camera shows, so
  // they are drawn under an identity model matrix. The change is marked after the push and again
  // after the pop, because the top matrix differs each time.
  model.push(Math::Matrix4::identity);
  model.markChanged();
  Im::begin(rs, Im::TRIANGLE_STRIP);
  Im::color4f(rs, 1.0f, 1.0f, 1.0f, alpha);
  for (std::size_t i = verts.size(); i-- > 0;) {
    if (!uvs.empty()) Im::texCoordv(uvs[i]);
    alignas(16) Math::Vector4 corner(verts[i].x, verts[i].y, verts[i].z, 1.0f);
    Im::vertex(rs, corner);
  }
  Im::end(rs);
  rs.setBlending(0);
  model.pop();
  model.markChanged();
}
