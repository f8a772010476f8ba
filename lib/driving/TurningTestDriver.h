// A driver that measures how tightly a car turns: for each speed of a grid
// (numberOfSpeedPoints from minSpeedMPH to maxSpeedMPH) it holds the speed
// with the "speedControlGas" throttle engine and applies each steering
// command of a grid (numberOfSteeringPoints from 0 to 1, closer together
// near both ends); once the car has circled steadily for minSteadyTime it
// takes the path's curvature, from three of its last 51 positions, as a
// TURNING record. A speed it cannot reach or hold within speedTimeout gives
// up the rest of that row. After the last row the file is written, the car
// is held stopped and no further points are taken. The ACCEL and BRAKING
// records read from the file are kept.
//
// Script class "TurningTestDriver": numberOfSteeringPoints, numberOfSpeedPoints,
// minSpeedMPH, maxSpeedMPH, speedTol, minSteadyTime, speedTimeout.
#pragma once

#include <memory>

#include "lib/driving/Driver.h"
#include "lib/driving/FuzzyEngine2.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class Text2D;

class TurningTestDriver : public Driver {
 public:
  static constexpr int kRingSize = 51;
  // Curvature samples per second of minSteadyTime.
  static constexpr float kSamplesPerSecond = 180.0f;

  TurningTestDriver(CarSim* sim, DriverCar* car);
  ~TurningTestDriver() override;

  static Class* describe();
  Class* getClass() override { return describe(); }

  void init() override;
  void reset(int mode) override;
  void step(CarControls& out, float dt) override;
  void drawDebug(Lumo::RenderState& rs) override;

  // The next point of the grid: the next steering command, or the first of
  // the next speed (the file written after the last row).
  void nextPoint();
  // The curvature (1/m, never negative) of the circle through the oldest,
  // middle and newest of the ring's positions, on the ground plane; 0 when
  // they lie on a line.
  float measureCurvature() const;
  // The steering command of point `index` of `count`.
  static float steeringCommand(int index, int count);
  // The curvature of the circle through a, b and c on the ground plane.
  static float curvatureThrough(const Math::Vector3& a, const Math::Vector3& b, const Math::Vector3& c);

  // True once the last row has been measured and the file written.
  bool done() const { return done_; }

  int32_t numberOfSteeringPoints = 20;
  int32_t numberOfSpeedPoints = 20;
  float minSpeedMPH = 10.0f;
  float maxSpeedMPH = 150.0f;
  float speedTol = 0.01f;
  float minSteadyTime = 1.0f;
  float speedTimeout = 10.0f;

  float minSpeed = 0.0f, maxSpeed = 0.0f;  // m/s
  float targetSpeed = 0.0f;
  int speedIndex = 0, steeringIndex = 0;
  float steering = 0.0f;
  float elapsed = 0.0f;
  float onSpeedTime = -1.0f;
  float lastPointTime = 0.0f;
  bool steady = false;
  float steadyStart = 0.0f;
  Math::Vector3 ring[kRingSize];
  int ringIndex = 0;
  rt::vector<float> curvatures;
  int curvatureIndex = 0;
  bool curvaturesFull = false;
  std::unique_ptr<FuzzyEngine2> speedControlGas;
  std::unique_ptr<Text2D> text;
  // The last step's relative speed error, for the display.
  float speedErrorRatio = 0.0f;

 private:
  bool done_ = false;
};
