// A textured rectangle drawn on the screen after the 3D views: HUD elements,
// count-down digits, logos. A sprite is placed, scaled and rotated about its
// hot spot, shows a window of its texture, modulates it with a colour and
// can blink. Every sprite joins one of two class-wide lists when it is made,
// opaque or transparent by its texture, and leaves it when it is destroyed;
// `drawAll` draws the opaque ones, then the transparent ones, once per frame.
//
// Screen positions are pixels of a 640 x 448 screen, y downwards; under PAL
// they are scaled by 8/7 vertically to the 512-line display. The texture
// window runs upwards: vMax is the sprite's top edge, vMin its bottom edge.
//
// `beginQuads`, `addQuad` and `endQuads` build the GS sprites of a batch; the
// lens glare draws its flares with them.
#pragma once

#include <cstdint>

#include "lib/math/Vector4.h"
#include "lib/util/Containers.h"

namespace Lumo {
class RenderState;
}
class Texture;

class Sprite {
 public:
  static constexpr float kPalFactor = 1.1428572f;

  // The texture must not be null.
  Sprite(Texture* texture, int x, int y, int hotX, int hotY, int hidden, int depth);
  virtual ~Sprite();
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;

  // A sprite of the image texture of that name; null when there is none.
  static Sprite* create(const char* textureName, int x, int y, int hotX, int hotY, int hidden, int depth);

  void setPosition(int px, int py) {
    x = px;
    y = py;
  }
  void getPosition(int& px, int& py) const {
    px = x;
    py = y;
  }
  void setHotSpot(int hx, int hy) {
    hotX = hx;
    hotY = hy;
  }
  void setScale(float sx, float sy) {
    scaleX = sx;
    scaleY = sy;
  }
  void setScale(float s) { scaleX = scaleY = s; }
  float getScaleX() const { return scaleX; }
  float getScaleY() const { return scaleY; }
  void setRotation(float r) { rotation = r; }
  float getRotation() const { return rotation; }
  void setColor(const Math::Vector4& c) { colour = c; }
  const Math::Vector4& getColor() const { return colour; }
  void setDepth(int d) { depth = d; }
  int getDepth() const { return depth; }
  void setHidden(int h) { hidden = h; }
  int isHidden() const { return hidden; }
  void setBlinking(int on) { blinking = on; }
  int isBlinking() const { return blinking; }
  // One alpha step of 1 / n per drawn frame, in the current direction.
  void setFrameRate(int n);
  void setTextureWindow(float u0, float v0, float u1, float v1);
  void getTextureWindow(float& u0, float& v0, float& u1, float& v1) const;
  // A rectangle in texels of level 0, y downwards.
  void setTextureRect(float rx, float ry, float rw, float rh);
  Texture* getTexture() const { return texture; }

  static void setDepthWriteEnabled(int on) { depthWriteEnabled = on; }
  static int isDepthWriteEnabled() { return depthWriteEnabled; }

  void draw(Lumo::RenderState& rs);
  static void drawAll(Lumo::RenderState& rs);
  // Blending and texturing on, the usual alpha blend.
  static void beginState(Lumo::RenderState& rs);
  static void endState(Lumo::RenderState& rs);

  // Opens a batch of quads of one texture; false (and nothing written)
  // without a texture, and the caller then skips addQuad and endQuads.
  static bool beginQuads(Lumo::RenderState& rs, Texture* texture, const float& rotation);
  static void addQuad(Lumo::RenderState& rs, Texture* texture, int x, int y, int hotX, int hotY,
                      const Math::Vector4& colour, const float& rotation, float scaleX, float scaleY, float uMin,
                      float vMin, float uMax, float vMax, int depth);
  static void endQuads(Lumo::RenderState& rs);

  // Called when the race loop ends; sprites stay on their lists.
  static void shutdown() {}

  static const rt::vector<Sprite*>& opaqueList() { return opaque(); }
  static const rt::vector<Sprite*>& transparentList() { return transparent(); }

  Texture* texture;
  int32_t x, y;
  int32_t hotX, hotY;
  float scaleX = 1.0f, scaleY = 1.0f;
  float rotation = 0.0f;
  int32_t depth;
  int32_t hidden;
  int32_t blinking = 0;
  float blinkStep = 1.0f / 60.0f;
  float uMin = 0.0f, vMin = 0.0f, uMax = 1.0f, vMax = 1.0f;
  Math::Vector4 colour{1.0f, 1.0f, 1.0f, 1.0f};

  static inline int32_t depthWriteEnabled = 1;

 private:
  static rt::vector<Sprite*>& opaque();
  static rt::vector<Sprite*>& transparent();
  bool onTransparentList_ = false;
};
