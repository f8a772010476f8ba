// The tyre spray, tyre spin and spark effects: their spawn and manipulate
// rules at the boundaries, their spawn rates, and their creation from scripts.
#include "lib/particles/Spark.h"
#include "lib/particles/TireSpin.h"
#include "lib/particles/TireSpray.h"
#include "lib/particles/tests/ParticleFixture.h"

namespace {

class EffectsTest : public ParticleTest {};

TEST_F(EffectsTest, TireSpraySpawn) {
  script("TireSpray sprayBack; sprayBack.minSpeedMultiplier = {1, 0, 0}; sprayBack.maxSpeedMultiplier = {1, 0, 0};\n"
         "sprayBack.baseSpawnRate = 30; sprayBack.spawnRateSpeedMultiplier = 2; sprayBack.minLifetime = 1;\n"
         "sprayBack.maxLifetime = 2; sprayBack.minLifetimeSpeedMultiplier = 0.5; sprayBack.startSize = 0.25;\n"
         "sprayBack.maxOriginOffset = {0, 0, 4}; sprayBack.initialVelocityMultiplier = 2;\n"
         "sprayBack.realVelocityMultiplier = 0.5; sprayBack.startColor = {10, 20, 30};\n"
         "sprayBack.minSprayVelocity = {0, 1, 3}; sprayBack.maxSprayVelocity = {0, 1, 3};\n");
  auto* spray = new TireSpray;
  EXPECT_EQ(spray->getWheelSpeed(), 0.0f);
  spray->registerAs("sprayBack");
  EXPECT_EQ(Particle::Spawner::find("sprayBack"), static_cast<Particle::Spawner*>(spray));
  EXPECT_EQ(Particle::SystemManipulator::find("sprayBack"), static_cast<Particle::SystemManipulator*>(spray));
  struct Case {
    float wheelSpeed;
    bool rightSide;
    std::vector<float> velocity;
    float spawnRate;
  } const cases[] = {
      // backwards at 10 m/s: the spray's x of 10 is negated
      {-10.0f, false, {-10 + 1 + 1, 1 + 1 + 1, 3 + 1 + 1}, 10.0f},
      {10.0f, false, {10 + 1 + 1, 1 + 1 + 1, 3 + 1 + 1}, 50.0f},
      // a right-hand wheel mirrors z
      {10.0f, true, {10 + 1 + 1, 1 + 1 + 1, -3 + 1 + 1}, 50.0f},
  };
  for (const Case& c : cases) {
    const std::vector<float> r = draws(3);
    spray->setWheelSpeed(c.wheelSpeed);
    spray->setRightSide(c.rightSide);
    spray->setCarVelocity(Math::Vector3(2, 2, 2));
    Particle p = fresh();
    p.velocity[0] = p.velocity[1] = p.velocity[2] = 0.5f;
    p.position[2] = 1.0f;
    spray->spawn(&p, 0, 1);
    EXPECT_EQ(xyz(p.velocity), c.velocity) << c.wheelSpeed << " " << c.rightSide;
    // lifetime from 1 + 0.5 s to 2 s by the first draw, the offset by the second
    EXPECT_FLOAT_EQ(p.lifetime, 6.0f + (2.0f - 6.0f) * r[0]);
    EXPECT_FLOAT_EQ(p.position[2], 1.0f + 4.0f * r[1]);
    EXPECT_EQ(p.sizeP, 0.25f);
    EXPECT_EQ(p.sizeS, 0.25f);
    EXPECT_EQ(rgba(p.colour), (std::vector<int>{10, 20, 30, 128}));
    Particle::System system;
    spray->manipulateSystem(&system, 0.1f);
    EXPECT_EQ(system.spawnRate, c.spawnRate);
  }
}

TEST_F(EffectsTest, TireSprayManipulate) {
  script("TireSpray sprayMove; sprayMove.gravity = {-4, -9.81, -4}; sprayMove.startColor = {255, 255, 255, 255};\n"
         "sprayMove.endColor = {255, 255, 255, 255}; sprayMove.startSize = 1; sprayMove.endSize = 3;\n"
         "sprayMove.endSizeSpeedMultiplier = 0.5;\n"
         "TireSpray sprayFade; sprayFade.fadeTime = 0.5; sprayFade.startColor = {0, 0, 0, 0};\n"
         "sprayFade.endColor = {200, 100, 0, 254}; sprayFade.fadeColor = {100, 0, 50, 0};\n");
  auto* move = new TireSpray;
  move->registerAs("sprayMove");
  move->setWheelSpeed(2.0f);
  auto* fade = new TireSpray;
  fade->registerAs("sprayFade");
  ParticleArray* a = makeArray("sprayArray", 3);
  Particle p = fresh();
  p.age = 0.5f;
  p.velocity[0] = -1, p.velocity[2] = 2;
  (*a)[0] = p;
  (*a)[1] = p;
  (*a)[1].setAlive(false);
  move->manipulate(a, 0.1f);
  const Particle& q = (*a)[0];
  // x and z gravity brake the motion in either direction, y pulls down
  EXPECT_NEAR(q.velocity[0], -0.6f, 1e-6);
  EXPECT_NEAR(q.velocity[1], -0.981f, 1e-6);
  EXPECT_NEAR(q.velocity[2], 1.6f, 1e-6);
  EXPECT_EQ(xyz(q.position), (std::vector<float>{-0.1f, 0.0f, 0.2f}));
  // sizes from 1 to 3 + 2 x 0.5 at half the life; 127 + 127 per channel (alpha 64 + 64)
  EXPECT_EQ(q.sizeP, 2.5f);
  EXPECT_EQ(rgba(q.colour), (std::vector<int>{254, 254, 254, 128}));
  // a dead slot is left alone
  EXPECT_EQ((*a)[1].velocity[0], -1.0f);

  // the second phase at t = 0.75: endColor x 0.25 + fadeColor x 0.75, each product truncated
  (*a)[0] = fresh();
  (*a)[0].age = 0.75f;
  fade->manipulate(a, 0.1f);
  EXPECT_EQ(rgba((*a)[0].colour), (std::vector<int>{50 + 75, 25, 37, 31}));
}

TEST_F(EffectsTest, TireSpin) {
  script("TireSpin spinning; spinning.baseSpawnRate = 5; spinning.effectSpawnRate = 20; spinning.startSize = 1;\n"
         "spinning.endSize = 2; spinning.speedSize = 4; spinning.maxOriginOffset = {0, 0, 2};\n"
         "spinning.gravity = {1, -10, -1}; spinning.minVelocity = {1, 0, 0}; spinning.maxVelocity = {3, 0, 0};\n"
         "spinning.startColor = {100, 100, 100, 200}; spinning.endColor = {100, 100, 100, 200};\n");
  auto* spin = new TireSpin;
  spin->registerAs("spinning");
  struct Case {
    float amount, sizeFactor, velocityFactor;
    float spawnRate, size;
    int alpha;
  } const cases[] = {
      // no strength: the base rate and invisible particles
      {0.0f, 0.0f, 1.0f, 5.0f, 1.0f, 0},
      {0.5f, 0.5f, 1.5f, 15.0f, 3.0f, 50},
      {1.0f, 1.0f, 1.0f, 25.0f, 5.0f, 100},
  };
  for (const Case& c : cases) {
    spin->amount = c.amount;
    spin->sizeFactor = c.sizeFactor;
    spin->velocityFactor = c.velocityFactor;
    const std::vector<float> r = draws(3);
    Particle p = fresh();
    spin->spawn(&p, 0, 1);
    EXPECT_EQ(p.sizeP, c.size) << c.amount;
    EXPECT_EQ(p.colour.a, c.alpha) << c.amount;
    // on the segment from the default position 2 m along z, never off it
    EXPECT_EQ(p.position[0], 0.0f);
    EXPECT_FLOAT_EQ(p.position[2], 2.0f * r[1]);
    EXPECT_FLOAT_EQ(p.velocity[0], c.velocityFactor + (3.0f - 1.0f) * c.velocityFactor * r[2]);
    Particle::System system;
    spin->manipulateSystem(&system, 0.0f);
    EXPECT_EQ(system.spawnRate, c.spawnRate);
  }
  // manipulate: a zero horizontal component counts as positive; the spawn size lasts one pass
  spin->amount = 0.5f;
  ParticleArray* a = makeArray("spinArray", 1);
  (*a)[0] = fresh();
  (*a)[0].age = 0.25f;
  (*a)[0].velocity[2] = -2.0f;
  spin->manipulate(a, 0.5f);
  const Particle& q = (*a)[0];
  EXPECT_EQ(xyz(q.velocity), (std::vector<float>{0.5f, -5.0f, -1.5f}));
  EXPECT_EQ(q.position[2], -1.0f);
  EXPECT_EQ(q.sizeP, 1.25f);
  EXPECT_EQ(q.colour.a, 50);
}

TEST_F(EffectsTest, SparkSpawn) {
  script("Spark sparkCancel; sparkCancel.upNudge = 2; sparkCancel.minCarVelocityPercentage = 1;\n"
         "sparkCancel.maxCarVelocityPercentage = 1; sparkCancel.startSize = 0.1;\n"
         "Spark sparkDefaults;\n");
  auto* cancel = new Spark;
  cancel->registerAs("sparkCancel");
  cancel->speed = 10.0f;
  // no direction and no spread: along +x at the car's speed, plus the nudge
  const std::vector<float> r = draws(5);
  Particle p = fresh();
  p.velocity[1] = 99.0f;
  cancel->spawn(&p, 0, 1);
  EXPECT_EQ(p.velocity[0], 10.0f);
  EXPECT_FLOAT_EQ(p.velocity[1], 2.0f * r[4]);
  EXPECT_EQ(p.velocity[2], 0.0f);
  EXPECT_EQ(p.sizeS, 0.1f);
  // a direction is normalised
  cancel->direction = Math::Vector3(0, 0, -3);
  cancel->spawn(&p, 0, 1);
  EXPECT_EQ(p.velocity[2], -10.0f);

  // an unset speed and nudge start at 0: the spark rises not at all
  auto* defaults = new Spark;
  defaults->registerAs("sparkDefaults");
  defaults->maxCarVelocityPercentage = 1.0f;
  defaults->spawn(&p, 0, 1);
  EXPECT_EQ(xyz(p.velocity), (std::vector<float>{0, 0, 0}));
}

TEST_F(EffectsTest, SparkManipulate) {
  script("Spark sparkColours; sparkColours.color1 = {200, 0, 0}; sparkColours.color2 = {0, 200, 0};\n"
         "sparkColours.color3 = {0, 0, 200}; sparkColours.startSize = 1; sparkColours.endSize = 3;\n"
         "sparkColours.killHeight = -100;\n");
  auto* spark = new Spark;
  spark->registerAs("sparkColours");
  struct Case {
    float falloff, age, upward;
    bool alive;
    std::vector<int> colour;
  } const cases[] = {
      {0.5f, 0.25f, 0.0f, true, {100, 100, 0, 128}},
      {0.5f, 0.75f, 0.0f, true, {0, 100, 100, 128}},
      // falloff 0: color2 to color3 over the whole life
      {0.0f, 0.5f, 0.0f, true, {0, 100, 100, 128}},
      {1.0f, 0.5f, 0.0f, true, {100, 100, 0, 128}},
      // falloff 1: no second segment and no division by zero
      {1.0f, 1.5f, 0.0f, true, {1, 2, 3, 4}},
      // below killHeight: dead, colour and size as they were
      {0.5f, 0.5f, -200.0f, false, {1, 2, 3, 4}},
  };
  ParticleArray* a = makeArray("sparkArray", 1);
  for (const Case& c : cases) {
    spark->falloff = c.falloff;
    (*a)[0] = fresh();
    (*a)[0].age = c.age;
    (*a)[0].velocity[1] = c.upward;
    (*a)[0].colour = {1, 2, 3, 4};
    spark->manipulate(a, 0.0f);
    EXPECT_EQ((*a)[0].isAlive(), c.alive) << c.falloff << " " << c.age;
    EXPECT_EQ(rgba((*a)[0].colour), c.colour) << c.falloff << " " << c.age;
    EXPECT_EQ((*a)[0].sizeP, c.alive ? 1.0f + 2.0f * c.age : 0.0f);
  }
  // with the defaults a spark dies at the top of its arc
  auto* plain = new Spark;
  (*a)[0] = fresh();
  (*a)[0].velocity[1] = 0.5f;
  plain->manipulate(a, 0.05f);
  EXPECT_TRUE((*a)[0].isAlive());
  plain->manipulate(a, 0.05f);
  EXPECT_FALSE((*a)[0].isAlive());
}

TEST_F(EffectsTest, CreateAllMakesOneRegisteredObjectPerScriptObject) {
  script("TireSpray scriptSpray; scriptSpray.baseSpawnRate = 3;\n"
         "TireSpin scriptSpin; Spark scriptSpark;\n");
  TireSpray::createAll();
  TireSpin::createAll();
  Spark::createAll();
  auto* spray = dynamic_cast<TireSpray*>(Particle::Manipulator::find("scriptSpray"));
  ASSERT_NE(spray, nullptr);
  EXPECT_EQ(spray->baseSpawnRate, 3.0f);
  EXPECT_STREQ(Particle::Spawner::find("scriptSpin")->typeName(), "TireSpin");
  EXPECT_STREQ(Particle::Spawner::find("scriptSpark")->typeName(), "Spark");
  EXPECT_EQ(Particle::SystemManipulator::find("scriptSpark"), nullptr);
}

}  // namespace
