// The glare of the sun ("LensGlare"): the screen brightens, and a row of
// flares is drawn, while a view looks toward the configured sun position.
//
// Each view and frame measures how directly the camera looks at the sun (two
// cones about the view direction, given by `range` as 1 - cosine of the inner
// half angle; the outer cone is twice as wide in that measure) and how much
// of the sun the scene hides, from a `width` x `height` rectangle of the
// depth buffer around the sun's screen position. The depth is read back by
// the window after the frame: a read queued in frame n is answered at the
// swap that opens frame n + 1 and used then, so each view keeps two query
// records and uses them by the parity of the frame counter. A pixel counts as
// clear when its low 24 bits are 0 (nothing drawn in front of the sun).
//
// `update` puts the brightness into the render state's colour scale; `draw`
// puts the flares (`Flare`, script class "Flare") on the line from the sun
// through the centre of the screen.
//
//   LensGlare LensGlare;
//   LensGlare.position = {400, 60, -900, 1};
//   LensGlare.flareTextureNames = {"flareHalo", "flareDisk"};
//   Flare ring; ring.textureType = Flare::TEXTURE_HALO; ring.lineDist = 2;
//
// Guards: a camera at the sun, and a sun or flare point on or behind the
// camera's plane (where the projection's w is 0 or negative), give no glare
// and no flare. `init` rejects a `width` or `height` outside 1..kMaxSide and
// a negative `textureType` with a warning naming the object and the key, and
// uses the default.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Window.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"
#include "lib/util/Containers.h"

class ImageTexture;
namespace Lumo {
class RenderState;
}

namespace Sceno {

class Flare;

class LensGlare : public ConfigObject {
 public:
  // Intensities above this turn the colour scaling on; the flares need at
  // least this much.
  static constexpr float kMinIntensity = 0.1f;
  // Largest width or height of the depth rectangle.
  static constexpr int32_t kMaxSide = 1024;

  // The pixel-query records of one view and their buffers: [frame counter parity].
  struct QueryPair {
    Lumo::PixelQuery records[2];
    rt::vector<uint32_t> pixels[2];
  };

  explicit LensGlare(int views);
  ~LensGlare() override;
  LensGlare(const LensGlare&) = delete;
  LensGlare& operator=(const LensGlare&) = delete;
  Class* getClass() override { return describe(); }
  static Class* describe();

  // Configures from "LensGlare", makes the query records and their buffers,
  // finds the flare textures and makes the flares of the script.
  void init();
  // The view's intensity, then its colour scaling (see the header comment).
  void update(Lumo::RenderState& rs, int view);
  // The flares, with the camera's near clipping distance.
  void draw(Lumo::RenderState& rs, float nearDistance);
  // This frame's intensity for the view: the cones, the query of this frame
  // queued, the coverage of the last frame's answered query.
  float computeIntensity(Lumo::RenderState& rs, int view);
  // The top-left corner of the flare's sprite (the sprites' screen units)
  // and w, the cosine between the view and the line toward the sun; false
  // when the flare is not drawn.
  bool flarePlace(Lumo::RenderState& rs, const Flare& flare, float nearDistance, int& x, int& y, float& w) const;

  int views() const { return queries.size(); }
  QueryPair& queryPair(int view) { return *queries[view]; }

  bool enabled = false;
  Math::Vector4 position{0.0f, 1000.0f, 0.0f, 1.0f};
  Math::Vector3 direction{0.0f, -1.0f, 0.0f};
  Math::Vector3 amplitude{0.99f, 0.99f, 0.0f};
  Math::Vector3 threshold{32.0f, 32.0f, 32.0f};
  float intensityFactor = 1.0f;
  int32_t width = 10;
  int32_t height = 5;
  float range = 0.1f;
  rt::vector<rt::string> flareTextureNames;

  int32_t rowStride = 0;
  float intensity = 0.0f;
  Array<Flare*> flares;
  Array<ImageTexture*> flareTextures;
  Array<QueryPair*> queries;

 private:
  // The window that has the reads; they are taken back when the glare goes.
  Lumo::Window* window_ = nullptr;
};

}  // namespace Sceno
