// sceneview --skid (with --scene skid and the sample script examples/skid.drv):
// the car-like movable plays the scene's scripted slide down the start
// straight. Each frame, as the car lays its tyre marks, each of its four
// wheels feeds its ribbons at its foot on the road: a sliding wheel on the dry
// road its skid ribbon, a rear wheel on the wet patch its fading water
// ribbon; a wheel that lifts or stops sliding breaks its ribbons, so the next
// mark starts a new strip.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "lib/math/Vector3.h"
#include "lib/scene/DynamicGeometry.h"

class DRAV;
class Texture;
namespace Sceno {
class Movable;
}

namespace sceneview {

class SceneHost;

// What one wheel does with its ribbons in a frame. `contact`: it touches the
// road; `wet`: the road under it is wet; `sliding`: its tyre slides;
// `moving`: its velocity is not zero.
struct TyreMarks {
  bool water = false, skid = false;
  bool breakWater = false, breakSkid = false;
};
TyreMarks tyreMarks(bool contact, bool wet, bool sliding, bool moving);

// A car's four wheels' ribbons, made as the car's set-up makes them, and the
// frame step of the slide that feeds them.
class SkidMarks {
 public:
  // A downward ray from above a wheel's foot: the road's point and normal;
  // false when it finds no road.
  using Ground = std::function<bool(const Math::Vector3& foot, Math::Vector3& point, Math::Vector3& normal)>;

  // Skid ribbons on every wheel, water ribbons on the rear ones, from the
  // game's keys; `rubber` and `water` are its skid textures 0 and 1.
  SkidMarks(const DRAV& keys, Texture* rubber, Texture* water);
  // The slide at `seconds`, `dt` after the last step.
  void step(float seconds, float dt, const Ground& ground);
  // The wheel's foot in the world with the car in its pose at `seconds`.
  static Math::Vector3 footAt(int wheel, float seconds);

  Sceno::DynamicGeometry& skid(int wheel) { return *skid_[static_cast<std::size_t>(wheel)]; }
  // Null for a front wheel.
  Sceno::FadingDynamicGeometry* water(int wheel) { return water_[static_cast<std::size_t>(wheel)].get(); }

 private:
  std::array<std::unique_ptr<Sceno::DynamicGeometry>, 4> skid_;
  std::array<std::unique_ptr<Sceno::FadingDynamicGeometry>, 4> water_;
  std::array<Math::Vector3, 4> last_;
  bool moved_ = false;
};

class SkidDemo {
 public:
  // After the host's set-up: finds the car and makes its ribbons from the
  // game's keys; false with a message when the car or the skid textures are
  // missing or a key cannot make a ribbon.
  bool start(const SceneHost& host, std::string& error);
  bool active() const { return car_ != nullptr; }
  // One frame of the slide, before the views: the car moved, the marks laid.
  void step();

 private:
  Sceno::Movable* car_ = nullptr;
  std::unique_ptr<SkidMarks> marks_;
  int frame_ = 0;
};

}  // namespace sceneview
