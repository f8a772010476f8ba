// A car as a player sees it, with the race state a test sets.
#pragma once

#include <string>
#include <vector>

#include "game/CarConfig.h"
#include "game/FollowCamera.h"
#include "game/PlayerCar.h"

namespace gametest {

// Feeds plain public fields back through the overrides: a test writes the fields, and no
// simulation runs behind them. Calls that act on the car leave traces, such as counters, the last
// snap flag and a list of strings, which a test reads afterwards. Fields don't follow one another,
// so setting speed leaves simVelocity as it was. The lap and split flags can also be cleared by
// calls made on the car.
class FakeCar : public PlayerCar {
 public:
  Math::Vector3 bodyPosition() const override { return position; }
  Math::Quaternion bodyOrientation() const override { return {}; }
  float forwardSpeed() const override { return speed; }
  const rt::vector<float>& inCarXOffset() const override { return offsets; }
  const rt::vector<float>& inCarHeightOffset() const override { return offsets; }
  // The camera stands at `cameraAt` when the car takes it.
  void attachCamera(FollowCamera* camera, const Math::Quaternion&, int32_t, bool snap) override {
    // The rotation and the integer are dropped. With cameraAt null the camera stays where it was,
    // but the call is still counted.
    ++attached;
    lastSnap = snap;
    if (cameraAt) camera->setPosition(*cameraAt);
  }
  Sceno::Movable* node() const override { return nullptr; }
  MovableBody* body() const override { return nullptr; }
  Car* raceCar() const override { return nullptr; }
  const CarConfig& config() const override { return carConfig; }
  float redlineRpm() const override { return 7000.0f; }
  bool playingBack() const override { return replaying; }
  bool ghostCar() const override { return ghost; }
  bool hasFinished() const override { return finished; }
  bool humanDriven() const override { return human; }
  int32_t lapIndex() const override { return lap; }
  const rt::vector<float>& cumulativeTimes() const override { return times; }
  float raceTime() const override { return total; }
  int32_t place() const override { return rank; }
  bool takeLapCompleted() override {
    // Reading consumes the flag: after one set, the first call returns true and the next false.
    const bool was = lapDone;
    lapDone = false;
    return was;
  }
  Line* nearestLine() const override { return nullptr; }
  float lineDistance() const override { return distance; }
  Math::Matrix4 worldTransform() const override {
    Math::Matrix4 m = Math::Matrix4::identity;
    // Elements 12 to 14 hold the translation; the rest stays identity, in line with the default
    // bodyOrientation.
    m.m[12] = position.x;
    m.m[13] = position.y;
    m.m[14] = position.z;
    return m;
  }
  void setInCarView(bool hidden, bool inCar) override {
    // Gives "hidden in", "shown in", "hidden" or "shown", in call order.
    inCarCalls.push_back(std::string(hidden ? "hidden" : "shown") + (inCar ? " in" : ""));
  }
  void setVolumeScale(float s) override { volume = s; }
  void updateGhostFade(const Math::Vector3&) override { ++ghostFades; }
  void fillHud(HudFrame& f) const override {
    f.forwardSpeed = speed;
    f.gear = gear;
    f.lapIndex = lap;
    f.place = rank;
    f.raceTime = total;
    f.cumulativeTimes = times;
    f.finished = finished;
    f.splitDisplay = split;
  }
  const SectionProperties* section() const override { return sectionProperties; }
  bool groundHeight(float& height) const override {
    // Written even when the result is false, so callers must test the result.
    height = ground;
    return onGround;
  }
  Math::Vector3 velocity() const override { return simVelocity; }
  void endSplitDisplay() override { split = false; }
  bool onShortcut() const override { return shortcut; }
  float lateralOffset() const override { return 0.0f; }
  void opponents(rt::vector<HudOpponent>&) const override {}

  CarConfig carConfig;
  Math::Vector3 position{0.0f, 0.0f, 0.0f};
  float speed = 0.0f;
  int32_t gear = 1;
  // Serves both in-car offset getters, so the two can't differ.
  rt::vector<float> offsets{0.0f, 0.0f, 1.0f};
  bool replaying = false, ghost = false, finished = false, human = true, lapDone = false;
  int32_t lap = -1, rank = 0;
  rt::vector<float> times;
  float total = 0.0f, distance = 12.5f;
  // Negative start value, which tells "no volume set yet" from a scale of 0.
  float volume = -1.0f;
  int attached = 0, ghostFades = 0;
  bool lastSnap = false;
  // Not owned; the vector must still exist when attachCamera runs.
  const Math::Vector3* cameraAt = nullptr;
  const SectionProperties* sectionProperties = nullptr;
  bool onGround = false;
  float ground = 0.0f;
  Math::Vector3 simVelocity{0.0f, 0.0f, 0.0f};
  bool split = false, shortcut = false;
  std::vector<std::string> inCarCalls;
};

}  // namespace gametest
