// What a player reads of the car it drives, films and times, beyond what a
// camera setting reads (CameraCar): its race state, its HUD values, its
// in-car view and volume, its line and distance. The race car is reached
// through RaceCarLink; tests stand in fakes.
#pragma once

#include <cstdint>

#include "game/CameraParams.h"
#include "game/Hud.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class Car;
class CarConfig;
class Line;
class MovableBody;
class SectionProperties;
namespace Sceno {
class Movable;
}

class PlayerCar : public CameraCar {
 public:
  // The scene node the cameras aim at; the body the director films.
  virtual Sceno::Movable* node() const = 0;
  virtual MovableBody* body() const = 0;
  // The race car behind it, when there is one.
  virtual Car* raceCar() const = 0;
  virtual const CarConfig& config() const = 0;
  virtual float redlineRpm() const = 0;

  virtual bool playingBack() const = 0;
  virtual bool ghostCar() const = 0;
  virtual bool hasFinished() const = 0;
  // Driven by a human: no automatic or test driver.
  virtual bool humanDriven() const = 0;
  // The lap index: -1 before the line is first crossed, 0 on the first lap.
  virtual int32_t lapIndex() const = 0;
  // Entry i: the race time at the end of lap i (the current lap's runs).
  virtual const rt::vector<float>& cumulativeTimes() const = 0;
  virtual float raceTime() const = 0;
  // From 0.
  virtual int32_t place() const = 0;
  // The lap-completed flag, cleared.
  virtual bool takeLapCompleted() = 0;

  virtual Line* nearestLine() const = 0;
  virtual float lineDistance() const = 0;
  // The world transform of the car's node.
  virtual Math::Matrix4 worldTransform() const = 0;

  virtual void setInCarView(bool hidden, bool inCar) = 0;
  virtual void setVolumeScale(float scale) = 0;
  virtual void updateGhostFade(const Math::Vector3& cameraPosition) = 0;
  // The car's own part of the HUD frame: speed, gear, engine, lap, place,
  // times, ghost, split and wrong way.
  virtual void fillHud(HudFrame& frame) const = 0;
  // The section properties of the car's track section; null: none.
  virtual const SectionProperties* section() const = 0;
  // The ground height under the car, when its simulation finds ground.
  virtual bool groundHeight(float& height) const = 0;
  // The simulation's velocity, m/s.
  virtual Math::Vector3 velocity() const = 0;
  // The HUD has shown the split time long enough.
  virtual void endSplitDisplay() = 0;
  // The track line under the car is a shortcut.
  virtual bool onShortcut() const = 0;
  // The own lateral offset and the cars the markers may point at.
  virtual float lateralOffset() const = 0;
  virtual void opponents(rt::vector<HudOpponent>& out) const = 0;
};
