/*
 * Replays a recorded drive by giving the loaded record to a race world, and turns an orbit camera
 * after its first car. start checks the file, the scene's name and the loaded world before it
 * builds anything, so a failed first start leaves the demo inactive. Each step moves the world
 * first and the camera second, so the camera follows the car's new place.
 */
#include "tools/sceneview/ReplayDemo.h"

#include <cmath>
#include <filesystem>

#include "game/TestCar.h"
#include "lib/scene/World.h"
#include "lib/viewer/OrbitCamera.h"
#include "tools/racesim/RaceWorld.h"
#include "tools/racesim/SetUpScripts.h"

namespace sceneview {

using Math::Vector3;

namespace {

constexpr float kChaseDistance = 11.0f;
// How far the camera's direction turns towards the car's heading each frame.
constexpr float kChaseEase = 0.15f;

}  // namespace

void ChaseCamera::follow(OrbitCamera& camera, const TestCar& car) {
  const CarSim& sim = car.sim();
  // The heading's own y is left out, so the car's pitch over bumps does not tilt the view. The
  // fixed -0.28 looks down, about 16 degrees for a level heading of length 1.
  Vector3 want(sim.forward.x, -0.28f, sim.forward.z);
  if (!placed_) {
    direction_ = want;
    placed_ = true;
  } else {
    // The first frame takes the heading as it is; later ones close 15 % of the gap, so after 10
    // frames with a steady heading about 20 % is left (0.85 to the 10th). The easing counts
    // frames, not seconds.
    direction_ += (want - direction_) * kChaseEase;
  }
  const Vector3 target = car.getPosition() + Vector3(0.0f, 0.8f, 0.0f);
  camera.setFromDirection(target, direction_, camera.fov, kChaseDistance);
}

bool readNear(const std::string& given, const std::string& hostData, std::string& path) {
  path = given;
  if (std::filesystem::is_regular_file(path) || hostData.empty()) return std::filesystem::is_regular_file(path);
  path = hostData + "/" + given;
  return std::filesystem::is_regular_file(path);
}

bool runRaceScripts(std::string& error) {
  // The car script runs first, and if it fails the race script is not run and the error is the car
  // script's.
  return racesim::runSetUpScript(racesim::defaultCarScript(), error) &&
         racesim::runSetUpScript(racesim::defaultRaceScript(), error);
}

ReplayDemo::ReplayDemo() = default;
ReplayDemo::~ReplayDemo() = default;

bool ReplayDemo::start(const std::string& given, const std::string& hostData, const std::string& scene,
                       std::string& error) {
  std::string path;
  if (!readNear(given, hostData, path)) {
    error = "cannot open the record file " + given;
    return false;
  }
  if (!file_.load(path, error)) return false;
  // An empty scene name skips this check and accepts a record of any scene.
  if (!scene.empty() && file_.scene != scene) {
    error = "the record file " + path + " was recorded on the scene " + file_.scene + ", not " + scene;
    return false;
  }
  if (!Sceno::World::getWorld()) {
    error = "the scene has no world";
    return false;
  }
  racesim::RaceWorldOptions options;
  // The world plays from this object's own file_, which is declared before world_ and so is
  // destroyed after it.
  options.playback = &file_;
  world_ = std::make_unique<racesim::RaceWorld>(options);
  world_->start();
  return true;
}

void ReplayDemo::step() {
  if (!world_) return;
  world_->frame();
  if (camera_ && !world_->cars().empty()) chase_.follow(*camera_, *world_->cars()[0]);
}

MovableBody* ReplayDemo::car(int i) const {
  if (!world_ || i < 0 || i >= static_cast<int>(world_->cars().size())) return nullptr;
  return world_->cars()[static_cast<std::size_t>(i)];
}

}  // namespace sceneview
