/*
 * Walks the car through a grid of target speeds and steering commands and records the path's
 * curvature at the points it can hold. init() comes first: it reads the keys, sizes the sample
 * buffer and loads the calibration, and reset() then clears the timing. From there step() does the
 * work: it judges the speed error, collects curvature samples while the speed is steady and calls
 * nextPoint() to move on, which writes the file after the last row. Until then the throttle
 * follows the fuzzy engine, whether or not a point is being measured.
 */
#include "lib/driving/TurningTestDriver.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "console/ee/Console.h"
#include "lib/Lumo/Text2D.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/ConfigKeys.h"
#include "lib/carsim/RigidBody.h"
#include "lib/config/Class.h"
#include "lib/driving/TestDriverText.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&TurningTestDriver::describe>();

constexpr float kPi = 3.14159265f;

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* TurningTestDriver::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("TurningTestDriver");
  using carsim::key;
  using T = TurningTestDriver;
  cls->add(key<int32_t>("numberOfSteeringPoints", offsetof(T, numberOfSteeringPoints)))
      ->add(key<int32_t>("numberOfSpeedPoints", offsetof(T, numberOfSpeedPoints)))
      ->add(key<float>("minSpeedMPH", offsetof(T, minSpeedMPH)))
      ->add(key<float>("maxSpeedMPH", offsetof(T, maxSpeedMPH)))
      ->add(key<float>("speedTol", offsetof(T, speedTol)))
      ->add(key<float>("minSteadyTime", offsetof(T, minSteadyTime)))
      ->add(key<float>("speedTimeout", offsetof(T, speedTimeout)));
  return cls;
}
#pragma GCC diagnostic pop

TurningTestDriver::TurningTestDriver(CarSim* sim, DriverCar* owner) : Driver(sim, owner) {
  for (Math::Vector3& p : ring) p = Math::Vector3();
}

// Defined here because the unique_ptr member needs the complete Text2D to delete it, and the
// header only declares that class.
TurningTestDriver::~TurningTestDriver() = default;

float TurningTestDriver::steeringCommand(int index, int count) {
  // A single point would make the divisor count - 1 zero.
  if (count < 2) return 0.0f;
  const float t = static_cast<float>(index) / static_cast<float>(count - 1);
  // Half a sine wave is flat at both ends, which crowds the evenly spaced indices there: 5 points
  // give 0, 0.146, 0.5, 0.854 and 1.
  return (1.0f + std::sin(kPi * (t - 0.5f))) / 2.0f;
}

void TurningTestDriver::init() {
  // Set before configure(), since assignments after it would overwrite what the script gave.
  numberOfSteeringPoints = 20;
  numberOfSpeedPoints = 20;
  minSpeedMPH = 10.0f;
  maxSpeedMPH = 150.0f;
  speedTol = 0.01f;
  minSteadyTime = 1.0f;
  speedTimeout = 10.0f;
  configure("TurningTestDriver");
  const char* carLabel = car ? car->carName() : "";
  auto refuse = [carLabel](const char* keyName, const char* need) {
    FATAL_ERROR("TurningTestDriver of car '%s': %s must be %s", carLabel, keyName, need);
  };
  // Both counts less one are divisors, in steeringCommand() and in nextPoint().
  if (numberOfSteeringPoints < 2) refuse("numberOfSteeringPoints", "at least 2");
  if (numberOfSpeedPoints < 2) refuse("numberOfSpeedPoints", "at least 2");
  // The negated comparisons refuse NaN as well. step() divides by the target speed, which starts
  // at minSpeed, and by speedTol.
  if (!(minSpeedMPH > 0.0f)) refuse("minSpeedMPH", "above 0");
  if (!(speedTol > 0.0f)) refuse("speedTol", "above 0");
  // Keeps the curvature buffer from being empty, as step() writes to a slot before it compares the
  // index with the size.
  if (!(minSteadyTime * kSamplesPerSecond >= 1.0f)) refuse("minSteadyTime", "long enough for one sample");

  // The same factor 2.25 turns speeds back to MPH in drawDebug(); 10 MPH becomes 4.44 m/s.
  minSpeed = minSpeedMPH / 2.25f;
  maxSpeed = maxSpeedMPH / 2.25f;
  targetSpeed = minSpeed;

  speedControlGas = std::make_unique<FuzzyEngine2>("speedControlGas");
  speedControlGas->familyX.setName("Delta V");
  speedControlGas->familyY.setName("Acceleration");
  speedControlGas->fam.setName("Throttle Command");
  speedControlGas->dump(ee::consoleOut());

  speedIndex = steeringIndex = 0;
  steering = 0.0f;
  curvatures.assign(static_cast<std::size_t>(minSteadyTime * kSamplesPerSecond), 0.0f);
  curvatureIndex = 0;
  curvaturesFull = false;
  done_ = false;

  text = makeTestDriverText();
  text->setPosition(20.0f, 30.0f);
  text->setHScrAlign(0);
  text->setVScrAlign(4);
  text->setVAlign(4);

  readCalibration();
  // Cleared after the read, so that the table holds this run's records alone.
  turningTable.clear();
}

void TurningTestDriver::reset(int) {
  lastPointTime = 0.0f;
  // -1 stands for "not yet near the target speed", and step() compares with exactly this value.
  // The grid indices, steering and target speed are left alone, so a reset resumes at the current
  // point.
  onSpeedTime = -1.0f;
  lastControls.throttle = lastControls.brake = lastControls.steering = 0.0f;
  lastControls.reverse = 0;
  elapsed = 0.0f;
  steady = false;
  steadyStart = 0.0f;
  ringIndex = 0;
  curvatureIndex = 0;
  curvaturesFull = false;
}

void TurningTestDriver::nextPoint() {
  if (++steeringIndex >= numberOfSteeringPoints) {
    steeringIndex = 0;
    if (++speedIndex == numberOfSpeedPoints) {
      writeCalibration();
      done_ = true;
      ee::consoleOut() << "calibration done " << calibrationFileName.c_str() << "\n";
    }
    // With the default keys row 1 aims at 10 + 140 x 1 / 19 = 17.4 MPH.
    targetSpeed = minSpeed + (maxSpeed - minSpeed) * static_cast<float>(speedIndex) /
                                 static_cast<float>(numberOfSpeedPoints - 1);
  }
  steering = steeringCommand(steeringIndex, numberOfSteeringPoints);
  // Samples taken with the former command must not count for the new one: the buffer has to fill
  // again and the steady time to start afresh.
  curvatureIndex = 0;
  curvaturesFull = false;
  steady = false;
}

float TurningTestDriver::curvatureThrough(const Math::Vector3& a, const Math::Vector3& b, const Math::Vector3& c) {
  // Chords oldest-newest and newest-middle, on the ground plane.
  const float d1x = c.x - a.x, d1z = c.z - a.z, d2x = b.x - c.x, d2z = b.z - c.z;
  const float l1 = std::hypot(d1x, d1z), l2 = std::hypot(d2x, d2z);
  // Coinciding points give a chord no direction to normalise.
  if (l1 == 0.0f || l2 == 0.0f) return 0.0f;
  const float u1x = d1x / l1, u1z = d1z / l1, u2x = d2x / l2, u2z = d2z / l2;
  const float cross = u1z * u2x - u1x * u2z;
  // The cross product of unit chords is the sine of the angle between them; below 1e-5 the points
  // count as a straight line.
  if (cross * cross < 1e-10f) return 0.0f;
  // The centre p lies on both bisectors: (p - m1).u1 = 0 and (p - m2).u2 = 0.
  const float det = u1x * u2z - u1z * u2x;
  if (std::fabs(det) < 1e-6f) return 0.0f;
  const float m1x = (a.x + c.x) / 2.0f, m1z = (a.z + c.z) / 2.0f;
  const float m2x = (c.x + b.x) / 2.0f, m2z = (c.z + b.z) / 2.0f;
  const float r1 = m1x * u1x + m1z * u1z, r2 = m2x * u2x + m2z * u2z;
  // Cramer's rule on the two bisector equations. For a = (1, 0), b = (0, 1) and c = (-1, 0) both
  // right-hand sides are 0, so the centre is (0, 0), the radius 1 and the curvature 1.
  const float px = (r1 * u2z - u1z * r2) / det, pz = (u1x * r2 - r1 * u2x) / det;
  const float radius = std::hypot(a.x - px, a.z - pz);
  return radius > 0.0f ? 1.0f / radius : 0.0f;
}

float TurningTestDriver::measureCurvature() const {
  // ringIndex is the next slot to write: the oldest position.
  const Math::Vector3& oldest = ring[ringIndex];
  // With 51 slots the middle lies 25 steps after the oldest and the newest 50, so both halves of
  // the arc span equal step counts.
  const Math::Vector3& middle = ring[(ringIndex + kRingSize / 2) % kRingSize];
  const Math::Vector3& newest = ring[(ringIndex + kRingSize - 1) % kRingSize];
  return curvatureThrough(oldest, middle, newest);
}

void TurningTestDriver::step(CarControls& out, float dt) {
  const float v = carSim->forwardSpeed, a = carSim->longitudinalAcceleration;
  elapsed += dt;
  const float e = (v - targetSpeed) / targetSpeed;
  speedErrorRatio = e;
  float f = 1.0f;
  if (done_) {
    // The grid is measured: the car stands.
    out.throttle = 0.0f;
    out.brake = 1.0f;
    out.steering = 0.0f;
    out.reverse = 0;
    lastControls = out;
    return;
  }

  // Applies only to the first approach after a reset. Once the error has been within twice the
  // tolerance, or speedTimeout has passed, the branches below judge the speed.
  const bool settling = onSpeedTime == -1.0f && elapsed - lastPointTime < speedTimeout;
  if (settling) {
    if (std::fabs(e) < 2.0f * speedTol) onSpeedTime = elapsed;
  } else if (std::fabs(e) < speedTol) {
    if (!steady) {
      // The first step within tolerance only starts the clock; sampling begins with the next one.
      steady = true;
      onSpeedTime = steadyStart = elapsed;
    } else {
      curvatures[static_cast<std::size_t>(curvatureIndex)] = std::fabs(measureCurvature());
      if (++curvatureIndex == static_cast<int>(curvatures.size())) {
        curvatureIndex = 0;
        curvaturesFull = true;
      }
      // Both conditions matter: at 120 steps per second 180 samples take 1.5 s, longer than a
      // minSteadyTime of 1 s, while at a higher rate the buffer fills early and wraps over its
      // oldest samples.
      if (elapsed - steadyStart > minSteadyTime && curvaturesFull) {
        const auto [low, high] = std::minmax_element(curvatures.begin(), curvatures.end());
        // Records the midpoint of the extremes, not the mean: samples from 0.048 to 0.052 give
        // 0.050. It has to precede nextPoint(), which changes the speed and steering and may write
        // the file.
        turningTable.push_back({targetSpeed, steering, (*low + *high) / 2.0f});
        nextPoint();
        lastPointTime = elapsed;
      }
    }
  } else {
    if (steady) {
      onSpeedTime = elapsed;
      steady = false;
    } else if (elapsed - onSpeedTime > speedTimeout || elapsed - lastPointTime > speedTimeout) {
      // Pretending to be at the row's last command makes nextPoint() go straight to the next
      // speed, or finish after the last row.
      steeringIndex = numberOfSteeringPoints - 1;
      nextPoint();
      lastPointTime = onSpeedTime = elapsed;
      steady = false;
    }
    steadyStart = 0.0f;
    // Full steering up to the tolerance, half at 1.5 times it, none from twice it on.
    f = std::clamp(2.0f - std::fabs(e) / speedTol, 0.0f, 1.0f);
  }

  const Math::Vector3& p = carSim->body->position;
  // Stored after the measurement above, which relies on ringIndex still naming the oldest
  // position.
  ring[ringIndex] = Math::Vector3(p.x, 0.0f, p.z);
  ringIndex = (ringIndex + 1) % kRingSize;

  const float rate = speedControlGas->evaluate(e, a);
  // The engine's output is a rate of change: 0.5 over 0.01 s moves the throttle by 0.005.
  out.throttle = std::clamp(lastControls.throttle + rate * dt, 0.0f, 1.0f);
  out.brake = 0.0f;
  out.reverse = 0;
  out.steering = steering * f;
  lastControls = out;
}

void TurningTestDriver::drawDebug(Lumo::RenderState&) {
  // The text exists only after init().
  if (!text) return;
  char line[160];
  std::snprintf(line, sizeof line, "Target  Speed=%3.0fMPH Steering=%4.1f%%\n",
                static_cast<double>(targetSpeed * 2.25f), static_cast<double>(lastControls.steering * 100.0f));
  *text << line;
  std::snprintf(line, sizeof line, "Current Speed=%3.0fMPH err=%5.2f%% throttle=%4.1f%% curv=%0.5f a=%4.1f\n",
                static_cast<double>(carSim->forwardSpeed * 2.25f), static_cast<double>(speedErrorRatio * 100.0f),
                static_cast<double>(lastControls.throttle * 100.0f), static_cast<double>(std::fabs(measureCurvature())),
                static_cast<double>(carSim->longitudinalAcceleration));
  *text << line;
}
