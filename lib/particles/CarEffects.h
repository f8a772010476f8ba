// A car's particle effects: one spray array shared by the four wheels' spray
// systems, a spin system per wheel and one spark system, with the writes the
// car's physics step makes to them. The scene host plays the car with it.
//
// Names: the spray array "MainTireSpray_<spray>_<car>", the wheels' spray
// systems and their effects "<spray>_<wheel>_<car>_<k>", the spin systems
// "Spin_<wheel>_<car>_<k>", the spark system "Spark_<car>".
#pragma once

#include <cstdint>

#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

namespace Sceno {
class Movable;
}
#include "lib/particles/Particle.h"

class ParticleArray;
class Spark;
class TireSpin;
class TireSpray;

class CarEffects {
 public:
  static constexpr int kWheels = 4;
  static constexpr int32_t kSlots = 100;
  // Rolling speeds (m/s) beyond which a wheel on the ground throws spray.
  static constexpr float kSprayBackwards = -0.888889f;
  static constexpr float kSprayForwards = 2.222222f;
  // Seconds sparks keep coming after the last scrape.
  static constexpr float kSparkHold = 0.25f;
  // Spin strength falls by at most this much per second.
  static constexpr float kSpinFall = 0.5f;

  // What the car's step knows of one wheel, in the car's space.
  struct WheelState {
    Math::Vector3 groundPoint{0, 0, 0};
    Math::Vector3 velocity{0, 0, 0};
    float angularVelocity = 0.0f;
    float radius = 0.3f;
    bool onGround = true;
    bool sprayOff = false;
    // Wanted spin strength, 0 to 1.
    float spin = 0.0f;
  };

  // Makes the arrays, systems and effects; `reduced` gives each spray system a
  // third of its particles. The wheels' systems hang under `car` (when given);
  // the spark system is in the world.
  void init(const char* carName, const char* sprayName, const char* const wheelNames[kWheels], Sceno::Movable* car,
            bool reduced);
  // One physics step of dt seconds.
  void updateEffects(const WheelState wheels[kWheels], const Math::Vector3& carVelocity, float dt);
  // A scrape at a world point while moving at `velocity` with `forwardSpeed`.
  void scrape(const Math::Vector3& point, const Math::Vector3& velocity, float forwardSpeed);
  // Clears every system.
  void reset();

  ParticleArray* sprayArray = nullptr;
  ParticleArray* spinArrays[kWheels] = {};
  ParticleArray* sparkArray = nullptr;
  Particle::System* spray[kWheels] = {};
  TireSpray* sprayEffects[kWheels] = {};
  Particle::System* spin[kWheels] = {};
  TireSpin* spinEffects[kWheels] = {};
  Particle::System* spark = nullptr;
  Spark* sparkEffect = nullptr;

 private:
  float sinceScrape_ = 1.0e9f;
  bool scraped_ = false;
};
