// The viewer's free camera: it looks at `target` from `heading` (about Y),
// `pitch` (about the camera's X, negative looks down) and `distance`. The
// follow and replay cameras derive from it or place it shot by shot.
//
// Invariant kept by `recompute`: the orientation is the rotation for
// (heading, pitch) and the eye is target - direction * distance.
//
// `updateControls` steers it from a controller relative to where the stick
// was when each camera button went down; `steering` is set while any of the
// four is held.
#pragma once

#include <cstdint>

#include "lib/Lumo/Camera.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector3.h"

class UI;
namespace Sound {
class Listener;
}

class OrbitCamera : public Camera {
 public:
  OrbitCamera();

  // Stores the controller, far clipping 1000, recomputes, clears the cursor
  // and steering switches.
  void setInput(UI* input);
  // On: a new enabled listener (kept for the run). Off: the listener is
  // forgotten, not deleted.
  void enableListener(int on);
  // The eye and the right axis into an enabled listener.
  void updateListener();

  void setTarget(const Math::Vector3& t);
  void setDistance(float d);
  void setHeading(const Math::Angle& h);
  void setPitch(const Math::Angle& p);
  void setAngles(const Math::Angle& h, const Math::Angle& p);
  // Heading and pitch that look along d.
  void setDirection(const Math::Vector3& d);
  static void anglesOf(const Math::Vector3& d, Math::Angle& heading, Math::Angle& pitch);
  // The other camera's direction, distance and target; not its field of view.
  void copyFrom(OrbitCamera& other);
  // The eye moves, the target with it; the angles stay and nothing is recomputed.
  void setPosition(const Math::Vector3& eye) override;

  // The director's set-ups; each sets the field of view.
  void setFromDirection(const Math::Vector3& target, const Math::Vector3& direction, const Math::Angle& fov,
                        float distance);
  void setOrbit(const Math::Vector3& target, const Math::Angle& heading, const Math::Angle& pitch,
                const Math::Angle& fov, float distance);
  // The eye is given; the target is distance ahead of it.
  void setFromEye(const Math::Vector3& eye, const Math::Angle& heading, const Math::Angle& pitch,
                  const Math::Angle& fov);

  void recompute();
  // The steering update; nothing without a controller.
  void updateControls(float dt);

  void saveFov() override;
  void restoreFov() override;
  void apply(Lumo::RenderState& rs) override { applyToRenderState(rs); }

  Sound::Listener* getListener() const { return listener; }
  int32_t isSteering() const { return steering; }
  int32_t getShowCursor() const { return showCursor; }
  void setShowCursor(int32_t on) { showCursor = on; }
  float getDistance() const { return distance; }
  const Math::Vector3& getTarget() const { return target; }
  Math::Angle getHeading() const { return heading; }
  Math::Angle getPitch() const { return pitch; }

 protected:
  // Sets the orientation from heading and pitch.
  void orient();

  Math::Vector3 target;
  Math::Angle heading;
  Math::Angle pitch;
  float distance = 10.0f;
  float savedHeading = 0.0f, savedPitch = 0.0f, savedDistance = 0.0f;
  UI* input = nullptr;
  float yawReference[2] = {0.0f, 0.0f};
  float zoomReference = 0.0f;
  float fovReference = 0.0f;
  float panReference[2] = {0.0f, 0.0f};
  float stick[2] = {0.0f, 0.0f};
  int32_t showCursor = 0;
  int32_t steering = 0;
  Sound::Listener* listener = nullptr;
};
