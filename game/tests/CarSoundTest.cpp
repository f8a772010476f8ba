// A car's sounds against the sound driver stand-in: the sources the set-up
// makes and their priorities, then the frame's volumes and pitches from the
// simulation's values, the contacts' hits and scrapes, and silence when the
// car leaves the race.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/Physics.h"
#include "game/PhysicsManager.h"
#include "game/tests/CarRig.h"
#include "game/tests/CarSoundSupport.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Geometry.h"
#include "lib/carsim/CarSim.h"
#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Source.h"
#include "lib/sound/tests/SoundFixture.h"
#include "lib/util/TimeBase.h"
#include "tools/scenebuild/CarSounds.h"

namespace {

using Math::Vector3;

// The clock the physics code reads while a test runs, in time-base cycles. It moves only when a
// test calls setSeconds, so hit timing is exact. Scrape fades run on frameGlobals.time instead,
// and a test has to set that separately.
uint64_t fakeNow = 0;
uint64_t fakeClock() { return fakeNow; }
// The product is formed in double because a float keeps only 24 significant bits, too few for an
// exact cycle count.
void setSeconds(float s) { fakeNow = static_cast<uint64_t>(static_cast<double>(s) * TimeBase::kCyclesPerSecond); }

// The class-wide sound keys, put back after each test.
struct SoundStatics {
  // The member initialisers take the copy at the moment the object is made, so it has to be
  // constructed before SetUp writes its own values to the keys.
  float playerVolume = CarConfig::engineSoundsPlayerVolume, aiVolume = CarConfig::engineSoundsAIVolume;
  // The positions are a contract with restore(), which puts them back by index: engine, wind,
  // skid, road, hit, scrape. The hit priority is reached through a function that returns a
  // reference, which is why restore() can assign to the call.
  int32_t priorities[6] = {CarConfig::engineSoundsPriority, CarConfig::windSoundsPriority,
                           CarConfig::skidSoundsPriority,   CarConfig::roadSoundsPriority,
                           CarConfig::hitSoundsPriority(),  CarConfig::scrapeSoundsPriority};
  rt::vector<RoadSoundDef> road = CarConfig::roadSoundFilenames;
  rt::vector<HitDef> hits = CarConfig::hitSoundFilenames, scrapes = CarConfig::hitScrapeSoundFilenames;
  rt::string wind = CarConfig::windSoundFilename, skid = CarConfig::skidSoundFilename,
             spin = CarConfig::spinSoundFilename, squeal = CarConfig::squealSoundFilename;
  // Same order as the pointer table in restore(). A key added here needs its address at the same
  // position there, and both sizes and the loop bound raised; otherwise values would land in the
  // wrong keys.
  float values[12] = {CarConfig::roadSoundMinVol,      CarConfig::roadSoundMaxVol,   CarConfig::roadSoundMinFreq,
                      CarConfig::roadSoundMaxFreq,     CarConfig::windSoundMaxVol,   CarConfig::skidSoundMaxVol,
                      CarConfig::spinSoundMaxVol,      CarConfig::squealSoundMaxVol, CarConfig::hitSoundMaxVol,
                      CarConfig::hitScrapeSoundMaxVol, CarConfig::skidSoundMinFreq,  CarConfig::skidSoundMaxFreq};
  void restore() const {
    CarConfig::engineSoundsPlayerVolume = playerVolume;
    CarConfig::engineSoundsAIVolume = aiVolume;
    CarConfig::engineSoundsPriority = priorities[0];
    CarConfig::windSoundsPriority = priorities[1];
    CarConfig::skidSoundsPriority = priorities[2];
    CarConfig::roadSoundsPriority = priorities[3];
    CarConfig::hitSoundsPriority() = priorities[4];
    CarConfig::scrapeSoundsPriority = priorities[5];
    CarConfig::roadSoundFilenames = road;
    CarConfig::hitSoundFilenames = hits;
    CarConfig::hitScrapeSoundFilenames = scrapes;
    CarConfig::windSoundFilename = wind;
    CarConfig::skidSoundFilename = skid;
    CarConfig::spinSoundFilename = spin;
    CarConfig::squealSoundFilename = squeal;
    float* targets[12] = {
        &CarConfig::roadSoundMinVol,      &CarConfig::roadSoundMaxVol,   &CarConfig::roadSoundMinFreq,
        &CarConfig::roadSoundMaxFreq,     &CarConfig::windSoundMaxVol,   &CarConfig::skidSoundMaxVol,
        &CarConfig::spinSoundMaxVol,      &CarConfig::squealSoundMaxVol, &CarConfig::hitSoundMaxVol,
        &CarConfig::hitScrapeSoundMaxVol, &CarConfig::skidSoundMinFreq,  &CarConfig::skidSoundMaxFreq};
    for (int i = 0; i < 12; ++i) *targets[i] = values[i];
  }
};

// Fixes the sound keys to known values and builds cars whose sources can be read back. A test
// calls car(), writes simulation values or contacts, runs updateSounds() directly or through
// frame(), then compares the sources' volume and pitch. No physics step runs in between, so what a
// test writes is what the car hears.
class CarSoundTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    start();
    for (const char* hit : {"hit0a", "hit0b", "hit2"}) writeTone(std::string("data/") + hit + ".wav", 4800);
    rig_ = std::make_unique<cartest::CarRig>();
    statics_ = std::make_unique<SoundStatics>();
    Physics::setClock(&fakeClock);
    setSeconds(100.0f);
    frameGlobals.time = 0.0f;
    // The priorities lie ten apart so that a recorded group number tells which key it came from,
    // even with the 2 added for a computer's car: 12 is still an engine and cannot be mistaken for
    // wind at 20.
    CarConfig::engineSoundsPriority = 10;
    CarConfig::windSoundsPriority = 20;
    CarConfig::skidSoundsPriority = 30;
    CarConfig::roadSoundsPriority = 40;
    CarConfig::hitSoundsPriority() = 50;
    CarConfig::scrapeSoundsPriority = 60;
    CarConfig::windSoundFilename = "wind";
    CarConfig::skidSoundFilename = "skid";
    CarConfig::spinSoundFilename = "spin";
    CarConfig::squealSoundFilename = "squeal";
    // With these ranges half road speed gives easy numbers: volume 0.2 + 0.6 * 0.5 = 0.5 and pitch
    // 0.5 + 1.0 * 0.5 = 1.0.
    CarConfig::roadSoundMinVol = 0.2f;
    CarConfig::roadSoundMaxVol = 0.8f;
    CarConfig::roadSoundMinFreq = 0.5f;
    CarConfig::roadSoundMaxFreq = 1.5f;
    CarConfig::windSoundMaxVol = 0.6f;
    CarConfig::skidSoundMaxVol = 0.8f;
    CarConfig::spinSoundMaxVol = 0.6f;
    CarConfig::squealSoundMaxVol = 1.0f;
    CarConfig::hitSoundMaxVol = 0.9f;
    CarConfig::hitScrapeSoundMaxVol = 0.7f;
    CarConfig::engineSoundsPlayerVolume = 0.8f;
    CarConfig::engineSoundsAIVolume = 0.5f;
  }
  void TearDown() override {
    // The cars go first, while the keys, the clock and the sound set-up they were made with are
    // still in place. The base class's tear-down comes last.
    rig_.reset();
    Physics::setClock(&TimeBase::now);
    statics_->restore();
    frameGlobals.time = 0.0f;
    SoundFixture::TearDown();
  }

  // A car on its own body with a simulation, its sounds made in the context.
  Car& car(bool human = true) {
    // Order matters here: the rig adds the car, the keys are written over whatever that left, and
    // only then does initSound make sources from them. A test that wants other road sounds changes
    // road_ before calling car().
    Car& c = rig_->add(human);
    CarConfig& config = *c.config;
    // The set-up's configure leaves the lists as the scripts have them.
    CarConfig::roadSoundFilenames = road_;
    // Kind 0 has two samples, kind 1 none and kind 2 one, so the tests can see a shared kind, an
    // empty one and the fallback to kind 0.
    CarConfig::hitSoundFilenames = {{0, "hit0a"}, {0, "hit0b"}, {2, "hit2"}};
    CarConfig::hitScrapeSoundFilenames = {{0, "scrape0"}, {1, "scrape1"}};
    config.engineSoundFilename = "engine";
    config.transmissionSoundFilename = "gears";
    config.throttleSoundFilename = "throttle";
    // Both lists are pairs of engine fraction and value, the pitch in semitones. At fraction 0.15,
    // halfway to the point at 0.3, the volume is 0.5 and the pitch is -6 semitones, a ratio of
    // 2^-0.5.
    config.engineSounds = {
        soundtest::engineSample("low", {0, 0, 0.3f, 1, 0.6f, 1, 0.8f, 0}, {0, -12, 0.3f, 0, 0.6f, 12, 0.7f, 12})};
    // With 800 rpm as the zero point this makes the range 8000 rpm wide, so 2000 rpm is the
    // fraction 1200 / 8000 = 0.15.
    c.carSim->engine.maxRPM = 8800.0f;
    c.initSound(&context_);
    return c;
  }
  static void rpm(Car& c, float value) { c.carSim->engine.rpm = value; }
  // A world contact on the car, its friction and speed as given.
  static Contact contact(Car& c, const Vector3& friction, float speed, uint32_t geometry = 0) {
    Contact k = Contact::world(&c, geometry, c.getPosition(), Vector3(0.0f, 0.0f, 1.0f));
    k.frictionA = friction;
    // The velocity lies wholly along the contact's normal, so the given speed is the full impact
    // speed. The tests expect a strength of speed / 30 for a hit and speed / 15 for a scrape.
    k.relativeVelocity = Vector3(0.0f, 0.0f, speed);
    return k;
  }
  // Hitting the car straight on from the front: no scrape.
  static Contact hit(Car& c, float speed, uint32_t geometry = 0) {
    // The friction points straight up and has no part along the ground, so it cannot count as
    // acting against the car's motion.
    return contact(c, Vector3(0.0f, 100.0f, 0.0f), speed, geometry);
  }
  // Grinding backwards along the car while it drives forwards.
  static Contact scrape(Car& c, float speed, uint32_t geometry = 0) {
    // Needs moving() first: the friction along -x is a scrape only when it opposes a car
    // travelling along +x.
    return contact(c, Vector3(-1000.0f, 0.0f, 0.0f), speed, geometry);
  }
  // Sets the body's velocity, which gives the direction of motion for judging contacts. The road,
  // wind and gear sounds are driven by carSim->forwardSpeed, which tests set on its own.
  static void moving(Car& c) { c.carSim->body->velocity.set(Vector3(20.0f, 0.0f, 0.0f)); }
  // A frame with these contacts.
  static void frame(Car& c, std::initializer_list<Contact> contacts) {
    // Replaces the previous frame's contacts, so an old contact is not heard again unless it is
    // passed again.
    c.contacts.assign(contacts.begin(), contacts.end());
    c.updateSounds();
  }

  Sound::Context context_;
  // Types 1 and 2 are left without a sound, and type 0 serves as the default for surfaces that
  // have none.
  rt::vector<RoadSoundDef> road_ = {{0, "road0"}, {3, "road3"}};

 private:
  std::unique_ptr<cartest::CarRig> rig_;
  std::unique_ptr<SoundStatics> statics_;
};

// Checks the set-up from both ends: the voice loads the driver recorded, and the car's own source
// lists. The record is cleared for each car so that the first car's loads don't count for the
// second.
TEST_F(CarSoundTest, TheSetUpMakesEverySourceWithItsPriorityAndStartsAllButTheHits) {
  for (bool human : {true, false}) {
    SCOPED_TRACE(human ? "player" : "computer");
    driver().clearRecordedCalls();
    Car& c = car(human);
    std::map<std::string, uint32_t> groups;
    for (const sounddriver::RecordedCall& call : calls())
      if (call.function == sounddriver::CALL_LOAD_VOICE)
        groups[reinterpret_cast<const char*>(call.request.data() + 4)] = call.word(0);
    // A computer's car has 2 added to its engine, road, wind and tyre groups. Hits and scrapes
    // keep the same group for both kinds of car.
    const uint32_t p = human ? 0 : 2;
    const std::map<std::string, uint32_t> expected = {
        {"engine", 10 + p}, {"low", 10 + p},  {"gears", 10 + p}, {"throttle", 10 + p}, {"road0", 40 + p},
        {"road3", 40 + p},  {"wind", 20 + p}, {"skid", 30 + p},  {"spin", 30 + p},     {"squeal", 30 + p},
        {"hit0a", 50},      {"hit0b", 50},    {"hit2", 50},      {"scrape0", 60},      {"scrape1", 60}};
    EXPECT_EQ(groups, expected);
    // The map merges loads of the same name, so this count is what would show a source made twice.
    EXPECT_EQ(c.soundSources().size(), expected.size());
    for (Sound::Source* s : c.soundSources()) {
      EXPECT_EQ(s->context(), &context_);
      EXPECT_EQ(s->volume(), 0.0f);
      EXPECT_GE(s->handle(), 0);
    }
    for (const HitSound& h : c.hitSounds)
      for (Sound::Source* s : h.sources) EXPECT_FALSE(s->isPlaying());
    EXPECT_TRUE(c.engineSource->isPlaying());
    EXPECT_TRUE(c.config->engineSounds[0].source->isPlaying());
    EXPECT_TRUE(c.scrapeSources[1]->isPlaying());
    EXPECT_EQ(c.hitSounds[0].sources.size(), 2u);
    EXPECT_TRUE(c.hitSounds[1].sources.empty());
    EXPECT_EQ(c.scrapeSources[2], nullptr);
  }
}

// The two engine sounds read the same speed differently. The loop's line runs on outside its
// range: at 800 rpm, rpm' is 0, (0 - 1000) / 8000 = -0.125, and the volume is 0.1 - 0.1125 =
// -0.0125. The sample takes its volume and pitch from its curves, and is silent at recorded pitch
// past their ends.
TEST_F(CarSoundTest, EngineSoundsFollowTheEngineSpeedAlongTheirLinesAndCurves) {
  struct Case {
    float rpm;
    float loopVolume, loopPitch;
    float sampleVolume, samplePitch;  // before the gain
  };
  // rpm' = rpm - 800 over 8000: the sample's curves; the loop's line over
  // rMin..rMax (1000 to 9000), not clamped.
  const Case cases[] = {
      {800.0f, 0.1f - 0.9f / 8.0f, 0.25f - 2.0f / 8.0f, 0.0f, std::exp2(-1.0f)},
      {2000.0f, 0.1f + 0.9f * 0.025f, 0.25f + 2.0f * 0.025f, 0.5f, std::exp2(-0.5f)},
      {4400.0f, 0.1f + 0.9f * 0.325f, 0.25f + 2.0f * 0.325f, 1.0f, std::exp2(0.5f)},
      // Beyond the pitch curve: recorded pitch.
      {6800.0f, 0.1f + 0.9f * 0.625f, 0.25f + 2.0f * 0.625f, 0.25f, 1.0f},
      // At the top: neither curve covers n = 1.
      {9800.0f, 0.1f + 0.9f, 0.25f + 2.0f, 0.0f, 1.0f},
  };
  Car& player = car(true);
  player.soundVolumeScale = 0.5f;
  Car& computer = car(false);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rpm);
    for (Car* c : {&player, &computer}) {
      rpm(*c, k.rpm);
      c->updateSounds();
      EXPECT_NEAR(c->engineSource->volume(), k.loopVolume, 1e-5f);
      EXPECT_NEAR(c->engineSource->pitch(), k.loopPitch, 1e-5f);
      const Sound::Source* sample = c->config->engineSounds[0].source;
      // Only the sample is scaled: 0.8 * 0.5 = 0.4 for the player through soundVolumeScale, 0.5
      // for the computer. The plain loop above is expected to be the same for both.
      const float gain = c == &player ? 0.8f * 0.5f : 0.5f;
      EXPECT_NEAR(sample->volume(), k.sampleVolume * gain, 1e-5f);
      EXPECT_NEAR(sample->pitch(), k.samplePitch, 1e-5f);
    }
  }
  // Played back, the player's car takes the computer cars' gain.
  player.replayMode = 1;
  rpm(player, 2000.0f);
  player.updateSounds();
  // The curve's 0.5 times the computer gain 0.5. The car's soundVolumeScale of 0.5 no longer
  // counts in a replay, or this would be 0.125.
  EXPECT_NEAR(player.config->engineSounds[0].source->volume(), 0.5f * 0.5f, 1e-6f);
}

// Gears and road use the size of the speed, so reversing at 40 km/h sounds like driving at 40. For
// the throttle, t = (rpm - 1800) / 6000, held at 1 from above only, and the volume's factor is t *
// t / 2 + throttle * t / 2. At 4800 rpm with full throttle that is 0.125 + 0.25 = 0.375.
TEST_F(CarSoundTest, TransmissionRoadAndThrottleFollowRoadSpeedAndEngine) {
  struct Case {
    float speed, rpm, throttle;
    float gearsVolume, gearsPitch, roadVolume, roadPitch, throttleVolume, throttlePitch;
  };
  const Case cases[] = {
      // Full gears at 240 km/h, full road at 80 km/h; throttle t = 0.5.
      {33.33333f, 4800.0f, 1.0f, 0.55f, 1.25f, 0.8f, 1.5f, 0.1f + 0.9f * 0.375f, 1.25f},
      {-11.11111f, 4800.0f, 0.0f, 0.25f, 0.5833333f, 0.5f, 1.0f, 0.1f + 0.9f * 0.125f, 1.25f},
      {80.0f, 9800.0f, 0.0f, 1.0f, 2.25f, 0.8f, 1.5f, 0.1f + 0.9f * 0.5f, 2.25f},
      // Under 1800 rpm t is negative: with the throttle open the volume
      // drops under the minimum, the pitch under the lowest.
      {0.0f, 1200.0f, 1.0f, 0.1f, 0.25f, 0.2f, 0.5f, 0.1f + 0.9f * (0.005f - 0.05f), 0.05f},
  };
  Car& c = car();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.speed);
    c.carSim->forwardSpeed = k.speed;
    c.carSim->throttle = k.throttle;
    rpm(c, k.rpm);
    c.updateSounds();
    EXPECT_NEAR(c.transmissionSource->volume(), k.gearsVolume, 1e-5f);
    EXPECT_NEAR(c.transmissionSource->pitch(), k.gearsPitch, 1e-5f);
    EXPECT_NEAR(c.currentRoadSource->volume(), k.roadVolume, 1e-5f);
    EXPECT_NEAR(c.currentRoadSource->pitch(), k.roadPitch, 1e-5f);
    EXPECT_NEAR(c.throttleSource->volume(), k.throttleVolume, 1e-5f);
    EXPECT_NEAR(c.throttleSource->pitch(), k.throttlePitch, 1e-5f);
  }
}

TEST_F(CarSoundTest, TheRoadSoundFollowsTheSurfaceFallingBackToTypeZeroOrKeepingTheLast) {
  Car& c = car();
  // 22.22222 m/s is 80 km/h, where the road sound reaches its full 0.8, so a wrong or silent
  // source shows up clearly in the volume.
  c.carSim->forwardSpeed = 22.22222f;
  struct Step {
    int32_t surface;
    const char* heard;  // the road source sounding
  };
  // Type 5 has no sound, and 40 and -1 name no road sound either. -1 in particular must never be
  // used as an index. Returning to 3 between them shows that the fallback does not stick.
  const Step withDefault[] = {{3, "road3"}, {5, "road0"}, {3, "road3"}, {40, "road0"}, {-1, "road0"}};
  // Names a source by finding its pointer in the car's table, so the check is on identity and not
  // on equal settings.
  auto name = [&](const Sound::Source* s) -> std::string {
    for (int t = 0; t < Car::kRoadSounds; ++t)
      if (c.roadSources[t] == s) return "road" + std::to_string(t);
    return "none";
  };
  for (const Step& s : withDefault) {
    SCOPED_TRACE(s.surface);
    const Sound::Source* before = c.currentRoadSource;
    c.surfaceType = s.surface;
    c.updateSounds();
    EXPECT_EQ(name(c.currentRoadSource), s.heard);
    EXPECT_FLOAT_EQ(c.currentRoadSource->volume(), 0.8f);
    // The source left behind falls silent.
    EXPECT_TRUE(!before || before == c.currentRoadSource || before->volume() == 0.0f);
  }
  // Without a type-0 sound the last one sounds on and follows the speed.
  road_ = {{3, "road3"}, {5, "road5"}, {99, "roadX"}};
  Car& d = car();
  d.surfaceType = 3;
  d.updateSounds();
  Sound::Source* road3 = d.currentRoadSource;
  ASSERT_NE(road3, nullptr);
  d.surfaceType = 7;
  d.carSim->forwardSpeed = 0.0f;
  d.updateSounds();
  EXPECT_EQ(d.currentRoadSource, road3);
  // At a standstill the kept source drops to the minimum of 0.2, which shows that it is still
  // being updated and not merely left sounding.
  EXPECT_FLOAT_EQ(road3->volume(), 0.2f);
  // The first car has road types 0 and 3, this one 3 and 5, so equal totals mean that type 99 was
  // dropped.
  EXPECT_EQ(d.soundSources().size(), c.soundSources().size()) << "the entry of type 99 makes no source";
}

// Up to 0.1 the volume is the factor itself, with no scaling by the maximum. Above that it jumps
// to the floor and rises in a line: a skid of 0.5 gives 0.4 + 0.5 * 0.4 = 0.6. Factors over 1
// count as 1.
TEST_F(CarSoundTest, TyreSoundsRiseFromTheirFloorAboveATenthAndSkidPitchFollowsSpeed) {
  struct Case {
    float factor;
    float skid, spin, squeal;
  };
  // m: 0.8 skid, 0.6 spin, 1.0 squeal; floor 0.5 m, 0.5 m, 0.3 m above 0.1.
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 0.0f},
      {0.08f, 0.08f, 0.08f, 0.08f},
      {0.5f, 0.4f + 0.5f * 0.4f, 0.3f + 0.5f * 0.3f, 0.3f + 0.5f * 0.7f},
      {1.0f, 0.8f, 0.6f, 1.0f},
      {3.0f, 0.8f, 0.6f, 1.0f},
  };
  Car& c = car();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.factor);
    for (int w = 0; w < Car::kWheels; ++w) c.wheelSkid[w] = c.wheelSlide[w] = c.wheelSpin[w] = k.factor;
    // The front wheels never count towards the spin.
    c.wheelSpin[0] = c.wheelSpin[1] = 5.0f;
    c.updateSounds();
    EXPECT_NEAR(c.skidSource->volume(), k.skid, 1e-5f);
    EXPECT_NEAR(c.spinSource->volume(), k.spin, 1e-5f);
    EXPECT_NEAR(c.squealSource->volume(), k.squeal, 1e-5f);
    // Under 0.1 the skid is pitched to nothing.
    EXPECT_TRUE(k.skid >= 0.1f || c.skidSource->pitch() == 0.0f);
  }
}

// The speed's sign is ignored. 280 km/h (77.77777 m/s) gives half of the 0.6 maximum, 44 m/s lies
// just under the 160 km/h start, and 200 m/s is capped. Only replay mode 1 silences the wind; mode
// 2 is expected to blow as in a race.
TEST_F(CarSoundTest, WindBlowsOnlyForAPlayersCarAbove160KmhAndNotInAReplay) {
  struct Case {
    bool humanAtStart;
    int32_t replayMode;
    float speed, volume;
  };
  const Case cases[] = {
      {true, 0, 44.0f, 0.0f},  {true, 0, 77.77777f, 0.3f}, {true, 0, -77.77777f, 0.3f},
      {true, 2, 200.0f, 0.6f}, {true, 1, 77.77777f, 0.0f}, {false, 0, 77.77777f, 0.0f},
  };
  Car& c = car();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.speed);
    c.humanAtStart = k.humanAtStart;
    c.replayMode = k.replayMode;
    c.carSim->forwardSpeed = k.speed;
    c.updateSounds();
    EXPECT_NEAR(c.windSource->volume(), k.volume, 1e-5f);
  }
  // It blows where the car is: a listener beside the car far from the
  // origin hears it.
  const Vector3 far(800.0f, 1.0f, 300.0f);
  // Car and listener are put at the same distant point. A wind source left at the origin would be
  // more than 800 units away from the listener.
  c.carSim->body->setPosition(far);
  c.humanAtStart = true;
  c.replayMode = 0;
  c.carSim->forwardSpeed = 100.0f;
  Sound::Listener listener(1);
  listener.active = 1;
  listener.setPosition(far);
  context_.addListener(&listener);
  c.updateSounds();
  context_.update(1.0f / 60.0f);
  EXPECT_GT(c.windSource->lastVolume1(), 0);
}

// The arguments are the friction, the direction of motion and the car's forward direction. The
// angle is taken along the ground: 900 sideways to 1000 back is about 42 degrees and passes, 1100
// is about 48 and fails. The vertical limit works upwards only, as 600 downwards is still a
// scrape.
TEST_F(CarSoundTest, ScrapeContactsActAgainstMotionAndForwardWithinFortyFiveDegrees) {
  const Vector3 u(1.0f, 0.0f, 0.0f), f(1.0f, 0.0f, 0.0f);
  struct Case {
    Vector3 v;
    bool scrape;
  };
  const Case cases[] = {
      {Vector3(-1000.0f, 0.0f, 0.0f), true},     {Vector3(-1000.0f, 0.0f, 900.0f), true},
      {Vector3(-1000.0f, 0.0f, 1100.0f), false},  // beyond 45 degrees
      {Vector3(1000.0f, 0.0f, 0.0f), false},      // with the motion
      {Vector3(-300.0f, 0.0f, 0.0f), false},      // too weak along the ground
      {Vector3(-2000.0f, 700.0f, 0.0f), false},   // too much upwards
      {Vector3(-2000.0f, -600.0f, 0.0f), true},  {Vector3(), false},
  };
  for (const Case& k : cases)
    EXPECT_EQ(Car::isScrapeContact(k.v, u, f), k.scrape) << k.v.x << " " << k.v.y << " " << k.v.z;
  // Backwards motion of a car facing forward: not against the motion.
  EXPECT_FALSE(Car::isScrapeContact(Vector3(-1000.0f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), f));
}

// One contact per frame decides, the strongest: the hits have strengths 0.2 and 1, the scrape 3 /
// 15 = 0.2. A hit already playing blocks weaker ones through a threshold that sinks with time.
TEST_F(CarSoundTest, TheLoudestContactPlaysAHitThatDecaysBeforeTheNextCanInterrupt) {
  Car& c = car();
  moving(c);
  // 30 m/s at the default factor 1/30: strength 1, capped at 0.9.
  frame(c, {hit(c, 6.0f), hit(c, 30.0f), scrape(c, 3.0f)});
  HitSound& r = c.hitSounds[0];
  ASSERT_TRUE(r.playing);
  Sound::Source* first = r.current;
  EXPECT_FLOAT_EQ(first->volume(), 0.9f);
  EXPECT_GT(first->remaining(), 0);
  // The stored strength is the value before the cap of 0.9, and it is what the later threshold is
  // worked out from.
  EXPECT_FLOAT_EQ(r.volume, 1.0f);
  EXPECT_EQ(c.currentScrape, nullptr) << "the loudest was a hit";
  struct Step {
    float seconds, speed;
    bool plays;
  };
  // Decay 0.25 s: after 0.1 s the threshold is 0.6 of strength 1.
  const Step steps[] = {{0.1f, 15.0f, false}, {0.1f, 21.0f, true}, {0.2f, 6.0f, true}, {0.5f, 3.0f, true}};
  // Moves on only when a hit plays, so the steps count from the last hit heard. The first two
  // steps therefore fall at the same instant, 100.1 s: 15 m/s is 0.5 and stays under 0.6, while 21
  // m/s is 0.7 and plays.
  float start = 100.0f;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.seconds);
    setSeconds(start + s.seconds);
    // A new start time is the sign that a hit was played, which works because the clock has moved
    // since the previous one.
    const float before = r.startTime;
    frame(c, {hit(c, s.speed)});
    EXPECT_EQ(r.startTime != before, s.plays);
    if (s.plays) {
      start += s.seconds;
      EXPECT_FLOAT_EQ(r.volume, s.speed / 30.0f);
    }
  }
  // Kind 2 has its own hit, kind 3 none and falls back to kind 0's.
  Geometry* metal = new (ee::heapMemalign(16, sizeof(Geometry))) Geometry();
  // Contacts name their geometry by guest address, so the objects must live in the guest heap.
  // Placement new there means the destructor and heapFree have to be called by hand at the end.
  Geometry* can = new (ee::heapMemalign(16, sizeof(Geometry))) Geometry();
  metal->setValue16(CarConfig::CS_METAL);
  can->setValue16(CarConfig::CS_CAN);
  // The clock leaps far past the decay time so that no earlier hit can block the ones that follow.
  setSeconds(200.0f);
  frame(c, {hit(c, 15.0f, ee::toGuest(metal))});
  EXPECT_TRUE(c.hitSounds[2].playing);
  setSeconds(300.0f);
  frame(c, {hit(c, 15.0f, ee::toGuest(can))});
  // Kind 0's start time being the present moment proves that its hit played in place of the
  // missing one.
  EXPECT_FLOAT_EQ(c.hitSounds[0].startTime, TimeBase::seconds(fakeNow));
  metal->~Geometry();
  can->~Geometry();
  ee::heapFree(metal);
  ee::heapFree(can);
}

// The hold runs on frameGlobals.time, not on the physics clock, so this test steps that value and
// leaves the clock alone.
TEST_F(CarSoundTest, AScrapeHoldsItsKindsSourceAndFadesOverTheHoldTime) {
  Car& c = car();
  moving(c);
  Geometry* fence = new (ee::heapMemalign(16, sizeof(Geometry))) Geometry();
  Geometry* none = new (ee::heapMemalign(16, sizeof(Geometry))) Geometry();
  Geometry* odd = new (ee::heapMemalign(16, sizeof(Geometry))) Geometry();
  fence->setValue16(CarConfig::CS_FENCE);
  none->setValue16(CarConfig::CS_NONE);
  odd->setValue16(7);
  frameGlobals.time = 10.0f;
  // Factor 1/15: 6 m/s gives 0.4.
  frame(c, {scrape(c, 6.0f, ee::toGuest(fence))});
  ASSERT_EQ(c.currentScrape, c.scrapeSources[1]);
  EXPECT_FLOAT_EQ(c.scrapeSources[1]->volume(), 0.4f);
  struct Step {
    float time;
    float volume;
  };
  // Kind 255 plays nothing and kind 7 is no kind: the fade goes on,
  // 1 - (elapsed / 0.5)^2.
  const Step fade[] = {{10.25f, 0.4f * 0.75f}, {10.4f, 0.4f * (1.0f - 0.64f)}, {10.5f, 0.0f}, {10.6f, 0.0f}};
  // Both contacts in these frames are strong enough to reach the 0.7 cap if they counted. The
  // volume falls as if they weren't there: at 10.25 it is 0.4 * (1 - 0.25) = 0.3.
  for (const Step& s : fade) {
    SCOPED_TRACE(s.time);
    frameGlobals.time = s.time;
    frame(c, {scrape(c, 12.0f, ee::toGuest(none)), scrape(c, 30.0f, ee::toGuest(odd))});
    EXPECT_NEAR(c.scrapeSources[1]->volume(), s.volume, 1e-5f);
  }
  EXPECT_EQ(c.currentScrape, nullptr);
  // A kind without a scrape of its own takes kind 0's, silencing the other.
  frameGlobals.time = 20.0f;
  frame(c, {scrape(c, 6.0f, ee::toGuest(fence))});
  // The frame time is unchanged, so the switch is immediate and does not wait for the fence's
  // fade. Address 0 means no geometry and is heard as kind 0, with 30 / 15 = 2 capped at 0.7.
  frame(c, {scrape(c, 30.0f, 0)});
  EXPECT_EQ(c.currentScrape, c.scrapeSources[0]);
  EXPECT_FLOAT_EQ(c.scrapeSources[0]->volume(), 0.7f);
  EXPECT_EQ(c.scrapeSources[1]->volume(), 0.0f);
  for (Geometry* g : {fence, none, odd}) {
    g->~Geometry();
    ee::heapFree(g);
  }
}

// Leaving resets the pitch to 1 as well as the volume to 0, and drops the pointer to the current
// hit so that nothing stale is picked up on return.
TEST_F(CarSoundTest, LeavingTheRaceSilencesEverySourceAndForgetsTheHit) {
  Car& c = car();
  moving(c);
  rpm(c, 5000.0f);
  c.carSim->forwardSpeed = 30.0f;
  frame(c, {hit(c, 30.0f)});
  ASSERT_TRUE(c.hitSounds[0].playing);
  c.setActive(false);
  for (Sound::Source* s : c.soundSources()) {
    EXPECT_EQ(s->volume(), 0.0f);
    EXPECT_EQ(s->pitch(), 1.0f);
  }
  EXPECT_FALSE(c.hitSounds[0].playing);
  EXPECT_EQ(c.hitSounds[0].current, nullptr);
  c.setActive(true);
  // Without this the contact from before would be judged again in the first frame back.
  c.contacts.clear();
  c.updateSounds();
  EXPECT_GT(c.engineSource->volume(), 0.0f);
}

// Checks the real output instead of the sources' settings: the builder's files are played through
// the driver and the mix is searched for its strongest frequency.
TEST_F(CarSoundTest, TheBuildersEngineLoopsRiseInTheMixWithTheEngineSpeed) {
  std::string error;
  ASSERT_TRUE(scenebuild::writeCarSounds(root_ + "/data", error)) << error;
  Car& c = car();
  // Only the engine loops, as the sample script sets them: each brings its
  // firing frequency to rpm / 20 Hz.
  c.config->engineSounds = soundtest::builderEngineLoops();
  c.config->engineSoundFilename = c.config->transmissionSoundFilename = c.config->throttleSoundFilename = "";
  CarConfig::roadSoundFilenames.clear();
  CarConfig::windSoundFilename = CarConfig::skidSoundFilename = CarConfig::spinSoundFilename = "";
  CarConfig::squealSoundFilename = "";
  // Makes the sources again from the reduced keys, as car() has already run the set-up once with
  // the full list.
  c.initSound(&context_);
  // The builder's curves fit this limit. Fraction 0.15 is 800 + 0.15 * 7200 = 1880 rpm, or 94 Hz,
  // and the low loop's 7.77 semitones there raise a 60 Hz recording to just that.
  c.carSim->engine.maxRPM = 8000.0f;
  Sound::Listener listener(1);
  listener.active = 1;
  listener.setSide(Vector3(0.0f, 0.0f, 1.0f));
  context_.addListener(&listener);
  // Twelve seconds of frames, the engine from 1000 to 7600 rpm.
  constexpr int kFrames = 720;
  // 48000 / 60, so each rendered block lasts as long as the frame that set its volumes and
  // pitches.
  constexpr std::size_t kFrameSamples = 800;
  std::vector<int16_t> mix;
  std::vector<float> rpms;
  for (int f = 0; f < kFrames; ++f) {
    rpm(c, 1000.0f + 6600.0f * static_cast<float>(f) / kFrames);
    rpms.push_back(c.carSim->engine.rpm);
    // The order carries one frame through: the car sets its sources, the context works them out
    // for the listener, flush hands the commands over and render mixes them. Rendering earlier
    // would mix the previous frame's values.
    c.updateSounds();
    context_.update(1.0f / 60.0f);
    Sound::flush();
    std::vector<int16_t> block(2 * kFrameSamples);
    driver().render(block.data(), kFrameSamples);
    mix.insert(mix.end(), block.begin(), block.end());
  }
  // Every second, a quarter of a second: the loudest frequency is the
  // firing frequency, and it rises.
  float previous = 0.0f;
  for (int second = 1; second < 12; ++second) {
    // Counted in stereo frames, not in single samples; dominantHz doubles it to index the
    // interleaved mix.
    const std::size_t at = static_cast<std::size_t>(second) * 48000;
    const float hz = soundtest::dominantHz(mix, at, 12000);
    // The 12000 samples span 15 frames, and frame 7 is their middle, where the rising speed equals
    // its average. For second 1 that is frame 67, about 1614 rpm, so close to 81 Hz is expected.
    const float expected = rpms[static_cast<std::size_t>(second * 60 + 7)] / 20.0f;
    SCOPED_TRACE(second);
    EXPECT_NEAR(hz, expected, expected * 0.06f);
    EXPECT_GT(hz, previous);
    previous = hz;
  }
}

}  // namespace
