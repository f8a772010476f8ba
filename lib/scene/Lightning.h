// The storm's lightning (script class "Lightning"): a car touching one of
// its triggers may start a flash, with probability `frequency` per update.
// For `duration` frames the scene is drawn through the render state's colour
// scale and offset, brighter on the pulse frames; on a pulse the shadow
// geometry shows and the anti-lightning geometry hides.
//
//   Lightning Lightning;
//   Lightning.triggerNames = {"storm"};          // triggers "storm@*"
//   Lightning.shadowGeoNames = {"stormShadow"};  // statics or triggers "stormShadow@*"
//   Lightning.antiLightningGeoNames = {"stormLit"};
//   Lightning.flashDuration = {4, 10};           // pulses on frames 0, 4, 14, 24, ...
//
// The game makes one after loading (`init`), sets `enabled` and the start
// function, and calls `update` once per active view and frame. The random
// draw is the time base's cycle count unless a test gives another.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class Geometry;
namespace Lumo {
class RenderState;
}

namespace Sceno {

class Movable;

class Lightning : public ConfigObject {
 public:
  using StartFunction = void (*)(void* data);
  // A count whose value modulo 131072, over 131072, is the draw in [0, 1).
  using RandomSource = uint32_t (*)();
  static constexpr uint32_t kRandomRange = 131072;
  static constexpr int32_t kDefaultFlashDuration = 6;

  Lightning();
  // It lives as long as the triggers it listens to.
  ~Lightning() override;
  Lightning(const Lightning&) = delete;
  Lightning& operator=(const Lightning&) = delete;
  Class* getClass() override { return describe(); }
  static Class* describe();
  // The script's values; an empty flashDuration, or one that does not end
  // in a positive count, is reported and the default is kept.
  int configure(const char* newName = nullptr) override;

  // Configures from the script object "Lightning", collects the geometry,
  // binds the triggers and leaves the geometry in its normal state.
  void init();
  // Once per active view and frame.
  void update(Lumo::RenderState& rs);
  // Normal: shadow geometry hidden, anti-lightning geometry shown; otherwise
  // the other way round.
  void setGeometryState(bool normal);
  // 1 when frame `a` of a lightning is a pulse frame.
  int pulseAt(int32_t a) const;

  const Array<Geometry*>& shadowGeometry() const { return shadowGeos_; }
  const Array<Geometry*>& antiLightningGeometry() const { return antiGeos_; }
  int boundTriggers() const { return boundTriggers_; }

  // The time base's cycle count.
  static uint32_t timeBaseDraw();

  bool enabled = false;
  int32_t flashing = 0;
  int32_t pulse = 0;
  Math::Vector3 amplitude{0.99f, 0.99f, 0.99f};
  Math::Vector3 threshold{32.0f, 32.0f, 32.0f};
  float frequency = 0.001f;
  int32_t triggeredFrame = -1;
  int32_t startFrame = 0;
  int32_t duration = 18;
  rt::vector<int> flashDuration{kDefaultFlashDuration};
  rt::vector<rt::string> shadowGeoNames;
  rt::vector<rt::string> antiLightningGeoNames;
  rt::vector<rt::string> triggerNames;
  StartFunction startFunction = nullptr;
  void* startData = nullptr;
  RandomSource random = &timeBaseDraw;

 private:
  void collect(const rt::string& base, Array<Geometry*>& into, bool hide);
  void bindTriggers();
  static void touched(int value, void* lightning, Movable* body);

  Array<Geometry*> shadowGeos_;
  Array<Geometry*> antiGeos_;
  int boundTriggers_ = 0;
};

}  // namespace Sceno
