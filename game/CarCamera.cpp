// The follow camera attached to a car: its heading from the car's pose.
#include <cmath>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/FollowCamera.h"
#include "lib/math/Matrix4.h"
#include "lib/scene/Movable.h"

void Car::updateCamera(int32_t paused, bool snap) {
  if (!camera) return;
  Math::Matrix4 pose = Math::Matrix4::identity;
  // A showing ghost's root pose wins over the rigid body; with neither, the pose stays identity
  // and the heading comes out as atan2(1, 0), a quarter turn.
  if (config->enableGhost && ghostShowing && root)
    pose = root->worldMatrix;
  else if (const RigidBody* rigid = getRigidBody())
    pose = rigid->transform;
  Math::Vector3 forward(0.0f, 0.0f, 1.0f), up(0.0f, 1.0f, 0.0f);
  pose.transformVector(forward);
  pose.transformVector(up);
  cameraHeading = std::atan2(forward.z, forward.x);
  // An upside-down car has its heading turned by half a circle; the sum is not wrapped back into
  // range.
  if (up.y < 0.0f) cameraHeading += 3.141593f;
  camera->update(cameraTarget, cameraHeading, paused, snap || cameraSnapPending);
  // One update uses up a pending snap; without a camera the early return leaves it pending.
  cameraSnapPending = false;
}

void Car::attachCamera(FollowCamera* followed, const Math::Quaternion& shake, int32_t paused, bool snap) {
  if (followed != camera || snap) {
    camera = followed;
    updateCamera(paused, snap);
  }
  if (camera) camera->applyOrientation(shake);
}
