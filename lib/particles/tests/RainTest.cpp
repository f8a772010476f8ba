// The rain and its splashes on small fixtures: camera data set directly,
// exclusion rectangles, a reset seed.
#include <cmath>

#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/Geometry.h"
#include "lib/math/SineTable.h"
#include "lib/particles/Rain.h"
#include "lib/particles/RainCommon.h"
#include "lib/particles/RainSplash.h"
#include "lib/particles/tests/ParticleFixture.h"

namespace {

constexpr float kTan30 = 0.57735027f;
constexpr float kRightAngle = 1.5707964f;

class RainTest : public ParticleTest {
 protected:
  template <class T>
  T* make(const char* name, RainCommon* common) {
    auto* effect = new T;
    effect->registerAs(name, common);
    return effect;
  }
  // Steps the generator n times from a reset seed and tells whether the
  // effect's spawn left it there.
  static int drawsOf(Particle::Spawner* s) {
    Particle::resetRandomSeed();
    Particle p = fresh();
    s->spawn(&p, 0, 1);
    const uint32_t after = Particle::randomSeed();
    Particle::resetRandomSeed();
    for (int n = 0; n < 16; ++n, Particle::random())
      if (Particle::randomSeed() == after) return n;
    return -1;
  }
};

TEST_F(RainTest, RateDepthsAndBend) {
  script("Rain rainRate; rainRate.baseSpawnRate = 2; rainRate.minDepth = 2; rainRate.maxDepth = 10;\n"
         "rainRate.minDepthSpeedMultiplier = 0.1; rainRate.maxDepthSpeedMultiplier = 0.5;\n"
         "rainRate.spawnRateSpeedMultiplier = 3; rainRate.bendScale = 0.1; rainRate.maxBend = 1;\n");
  auto* rain = make<Rain>("rainRate", nullptr);
  EXPECT_EQ(Particle::SystemManipulator::find("rainRate"), static_cast<Particle::SystemManipulator*>(rain));
  rain->setHorizontalFov(kRightAngle);
  rain->cameraDirection.set(0, 0, 1);
  Particle::System system;
  struct Case {
    float carSpeed;
    float nearDepth, farDepth, rate;
    std::vector<float> up;
  } const cases[] = {
      // at rest: the view slice of a 90 degree camera
      {0.0f,
       kTan30 * 2.0f / std::tan(0.65f * kRightAngle),
       kTan30 * 10.0f,
       0.0f,
       {0, 1, 0}},
      // at speed: the depths grow, the rate adds its share; a bend of 0.5
      {5.0f, 2.5f, 12.5f, 2.0f * (12.5f * 12.5f - 2.5f * 2.5f) + 15.0f, {0, 0.5f, -0.5f}},
      // backwards: the bend tilts the other way
      {-5.0f, 2.5f, 12.5f, 2.0f * (12.5f * 12.5f - 2.5f * 2.5f) + 15.0f, {0, 0.5f, 0.5f}},
      // the bend at its limit: 30 x 0.1 = 3 is taken as 1
      {30.0f, 5.0f, 25.0f, 2.0f * (25.0f * 25.0f - 5.0f * 5.0f) + 90.0f, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    rain->carSpeed = c.carSpeed;
    rain->manipulateSystem(&system, 0.1f);
    EXPECT_FLOAT_EQ(rain->nearDepth, c.nearDepth) << c.carSpeed;
    EXPECT_FLOAT_EQ(rain->farDepth, c.farDepth) << c.carSpeed;
    const float rate = c.rate != 0.0f ? c.rate : 2.0f * (c.farDepth * c.farDepth - c.nearDepth * c.nearDepth);
    EXPECT_NEAR(system.spawnRate, rate, 1e-3f * rate) << c.carSpeed;
    Math::Vector3 up(c.up[0], c.up[1], c.up[2]);
    up.normalize();
    EXPECT_NEAR(system.freeAxisS.y, up.y, 1e-6f) << c.carSpeed;
    EXPECT_NEAR(system.freeAxisS.z, up.z, 1e-6f) << c.carSpeed;
    EXPECT_EQ(system.freeAxisP.x, 1.0f);
  }
  // at rest again, absSpeed keeps its last value
  rain->carSpeed = 0.0f;
  rain->manipulateSystem(&system, 0.1f);
  EXPECT_EQ(rain->absSpeed, 30.0f);

  // a camera direction a hair beyond straight up is clamped: no NaN axes or edges
  rain->cameraDirection.set(0, 1.0000001f, 0);
  rain->manipulateSystem(&system, 0.1f);
  rain->setVerticalFov(0.5f);
  EXPECT_FALSE(std::isnan(system.freeAxisS.y) || std::isnan(system.freeAxisS.z));
  EXPECT_FALSE(std::isnan(rain->topSine));

  // a field of view of 0 or less is turned away, naming the object, and the last one kept
  logged();
  rain->setHorizontalFov(0.0f);
  rain->setHorizontalFov(-1.0f);
  EXPECT_EQ(rain->horizontalFov, kRightAngle);
  EXPECT_NE(logged().find("Rain 'rainRate': horizontalFov 0 must be above 0"), std::string::npos);
}

TEST_F(RainTest, SpawnPlacesDropsInTheViewSlice) {
  script("Rain rainDrops; rainDrops.minY = -1.5; rainDrops.downVelocity = -8; rainDrops.speedScale = 0.5;\n"
         "rainDrops.minLength = 0.2; rainDrops.maxLength = 0.6; rainDrops.speedLengthMultiplier = 0.01;\n");
  auto* rain = make<Rain>("rainDrops", nullptr);
  EXPECT_EQ(drawsOf(rain), 4);
  rain->cameraDirection.set(0.6f, 0.0f, 0.8f);
  rain->setVerticalFov(0.8f);
  EXPECT_FLOAT_EQ(rain->topSine, std::sin(0.4f));
  rain->nearDepth = 2.0f;
  rain->farDepth = 6.0f;
  rain->headingLead = 0.1f;
  rain->positionLead.set(1, 2, 3);
  rain->carVelocity.set(4, 5, 6);
  rain->absSpeed = 10.0f;
  const std::vector<float> r = draws(4);
  float s, c;
  Math::fastSinCos(0.1f + rain->horizontalFov * (r[0] - 0.5f), s, c);
  const float dx = 0.6f * c + 0.8f * s, dz = 0.8f * c - 0.6f * s;
  const float d = 2.0f + 4.0f * r[1];
  const float h = -1.5f + (d * rain->topSine + 1.5f) * r[2];
  struct Case {
    float carSpeed;
    std::vector<float> extra;
  } const cases[] = {
      // at rest the lead offset is added
      {0.0f, {1, 2, 3}},
      // forwards nothing; backwards half the speed against the camera direction
      {7.0f, {0, 0, 0}},
      {-4.0f, {0.6f * -4.0f * 0.5f, 0, 0.8f * -4.0f * 0.5f}},
  };
  for (const Case& k : cases) {
    rain->carSpeed = k.carSpeed;
    Particle::resetRandomSeed();
    Particle p = fresh();
    p.position[1] = 1.0f;
    p.sizeP = 0.05f;
    rain->spawn(&p, 0, 1);
    EXPECT_FLOAT_EQ(p.position[0], dx * d + k.extra[0]) << k.carSpeed;
    EXPECT_FLOAT_EQ(p.position[1], 1.0f + h + k.extra[1]) << k.carSpeed;
    EXPECT_FLOAT_EQ(p.position[2], dz * d + k.extra[2]) << k.carSpeed;
    EXPECT_EQ(xyz(p.velocity), (std::vector<float>{-2.0f, -8.0f, -3.0f}));
    // the streak length, negative, longer with speed; the primary size stays
    EXPECT_FLOAT_EQ(p.sizeS, -(0.2f + 0.4f * r[3]) - 0.1f);
    EXPECT_EQ(p.sizeP, 0.05f);
  }
  // the height stays between the floor and the upper edge, the depth in its band
  for (int i = 0; i < 200; ++i) {
    Particle p = fresh();
    rain->carSpeed = 3.0f;
    rain->spawn(&p, 0, 1);
    const float depth = std::sqrt(p.position[0] * p.position[0] + p.position[2] * p.position[2]);
    EXPECT_GE(depth, 2.0f - 1e-4f);
    EXPECT_LE(depth, 6.0f + 1e-4f);
    EXPECT_GE(p.position[1], -1.5f - 1e-5f);
    EXPECT_LE(p.position[1], depth * rain->topSine + 1e-4f);
  }
}

TEST_F(RainTest, ExclusionRectangles) {
  RainCommon common;
  common.rectangles.push_back({0, 0, 2, 1});
  common.rectangles.push_back({-5, -5, -4, -4});
  struct Case {
    float x, z;
    bool excluded;
  } const cases[] = {
      {1, 0.5f, true},   {0, 0, true},       {2, 1, true},   {0, 1, true},   {2, 0.5f, true},
      {-4.5f, -4, true}, {2.0001f, 1, false}, {1, -0.001f, false}, {-3.9f, -4.5f, false}, {3, 3, false},
  };
  for (const Case& c : cases) EXPECT_EQ(common.isExcluded(c.x, c.z), c.excluded) << c.x << " " << c.z;

  // a blocked drop dies and pushes the band out by 1 m; a free one pulls it back by 2, down to 0
  struct Push {
    float x;
    int32_t dontClip;
    float before, after;
    bool alive;
  } const pushes[] = {
      {1.0f, 0, 0.0f, 1.0f, false}, {1.0f, 0, 1.0f, 2.0f, false}, {9.0f, 0, 3.0f, 1.0f, true},
      {9.0f, 0, 1.0f, 0.0f, true},  {9.0f, 0, 0.0f, 0.0f, true},
      // dontClip: a drop inside lives and the push stays
      {1.0f, 1, 0.0f, 0.0f, true},  {1.0f, 1, 3.0f, 3.0f, true},
  };
  for (const Push& c : pushes) {
    Particle p = fresh();
    p.position[0] = c.x;
    p.position[2] = 0.5f;
    float push = c.before;
    common.admit(p, push, c.dontClip);
    EXPECT_EQ(push, c.after) << c.x << " " << c.dontClip << " " << c.before;
    EXPECT_EQ(p.isAlive(), c.alive) << c.x << " " << c.dontClip;
  }

  // through the rain's spawn: the drop straight ahead lands in the rectangle
  script("Rain rainBlocked; rainBlocked.minLength = 0.1;\n");
  auto* rain = make<Rain>("rainBlocked", &common);
  rain->cameraDirection.set(0, 0, 1);
  rain->setHorizontalFov(0.0001f);
  rain->nearDepth = rain->farDepth = 0.5f;
  rain->carSpeed = 1.0f;
  Particle p = fresh();
  p.position[0] = 1.0f;
  rain->spawn(&p, 0, 1);
  EXPECT_FALSE(p.isAlive());
  EXPECT_EQ(rain->depthPush, 1.0f);
  rain->dontClip = 1;
  p = fresh();
  p.position[0] = 1.0f;
  rain->spawn(&p, 0, 1);
  EXPECT_TRUE(p.isAlive());
  EXPECT_EQ(rain->depthPush, 1.0f);
}

TEST_F(RainTest, RectanglesComeFromMatchedGeometryBoxes) {
  // a template: the pattern "*" matches the unnamed object
  script("RainCommon anyRain = \"*\"; anyRain.noSpawnObjects = {\"bridge*\", \"tunnel\", \"nothing*\"};\n");
  const struct {
    const char* name;
    Math::Box box;
  } objects[] = {
      {"bridgeDeck", Math::Box(Math::Vector3(0, 5, 10), Math::Vector3(8, 6, 14))},
      {"bridgeRoof", Math::Box(Math::Vector3(1, 9, 10), Math::Vector3(7, 9.5f, 14))},
      {"tunnel", Math::Box(Math::Vector3(-20, 0, -3), Math::Vector3(-10, 4, 3))},
      {"tunnelLamp", Math::Box(Math::Vector3(-1, 0, -1), Math::Vector3(1, 1, 1))},
  };
  FastMatcher matcher(8);
  for (const auto& o : objects) {
    auto* g = new Geometry();
    g->setName(o.name);
    g->setBBox(o.box);
    matcher.add(g->getName(), g);
  }
  matcher.sort();
  RainCommon common;
  common.noSpawnObjects(matcher);
  ASSERT_EQ(common.rectangles.size(), 3u);
  const RainCommon::Rectangle& deck = common.rectangles[0];
  EXPECT_EQ((std::vector<float>{deck.minX, deck.minZ, deck.maxX, deck.maxZ}), (std::vector<float>{0, 10, 8, 14}));
  EXPECT_EQ(common.rectangles[2].minX, -20.0f);
  EXPECT_NE(logged().find("RainCommon::noSpawnObjects - nothing* doesn't match anything."), std::string::npos);
}

TEST_F(RainTest, ManipulateFallsAndDiesBelowTheFloor) {
  script("Rain rainFall; rainFall.minY = 0;\n");
  auto* rain = make<Rain>("rainFall", nullptr);
  ParticleArray* a = makeArray("rainFallArray", 3);
  const float heights[] = {1.0f, -0.5f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    (*a)[i] = fresh();
    (*a)[i].position[1] = heights[i];
    (*a)[i].velocity[1] = -4.0f;
  }
  rain->manipulate(a, 0.5f);
  EXPECT_EQ((*a)[0].position[1], -1.0f);
  EXPECT_FALSE((*a)[1].isAlive());
  // at the floor exactly it still moves, and dies on the next step
  EXPECT_TRUE((*a)[2].isAlive());
  rain->manipulate(a, 0.5f);
  EXPECT_FALSE((*a)[2].isAlive());
}

TEST_F(RainTest, Splash) {
  script("RainSplash splashRoad; splashRoad.minDepth = 2; splashRoad.maxDepth = 4; splashRoad.minLifetime = 0.2;\n"
         "splashRoad.maxLifetime = 0.4; splashRoad.startSize = 0.1; splashRoad.endSize = 0.5;\n"
         "splashRoad.startColor = {200, 200, 200, 200}; splashRoad.endColor = {0, 0, 0, 0};\n"
         "RainSplash splashDefaults;\n");
  RainCommon common;
  common.rectangles.push_back({-1, 2.5f, 1, 3});
  auto* splash = make<RainSplash>("splashRoad", &common);
  auto* defaults = make<RainSplash>("splashDefaults", nullptr);
  EXPECT_EQ(splash->rainCommon, &common);
  EXPECT_EQ(Particle::SystemManipulator::find("splashRoad"), nullptr);
  EXPECT_EQ(drawsOf(splash), 3);
  // never written, the field of view is 0: straight along the camera direction
  EXPECT_EQ(defaults->horizontalFov, 0.0f);
  splash->cameraDirection.set(0, 0, 1);
  splash->dontClip = 1;
  const std::vector<float> r = draws(3);
  Particle p = fresh();
  p.position[1] = 0.05f;
  splash->spawn(&p, 0, 1);
  EXPECT_EQ(xyz(p.position), (std::vector<float>{0.0f, 0.05f, 2.0f + 2.0f * r[1]}));
  EXPECT_EQ(p.sizeP, 0.1f);
  EXPECT_FLOAT_EQ(p.lifetime, 0.2f + 0.2f * r[2]);
  EXPECT_EQ(rgba(p.colour), (std::vector<int>{200, 200, 200, 100}));
  EXPECT_TRUE(p.isAlive());
  EXPECT_EQ(splash->depthPush, 0.0f);
  // clipping on: splashes in the rectangle die and push their own band out
  splash->dontClip = 0;
  int blocked = 0;
  for (int i = 0; i < 100; ++i) {
    Particle q = fresh();
    splash->spawn(&q, 0, 1);
    if (!q.isAlive()) {
      ++blocked;
      EXPECT_TRUE(common.isExcluded(q.position[0], q.position[2]));
    }
  }
  EXPECT_GT(blocked, 0);

  // manipulate: grows and fades over its life, never moves
  ParticleArray* a = makeArray("splashArray", 1);
  (*a)[0] = fresh();
  (*a)[0].age = 0.5f;
  (*a)[0].velocity[0] = 3.0f;
  splash->manipulate(a, 0.1f);
  EXPECT_EQ((*a)[0].position[0], 0.0f);
  EXPECT_FLOAT_EQ((*a)[0].sizeS, 0.3f);
  EXPECT_EQ(rgba((*a)[0].colour), (std::vector<int>{100, 100, 100, 50}));
}

}  // namespace
