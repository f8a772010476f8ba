// A player's rain: drops falling in front of its camera and splashes on the
// road round it, where the followed car's track section lets them fall.
#include "game/Player.h"
#include "game/PlayerCar.h"
#include "game/SectionProperties.h"

namespace {

// Camera motion per frame to per second at the rain's rate.
constexpr float kMotionScale = 6.0f;

}  // namespace

void Player::updateRain(bool directorFrame, const Math::Vector3& p, const Math::Vector3& d, float heading, float fov,
                        float vfov) {
  if (!rainSystem) return;
  PlayerCar* followed = car->playingBack() ? targetCar : car;
  const SectionProperties* section = followed->section();
  RainFrame f;
  f.cameraPosition = p;
  f.cameraDirection = d;
  f.horizontalFov = fov;
  f.verticalFov = vfov;
  f.emitRain = section && section->emitRain;
  f.emitSplash = section && section->emitRainSplash;
  f.dontClip = section && section->dontClipRain;
  f.onGround = followed->groundHeight(f.groundHeight);
  const Math::Vector3 zero(0.0f, 0.0f, 0.0f);
  if (directorFrame || resetRain) {
    f.carVelocity = zero;
    f.carSpeed = 0.0f;
    f.positionLead = cameraCut ? zero : (p - lastCameraPosition) * kMotionScale;
    f.headingLead = cameraCut ? 0.0f : (heading - lastCameraHeading) * kMotionScale;
  } else {
    f.carVelocity = followed->velocity();
    f.carSpeed = followed->forwardSpeed();
  }
  moveRain(f);
}
