/*
 * Brightens the screen and places flare sprites from how directly a view faces the sun and how
 * much of it the depth buffer shows. init must run first: it reads the script values and makes the
 * query buffers, the texture list and the flares. For each view, update then calls
 * computeIntensity, which queues this frame's depth read, uses the one from a frame earlier and
 * leaves its result in `intensity`. draw reads that same member, so it has to follow update before
 * another view overwrites it.
 */
#include "lib/scene/LensGlare.h"

#include <cmath>
#include <cstddef>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Texture.h"
#include "lib/config/Class.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"
#include "lib/scene/Flare.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Sceno::LensGlare::describe>();

// T has to be the declared type of the field at `offset`: offsetof gives a bare number, so the
// compiler cannot catch a converter of the wrong type.
template <typename T>
InstanceVariable* key(const char* name, std::size_t offset) {
  return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), ValueConverter<T>::instance(),
                              nullValue());
}

Math::Vector3 xyz(const Math::Vector4& v) { return Math::Vector3(v.x, v.y, v.z); }

Lumo::Window& windowOf(Lumo::RenderState& rs) { return rs.window ? *rs.window : Lumo::Window::instance(); }

}  // namespace

namespace Sceno {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* LensGlare::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("LensGlare");
  cls->add(key<bool>("enabled", offsetof(LensGlare, enabled)))
      ->add(key<Math::Vector4>("position", offsetof(LensGlare, position)))
      ->add(key<Math::Vector3>("direction", offsetof(LensGlare, direction)))
      ->add(key<Math::Vector3>("amplitude", offsetof(LensGlare, amplitude)))
      ->add(key<Math::Vector3>("threshold", offsetof(LensGlare, threshold)))
      ->add(key<float>("intensityFactor", offsetof(LensGlare, intensityFactor)))
      ->add(key<int>("width", offsetof(LensGlare, width)))
      ->add(key<int>("height", offsetof(LensGlare, height)))
      ->add(key<float>("range", offsetof(LensGlare, range)))
      ->add(key<rt::vector<rt::string>>("flareTextureNames", offsetof(LensGlare, flareTextureNames)));
  return cls;
}
#pragma GCC diagnostic pop

LensGlare::LensGlare(int views) {
  for (int i = 0; i < views; ++i) queries.append(nullptr);
}

// Reads still queued point into the pair's pixel buffers, so they are cancelled before the pair is
// deleted. The textures were looked up, not made here, and are left alone.
LensGlare::~LensGlare() {
  for (Flare* f : flares) delete f;
  for (QueryPair* q : queries) {
    if (q && window_)
      for (Lumo::PixelQuery& r : q->records) window_->cancelPixelQuery(r);
    delete q;
  }
}

void LensGlare::init() {
  configure("LensGlare");
  const LensGlare defaults(0);
  for (int32_t LensGlare::*side : {&LensGlare::width, &LensGlare::height})
    if (this->*side < 1 || this->*side > kMaxSide) {
      LOG_MESSAGE(LOG_WARNING, "LensGlare '" << getName() << "': " << (side == &LensGlare::width ? "width" : "height")
                                             << " " << this->*side << " is not within 1.." << kMaxSide << "; "
                                             << defaults.*side << " is used");
      this->*side = defaults.*side;
    }
  // Rows are padded to a multiple of four pixels: a width of 10 gives 12, and 12 stays 12.
  rowStride = (width + 3) & ~3;
  for (QueryPair*& pair : queries) {
    if (pair && window_)
      for (Lumo::PixelQuery& r : pair->records) window_->cancelPixelQuery(r);
    delete pair;
    pair = new QueryPair();
    for (int parity = 0; parity < 2; ++parity) {
      pair->pixels[parity].assign(static_cast<std::size_t>(rowStride) * static_cast<std::size_t>(height), 0u);
      // The record points straight into the vector, which must not be resized while the record can
      // be queued.
      pair->records[parity].destination = pair->pixels[parity].data();
    }
  }
  position.w = 1.0f;
  direction.normalize();

  // A missing texture leaves no gap, so textureType counts the textures found: with names a, b, c
  // and no b, index 1 is c.
  for (const rt::string& name : flareTextureNames) {
    ImageTexture* t = Base<ImageTexture>::find(name.c_str());
    if (t)
      flareTextures.append(t);
    else
      LOG_MESSAGE(LOG_WARNING, "LensGlare '" << getName() << "': Cannot find flare texture '" << name << "'");
  }
  if (flareTextures.empty()) return;

  rt::vector<rt::string> names;
  for (Scope* instance : Flare::describe()->getInstances()) names.push_back(instance->getName());
  for (const rt::string& name : names) {
    auto* flare = new Flare();
    flare->configure(name.c_str());
    // flarePlace and draw index flareTextures unchecked, so textureType is forced into range here:
    // with two textures, -3 becomes 0 and 5 becomes 1. The early return above keeps the size from
    // being 0.
    if (flare->textureType < 0) {
      LOG_MESSAGE(LOG_WARNING, "Flare '" << name << "': textureType " << flare->textureType
                                         << " is negative; 0 is used");
      flare->textureType = 0;
    }
    if (flare->textureType >= flareTextures.size()) {
      LOG_MESSAGE(LOG_WARNING, "Flare '" << name << "' is trying to access texture " << flare->textureType
                                         << " outside of the " << flareTextures.size()
                                         << " found; the last one is used");
      flare->textureType = flareTextures.size() - 1;
    }
    flares.append(flare);
  }
}

float LensGlare::computeIntensity(Lumo::RenderState& rs, int view) {
  // A view beyond the constructor's count, or a glare not initialised, has none.
  if (view < 0 || view >= queries.size() || !queries[view]) return intensity = 0.0f;
  const Math::Vector3 sun = xyz(position);
  const Math::Vector3 camera = xyz(rs.cameraPosition), forward = xyz(rs.cameraDirection);
  Math::Vector3 away = camera - sun;
  const float distance = away.length();
  // A camera at the sun sees no glare.
  if (!(distance > 0.0f)) return intensity = 0.0f;
  away = away * (1.0f / distance);
  // `away` runs from the sun to the camera, so dot is -1 when the camera looks straight at the
  // sun. With range 0.1 the outer cone is dot < -0.8 and the inner one dot < -0.9. The read is
  // queued throughout the outer cone, so that an answer can be ready when the sun enters the inner
  // one.
  const float dot = away.dot(forward);
  // Outside the outer cone, or on or behind the camera's plane (the
  // projection's w not above 0), nothing is read.
  if (!(dot < 2.0f * range - 1.0f) || !(dot < 0.0f)) return intensity = 0.0f;

  const int32_t n = frameGlobals.frameCounter;
  QueryPair& pair = *queries[view];
  // In frame 7, record 1 is queued here and record 0, queued in frame 6, is read below.
  Lumo::PixelQuery& now = pair.records[n & 1];
  Lumo::Window& window = windowOf(rs);
  int x = -1, y = -1;
  window.worldToScreen(rs, position, x, y, width, height);
  now.kind = 2;
  now.x = x;
  now.y = y;
  // Whole padded rows are read; the count below skips the padding columns.
  now.width = rowStride;
  now.height = height;
  window.addPixelQuery(now);
  window_ = &window;

  if (!(dot < range - 1.0f)) return intensity = 0.0f;
  const Lumo::PixelQuery& last = pair.records[(n & 1) ^ 1];
  float coverage = 0.0f;
  // An answer counts only when stamped with this frame. If no read was queued last frame, the
  // record is stale and coverage stays 0.
  if (last.result == n) {
    const uint32_t* row = pair.pixels[(n & 1) ^ 1].data();
    int32_t clear = 0;
    for (int32_t r = 0; r < height; ++r, row += rowStride)
      for (int32_t c = 0; c < width; ++c)
        if ((row[c] & 0xFFFFFFu) == 0) ++clear;
    coverage = float(clear) / float(width * height);
  }
  // With range 0.1, dot -0.98, half the pixels clear and a factor of 1, this is 0.08 / 0.1 * 0.5 =
  // 0.4. It falls to 0 at the edge of the inner cone.
  return intensity = (range - (1.0f + dot)) / range * coverage * intensityFactor;
}

void LensGlare::update(Lumo::RenderState& rs, int view) {
  if (!enabled) return;
  const float i = computeIntensity(rs, view);
  // The negated comparison also sends a NaN down the path that switches the scaling off.
  if (!(i > kMinIntensity)) {
    rs.setColorScaling(0);
    return;
  }
  rs.setColorScaling(1);
  rs.setColorScale(Math::Vector3(1.0f + amplitude.x * i, 1.0f + amplitude.y * i, 1.0f + amplitude.z * i));
  rs.setColorOffset(threshold);
}

bool LensGlare::flarePlace(Lumo::RenderState& rs, const Flare& flare, float d, int& x, int& y,
                           float& w) const {
  const Math::Vector3 camera = xyz(rs.cameraPosition), forward = xyz(rs.cameraDirection);
  const Math::Vector3 centre = camera + forward * d;
  // `line` points from the sun to a point at distance d straight ahead of the camera, so going
  // against it leads toward the sun. For a distant sun the screen offset follows lineDist / (1 +
  // lineDist): 0 is the centre, 1 lies halfway to the sun's image and -0.5 mirrors that image
  // through the centre.
  Math::Vector3 line = centre - xyz(position);
  const float length = line.length();
  if (!(length > 0.0f)) return false;
  line = line * (1.0f / length);
  w = -forward.dot(line);
  // The point's depth along the view is d * (1 + lineDist): a flare at or
  // behind the camera's plane, or a line not toward the screen, is not drawn.
  if (!(w > 0.0f) || !(flare.lineDist > -1.0f)) return false;
  const Math::Vector3 point = centre - line * (flare.lineDist * d / w);

  const ImageTexture* t = flareTextures[flare.textureType];
  const int sizeX = static_cast<int>(float(t->getWidth(0)) * flare.xScale);
  const int sizeY = static_cast<int>(float(t->getHeight(0)) * flare.yScale);
  // The centre in pixels of the target, then in the sprites' screen units
  // (640 x 448; a half-height target counts two units a line, and PAL's
  // lines are 7/8 of a unit).
  Lumo::Window& window = windowOf(rs);
  int cx = -1, cy = -1;
  window.worldToScreen(rs, Math::Vector4(point.x, point.y, point.z, 1.0f), cx, cy, 0, 0);
  if (cx == -1 && cy == -1) return false;
  float down = 2.0f / float(window.yScale());
  if (frameGlobals.palMode) down /= Sprite::kPalFactor;
  x = cx - sizeX / 2;
  y = static_cast<int>(std::floor(float(cy) * down)) - sizeY / 2;
  return true;
}

void LensGlare::draw(Lumo::RenderState& rs, float d) {
  if (flareTextures.empty() || intensity < kMinIntensity) return;
  Sprite::beginState(rs);
  for (const Flare* flare : flares) {
    int x = 0, y = 0;
    float w = 0.0f;
    if (!flarePlace(rs, *flare, d, x, y, w)) continue;
    Math::Vector4 colour = flare->color;
    // Alpha is scaled by at least one half: an intensity of 0.2 gives 0.5, and 0.8 gives 0.8.
    colour.w *= intensity < 0.5f ? 0.5f : intensity;
    ImageTexture* t = flareTextures[flare->textureType];
    const float flat = 0.0f;
    if (!Sprite::beginQuads(rs, t, flat)) continue;
    // The quad shrinks with the square of the cosine as the view turns from the sun: 0.9 gives
    // 0.81 of the size.
    Sprite::addQuad(rs, t, x, y, 0, 0, colour, flat, flare->xScale * w * w, flare->yScale * w * w, 0.0f, 0.0f, 1.0f,
                    1.0f, 0);
    Sprite::endQuads(rs);
  }
  Sprite::endState(rs);
}

}  // namespace Sceno
