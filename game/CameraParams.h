// One of the cameras a player switches between, configured from the script
// object of its name (class "CameraParams"): a follow camera that trails the
// car, or a camera fixed to it (bonnet, bumper, cockpit). Angles are degrees
// in the scripts and radians here. Each setting owns its camera.
//
// A player's "paramsList" key lists its settings in the order the camera
// button steps through them; the player's script method `camera(name)`
// (addCamera) returns the setting of that name, making it when it is new.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/config/ExternalFunction.h"
#include "lib/math/Angle.h"
#include "lib/math/Quaternion.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class FollowCamera;
class OrbitCamera;
class Value;
class View;
namespace Sceno {
class Movable;
}

// What a camera setting reads from the car it films, and the car's own
// follow-camera hand-over; the race car provides it.
class CameraCar {
 public:
  virtual ~CameraCar() = default;
  virtual Math::Vector3 bodyPosition() const = 0;
  virtual Math::Quaternion bodyOrientation() const = 0;
  virtual float forwardSpeed() const = 0;
  // The car set-up's inCarXOffset and inCarHeightOffset.
  virtual const rt::vector<float>& inCarXOffset() const = 0;
  virtual const rt::vector<float>& inCarHeightOffset() const = 0;
  // The car takes the camera (updating it, jumping when snap) and orients it with the shake.
  virtual void attachCamera(FollowCamera* camera, const Math::Quaternion& shake, int32_t paused, bool snap) = 0;
};

class CameraParams : public ConfigObject {
 public:
  CameraParams();
  ~CameraParams() override;

  Class* getClass() override { return describe(); }
  static Class* describe();

  // The script method `camera(name)` of a player: the handler of its
  // ExternalFunction, called in the player's script object.
  static Value* addCamera(Scope* player, int32_t n, Value** arguments);

  // Makes the camera, once: a FollowCamera when `follow`, else an
  // OrbitCamera, aimed at the node, with a listener when asked (added to
  // the physics manager's sound context when there is one); then apply(true).
  void createCamera(Sceno::Movable* targetNode, bool listener);
  // Pushes the setting into its camera.
  void apply(bool snapping);
  void requestSnap() {
    lastTime = 0.0f;
    snap = true;
  }
  // The frame's placement of the active setting's camera in the view;
  // nothing before createCamera.
  void update(bool paused, View& view, CameraCar& car, bool lookingBack);

  // The shake rotation for a frame dt long at forward speed v.
  Math::Quaternion shake(float dt, float v) const;
  // The fixed camera's height above the body: the hideCar base height plus
  // heightOffset, else the entry for the screen layout.
  float fixedHeight(const rt::vector<float>& heights, int32_t layout) const;

  OrbitCamera* getCamera() const { return orbitCamera; }

  bool follow = true;
  Math::Angle rotationSpeed;
  Math::Angle initPitch;
  Math::Angle initHeading;
  float initDistance = 10.0f;
  Math::Angle flyinHeading;
  Math::Angle flyinPitch;
  float flyinDistance = 20.0f;
  float heightOffset = 0.0f;
  float maxHeightOffset = 0.0f;
  Math::Angle hfov;
  bool inCarView = false;
  bool hideCar = false;
  float jiggleSpeedMin = 60.0f;
  float jiggleSpeedMax = 120.0f;
  float jigglePitchMagnitudeMax = 0.008f;
  float jiggleYawMagnitudeMax = 0.004f;
  float volumeScale = 1.0f;

  // Class-wide: fixed cameras take the split-screen entries of the offset lists.
  static bool splitScreen;
  // Copied into the follow cameras' collision switch when the fly-in ends.
  static bool enableCameraCollisions;
  // The hideCar base height when the car set-up lists fewer than three heights.
  static constexpr float kDefaultHideCarHeight = 1.0f;

 private:
  OrbitCamera* orbitCamera = nullptr;
  float lastTime = 0.0f;
  bool snap = false;
};

// A player's settings, in the camera button's order; the "paramsList"
// key's converter keeps one setting per script object name.
using CameraParamsList = rt::vector<CameraParams*>;
