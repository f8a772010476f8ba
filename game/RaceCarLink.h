// The race car as a player sees it: its lap state, race progress and ghost
// lap, its simulation, its section and the other cars for the markers.
#pragma once

#include "game/PlayerCar.h"

class Car;
class UI;
class Viewer;

class RaceCarLink : public PlayerCar {
 public:
  explicit RaceCarLink(Car& car) : car_(car) {}

  Math::Vector3 bodyPosition() const override;
  Math::Quaternion bodyOrientation() const override;
  float forwardSpeed() const override;
  const rt::vector<float>& inCarXOffset() const override;
  const rt::vector<float>& inCarHeightOffset() const override;
  void attachCamera(FollowCamera* camera, const Math::Quaternion& shake, int32_t paused, bool snap) override;

  Sceno::Movable* node() const override;
  MovableBody* body() const override;
  Car* raceCar() const override { return &car_; }
  const CarConfig& config() const override;
  float redlineRpm() const override;
  bool playingBack() const override;
  bool ghostCar() const override;
  bool hasFinished() const override;
  bool humanDriven() const override;
  int32_t lapIndex() const override;
  const rt::vector<float>& cumulativeTimes() const override;
  float raceTime() const override;
  int32_t place() const override;
  bool takeLapCompleted() override;
  Line* nearestLine() const override;
  float lineDistance() const override;
  Math::Matrix4 worldTransform() const override;
  void setInCarView(bool hidden, bool inCar) override;
  void setVolumeScale(float scale) override;
  void updateGhostFade(const Math::Vector3& cameraPosition) override;
  void fillHud(HudFrame& frame) const override;
  const SectionProperties* section() const override;
  bool groundHeight(float& height) const override;
  Math::Vector3 velocity() const override;
  void endSplitDisplay() override;
  bool onShortcut() const override;
  float lateralOffset() const override;
  void opponents(rt::vector<HudOpponent>& out) const override;

  void setDragOverride(float cx);
  // The car's controller; null for a car of another kind.
  static UI* controllerOf(PlayerCar* car);
  // A car whose body reflects its surroundings is pre-rendered every frame.
  static void registerPreRender(PlayerCar* car, Viewer& viewer);

 private:
  Car& car_;
};
