// A car's effects: names, sharing and sides at set-up; the spray switch by
// rolling speed, the inputs written each step, sparks after a scrape, reset.
#include "lib/particles/CarEffects.h"
#include "lib/particles/Spark.h"
#include "lib/particles/TireSpin.h"
#include "lib/particles/TireSpray.h"
#include "lib/particles/tests/ParticleFixture.h"

namespace {

// Gives the tests the same wheel labels and a parent for the systems. The labels' order fixes the
// indices: 0 is FL and 3 is RR, and both appear in the expected system names.
class CarEffectsTest : public ParticleTest {
 protected:
  const char* const wheels[CarEffects::kWheels] = {"FL", "FR", "RL", "RR"};
  // The car's systems are its children and live for the whole run: so does it.
  Sceno::Movable& car = *new Sceno::Movable;
};

TEST_F(CarEffectsTest, SetUpNamesSharesAndSides) {
  // The script runs before init and must use the very names init builds: spray name, wheel label,
  // car name and wheel index, joined by underscores.
  script("System wetRoad_FL_demo_0; wetRoad_FL_demo_0.maxParticles = 60; wetRoad_FL_demo_0.autoUpdate = System::NEVER;\n"
         "TireSpray wetRoad_FL_demo_0; wetRoad_FL_demo_0.baseSpawnRate = 7;\n");
  // Two cars live side by side under different names, differing in init's last flag, so their
  // particle limits can be compared.
  CarEffects full, reduced;
  full.init("demo", "wetRoad", wheels, &car, false);
  reduced.init("other", "wetRoad", wheels, &car, true);
  EXPECT_EQ(full.sprayArray->getName(), "MainTireSpray_wetRoad_demo");
  EXPECT_EQ(full.sprayArray->getMaxParticles(), CarEffects::kSlots);
  for (int k = 0; k < CarEffects::kWheels; ++k) {
    // The four sprays draw on one array, so its slots are shared between the wheels.
    EXPECT_EQ(full.spray[k]->array, full.sprayArray) << k;
    EXPECT_EQ(full.spray[k]->autoUpdate, Particle::System::VISIBLE) << k;
    EXPECT_FALSE(full.spray[k]->movable.enabled) << k;
    EXPECT_EQ(full.spray[k]->movable.parent, &car);
    EXPECT_EQ(full.sprayEffects[k]->getRightSide(), k == 0 || k == 3) << k;
    EXPECT_EQ(full.spray[k]->spawnerList.size(), 1u);
    EXPECT_EQ(full.spray[k]->systemManipulatorList.size(), 1u);
    EXPECT_EQ(full.spin[k]->array->getMaxParticles(), CarEffects::kSlots);
    EXPECT_FALSE(full.spin[k]->enableSpawning);
  }
  EXPECT_EQ(full.spray[0]->getName(), "wetRoad_FL_demo_0");
  EXPECT_EQ(full.spray[3]->getName(), "wetRoad_RR_demo_3");
  EXPECT_EQ(full.spin[2]->getName(), "Spin_RL_demo_2");
  EXPECT_EQ(full.spark->getName(), "Spark_demo");
  EXPECT_TRUE(full.spark->spawnerList.size() == 1 && full.spark->systemManipulatorList.empty());
  // the script configures the wheel's system and effect by name; the car's update mode wins
  EXPECT_EQ(full.spray[0]->maxParticles, 60);
  EXPECT_EQ(full.sprayEffects[0]->baseSpawnRate, 7.0f);
  // Wheel 1 is compared because the script leaves it alone: 100 particles for the full car, 33 for
  // the reduced one.
  EXPECT_EQ(full.spray[1]->maxParticles, 100);
  EXPECT_EQ(reduced.spray[1]->maxParticles, 33);
}

// The switch depends on angular velocity times radius, on ground contact and on sprayOff. The
// cases bracket two unequal limits: rolling backwards it lies between 0.8 and 0.888889, forwards
// between 2.2 and 2.222222.
TEST_F(CarEffectsTest, SprayFollowsTheRollingSpeed) {
  script("noEffectsHere = 1;");
  CarEffects effects;
  effects.init("rolling", "spray", wheels, &car, false);
  // Dividing by the radius of 0.25 leaves the rolling speed readable in the table; the plain 40
  // gives a speed of 10.
  struct Case {
    float angularVelocity;
    bool onGround, sprayOff, spraying;
  } const cases[] = {
      {-0.888889f / 0.25f, true, false, true},  {-0.8f / 0.25f, true, false, false},
      {0.0f, true, false, false},               {2.2f / 0.25f, true, false, false},
      {2.222222f / 0.25f, true, false, true},   {40.0f, true, false, true},
      {40.0f, false, false, false},             {40.0f, true, true, false},
  };
  // One CarEffects object runs through the cases in order, so they also check that spraying turns
  // off and on again from the state before.
  for (const Case& c : cases) {
    CarEffects::WheelState w[CarEffects::kWheels];
    for (auto& s : w) {
      s.angularVelocity = c.angularVelocity;
      s.radius = 0.25f;
      s.onGround = c.onGround;
      s.sprayOff = c.sprayOff;
      s.groundPoint = Math::Vector3(1, -0.3f, 2);
      s.velocity = Math::Vector3(0, 0, 5);
    }
    effects.updateEffects(w, Math::Vector3(0, 0, 2), 1.0f / 60.0f);
    for (int k = 0; k < CarEffects::kWheels; ++k) {
      EXPECT_EQ(effects.spray[k]->enableSpawning, c.spraying) << c.angularVelocity << " " << k;
      // Checked in the cases without spraying too: the inputs are written whether or not the wheel
      // spawns.
      EXPECT_FLOAT_EQ(effects.sprayEffects[k]->getWheelSpeed(), c.angularVelocity * 0.25f);
      // The expected input is the car's velocity times the rolling speed, not the velocity alone:
      // at 40 it is 2 * 10 = 20.
      EXPECT_FLOAT_EQ(effects.sprayEffects[k]->getCarVelocity().z, 2.0f * c.angularVelocity * 0.25f);
      EXPECT_EQ(effects.spray[k]->defaultPosition.z, 2.0f);
      // The 5 comes from the wheel's own velocity; the car's is 2.
      EXPECT_EQ(effects.spray[k]->defaultVelocity.z, 5.0f);
      EXPECT_EQ(effects.spray[k]->movable.getBBox()->max.x, 6.0f);
    }
  }
}

TEST_F(CarEffectsTest, SparksSpinAndReset) {
  script("Spark Spark_scraper; Spark_scraper.maxCarVelocityPercentage = 1; Spark_scraper.upNudge = 1;\n"
         "System Spark_scraper; Spark_scraper.spawnRate = 100;\n");
  CarEffects effects;
  effects.init("scraper", "spray", wheels, &car, false);
  CarEffects::WheelState w[CarEffects::kWheels];
  const float dt = 0.1f;
  // too slow to scrape
  effects.scrape(Math::Vector3(0, 0, 0), Math::Vector3(2, 0, 0), 2.0f);
  effects.updateEffects(w, Math::Vector3(0, 0, 0), dt);
  EXPECT_FALSE(effects.spark->enableSpawning);
  effects.scrape(Math::Vector3(1, 0, 0), Math::Vector3(10, 5, 0), 10.0f);
  effects.updateEffects(w, Math::Vector3(0, 0, 0), dt);
  EXPECT_TRUE(effects.spark->enableSpawning);
  // The direction is the velocity divided by the speed passed in, 5 / 10 = 0.5. Dividing by the
  // vector's length would give about 0.45.
  EXPECT_EQ(effects.sparkEffect->direction.y, 0.5f);
  EXPECT_EQ(effects.sparkEffect->speed, 10.0f);
  // The scripted rate of 100 per second makes about ten sparks due in a 0.1 s step; the test asks
  // only for more than none.
  effects.spark->update(dt);
  EXPECT_GT(effects.spark->liveCount, 0);
  // held for a quarter second after the last scrape
  effects.updateEffects(w, Math::Vector3(0, 0, 0), dt);
  // This is the third update since the scrape. Two steps of 0.1 s leave 0.05 s of the hold, so the
  // sparks are still on here and off at the next update.
  effects.updateEffects(w, Math::Vector3(0, 0, 0), dt);
  EXPECT_TRUE(effects.spark->enableSpawning);
  effects.updateEffects(w, Math::Vector3(0, 0, 0), dt);
  EXPECT_FALSE(effects.spark->enableSpawning);

  // spin strength falls by at most half a unit per second
  for (auto& s : w) s.spin = 1.0f;
  // A rise is not limited: the strength goes from 0 to 1 within one 0.1 s step.
  effects.updateEffects(w, Math::Vector3(0, 0, 0), dt);
  EXPECT_EQ(effects.spinEffects[1]->amount, 1.0f);
  EXPECT_TRUE(effects.spin[1]->enableSpawning);
  for (auto& s : w) s.spin = 0.0f;
  // A full second allows the largest fall, 1 to 0.5. Spawning stops at once although strength is
  // left, so the switch does not wait for amount to reach 0.
  effects.updateEffects(w, Math::Vector3(0, 0, 0), 1.0f);
  EXPECT_EQ(effects.spinEffects[1]->amount, 0.5f);
  EXPECT_FALSE(effects.spin[1]->enableSpawning);

  // Reset must clear both the system's count and the array's slots, yet keep the spawner attached
  // so that sparks can start again.
  effects.reset();
  EXPECT_EQ(effects.spark->liveCount, 0);
  EXPECT_EQ(alive(*effects.sparkArray), 0);
  EXPECT_EQ(effects.spark->spawnerList.size(), 1u);
}

}  // namespace
