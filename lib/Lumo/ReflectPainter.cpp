/*
 * Draws a mesh in one or two unlit passes, choosing by distance whether a reflection goes under
 * the base texture. draw() refreshes the cached normal matrix, uploads it with the model matrix
 * and camera vectors, then runs the reflection batches before the base ones. The cache is shared
 * by all painters of the class.
 */
#include "lib/Lumo/ReflectPainter.h"

#include <cmath>

#include "console/ee/Console.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu1Program.h"

ReflectPainter::MatrixCache ReflectPainter::cache;

void ReflectPainter::draw(DrawTriMesh* mesh, const Array<int>&, Lumo::RenderState& rs) {
  if (reflectPainterHidden) return;
  rs.lastPainter = this;
  PainterStats::counters.reflectItems += 1;
  PainterStats::counters.reflectTris += mesh->numTriangles;
  Texture* base = Multitexture::textureAt(textures, 0);
  if (ImageTexture* image = base ? base->getImageTexture() : nullptr) image->setTransparencyState(rs, false);

  float f = rs.reflectionScale;
  // Below 1 the scale is cut to a fifth and then squared: 0.5 becomes 0.1, which shrinks the limit
  // from 4,000,000 to 40,000, or 200 units at zoom 1.
  if (f < 1.0f) f *= 0.2f;
  const float distance = mesh->owner ? mesh->owner->getLodDistance() : 0.0f;
  const bool reflectionWanted =
      distance < kReflectionDistanceSquared * rs.zoomSquared * f * f && reflectionTexture != nullptr;

  const Math::Matrix4& model = rs.transformStack->model->top();
  ModelRecord* record = rs.transformStack->getModelRecord();
  // A record's model matrix must stay the same within a frame, since a later change would not be
  // noticed here.
  if (cache.frame != frameGlobals.frameCounter || cache.record != record) {
    cache.frame = frameGlobals.frameCounter;
    cache.record = record;
    // The inverse transpose keeps normals perpendicular to their surfaces under uneven scaling.
    cache.invModelT.setInvertedAffine(model).transpose();
    ++cache.inversions;
  }

  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  const int count = batches.size();
  if (count == 0) return;
  const int step = groupStep(), g = step - 1;
  // A mismatch is only reported; both loops below stop at `count`, so they never read past the
  // list.
  if (count % step != 0)
    ee::consoleOut() << "ReflectPainter::Draw - odd number of draw lists: " << "size=" << count
                     << " passes=" << step << "\n";

  // The horizontal view direction; straight up or down it has none, and
  // x alone is read: (1, 0, 0).
  const Math::Vector4& view = rs.cameraDirection;
  const float length = std::sqrt(view.x * view.x + view.z * view.z);
  struct alignas(16) {
    Math::Matrix4 invModelT, model;
    Math::Vector4 cameraPosition, direction;
  } upload{cache.invModelT, model, rs.cameraPosition,
           length > 0.0f ? Math::Vector4(view.x / length, 0.0f, view.z / length, 0.0f)
                         : Math::Vector4(1.0f, 0.0f, 0.0f, 0.0f)};
  // Two matrices of four quadwords and two vectors make 10, filling VU1 addresses 28 to 37. The
  // member order is the upload order.
  static_assert(sizeof upload == 10 * 16);
  rs.appendVu1(kVu1Matrices, &upload, 10);

  const bool reflectionOn = reflectionWanted && !reflectPainterPassHidden;
  if (reflectionOn)
    rs.setBlendFunc(Lumo::BLEND_ONE_MINUS_SRC_ALPHA, Lumo::BLEND_SRC_ALPHA);
  else
    rs.setBlendFunc(Lumo::BLEND_ONE, Lumo::BLEND_ZERO);
  Psx2::Packet& packet = *rs.currentPacket;
  if (reflectionOn) {
    rs.textureContextMode = 3;
    reflectionTexture->bind(rs);
    for (int s = 0; s < count; s += step) callBatch(packet, batches[s], Lumo::Vu1::kReflect);
  }
  rs.textureContextMode = 2;
  if (base) {
    base->bind(rs);
    rs.setAlphaTestEnable(0);
  } else {
    rs.setTexturing(0);
    rs.setBlending(0);
    rs.setAlphaTestEnable(0);
  }
  // Starts at the last batch of the first group: with three passes the step is 4, so batches 3, 7,
  // 11 and so on are drawn.
  for (int s = g; s < count; s += step) callBatch(packet, batches[s], Lumo::Vu1::kDispatcher);
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
}

Painter* ReflectPainter::clone() {
  auto* c = Multitexture::copyOf(*this);
  // The clone points to the same texture object.
  c->reflectionTexture = reflectionTexture;
  return c;
}
