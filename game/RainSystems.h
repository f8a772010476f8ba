// The rain falling in front of a camera and its splashes on the ground round
// it: a particle system of each, made when the script defines the rain's.
#pragma once

#include <string>

#include "lib/math/Vector3.h"
#include "lib/particles/System.h"

class FastMatcher;
class Rain;
class RainCommon;
class RainSplash;
class View;

// Where the rain's camera is and what falls round it this frame.
struct RainFrame {
  Math::Vector3 cameraPosition, cameraDirection;
  float horizontalFov = 1.5707964f, verticalFov = 1.0f;
  bool emitRain = true, emitSplash = true, dontClip = false;
  // The ground under the camera, when there is ground: the drops' floor and
  // the splashes' plane; no splash falls without it.
  bool onGround = true;
  float groundHeight = 0.0f;
  // The followed car's motion, or the camera's lead on a director's shot.
  Math::Vector3 carVelocity;
  float carSpeed = 0.0f;
  Math::Vector3 positionLead;
  float headingLead = 0.0f;
};

class RainSystems {
 public:
  RainSystems() = default;
  RainSystems(const RainSystems&) = delete;
  RainSystems& operator=(const RainSystems&) = delete;
  ~RainSystems() { deleteRain(); }

  // Whether the script has a particle system of the name.
  static bool scriptDefines(const std::string& system);
  // When the script defines the system "Rain_<name>": it and
  // "RainSplash_<name>", each on an array of its own, advanced every frame and
  // drawn only in `view` (in every view when null); the drops keep off the
  // boxes of `geometries` the script names. False when there is no rain.
  bool makeRain(const std::string& name, FastMatcher* geometries, View* view);
  // Both systems round the frame's camera.
  void moveRain(const RainFrame& frame);
  void deleteRain();

  // All absent unless the script defines the rain.
  Particle::System* rainSystem = nullptr;
  Particle::System* splashSystem = nullptr;
  Rain* rain = nullptr;
  RainSplash* splash = nullptr;
  RainCommon* rainCommon = nullptr;
};
