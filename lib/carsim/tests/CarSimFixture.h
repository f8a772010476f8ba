// Scripts for the car simulation's classes, the log captured, SimData's
// statics put back after each test, and a car built from script text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/SimPhase.h"
#include "lib/config/tests/ConfigFileFixture.h"

// Every SimData static, as a test found them.
class SimDataSnapshot {
 public:
  SimDataSnapshot()
      : ints_{SimData::targetFrameRate, SimData::targetStepsPerFrame, SimData::palTargetFrameRate,
              SimData::palTargetStepsPerFrame, SimData::maxTargetStepsPerFrame, SimData::maxActiveCarCount,
              SimData::activeCarCount, SimData::stepCounter, SimData::stepsThisFrame},
        floats_{SimData::maxPhysicsSlowdown, SimData::stepsPerSecond, SimData::stepTime,
                SimData::raceExpirationTime, SimData::frictionFactor, SimData::simTime, SimData::raceTime},
        tables_{SimData::stepsPerEngineUpdate, SimData::stepsPerLimitUpdate, SimData::stepsPerDragUpdate,
                SimData::stepsPerWorldCollisionUpdate, SimData::stepsPerRacingLineUpdate,
                SimData::stepsPerDraftingUpdate, SimData::stepsPerObjectCollisionUpdate} {}
  void restore() const {
    SimData::targetFrameRate = ints_[0];
    SimData::targetStepsPerFrame = ints_[1];
    SimData::palTargetFrameRate = ints_[2];
    SimData::palTargetStepsPerFrame = ints_[3];
    SimData::maxTargetStepsPerFrame = ints_[4];
    SimData::maxActiveCarCount = ints_[5];
    SimData::activeCarCount = ints_[6];
    SimData::stepCounter = ints_[7];
    SimData::stepsThisFrame = ints_[8];
    SimData::maxPhysicsSlowdown = floats_[0];
    SimData::stepsPerSecond = floats_[1];
    SimData::stepTime = floats_[2];
    SimData::raceExpirationTime = floats_[3];
    SimData::frictionFactor = floats_[4];
    SimData::simTime = floats_[5];
    SimData::raceTime = floats_[6];
    SimData::stepsPerEngineUpdate = tables_[0];
    SimData::stepsPerLimitUpdate = tables_[1];
    SimData::stepsPerDragUpdate = tables_[2];
    SimData::stepsPerWorldCollisionUpdate = tables_[3];
    SimData::stepsPerRacingLineUpdate = tables_[4];
    SimData::stepsPerDraftingUpdate = tables_[5];
    SimData::stepsPerObjectCollisionUpdate = tables_[6];
  }

 private:
  int32_t ints_[9];
  float floats_[7];
  rt::vector<int> tables_[7];
};

class CarSimTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    snapshot_ = std::make_unique<SimDataSnapshot>();
    log_ = std::make_unique<ee::ConsoleCapture>();
  }
  void TearDown() override {
    log_.reset();
    ConfigFileTest::TearDown();
    snapshot_->restore();
  }
  // What the log printed since the test began (or the last call).
  std::string logged() {
    std::string text = log_->out() + log_->err();
    log_->clear();
    return text;
  }
  // Fatal errors write to the real console.
  void stopCapture() { log_.reset(); }
  // Runs the script, expecting no script error.
  void script(const std::string& text) {
    std::vector<std::string> reports = runScript(text);
    ASSERT_TRUE(reports.empty()) << reports[0];
  }
  // A car of the script object `name` on a body of its own; the script runs
  // first when one is given.
  CarSim& buildCar(const std::string& text = "", const char* name = "car") {
    if (!text.empty()) script(text);
    bodies_.push_back(std::make_unique<RigidBody>());
    cars_.push_back(std::make_unique<CarSim>(nullptr, bodies_.back().get()));
    cars_.back()->init(name);
    return *cars_.back();
  }

 private:
  std::unique_ptr<SimDataSnapshot> snapshot_;
  std::unique_ptr<ee::ConsoleCapture> log_;
  std::vector<std::unique_ptr<RigidBody>> bodies_;
  std::vector<std::unique_ptr<CarSim>> cars_;
};
