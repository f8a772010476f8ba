// The scripted effects (debris, explosion, glass, hydrant, fountain, leaves,
// random appearance) from a reset seed: how many draws each spawn takes, the
// values drawn, their manipulation, their defaults and guards, and the
// creation order of every effect class.
#include <cmath>
#include <functional>

#include "lib/particles/Debris.h"
#include "lib/particles/Explosion.h"
#include "lib/particles/Fountain.h"
#include "lib/particles/Glass.h"
#include "lib/particles/Hydrant.h"
#include "lib/particles/Leaves.h"
#include "lib/particles/RandomAppearance.h"
#include "lib/particles/tests/ParticleFixture.h"

namespace {

class ScriptedEffectsTest : public ParticleTest {
 protected:
  // How many steps of the generator the call takes, from a reset seed (-1 if
  // more than 64).
  static int drawsTaken(const std::function<void()>& call) {
    Particle::resetRandomSeed();
    call();
    const uint32_t after = Particle::randomSeed();
    Particle::resetRandomSeed();
    for (int n = 0; n <= 64; ++n) {
      if (Particle::randomSeed() == after) {
        Particle::resetRandomSeed();
        return n;
      }
      Particle::random();
    }
    Particle::resetRandomSeed();
    return -1;
  }
  template <class T>
  T* make(const char* name) {
    auto* effect = new T;
    effect->registerAs(name);
    return effect;
  }
};

TEST_F(ScriptedEffectsTest, EverySpawnTakesItsDraws) {
  script("Debris drawDebris; Explosion drawExplosion; Glass drawGlass; drawGlass.rightPoint = {1, 0, 0};\n"
         "Hydrant drawHydrant; Fountain drawFountain; Leaves drawLeaves;\n"
         "RandomAppearance drawLooks; drawLooks.appearances = {{{{1, 2, 3}}}};\n"
         "RandomAppearance drawAspect; drawAspect.appearances = {{{{1, 2, 3}}, {{4, 5, 6}}, 1}};\n"
         "RandomAppearance drawNothing;\n");
  const struct {
    Particle::Spawner* spawner;
    int draws;
  } cases[] = {
      {make<Debris>("drawDebris"), 7},          {make<Explosion>("drawExplosion"), 8},
      {make<Glass>("drawGlass"), 12},           {make<Hydrant>("drawHydrant"), 3},
      {make<Fountain>("drawFountain"), 3},      {make<Leaves>("drawLeaves"), 6},
      {make<RandomAppearance>("drawLooks"), 5}, {make<RandomAppearance>("drawAspect"), 4},
      {make<RandomAppearance>("drawNothing"), 0},
  };
  for (const auto& c : cases) {
    Particle p = fresh();
    EXPECT_EQ(drawsTaken([&] { c.spawner->spawn(&p, 0, 1); }), c.draws) << c.spawner->typeName();
  }
}

TEST_F(ScriptedEffectsTest, Debris) {
  script("Debris debrisUp; debrisUp.direction = {0, 3, 0}; debrisUp.minVelocity = 2; debrisUp.maxVelocity = 4;\n"
         "debrisUp.minSize = 0.5; debrisUp.maxSize = 1.5; debrisUp.numPieces = 1;\n"
         "debrisUp.acceleration = {0, -9.8, 0}; debrisUp.rotationRate = 2;\n"
         "Debris debrisSpread; debrisSpread.directionVariance = 2; debrisSpread.numPieces = 4;\n"
         "Debris debrisZero; debrisZero.direction = {0, 0, 0}; debrisZero.directionVariance = 0;\n");
  auto* up = make<Debris>("debrisUp");
  auto* spread = make<Debris>("debrisSpread");
  auto* zero = make<Debris>("debrisZero");
  // a zero direction is reported, naming the object and the key, and (0, 0, 1) kept
  const std::string log = logged();
  EXPECT_NE(log.find("Debris 'debrisZero': direction (0, 0, 0)"), std::string::npos) << log;
  EXPECT_EQ(zero->direction.z, 1.0f);
  EXPECT_EQ(up->direction.y, 1.0f);

  const std::vector<float> r = draws(7);
  Particle p = fresh();
  p.velocity[0] = 50.0f;
  p.flags |= Particle::AXIS_MASK;
  up->spawn(&p, 0, 1);
  // no spread: straight along the normalised direction, replacing the velocity
  EXPECT_EQ(xyz(p.velocity), (std::vector<float>{0.0f, 2.0f + 2.0f * r[3], 0.0f}));
  EXPECT_EQ(p.sizeP, 0.5f + 1.0f * r[4]);
  EXPECT_EQ(p.sizeS, p.sizeP);
  EXPECT_EQ(p.rotation, std::trunc(r[5] * 360.99f) * 0.017453292f);
  EXPECT_EQ(p.subtexture(), 0u);
  EXPECT_EQ(p.axis(), uint32_t(Particle::AXIS_FREE));

  // every drawn value in its range over many spawns; all four pieces occur
  std::vector<int> pieces(4, 0);
  for (int i = 0; i < 400; ++i) {
    Particle q = fresh();
    spread->spawn(&q, 0, 1);
    const float speed = std::sqrt(q.velocity[0] * q.velocity[0] + q.velocity[1] * q.velocity[1] +
                                  q.velocity[2] * q.velocity[2]);
    EXPECT_NEAR(speed, 1.0f, 1e-5);
    const float degrees = q.rotation / 0.017453292f;
    EXPECT_NEAR(degrees, std::round(degrees), 1e-3);
    EXPECT_LE(degrees, 360.5f);
    ASSERT_LT(q.subtexture(), 4u);
    ++pieces[q.subtexture()];
  }
  for (int n : pieces) EXPECT_GT(n, 0);

  // a drawn direction that comes out zero leaves along +z
  zero->direction.set(0, 0, 0);
  zero->spawn(&p, 0, 1);
  EXPECT_EQ(xyz(p.velocity), (std::vector<float>{0, 0, 1}));

  // manipulate: position by the old velocity, then velocity and spin
  ParticleArray* a = makeArray("debrisArray", 2);
  (*a)[0] = fresh();
  (*a)[0].velocity[1] = 1.0f;
  (*a)[1] = (*a)[0];
  (*a)[1].setAlive(false);
  up->manipulate(a, 0.5f);
  EXPECT_EQ(xyz((*a)[0].position), (std::vector<float>{0, 0.5f, 0}));
  EXPECT_EQ((*a)[0].velocity[1], 1.0f - 4.9f);
  EXPECT_EQ((*a)[0].rotation, 1.0f);
  EXPECT_EQ((*a)[1].position[1], 0.0f);
}

TEST_F(ScriptedEffectsTest, Explosion) {
  script("Explosion boomBox; boomBox.originRandom = {2, 0, 2}; boomBox.originOffset = {0, 1, 0};\n"
         "boomBox.velocity = {2, 3, 4};\n"
         "Explosion boomRandom; boomRandom.directionPercentage = 0; boomRandom.velocityVariance = 2;\n"
         "Explosion boomCarried; boomCarried.initialVelocityPercent = 1; boomCarried.direction = {0, 0, -5};\n"
         "boomCarried.acceleration = {0, -10, 0};\n"
         "Explosion boomZero; boomZero.direction = {0, 0, 0};\n");
  auto* box = make<Explosion>("boomBox");
  auto* random = make<Explosion>("boomRandom");
  auto* carried = make<Explosion>("boomCarried");
  auto* zero = make<Explosion>("boomZero");
  EXPECT_NE(logged().find("Explosion 'boomZero': direction (0, 0, 0)"), std::string::npos);
  EXPECT_EQ(zero->direction.z, 1.0f);
  EXPECT_EQ(carried->direction.z, -1.0f);

  const std::vector<float> r = draws(8);
  struct Case {
    Explosion* effect;
    float defaultVelocityZ;
    std::vector<float> position, velocity;
  } const cases[] = {
      // within the box around the offset, at its height exactly; along +z at the z speed
      {box,
       0.0f,
       {static_cast<float>((0.5 - double(r[0])) * 2.0), 1.0f, static_cast<float>((0.5 - double(r[2])) * 2.0)},
       {0, 0, 4}},
      // a random direction (r5 - 0.5, r6 - 0.5, r7 - 0.5) normalised, one speed scale for all axes
      {random, 0.0f, {0, 0, 0}, {}},
      // carried forward on top of its own speed
      {carried, 10.0f, {0, 0, 0}, {0, 0, -1.0f + 10.0f}},
  };
  for (const Case& c : cases) {
    Particle::resetRandomSeed();
    Particle p = fresh();
    p.velocity[2] = c.defaultVelocityZ;
    c.effect->spawn(&p, 0, 1);
    EXPECT_EQ(xyz(p.position), c.position);
    if (!c.velocity.empty()) {
      EXPECT_EQ(xyz(p.velocity), c.velocity);
      continue;
    }
    float d[3] = {r[4] - 0.5f, r[5] - 0.5f, r[6] - 0.5f};
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const float scale = 1.0f + (r[7] - 0.5f) * 2.0f;
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(p.velocity[k], scale * d[k] / l) << k;
  }
  // a launch speed from 0 to twice `velocity` with a variance of 2
  for (int i = 0; i < 200; ++i) {
    Particle p = fresh();
    random->spawn(&p, 0, 1);
    const float speed = std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] +
                                  p.velocity[2] * p.velocity[2]);
    EXPECT_LE(speed, 2.0f * std::sqrt(3.0f) + 1e-5f);
  }
  // manipulate: the Euler step on every live particle
  ParticleArray* a = makeArray("boomArray", 1);
  (*a)[0] = fresh();
  (*a)[0].velocity[1] = 2.0f;
  carried->manipulate(a, 0.25f);
  EXPECT_EQ(xyz((*a)[0].position), (std::vector<float>{0, 0.5f, 0}));
  EXPECT_EQ((*a)[0].velocity[1], -0.5f);
}

TEST_F(ScriptedEffectsTest, Glass) {
  script("Glass pane; pane.rightPoint = {2, 0, 0}; pane.height = 1; pane.minVelocity = 1; pane.maxVelocity = 5;\n"
         "pane.minSize = 0.2; pane.maxSize = 1; pane.minRotationVelocity = 1; pane.maxRotationVelocity = 3;\n"
         "pane.numSubTextures = 3;\n"
         "Glass paneFlat; paneFlat.leftPoint = {1, 2, 3}; paneFlat.rightPoint = {1, 2, 3};\n");
  auto* pane = make<Glass>("pane");
  auto* flat = make<Glass>("paneFlat");
  // equal end points: reported, both back at their defaults, and spawning still works
  EXPECT_NE(logged().find("Glass 'paneFlat': rightPoint (1, 2, 3) equals leftPoint"), std::string::npos);
  EXPECT_EQ(flat->leftPoint.x, 0.0f);
  Particle q = fresh();
  flat->spawn(&q, 0, 1);
  EXPECT_TRUE(std::isfinite(q.velocity[0]) && std::isfinite(q.velocity[2]));

  const std::vector<float> r = draws(12);
  const float g = 2.0f * std::fabs(r[0] - 0.5f) * r[1];
  const float speed = 1.0f + 4.0f * (1.0f - g);
  struct Case {
    float defaultVelocityZ;
    float normalZ;
  } const cases[] = {
      // out on the side the default velocity points to; a zero one takes the normal of R - L
      {5.0f, 1.0f},
      {-5.0f, -1.0f},
      {0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    Particle::resetRandomSeed();
    Particle p = fresh();
    p.velocity[2] = c.defaultVelocityZ;
    pane->spawn(&p, 0, 1);
    EXPECT_EQ(xyz(p.position), (std::vector<float>{2.0f * r[0], r[1], 0.0f}));
    EXPECT_EQ(xyz(p.velocity), (std::vector<float>{0.0f, 0.0f, c.normalZ * speed})) << c.defaultVelocityZ;
    EXPECT_FLOAT_EQ(p.sizeP, (0.2f + 0.8f * g) * (0.9f + 0.2f * r[7]));
    EXPECT_FLOAT_EQ(p.sizeS, (0.2f + 0.8f * g) * (0.9f + 0.2f * r[8]));
    EXPECT_EQ(p.rotation, 360.0f * r[9]);
    EXPECT_FLOAT_EQ(p.rotationSpeed, 1.0f + 2.0f * (1.0f - g));
  }
  // axes only XY, YZ and FREE; pictures 0 to 2
  std::vector<int> axes(4, 0), pictures(3, 0);
  for (int i = 0; i < 300; ++i) {
    Particle p = fresh();
    pane->spawn(&p, 0, 1);
    ++axes[p.axis()];
    ASSERT_LT(p.subtexture(), 3u);
    ++pictures[p.subtexture()];
  }
  EXPECT_EQ(axes[Particle::AXIS_XZ], 0);
  for (uint32_t k : {Particle::AXIS_XY, Particle::AXIS_YZ, Particle::AXIS_FREE}) EXPECT_GT(axes[k], 0);
  for (int n : pictures) EXPECT_GT(n, 0);
  // manipulate: falls under gravity and tumbles at its own speed
  ParticleArray* a = makeArray("paneArray", 1);
  (*a)[0] = fresh();
  (*a)[0].rotationSpeed = 2.0f;
  pane->manipulate(a, 0.5f);
  EXPECT_EQ((*a)[0].velocity[1], -4.9f);
  EXPECT_EQ((*a)[0].position[1], 0.0f);
  EXPECT_EQ((*a)[0].rotation, 1.0f);
}

TEST_F(ScriptedEffectsTest, Hydrant) {
  script("Hydrant jet; jet.originRandom = {0.2, 0, 0.2}; jet.startSizeP = 0.1; jet.startSizeS = 0.2;\n"
         "jet.endSizeP = 1.1; jet.upVelocity = 4; jet.downVelocity = -2; jet.spreadVelocity = 2;\n"
         "jet.changeTime = 0.5; jet.startColor = {200, 200, 200}; jet.endColor = {0, 0, 200};\n"
         "jet.switchHeight = 3; jet.dieHeight = 0.5;\n"
         "Hydrant jetDefaults;\n");
  auto* jet = make<Hydrant>("jet");
  auto* defaults = make<Hydrant>("jetDefaults");
  EXPECT_EQ(defaults->endSizeS, 1.0f);
  EXPECT_EQ(defaults->downVelocity, 1.0f);

  const std::vector<float> r = draws(5);
  Particle p = fresh();
  p.velocity[0] = 7.0f;
  jet->spawn(&p, 0, 1);
  EXPECT_EQ(xyz(p.position), (std::vector<float>{(0.5f - r[0]) * 0.2f, 0.0f, (0.5f - r[2]) * 0.2f}));
  EXPECT_EQ(xyz(p.velocity), (std::vector<float>{0, 4, 0}));
  EXPECT_EQ(p.sizeS, 0.2f);

  struct Case {
    float age, lifetime, y, vy;
    bool alive;
    float vyAfter, sizeP;
    int green, draws;
  } const cases[] = {
      // young: start sizes and the system's colour; no spread draws
      {0.25f, 1.5f, 1.0f, 4.0f, true, 4.0f, 0.1f, 7, 0},
      // past the change time: spreads (two draws) and changes halfway
      {1.0f, 1.5f, 1.0f, 4.0f, true, 4.0f, 0.6f, 100, 2},
      // above the switch height: down at downVelocity
      {0.25f, 1.5f, 3.5f, 4.0f, true, -2.0f, 0.1f, 7, 0},
      // falling below the die height
      {0.25f, 1.5f, 0.25f, -2.0f, false, -2.0f, 0.1f, 7, 0},
      // a life that ends at the change time: the end values, no division by zero
      {0.75f, 0.5f, 1.0f, 4.0f, true, 4.0f, 1.1f, 0, 2},
  };
  ParticleArray* a = makeArray("jetArray", 1);
  for (const Case& c : cases) {
    (*a)[0] = fresh();
    (*a)[0].age = c.age;
    (*a)[0].lifetime = c.lifetime;
    (*a)[0].position[1] = c.y - c.vy * 0.0f;
    (*a)[0].velocity[1] = c.vy;
    (*a)[0].sizeP = 0.1f;
    (*a)[0].colour = {7, 7, 7, 7};
    EXPECT_EQ(drawsTaken([&] { jet->manipulate(a, 0.0f); }), c.draws) << c.age;
    const Particle& q = (*a)[0];
    EXPECT_EQ(q.isAlive(), c.alive) << c.age << " " << c.y;
    EXPECT_EQ(q.velocity[1], c.vyAfter) << c.age << " " << c.y;
    EXPECT_FLOAT_EQ(q.sizeP, c.sizeP) << c.age;
    EXPECT_EQ(q.colour.g, c.green) << c.age;
  }
  // the spread happens once: a particle that already moves sideways takes no draws
  (*a)[0] = fresh();
  (*a)[0].age = 1.0f;
  (*a)[0].lifetime = 2.0f;
  jet->manipulate(a, 0.0f);
  EXPECT_EQ(drawsTaken([&] { jet->manipulate(a, 0.0f); }), 0);
}

TEST_F(ScriptedEffectsTest, Fountain) {
  script("Fountain spout; spout.minY = 0; spout.changePoint = 2; spout.startSizeP = 1; spout.endSizeP = 3;\n"
         "spout.startSizeS = 1; spout.endSizeS = 5; spout.launchVelocity = 6; spout.gravity = -10;\n"
         "spout.startColor = {0, 0, 0, 0}; spout.endColor = {200, 100, 0, 254};\n"
         "Fountain spoutFlat; spoutFlat.changePoint = 0; spoutFlat.minY = 0;\n"
         "Fountain spoutDefaults;\n");
  auto* spout = make<Fountain>("spout");
  auto* flat = make<Fountain>("spoutFlat");
  auto* defaults = make<Fountain>("spoutDefaults");
  EXPECT_EQ(defaults->gravity, -9.8f);
  EXPECT_EQ(defaults->launchVelocity, 1.0f);
  EXPECT_EQ(defaults->endSizeS, 1.0f);
  Particle p = fresh();
  spout->spawn(&p, 0, 1);
  EXPECT_EQ(xyz(p.velocity), (std::vector<float>{0, 6, 0}));

  struct Case {
    Fountain* effect;
    float y, vy;
    bool alive;
    float sizeP, sizeS;
    int red, draws;
  } const cases[] = {
      // rising: nothing changes, no draws
      {spout, 3.0f, 5.0f, true, 1.0f, 1.0f, 9, 0},
      // falling halfway down the band
      {spout, 1.0f, -1.0f, true, 2.0f, 3.0f, 100, 2},
      // falling above the change point: extrapolated beyond the start values
      {spout, 3.0f, -1.0f, true, 0.0f, -1.0f, 156, 2},
      // below the floor
      {spout, -0.5f, -1.0f, false, 9.0f, 9.0f, 9, 2},
      // a band of no height: the start values, no division by zero
      {flat, 0.5f, -1.0f, true, 1.0f, 1.0f, 255, 2},
  };
  ParticleArray* a = makeArray("spoutArray", 1);
  for (const Case& c : cases) {
    (*a)[0] = fresh();
    (*a)[0].position[1] = c.y;
    (*a)[0].velocity[1] = c.vy;
    (*a)[0].sizeP = (*a)[0].sizeS = c.alive ? 1.0f : 9.0f;
    (*a)[0].colour = {9, 9, 9, 9};
    EXPECT_EQ(drawsTaken([&] { c.effect->manipulate(a, 0.0f); }), c.draws) << c.y;
    const Particle& q = (*a)[0];
    EXPECT_EQ(q.isAlive(), c.alive) << c.y;
    EXPECT_FLOAT_EQ(q.sizeP, c.sizeP) << c.y;
    EXPECT_FLOAT_EQ(q.sizeS, c.sizeS) << c.y;
    EXPECT_EQ(q.colour.r, c.red) << c.y;
  }
  // the step: position by the old velocity, then gravity
  (*a)[0] = fresh();
  (*a)[0].velocity[1] = 6.0f;
  spout->manipulate(a, 0.5f);
  EXPECT_EQ((*a)[0].position[1], 3.0f);
  EXPECT_EQ((*a)[0].velocity[1], 1.0f);
}

TEST_F(ScriptedEffectsTest, Leaves) {
  script("Leaves fall; fall.radius = 2; fall.originOffset = {1, 5, -1}; fall.velocityVariance = 0.5;\n"
         "fall.minRotSpeed = 1; fall.maxRotSpeed = 1; fall.minY = 0;\n");
  auto* leaves = make<Leaves>("fall");
  // the sign comes from the sixth draw's integer: even negates
  Particle::resetRandomSeed();
  std::vector<float> r;
  for (int i = 0; i < 5; ++i) r.push_back(Particle::random());
  const int32_t sixth = Particle::randomInteger();
  Particle::resetRandomSeed();
  Particle p = fresh();
  p.velocity[0] = 2.0f;
  p.velocity[1] = -1.0f;
  leaves->spawn(&p, 0, 1);
  EXPECT_EQ(xyz(p.position), (std::vector<float>{(r[0] - 0.5f) * 2.0f + 1.0f, 5.0f, (r[1] - 0.5f) * 2.0f - 1.0f}));
  // one draw scales all components: the direction is kept
  EXPECT_FLOAT_EQ(p.velocity[0] / p.velocity[1], -2.0f);
  EXPECT_EQ(p.velocity[1], -1.0f + -1.0f * (r[2] - 0.5f) * 0.5f);
  EXPECT_EQ(p.rotation, 2.0f * r[3] * 3.14159265358979f / 180.0f);
  EXPECT_EQ(p.rotationSpeed, sixth % 2 == 0 ? -1.0f : 1.0f);
  // both signs occur
  int negative = 0;
  for (int i = 0; i < 100; ++i) {
    Particle q = fresh();
    leaves->spawn(&q, 0, 1);
    negative += q.rotationSpeed < 0.0f ? 1 : 0;
  }
  EXPECT_GT(negative, 20);
  EXPECT_LT(negative, 80);
  // manipulate: constant velocity; a leaf below the floor dies without turning
  ParticleArray* a = makeArray("leavesArray", 2);
  (*a)[0] = fresh();
  (*a)[0].position[1] = 1.0f;
  (*a)[0].velocity[1] = -1.0f;
  (*a)[0].rotationSpeed = 1.0f;
  (*a)[1] = (*a)[0];
  (*a)[1].position[1] = -0.5f;
  leaves->manipulate(a, 0.5f);
  EXPECT_TRUE((*a)[0].isAlive());
  EXPECT_EQ((*a)[0].position[1], 0.5f);
  EXPECT_EQ((*a)[0].velocity[1], -1.0f);
  EXPECT_EQ((*a)[0].rotation, 0.5f);
  EXPECT_FALSE((*a)[1].isAlive());
  EXPECT_EQ((*a)[1].rotation, 0.0f);
}

TEST_F(ScriptedEffectsTest, RandomAppearanceReadsItsList) {
  struct Case {
    const char* value;
    std::vector<std::vector<float>> entries;  // colour r, a, subtexture, sizeP, sizeS; to's r; preserveAspect
    const char* report;
  } const cases[] = {
      {"{{{{255, 255, 255, 255}, 2, 1.0}}}", {{255, 128, 2, 1, 1, 255, 0}}, nullptr},
      {"{{{{10, 0, 0}}, {{20, 0, 0}, 3, 2, 4}, 1}}", {{10, 128, 0, 1, 1, 20, 1}}, nullptr},
      // an entry that is not a list keeps the zero look; others are read
      {"{5, {{{7, 0, 0}}}}", {{0, 0, 0, 1, 1, 0, 0}, {7, 128, 0, 1, 1, 7, 0}},
       "Invalid appearance format"},
      {"{{{{1, 0, 0}}, {{2, 0, 0}}, 0, 9}}", {{1, 128, 0, 1, 1, 2, 0}}, "Too many initializers in appearance base!"},
      {"{{{{1, 0, 0}, 1, 2, 3, 4}}}", {{1, 128, 1, 2, 3, 1, 0}}, "Too many initializers in appearance!"},
      // not a list: the key changes nothing
      {"5", {}, nullptr},
  };
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    const std::string name = "looks" + std::to_string(n);
    script("RandomAppearance " + name + "; " + name + ".appearances = " + c.value + ";\n");
    logged();
    auto* looks = make<RandomAppearance>(name.c_str());
    const std::string log = logged();
    if (c.report)
      EXPECT_NE(log.find("RandomAppearance '" + name + "': " + c.report), std::string::npos) << c.value << log;
    else
      EXPECT_EQ(log.find("appearance"), std::string::npos) << c.value << log;
    ASSERT_EQ(looks->appearances.size(), c.entries.size()) << c.value;
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      const RandomAppearance::Entry& e = looks->appearances[i];
      const std::vector<float> got = {float(e.from.colour.r), float(e.from.colour.a), float(e.from.subtexture),
                                      e.from.sizeP,           e.from.sizeS,           float(e.to.colour.r),
                                      float(e.preserveAspect)};
      EXPECT_EQ(got, c.entries[i]) << c.value << " entry " << i;
    }
  }
}

TEST_F(ScriptedEffectsTest, RandomAppearanceSpawns) {
  script("RandomAppearance lookWhite; lookWhite.appearances = {{{{255, 255, 255, 255}, 2, 1.0}}};\n"
         "RandomAppearance lookRange; lookRange.appearances = {{{{0, 0, 0, 0}, 0, 1, 2}, {{200, 100, 50, 254}, 3, 3, 6}}};\n"
         "RandomAppearance lookAspect; lookAspect.appearances = {{{{0, 0, 0}, 3, 1, 2}, {{0, 0, 0}, 3, 3, 6}, 1}};\n"
         "RandomAppearance lookTwo; lookTwo.appearances = {{{{10, 0, 0}}}, {{{20, 0, 0}}}};\n");
  auto* white = make<RandomAppearance>("lookWhite");
  auto* range = make<RandomAppearance>("lookRange");
  auto* aspect = make<RandomAppearance>("lookAspect");
  auto* two = make<RandomAppearance>("lookTwo");
  Particle p = fresh();
  p.flags |= Particle::AXIS_MASK;
  p.lifetime = 3.0f;
  white->spawn(&p, 0, 1);
  EXPECT_EQ(rgba(p.colour), (std::vector<int>{255, 255, 255, 128}));
  EXPECT_EQ(p.subtexture(), 2u);
  EXPECT_EQ(p.sizeP, 1.0f);
  EXPECT_EQ(p.sizeS, 1.0f);
  // the rest of the particle is left as it was
  EXPECT_EQ(p.axis(), uint32_t(Particle::AXIS_FREE));
  EXPECT_EQ(p.lifetime, 3.0f);

  // index, colour, subtexture, sizeP, sizeS in that order
  Particle::resetRandomSeed();
  Particle::randomIndex(1);
  const float r1 = Particle::random(), r2 = Particle::random(), r3 = Particle::random(), r4 = Particle::random();
  Particle::resetRandomSeed();
  range->spawn(&p, 0, 1);
  EXPECT_EQ(rgba(p.colour), (std::vector<int>{int(200 * r1), int(100 * r1), int(50 * r1), int(127 * r1)}));
  EXPECT_EQ(p.subtexture(), uint32_t(r2 * 3.99f));
  EXPECT_FLOAT_EQ(p.sizeP, 1.0f + 2.0f * r3);
  EXPECT_FLOAT_EQ(p.sizeS, 2.0f + 4.0f * r4);

  std::vector<int> cells(4, 0), picked(2, 0);
  for (int i = 0; i < 200; ++i) {
    range->spawn(&p, 0, 1);
    ++cells[p.subtexture()];
    aspect->spawn(&p, 0, 1);
    EXPECT_EQ(p.subtexture(), 3u);
    EXPECT_FLOAT_EQ(p.sizeS, 2.0f * p.sizeP);
    two->spawn(&p, 0, 1);
    ++picked[p.colour.r == 20 ? 1 : 0];
  }
  for (int n : cells) EXPECT_GT(n, 0);
  EXPECT_GT(picked[0], 0);
  EXPECT_GT(picked[1], 0);
}

TEST_F(ScriptedEffectsTest, CreateEffectsRunsTheClassesInOrderAndTheFirstStays) {
  // each name is shared by objects of classes created in the order
  // Explosion, TireSpray, Spark, Fountain, RandomAppearance, Leaves, TireSpin,
  // Hydrant, Debris, Glass
  script("Debris hit; Spark hit;\n"
         "Glass shard; Explosion shard;\n"
         "Hydrant water; Fountain water; Leaves water;\n"
         "Leaves look; RandomAppearance look; look.appearances = {{{{1, 2, 3}}}};\n"
         "TireSpin smoke; TireSpray smoke; Hydrant smoke;\n"
         "Glass alone; Debris debrisAlone;\n");
  Particle::createEffects();
  struct Case {
    const char* name;
    const char* spawner;
    const char* manipulator;
    const char* systemManipulator;
  } const cases[] = {
      {"hit", "Spark", "Spark", nullptr},
      {"shard", "Explosion", "Explosion", nullptr},
      {"water", "Fountain", "Fountain", nullptr},
      // the appearance is a spawner only: the manipulator is the later Leaves
      {"look", "RandomAppearance", "Leaves", nullptr},
      {"smoke", "TireSpray", "TireSpray", "TireSpray"},
      {"alone", "Glass", "Glass", nullptr},
      {"debrisAlone", "Debris", "Debris", nullptr},
  };
  for (const Case& c : cases) {
    Particle::Spawner* s = Particle::Spawner::find(c.name);
    Particle::Manipulator* m = Particle::Manipulator::find(c.name);
    Particle::SystemManipulator* y = Particle::SystemManipulator::find(c.name);
    ASSERT_NE(s, nullptr) << c.name;
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_STREQ(s->typeName(), c.spawner) << c.name;
    EXPECT_STREQ(m->typeName(), c.manipulator) << c.name;
    EXPECT_STREQ(y ? y->typeName() : nullptr, c.systemManipulator) << c.name;
  }
  // the later ones are turned away, and say so
  EXPECT_NE(logged().find("Spawner hit is already registered."), std::string::npos);
  // every object was configured from its script object
  auto* look = dynamic_cast<RandomAppearance*>(Particle::Spawner::find("look"));
  ASSERT_NE(look, nullptr);
  EXPECT_EQ(look->appearances.size(), 1u);
}

}  // namespace
