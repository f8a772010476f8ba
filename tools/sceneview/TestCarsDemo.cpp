/*
 * Runs a race world in the viewer, with its sounds heard from the view's camera. start sets up the
 * sound context and makes it current before it builds the world, and step then advances the world,
 * moves the listener to the camera and updates the sounds, in that order. world_ is also the
 * running flag: while it is null, car returns null and step does nothing. The camera is only
 * borrowed, so it must outlive the steps.
 */
#include "tools/sceneview/TestCarsDemo.h"

#include <cstdlib>

#include "game/Clutter.h"
#include "game/PhysicsManager.h"
#include "game/TestCar.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/math/Quaternion.h"
#include "lib/scene/World.h"
#include "lib/sound/Sound.h"
#include "tools/racesim/RaceWorld.h"

namespace sceneview {

namespace {

constexpr int kResetFrame = 90;
constexpr float kFollowLaunch = 10.0f;

}  // namespace

TestCarsDemo::TestCarsDemo() = default;
TestCarsDemo::~TestCarsDemo() {
  // The race world's sources go first, then the context they sound in.
  world_.reset();
  // Both pointers are cleared only while they still name this demo's context, which is about to be
  // destroyed; one set by other code since then stays.
  if (PhysicsManager::soundContext() == &sound_) PhysicsManager::setSoundContext(nullptr);
  if (Sound::currentContext() == &sound_) Sound::setCurrentContext(nullptr);
}

bool TestCarsDemo::parse(const std::string& value, int& cars, std::string& scenario, std::string& error) {
  const std::size_t comma = value.find(',');
  const std::string count = value.substr(0, comma);
  scenario = comma == std::string::npos ? "cones" : value.substr(comma + 1);
  char* end = nullptr;
  const long n = std::strtol(count.c_str(), &end, 10);
  // *end refuses text after the number, as in "3x", and "3," fails because its scenario is empty.
  // On failure scenario has already been overwritten, but cars has not.
  if (count.empty() || *end || n < 1 || n > 6 || (scenario != "cones" && scenario != "drop" && scenario != "reset" && scenario != "follow")) {
    error = "--test-cars '" + value + "': a car count from 1 to 6 and an optional cones, drop, reset or follow";
    return false;
  }
  cars = static_cast<int>(n);
  return true;
}

bool TestCarsDemo::start(int cars, const std::string& scenario, Camera* camera, std::string& error) {
  if (!Sceno::World::getWorld()) {
    error = "the scene has no world";
    return false;
  }
  // The race's sounds, heard where the camera stands.
  Sound::init(0);
  listener_.active = 1;
  sound_.addListener(&listener_);
  sound_.makeCurrent();
  PhysicsManager::setSoundContext(&sound_);
  racesim::RaceWorldOptions options;
  options.cars = cars;
  const bool follow = scenario == "follow";
  options.launchSpeed = scenario == "drop" ? 0.0f : follow ? kFollowLaunch : 25.0f;
  options.startAhead = follow ? 0.0f : 30.0f;
  options.followLine = follow;
  world_ = std::make_unique<racesim::RaceWorld>(options);
  if (world_->clutter().empty()) {
    // Dropping the world keeps active() false after the failed start.
    world_.reset();
    error = "the scene has no props";
    return false;
  }
  world_->start();
  scenario_ = scenario;
  camera_ = camera;
  if (camera) {
    // Beside the road, looking along +x: at the cones, or back at the crate.
    const bool drop = scenario == "drop";
    camera->setPosition(drop ? Math::Vector3(-4.0f, 2.0f, -134.0f) : Math::Vector3(22.0f, 2.2f, -135.5f));
    camera->setOrientation(drop ? Math::Quaternion(0.0f, 0.8660254f, 0.0f, 0.5f)
                                : Math::Quaternion(0.0f, -0.7071068f, 0.0f, 0.7071068f));
  }
  if (scenario == "drop")
    if (Clutter* crate = world_->findProp("dropCrate")) crate->setSleeping(false);
  return true;
}

MovableBody* TestCarsDemo::car(int i) const {
  if (!world_ || i < 0 || static_cast<std::size_t>(i) >= world_->cars().size()) return nullptr;
  return world_->cars()[static_cast<std::size_t>(i)];
}

void TestCarsDemo::step(int frame) {
  if (!world_) return;
  if (scenario_ == "reset" && frame == kResetFrame) {
    // The reset takes the place of this frame's physics and sound update; normal stepping goes on
    // with frame 91.
    world_->reset();
    return;
  }
  world_->frame();
  if (camera_) {
    const Math::Vector3& at = camera_->getPosition();
    listener_.setPosition(at.x, at.y, at.z);
    // The demo's cameras look along the road: their right is +z or -z.
    listener_.setSide(0.0f, 0.0f, scenario_ == "drop" ? -1.0f : 1.0f);
  }
  sound_.update(frameGlobals.frameTime);
}

}  // namespace sceneview
