// The cars' sounds in a race on the street circuit with the builder's sounds
// and the sample cars' engine curves: the physics manager makes every car's
// sources, the cars drive (car 0 off the start into the wall and along it),
// and the sound driver's trace and mix show what a listener behind car 0
// hears.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/LaunchOptions.h"
#include "console/sound/WavFile.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/Physics.h"
#include "game/WorldGround.h"
#include "game/tests/CarSoundSupport.h"
#include "game/tests/CircuitCars.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/tests/CarSimFixture.h"
#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Source.h"
#include "lib/sound/tests/SoundFixture.h"
#include "lib/util/TimeBase.h"
#include "tools/scenebuild/CarSounds.h"

namespace {

using Math::Vector3;

uint64_t raceNow = 0;
uint64_t raceClock() { return raceNow; }

class CarSoundRaceTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    std::string error;
    ASSERT_TRUE(scenebuild::writeCarSounds(root_ + "/data", error)) << error;
    ee::setLaunchOption("sound-trace", root_ + "/trace.txt");
    start();
    snapshot_ = std::make_unique<SimDataSnapshot>();
    Physics::setClock(&raceClock);
    raceNow = 0;
    frameGlobals.time = 0.0f;
    physics_ = circuitWithSixCars();
    for (Car* car : physics_->cars) {
      sims_.push_back(std::make_unique<CarSim>(car->getPhase(), car->getRigidBody()));
      CarSim& sim = *sims_.back();
      sim.init("car");
      sim.ground = &ground_;
      sim.setTransform(car->getPosition() + Vector3(0.0f, 0.6f, 0.0f), Math::Matrix4::identity);
      sim.reset();
      car->carSim = &sim;
      car->setSleeping(false);
      car->config->engineSounds = soundtest::builderEngineLoops();
      car->config->transmissionSoundFilename = "cars/gearbox";
      // Silent at a standstill, as the sample cars.
      car->config->transmissionSoundMinVol = 0.0f;
      car->config->transmissionSoundMaxVol = 0.3f;
    }
    // Car 0 is the player's; the others sound as the computer's.
    physics_->cars[0]->humanAtStart = true;
    for (std::size_t i = 1; i < physics_->cars.size(); ++i) physics_->cars[i]->config->autoDriver = true;
    CarConfig::roadSoundFilenames = {{0, "cars/road_asphalt"}, {13, "cars/road_kerb"}};
    CarConfig::squealSoundFilename = "cars/squeal";
    CarConfig::hitSoundFilenames = {{0, "cars/hit_default_a"}, {2, "cars/hit_metal"}};
    CarConfig::hitScrapeSoundFilenames = {{0, "cars/scrape_default"}, {2, "cars/scrape_metal"}};
    CarConfig::engineSoundsPlayerVolume = 0.4f;
    // The grid's idling engines, all in step, under car 0's.
    CarConfig::engineSoundsAIVolume = 0.03f;
    physics_->initSound(true);
    listener_.active = 1;
    physics_->soundContext->addListener(&listener_);
  }
  void TearDown() override {
    for (Car* car : physics_->cars) car->carSim = nullptr;
    delete physics_;
    sims_.clear();
    scenetest::unloadScene();
    CarConfig::roadSoundFilenames.clear();
    CarConfig::squealSoundFilename = "";
    CarConfig::hitSoundFilenames.clear();
    CarConfig::hitScrapeSoundFilenames.clear();
    CarConfig::engineSoundsPlayerVolume = CarConfig::engineSoundsAIVolume = 1.0f;
    Physics::setClock(&TimeBase::now);
    frameGlobals.time = 0.0f;
    snapshot_->restore();
    SoundFixture::TearDown();
  }
  // One step and its frame: the listener behind car 0, the sounds mixed.
  void frame() {
    physics_->step(true);
    raceNow += TimeBase::kCyclesPerSecond / 120;
    frameGlobals.time += 1.0f / 120.0f;
    const Car& c = *physics_->cars[0];
    listener_.setPosition(c.getPosition() - c.carSim->forward * 7.0f + Vector3(0.0f, 2.0f, 0.0f));
    listener_.setSide(c.carSim->side);
    physics_->soundContext->update(1.0f / 120.0f);
    Sound::flush();
    std::vector<int16_t> block(2 * 400);
    driver().render(block.data(), 400);
    mix_.insert(mix_.end(), block.begin(), block.end());
  }
  // The trace so far (the driver's outputs closed).
  std::string trace() {
    driver().finish();
    std::ifstream in(root_ + "/trace.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  Physics* physics_ = nullptr;
  std::vector<int16_t> mix_;

 private:
  std::unique_ptr<SimDataSnapshot> snapshot_;
  std::vector<std::unique_ptr<CarSim>> sims_;
  WorldGround ground_;
  Sound::Listener listener_{1};
};

TEST_F(CarSoundRaceTest, EnginesFollowTheirSpeedAndTheWallIsHitThenScraped) {
  Car& c = *physics_->cars[0];
  const Sound::Source* low = c.config->engineSounds[0].source;
  const Sound::Source* mid = c.config->engineSounds[1].source;
  ASSERT_NE(low, nullptr);
  // Off the line at full throttle; after three seconds, hard over towards
  // the wall and on into it.
  c.inputs.throttle = 1.0f;
  int hits = 0, scrapeFrames = 0, firstHit = -1;
  std::vector<float> lastStarts(c.hitSounds.size(), 0.0f);
  std::vector<float> rpms;
  float rpmAtTwo = 0.0f, midPitchAtTwo = 0.0f;
  for (int f = 0; f < 120 * 8; ++f) {
    if (f == 120 * 3) c.inputs.steering = 1.0f;
    frame();
    rpms.push_back(c.carSim->engine.rpm);
    if (f == 120 * 2) {
      rpmAtTwo = c.carSim->engine.rpm;
      midPitchAtTwo = mid->pitch();
    }
    for (std::size_t k = 0; k < c.hitSounds.size(); ++k)
      if (c.hitSounds[k].startTime != lastStarts[k]) {
        lastStarts[k] = c.hitSounds[k].startTime;
        ++hits;
        if (firstHit < 0) firstHit = f;
      }
    if (c.currentScrape) ++scrapeFrames;
  }
  // The engine samples' pitch brings them to rpm / 20 Hz: at two seconds
  // the middle loop's pitch matches the engine speed.
  EXPECT_NEAR(midPitchAtTwo * scenebuild::kEngineMidHz, rpmAtTwo / 20.0f, rpmAtTwo / 20.0f * 0.05f);
  EXPECT_GT(hits, 0);
  EXPECT_GT(firstHit, 120 * 3) << "the first hit is the wall's";
  EXPECT_GT(scrapeFrames, 10);
  const std::string text = trace();
  // Every car's engine loops were started.
  size_t starts = 0;
  for (size_t at = text.find("'cars/engine_mid.wav' mode 0 (keep)"); at != std::string::npos;
       at = text.find("'cars/engine_mid.wav' mode 0 (keep)", at + 1))
    ++starts;
  EXPECT_EQ(starts, physics_->cars.size());
  EXPECT_NE(text.find("hit_metal.wav' mode 2 (once)"), std::string::npos) << "the walls are metal";
  // In the mix the loudest frequency is car 0's engine, rpm / 20 Hz, up and
  // down through the gears.
  float lowest = 1e9f, highest = 0.0f;
  for (int tenth = 5; tenth < 30; tenth += 2) {
    SCOPED_TRACE(tenth);
    const float hz = soundtest::dominantHz(mix_, static_cast<std::size_t>(tenth) * 4800, 4800);
    const float expected = rpms[static_cast<std::size_t>(tenth * 12 + 6)] / 20.0f;
    EXPECT_NEAR(hz, expected, expected * 0.08f);
    lowest = std::fmin(lowest, hz);
    highest = std::fmax(highest, hz);
  }
  EXPECT_GT(highest - lowest, 50.0f);
  sounddriver::WavWriter wav;
  ASSERT_TRUE(wav.open((root_ + "/race.wav").c_str(), 48000, 2));
  wav.write(mix_.data(), static_cast<uint32_t>(mix_.size() / 2));
}

}  // namespace
