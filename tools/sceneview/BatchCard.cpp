#include "tools/sceneview/BatchCard.h"

#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu1Program.h"
#include "tools/testsupport/StripBatch.h"

namespace sceneview {

namespace {

namespace Vu1 = Lumo::Vu1;

// A quad of the plane z = 0 with the texture once across it, top left at (x, y).
DrawDataEntry quadAt(int16_t x, int16_t y) {
  const int16_t r = int16_t(x + 300), b = int16_t(y - 300);
  return lumotest::stripBatch({{x, b, 0, 0, 4096}, {x, y, 0, 0, 0}, {r, b, 0, 4096, 4096}, {r, y, 0, 4096, 0}});
}

// Binds the texture of that name, or turns texturing off without one.
void bindOrPlain(Lumo::RenderState& rs, const char* name) {
  ImageTexture* t = Base<ImageTexture>::find(name);
  if (!t) {
    rs.setTexturing(0);
    return;
  }
  rs.textureContextMode = 2;
  t->bind(rs);
}

}  // namespace

void drawBatchCard(Lumo::RenderState& rs) {
  // Built once: the batches stay in guest memory, referenced in place.
  static const DrawDataEntry left = quadAt(-500, 200), right = quadAt(200, 200);
  static const DrawDataEntry floor = lumotest::stripBatch({{-300, -150, -2000}, {300, -150, -2000}, {0, -150, 1500}}, 200);
  Psx2::Packet& packet = *rs.currentPacket;
  rs.appendVu1(Vu1::kMatrix, rs.transformStack->getModelViewProjection().m, 4);
  bindOrPlain(rs, "checker");
  Painter::callBatch(packet, left, Vu1::kDispatcher);
  Painter::callBatch(packet, right, Vu1::kDispatcher);
  Painter::callProgram(packet, Vu1::kEnd);
  bindOrPlain(rs, "stripes");
  Painter::callBatch(packet, right, Vu1::kFillPass);
  rs.setTexturing(0);
  Painter::callBatch(packet, floor, Vu1::kDispatcher);
  rs.setTexturing(1);
}

}  // namespace sceneview
