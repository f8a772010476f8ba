/*
 * Draws a colour overlay over the picture in one of two ways: as a triangle strip through the
 * render state, or as a hardware sprite in a packet of its own. Both ways do nothing while the
 * transition is inactive, and otherwise call update() first, so drawing is what moves the fade
 * along. The colour must be set before that, as update() only mixes the two end points that
 * setColor() leaves behind.
 */
#include "lib/viewer/ColorFade.h"

#include "lib/Lumo/Im.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/Packet.h"

namespace {

constexpr uint8_t kRgbaq = 0x01, kXyz2 = 0x05, kAlpha1 = 0x42;
// PACKED, one register (A+D), PRIM preset, EOP.
constexpr uint64_t kGifPackedAd = uint64_t(1) << 15 | uint64_t(1) << 46 | uint64_t(1) << 60;
constexpr uint64_t kGifAdRegs = 0xE;
// A sprite with alpha blending.
constexpr uint64_t kPrimBlendedSprite = 0x46;
// (Cs - Cd) x As / 128 + Cd.
constexpr uint64_t kAlphaOver = 0x44;
constexpr uint64_t kQOne = uint64_t(0x3F800000) << 32;

// Packs a vertex with x and y in sixteen bits each and z above them. The coordinates are in
// sixteenths of a pixel, so callers multiply by 16: pixel 100 is passed as 1600.
uint64_t xyz(int32_t x, int32_t y, uint32_t z) {
  return uint64_t(uint32_t(x) & 0xFFFF) | uint64_t(uint32_t(y) & 0xFFFF) << 16 | uint64_t(z) << 32;
}

uint64_t rgbaq(const Math::Vector4& c) {
  auto byte = [](float v, float scale) { return uint64_t(uint32_t(int32_t(v * scale)) & 0xFF); };
  return byte(c.x, 255.0f) | byte(c.y, 255.0f) << 8 | byte(c.z, 255.0f) << 16 | byte(c.w, 128.0f) << 24 | kQOne;
}

}  // namespace

void ColorFade::update() {
  progress = advance();
  // A linear mix: a FadeOut at t = 0.25 has alpha 0 * 0.75 + 1 * 0.25 = 0.25.
  const float t = progress;
  colour = fromColour * (1.0f - t) + toColour * t;
}

void ColorFade::draw(Lumo::RenderState& rs) {
  if (!isActive()) return;
  update();
  rs.setBlending(1);
  rs.setTexturing(0);
  rs.setAlphaTestEnable(0);
  // Without the depth test the overlay covers the scene whatever its depth, and without depth
  // writes it leaves the stored depths alone.
  rs.setDepthTest(0);
  rs.setDepthWrite(0);
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);

  TransformStack& ts = *rs.transformStack;
  // With identity view and model matrices, the corners at -1 and 1 land exactly on the edges of
  // the viewport.
  TransformStack::setOrtho(*ts.projection, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 0.0f);
  ts.view->load(Math::Matrix4::identity);
  ts.model->load(Math::Matrix4::identity);
  ts.setModelRecord(nullptr);
  ts.projectionChanged();
  ts.modelViewChanged();

  Im::begin(rs, Im::TRIANGLE_STRIP);
  Im::color(rs, colour);
  for (const Math::Vector4& v : {Math::Vector4(-1.0f, -1.0f, 0.0f, 1.0f), Math::Vector4(1.0f, -1.0f, 0.0f, 1.0f),
                                 Math::Vector4(-1.0f, 1.0f, 0.0f, 1.0f), Math::Vector4(1.0f, 1.0f, 0.0f, 1.0f)})
    Im::vertex(rs, v);
  Im::end(rs);

  // Only the depth switches go back on; blending, texturing and the alpha test stay as set above.
  rs.setDepthTest(1);
  rs.setDepthWrite(1);
}

Psx2::Packet& ColorFade::immediatePacket() {
  static Psx2::Packet* packet = new Psx2::Packet(64, 1, "immediatePacket");
  return *packet;
}

void ColorFade::drawDirect() {
  if (!isActive()) return;
  update();
  const Lumo::Window& w = Lumo::Window::instance();
  const int32_t x0 = w.offsetX, y0 = w.offsetY;
  const int32_t x1 = x0 + w.getWidth(), y1 = y0 + w.getHeight();

  Psx2::Packet& p = immediatePacket();
  p.reset();
  p.cnt();
  p.beginDirect();
  p.gifBegin(kGifPackedAd | kPrimBlendedSprite << 47, kGifAdRegs);
  p.adPair(kAlphaOver, kAlpha1);
  p.adPair(rgbaq(colour), kRgbaq);
  // The second vertex completes the sprite, so the blend and colour registers have to be written
  // before this pair.
  p.adPair(xyz(x0 * 16, y0 * 16, 3), kXyz2);
  p.adPair(xyz(x1 * 16, y1 * 16, 3), kXyz2);
  p.gifEnd();
  p.endDirect();
  p.closeTag();
  p.end();
  p.closeTag();
  p.sendInterrupt(true);
}

// Both ends share the same red, green and blue, so the mix changes nothing but the alpha.
void FadeIn::setColor(const Math::Vector3& c) {
  fromColour = Math::Vector4(c, 1.0f);
  toColour = Math::Vector4(c, 0.0f);
}

void FadeOut::setColor(const Math::Vector3& c) {
  fromColour = Math::Vector4(c, 0.0f);
  toColour = Math::Vector4(c, 1.0f);
}
