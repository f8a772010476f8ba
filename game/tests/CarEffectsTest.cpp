// The car's effects of a frame: the wheel factors at their thresholds, the
// smoke's level, fade and push, when spray flows, the spark hold; then a car
// whose simulation's wheel records are written by hand: marks on dry and wet
// ground, spray per surface with the draining rule, sparks from a bottomed
// wheel held on the frame clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CarEffects.h"
#include "game/CollisionSystem.h"
#include "game/SectionProperties.h"
#include "game/tests/CarParts.h"
#include "console/ee/GuestMemory.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Memory.h"
#include "lib/carsim/CarSim.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/particles/Spark.h"
#include "lib/particles/System.h"
#include "lib/scene/DynamicGeometry.h"

namespace {

using Math::Vector3;
using TyreEffects::Thresholds;

TEST(TyreEffectsTest, SpinFactorOnlyOnRearWheelsWithinItsLimits) {
  const Thresholds t;
  struct Case {
    int wheel;
    bool spinning;
    float slipRatio, slipSpeed, carSpeed, factor;
  } cases[] = {
      {0, true, 0.9f, 20.0f, 0.0f, 0.0f},           // front wheels never spin
      {1, true, 1.0f, 20.0f, 0.0f, 0.0f},
      {2, false, 0.9f, 20.0f, 0.0f, 0.0f},          // the simulation says no
      {2, true, 0.9f, 20.0f, 0.0f, 1.0f},           // beyond the upper slip speed
      {3, true, -0.9f, -20.0f, 0.0f, 1.0f},         // magnitudes
      {2, true, 0.2f, 20.0f, 0.0f, 0.0f},           // ratio not above the minimum
      {2, true, 0.5f, 4.4444447f, 0.0f, 0.0f},      // slip speed not above the minimum
      {2, true, 0.5f, 8.888889f, 0.0f, 0.55f},      // half way up the ramp
      {2, true, 0.5f, 20.0f, 17.777779f, 0.5f},     // halved at half the car speed limit
      {2, true, 0.5f, 20.0f, 35.555557f, 0.0f},     // at the car speed limit
      {2, true, 1.0f, 20.0f, 71.111115f, -1.0f},    // ratio 1 skips the limits: negative
      {2, true, 1.0f, 1.0f, 0.0f, 0.1f - 3.4444447f / 8.888889f * 0.9f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(TyreEffects::spinFactor(t, c.wheel, c.spinning, c.slipRatio, c.slipSpeed, c.carSpeed), c.factor,
                1e-5f)
        << "wheel " << c.wheel << " ratio " << c.slipRatio << " slip " << c.slipSpeed << " car " << c.carSpeed;
}

TEST(TyreEffectsTest, SkidFactorOnEveryWheelWithinItsLimits) {
  const Thresholds t;
  struct Case {
    bool skidding;
    float slipRatio, slipSpeed, factor;
  } cases[] = {
      {false, 1.0f, 30.0f, 0.0f},
      {true, 1.0f, 30.0f, 1.0f},
      {true, -0.5f, -30.0f, 1.0f},
      {true, 0.2f, 30.0f, 0.0f},
      {true, 0.5f, 4.4444447f, 0.0f},
      {true, 0.5f, 13.333333f, 0.55f},
      {true, 1.0f, 0.0f, 0.1f - 4.4444447f / 17.777777f * 0.9f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(TyreEffects::skidFactor(t, c.skidding, c.slipRatio, c.slipSpeed), c.factor, 1e-5f)
        << "ratio " << c.slipRatio << " slip " << c.slipSpeed;
}

TEST(TyreEffectsTest, SlideFactorFromTheSlipAngle) {
  const Vector3 ahead(1, 0, 0);
  struct Case {
    bool touching;
    int gear;
    bool held;
    Vector3 velocity;
    float factor;
  } cases[] = {
      {true, 1, false, Vector3(0, 0, 20), 20.0f * 0.045f},    // sideways: 90 degrees
      {true, -1, false, Vector3(0, 0, -20), 20.0f * 0.045f},  // reverse counts
      {true, 1, false, Vector3(20, 0, 0), 0.0f},
      {true, 1, false, Vector3(-20, 0, 0), 0.0f},             // straight backwards
      {true, 1, false, Vector3(0.978f, 0, 0.2086f), 0.0f},    // just under 12 degrees
      {false, 1, false, Vector3(0, 0, 20), 0.0f},
      {true, 0, false, Vector3(0, 0, 20), 0.0f},
      {true, 1, true, Vector3(0, 0, 20), 0.0f},
      {true, 1, false, Vector3(0, 0, 0), 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(TyreEffects::slideFactor(c.touching, c.gear, c.held, c.velocity, ahead), c.factor, 1e-4f)
        << c.velocity.x << "," << c.velocity.z << " gear " << c.gear;
  // 45 degrees: half the angle's share.
  EXPECT_NEAR(TyreEffects::slideFactor(true, 1, false, Vector3(10, 0, 10), ahead), 0.5f * 14.142136f * 0.045f, 1e-4f);
}

TEST(TyreEffectsTest, SmokePushVelocityBands) {
  const Thresholds t;
  const Vector3 forward(0, 0, 1);
  struct Case {
    float spin, skid, slide, f, g;
    float level, size, pushZ;
  } cases[] = {
      {1.0f, 0.0f, 0.0f, 0.0f, 2.0f, 1.0f, 1.0f, -2.0f},                 // standing: -g
      {1.0f, 0.0f, 0.0f, 0.0f, 10.0f, 1.0f, 1.5f, -4.5f},                // fast spin: capped, larger
      {0.6f, 0.6f, 0.0f, 10.0f, 10.0f, 1.2f, 1.0f, 0.0f},                // the middle band pushes nothing
      {0.0f, 0.6f, 0.0f, 17.77778f, 10.0f, 0.6f, 1.0f, 0.0f},
      {0.0f, 0.6f, 0.0f, 40.0f, 10.0f, 0.6f, 1.0f, 22.22222f / 44.44444f * 10.0f},
      {0.0f, 0.6f, 0.0f, 80.0f, 10.0f, 0.6f, 1.0f, 9.0f},                // at most 0.9 g
      {0.5f, 0.5f, 0.0f, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f},                  // neither above its minimum
      {0.0f, 0.0f, 0.9f, 30.0f, 10.0f, 0.9f, 1.0f, 0.8f * 5.0f},         // sliding: the wheel's velocity
      {0.0f, 0.0f, 0.8f, 30.0f, 10.0f, 0.0f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const TyreEffects::Smoke s =
        TyreEffects::wantedSmoke(t, c.spin, c.skid, c.slide, c.f, c.g, forward, Vector3(3, -2, 5));
    EXPECT_NEAR(s.level, c.level, 1e-5f) << "f " << c.f << " g " << c.g;
    EXPECT_EQ(s.size, c.size) << "f " << c.f << " g " << c.g;
    EXPECT_NEAR(s.push.z, c.pushZ, 1e-4f) << "f " << c.f << " g " << c.g;
    EXPECT_EQ(s.push.y, 0.0f);
  }
  // A downward push loses its y; an upward one keeps it.
  EXPECT_EQ(TyreEffects::wantedSmoke(t, 1, 0, 0, 0, 2, Vector3(0, 1, 0), {}).push.y, 0.0f);
  EXPECT_NEAR(TyreEffects::wantedSmoke(t, 1, 0, 0, 0, 2, Vector3(0, -1, 0), {}).push.y, 2.0f, 1e-6f);
}

TEST(TyreEffectsTest, SmokeFactorsAndFade) {
  struct Case {
    float p;
    int gear;
    float push, speed;
  } cases[] = {{0.0f, 1, 1.0f, 0.0f},  {4.5f, 1, 0.5f, 0.0f},   {10.0f, 1, 0.0f, 0.0f}, {45.0f, 1, 0.5f, 0.1f},
               {70.0f, 1, 1.0f, 0.6f}, {100.0f, 1, 1.0f, 1.0f}, {50.0f, -1, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(TyreEffects::pushFactor(c.p, c.gear), c.push, 1e-6f) << c.p;
    EXPECT_NEAR(TyreEffects::smokeSpeedFactor(c.p, c.gear), c.speed, 1e-6f) << c.p;
  }
  // Level 1 fades to 0 in two seconds of frames, capped at 1 on the way up.
  float level = TyreEffects::fadedLevel(3.0f, 0.0f, 0.0f);
  EXPECT_EQ(level, 1.0f);
  int frames = 0;
  while (level > 0.0f && frames < 1000) {
    level = TyreEffects::fadedLevel(0.0f, level, 1.0f / 60.0f);
    ++frames;
  }
  EXPECT_NEAR(frames, 120, 1);
  EXPECT_EQ(TyreEffects::fadedLevel(0.7f, 0.2f, 1.0f / 60.0f), 0.7f);
}

TEST(TyreEffectsTest, SprayThresholdsAndSparkHold) {
  struct Case {
    bool draining, touching;
    float g;
    bool spawn;
  } cases[] = {{false, true, 2.222222f, true},      {false, true, 2.2f, false},  {false, true, -0.8888889f, true},
               {false, true, -0.85f, false},        {true, true, 20.0f, false},  {false, false, 20.0f, false},
               {false, true, 0.0f, false}};
  for (const Case& c : cases) EXPECT_EQ(TyreEffects::spraySpawns(c.draining, c.touching, c.g), c.spawn) << c.g;

  // A scrape at 1 s: spawning until the clock passes 1.25 s.
  float last = -1.0e30f;
  bool on = TyreEffects::sparksSpawn(false, false, 0.5f, 0.25f, last);
  EXPECT_FALSE(on);
  on = TyreEffects::sparksSpawn(true, on, 1.0f, 0.25f, last);
  EXPECT_TRUE(on);
  EXPECT_EQ(last, 1.0f);
  on = TyreEffects::sparksSpawn(false, on, 1.2f, 0.25f, last);
  EXPECT_TRUE(on);
  on = TyreEffects::sparksSpawn(false, on, 1.25f, 0.25f, last);
  EXPECT_FALSE(on);
  // Once off it stays off.
  EXPECT_FALSE(TyreEffects::sparksSpawn(false, on, 1.1f, 0.25f, last));
}

// A car of the parts of CarParts whose simulation's wheels the test writes.
class CarEffectsTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    Memory::resetScratchpad();
    dry.emitTireSpin = true;
    dry.mainTireSpray = "Dust";
    wet.mainTireSpray = "Water";
    wet.emitWatermarks = true;
    wet.emitSprayInWorldSpace = true;
    table[kDry] = &dry;
    table[kWet] = &wet;
    for (int type : {kDry, kWet, kBare}) {
      surfaces[type] = std::make_unique<Geometry>();
      surfaces[type]->setFlags(static_cast<uint32_t>(type) << 24);
    }
    Car::world.sections = table;
    Car::world.frameTime = 1.0f / 60.0f;
    parts = std::make_unique<cartest::CarParts>("fx");
    ASSERT_TRUE(runScript(cartest::car("fx", cartest::partKeys("fx"))).empty());
    record = std::make_unique<CarConfig>();
    record->configure("fx");
    car = std::make_unique<Car>(record.get());
    car->init(0, false);
    ASSERT_NE(car->carSim, nullptr);
    frameGlobals.time = 10.0f;
  }
  void TearDown() override {
    car.reset();
    record.reset();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    parts.reset();
    Car::world = CarWorld{};
    ConfigFileTest::TearDown();
  }
  // Every wheel on a surface of section `type` (0: in the air), rolling
  // along the car at `speed` with the slip given.
  void wheelsAt(int type, float speed, float slipRatio = 0.0f, float slipSpeed = 0.0f) {
    CarSim& sim = *car->carSim;
    sim.forward = Vector3(1, 0, 0);
    sim.up = Vector3(0, 1, 0);
    sim.forwardSpeed = speed;
    sim.engine.gear = 1;
    sim.brake = 1.0f;
    for (int i = 0; i < Car::kWheels; ++i) {
      Wheel& w = sim.wheels[i];
      w.suspensionState.surface = type == 0 ? 0u : ee::toGuest(surfaces[type].get());
      w.suspensionState.hitPoint = Vector3(static_cast<float>(frame), 0, static_cast<float>(i));
      w.suspensionState.groundNormal = Vector3(0, 1, 0);
      w.contactVelocity = Vector3(speed, 0, 0);
      w.forward = Vector3(1, 0, 0);
      w.slipRatio = slipRatio;
      w.slipSpeed = slipSpeed;
      w.omega = 0.0f;  // locked: skidding when it slips
    }
  }
  void runFrame() {
    car->updateEffects();
    frameGlobals.time += Car::world.frameTime;
    ++frame;
  }

  static constexpr int kDry = 1, kWet = 3, kBare = 5;
  SectionProperties dry, wet;
  SectionProperties* table[kSectionTypes] = {};
  // The surfaces the wheels touch: geometries of those section types.
  std::unique_ptr<Geometry> surfaces[kSectionTypes];
  std::unique_ptr<cartest::CarParts> parts;
  std::unique_ptr<CarConfig> record;
  std::unique_ptr<Car> car;
  int frame = 0;
};

TEST_F(CarEffectsTest, SkidMarksOnDryGroundWetMarksOnWet) {
  struct Case {
    int surface;
    float slipRatio;
    bool skid, water;
  } cases[] = {
      {kDry, 1.0f, true, false},   // a locked wheel lays rubber
      {kDry, 0.0f, false, false},  // rolling freely: none
      {kWet, 1.0f, false, true},   // wet ground: water marks only, on the rear wheels
      {0, 1.0f, false, false},     // in the air: nothing
  };
  for (const Case& c : cases) {
    for (int i = 0; i < Car::kWheels; ++i) {
      car->skidTrails[i]->clear();
      if (car->waterTrails[i]) car->waterTrails[i]->clear();
    }
    for (int f = 0; f < 5; ++f) {
      wheelsAt(c.surface, 20.0f, c.slipRatio, 30.0f);
      runFrame();
    }
    for (int i = 0; i < Car::kWheels; ++i) {
      EXPECT_EQ(car->skidTrails[i]->count() > 0, c.skid) << "surface " << c.surface << " wheel " << i;
      if (car->waterTrails[i]) {
        EXPECT_EQ(car->waterTrails[i]->count() > 0, c.water) << "surface " << c.surface << " wheel " << i;
      }
    }
    if (c.skid) {
      // 2 cm above the surface.
      const Sceno::RibbonPoint& p = car->skidTrails[0]->point(car->skidTrails[0]->getHead());
      EXPECT_NEAR((p.left.y + p.right.y) * 0.5f, TyreEffects::kMarkLift, 1e-4f);
    }
  }
  EXPECT_EQ(car->waterTrails[0], nullptr);
  EXPECT_EQ(car->waterTrails[1], nullptr);
}

TEST_F(CarEffectsTest, SprayFollowsTheSurfaceAndWaitsForTheLastOneToDrain) {
  wheelsAt(kDry, 20.0f);
  runFrame();
  SprayEntry* dust = car->wheelSprays[2].current;
  ASSERT_NE(dust, nullptr);
  EXPECT_EQ(dust->surfaceType, kDry);
  EXPECT_TRUE(dust->system->enableSpawning);
  wheelsAt(kDry, 1.0f);  // too slow
  runFrame();
  EXPECT_FALSE(dust->system->enableSpawning);

  // Onto bare ground with dust still in the air: the dust drains first and
  // throws no more.
  wheelsAt(kDry, 20.0f);
  runFrame();
  dust->system->update(0.1f);
  ASSERT_GT(dust->system->liveCount, 0);
  wheelsAt(kBare, 20.0f);
  runFrame();
  EXPECT_TRUE(car->wheelSprays[2].pending);
  EXPECT_EQ(car->wheelSprays[2].current, dust);
  EXPECT_FALSE(dust->system->enableSpawning);
  dust->system->clear();
  runFrame();
  EXPECT_EQ(car->wheelSprays[2].current, nullptr);
  EXPECT_FALSE(car->wheelSprays[2].pending);
  // A surface with spray of its own takes over at once.
  wheelsAt(kWet, 20.0f);
  runFrame();
  SprayEntry* water = car->wheelSprays[2].current;
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->surfaceType, kWet);
  EXPECT_TRUE(water->system->enableSpawning);
  // In world space: the clip box at the world contact point.
  EXPECT_NEAR(water->system->clipCenter.y, car->wheelContactFrame(2).m[13], 1e-4f);
}

TEST_F(CarEffectsTest, BottomedSuspensionSparksForTheHoldTime) {
  wheelsAt(kDry, 20.0f);
  Wheel& w = car->carSim->wheels[3];
  w.suspensionState.length = w.suspensionState.config.lmin;
  runFrame();
  EXPECT_TRUE(car->sparked);
  EXPECT_TRUE(car->sparkSystem->enableSpawning);
  EXPECT_EQ(car->sparkEffect->speed, 20.0f);
  w.suspensionState.length = w.suspensionState.config.lmin + 0.2f;
  int frames = 0;
  while (car->sparkSystem->enableSpawning && frames < 100) {
    wheelsAt(kDry, 20.0f);
    w.suspensionState.length = w.suspensionState.config.lmin + 0.2f;
    runFrame();
    ++frames;
  }
  // 0.25 s of 60 Hz frames.
  EXPECT_NEAR(frames, 15, 1);
  // Too slow to spark.
  wheelsAt(kDry, 2.0f);
  w.suspensionState.length = w.suspensionState.config.lmin;
  runFrame();
  EXPECT_FALSE(car->sparked);
}

// Two views of one frame: the one that sees the car's front hides the tail
// lamps' reflections, the one behind shows them again, as the geometry pass
// chose; a new frame takes the geometry pass's choice afresh.
class LightReflectionTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    Car::world = CarWorld{};
    CollisionSystem::clearAll();
    Memory::resetScratchpad();
    saved_ = CarConfig::enableTaillightRefelections;
    CarConfig::enableTaillightRefelections = true;
  }
  void TearDown() override {
    CarConfig::enableTaillightRefelections = saved_;
    frameGlobals.frameCounter = 0;
    CollisionSystem::clearAll();
    ConfigFileTest::TearDown();
  }
  bool saved_ = false;
};

TEST_F(LightReflectionTest, EachViewHidesOrPlacesThemAfterTheFramesChoice) {
  cartest::CarParts parts("lr");
  for (const char* side : {"L", "R"}) parts.make(std::string("lr_tailRefl") + side, parts.named("_root"));
  ASSERT_TRUE(runScript(cartest::car("lr", cartest::partKeys("lr") +
                                               "reflectTaillightLeftGeoName = \"lr_tailReflL\";\n"
                                               "reflectTaillightRightGeoName = \"lr_tailReflR\";\n"))
                  .empty());
  CarConfig record;
  record.configure("lr");
  Car car(&record);
  car.init(0, false);
  Sceno::Movable* left = car.lightReflections[1][0];
  Sceno::Movable* right = car.lightReflections[1][1];
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  car.reflectionHeight = 0.0f;
  const Vector3 ahead(1, 0, 0);
  struct View {
    int32_t frame;
    bool geometryShows;  // the geometry pass's choice, made before the frame's first view
    float facing;
    bool shown;
  } views[] = {{1, true, -1.0f, false}, {1, true, 1.0f, true}, {2, false, 1.0f, false}, {3, true, 1.0f, true}};
  int32_t last = -1;
  for (const View& v : views) {
    if (v.frame != last) {
      left->setHidden(!v.geometryShows);
      right->setHidden(!v.geometryShows);
      last = v.frame;
    }
    frameGlobals.frameCounter = v.frame;
    car.placeLightReflections(v.facing, ahead);
    EXPECT_EQ(!left->isHidden(), v.shown) << "frame " << v.frame << " facing " << v.facing;
    EXPECT_EQ(!right->isHidden(), v.shown) << "frame " << v.frame << " facing " << v.facing;
    // Placed 5 cm under the mirror plane.
    if (v.shown) {
      EXPECT_NEAR(left->transformMatrix.m[13], -0.05f, 1e-5f);
    }
  }
}

TEST_F(CarEffectsTest, AFullResetEmptiesTheTrailsAndParticles) {
  // No spray system spawns before its first frame asks it to, neither on a
  // new car nor after a full reset: a replay starts its effects as the race
  // did.
  auto nothingSpawns = [&](const char* when) {
    for (int i = 0; i < Car::kWheels; ++i)
      for (SprayEntry* e = car->wheelSprays[i].entries; e; e = e->next)
        if (e->system) {
          EXPECT_FALSE(e->system->enableSpawning) << when << ": wheel " << i << " surface " << e->surfaceType;
        }
  };
  nothingSpawns("new");
  for (int f = 0; f < 5; ++f) {
    wheelsAt(kWet, 20.0f, 1.0f, 30.0f);
    runFrame();
  }
  for (int f = 0; f < 5; ++f) {
    wheelsAt(kDry, 20.0f, 1.0f, 30.0f);
    car->carSim->wheels[3].suspensionState.length = car->carSim->wheels[3].suspensionState.config.lmin;
    runFrame();
  }
  car->sparkSystem->update(0.1f);
  ASSERT_GT(car->skidTrails[0]->count(), 0);
  ASSERT_GT(car->waterTrails[2]->count(), 0);
  ASSERT_GT(car->sparkSystem->liveCount, 0);
  ASSERT_TRUE(car->wheelSprays[0].current && car->wheelSprays[0].current->system->enableSpawning);
  car->reset(2);
  for (int i = 0; i < Car::kWheels; ++i) {
    EXPECT_EQ(car->skidTrails[i]->count(), 0);
    if (car->waterTrails[i]) {
      EXPECT_EQ(car->waterTrails[i]->count(), 0);
    }
    EXPECT_EQ(car->wheelSprays[i].spinLevel, 0.0f);
  }
  EXPECT_EQ(car->sparkSystem->liveCount, 0);
  EXPECT_FALSE(car->sparkSystem->enableSpawning);
  nothingSpawns("reset");
}

}  // namespace
