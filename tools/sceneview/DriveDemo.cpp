/*
 * Drives one simulated car from a script of controls, copies its body onto a scene movable and
 * keeps a camera behind it. start() must succeed before step(), which uses the car, driver,
 * movable and camera directly. Each step() runs whole physics steps, then place() derives the
 * movable's matrix and the camera from the resulting body.
 */
#include "tools/sceneview/DriveDemo.h"

#include <cmath>
#include <fstream>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/Camera.h"
#include "lib/carsim/SimData.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "tools/sceneview/LineFlight.h"

namespace sceneview {

using Math::Vector3;

namespace {

// The movable's origin is at its wheels' feet: this far below the body's
// centre with the car on its springs.
constexpr float kFeetBelowCentre = 1.03f;

}  // namespace

bool DriveDemo::start(const std::string& controls, const std::string& hostData, Camera* camera,
                      std::string& error) {
  std::string path = controls;
  if (!std::ifstream(path) && !hostData.empty()) path = hostData + "/" + controls;
  if (!controls_.load(path.c_str(), error)) return false;
  movable_ = Base<Sceno::Movable>::find("shadowCar");
  if (!movable_) {
    error = "no car-like movable 'shadowCar' in the scene (scene drive has one)";
    return false;
  }
  if (!Sceno::World::getWorld()) {
    error = "the scene has no world to drive on";
    return false;
  }
  if (!camera) {
    error = "the first view has no camera to chase the car with";
    return false;
  }
  camera_ = camera;
  // All the checks that can fail come before this point, so a failed first start leaves car_ null
  // and active() false.
  SimData::activeCarCount = 1;
  body_ = std::make_unique<RigidBody>();
  phase_ = std::make_unique<SimPhase>(0, 1, 1);
  car_ = std::make_unique<CarSim>(phase_.get(), body_.get());
  car_->ground = &ground_;
  car_->init("sceneview car");
  const Math::Matrix4& at = movable_->transformMatrix;
  const Vector3 feet(at(0, 3), at(1, 3), at(2, 3));
  // The centre goes 1.03 + 0.2 = 1.23 above the movable's origin, so the car starts 0.2 above its
  // resting height. The movable's own rotation is not taken over.
  car_->setTransform(feet + Vector3(0.0f, kFeetBelowCentre + 0.2f, 0.0f), Math::Matrix4::identity);
  car_->reset();
  driver_ = std::make_unique<ScriptedDriver>(controls_);
  place();
  return true;
}

void DriveDemo::step(float seconds) {
  // Rounds to the nearest count, so a product just under a whole number does not lose a step; a
  // remainder is not carried over.
  const auto steps = static_cast<int32_t>(std::lround(seconds * SimData::stepsPerSecond));
  for (int32_t i = 0; i < steps; ++i) {
    ++SimData::stepCounter;
    SimData::simTime += SimData::stepTime;
    // The script's clock is this demo's own step count, so its first step is at time 0 whatever
    // simTime holds.
    driver_->controls(*car_, static_cast<float>(steps_) * SimData::stepTime);
    car_->step(1, movable_);
    ++steps_;
  }
  place();
}

void DriveDemo::place() {
  Math::Matrix4 m = car_->body->transform;
  const Vector3 feet = car_->body->bodyToWorldPoint(Vector3(0.0f, -kFeetBelowCentre, 0.0f));
  m(0, 3) = feet.x;
  m(1, 3) = feet.y;
  m(2, 3) = feet.z;
  movable_->setTransform(m);
  // Behind and above, looking at a point ahead of the car; level.
  Vector3 ahead = car_->forward;
  ahead.y = 0.0f;
  if (ahead.lengthSquared() > 0.0f) ahead.normalize();
  const Vector3 eye = feet - ahead * 6.5f + Vector3(0.0f, 2.8f, 0.0f);
  const Vector3 target = feet + ahead * 8.0f + Vector3(0.0f, 0.8f, 0.0f);
  camera_->setPosition(eye);
  camera_->setOrientation(LineFlight::lookAlong(target - eye));
}

}  // namespace sceneview
