#include "tools/sceneview/FollowFilm.h"

#include <cmath>

#include "game/CameraParams.h"
#include "game/FollowCamera.h"
#include "game/TestCar.h"
#include "lib/carsim/RigidBody.h"
#include "lib/viewer/OrbitCamera.h"
#include "lib/config/Scope.h"

namespace sceneview {

namespace {

// The chase camera looks at this point above the body's centre.
constexpr float kRoofHeight = 0.8f;

// The test car as a camera setting sees a race car.
class FilmedCar : public CameraCar {
 public:
  explicit FilmedCar(MovableBody& car) : car_(car), test_(dynamic_cast<TestCar*>(&car)) {}
  Math::Vector3 bodyPosition() const override { return car_.getPosition(); }
  Math::Quaternion bodyOrientation() const override {
    const RigidBody* body = car_.getRigidBody();
    return body ? body->quaternion : Math::Quaternion();
  }
  float forwardSpeed() const override { return test_ ? test_->sim().forwardSpeed : 0.0f; }
  const rt::vector<float>& inCarXOffset() const override { return xOffsets_; }
  const rt::vector<float>& inCarHeightOffset() const override { return heights_; }
  void attachCamera(FollowCamera* camera, const Math::Quaternion& shake, int32_t paused, bool snap) override {
    // The heading of the body's side axis, as the race car hands it over.
    Math::Vector3 side(0.0f, 0.0f, 1.0f);
    if (const RigidBody* body = car_.getRigidBody()) body->transform.transformVector(side);
    const float heading = std::atan2(side.z, side.x);
    camera->update(car_.getPosition() + Math::Vector3(0.0f, kRoofHeight, 0.0f), heading, paused, snap);
    camera->applyOrientation(shake);
  }

 private:
  MovableBody& car_;
  TestCar* test_;
  // A bumper and a roof position for the fixed settings: ahead of the centre
  // and above it, single screen then split screen, then the hidden car's height.
  rt::vector<float> xOffsets_{2.3f, 2.3f};
  rt::vector<float> heights_{0.1f, 0.1f, 1.2f};
};

}  // namespace

FollowFilm::FollowFilm() = default;
FollowFilm::~FollowFilm() = default;

bool FollowFilm::start(const std::string& setting, MovableBody* car, const Camera* like, std::string& error) {
  if (!car) {
    error = "there is no test car to film";
    return false;
  }
  if (!getGlobalScope()->find(setting.c_str())) {
    error = "the scripts declare no camera setting \"" + setting + "\"";
    return false;
  }
  setting_ = std::make_unique<CameraParams>();
  setting_->configure(setting.c_str());
  setting_->createCamera(car->getMovable(), false);
  if (like) {
    Camera& from = const_cast<Camera&>(*like);
    OrbitCamera* camera = setting_->getCamera();
    camera->setAspectRatio(from.getAspectRatio());
    camera->setNearClipping(from.getNearClipping());
    camera->setFarClipping(from.getFarClipping());
  }
  car_ = car;
  return true;
}

Camera* FollowFilm::camera() const { return setting_ ? setting_->getCamera() : nullptr; }

void FollowFilm::step(::View& view) {
  if (!setting_) return;
  FilmedCar filmed(*car_);
  setting_->update(false, view, filmed, false);
}

}  // namespace sceneview
