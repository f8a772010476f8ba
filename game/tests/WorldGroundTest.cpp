// The car step's ground on the generated street circuit: the section types
// its surfaces carry, the zone a query runs into, the lowest ground under a
// car's wheels; and the dusk sample's steel ramp.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "console/ee/Console.h"
#include "console/vu/VectorUnit.h"
#include "game/WorldGround.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/program/RegisteredClasses.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/EffectsProps.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace {

using Math::Vector3;

// A scene's world loaded as the race loads it, with the collision program.
void loadWorld(const char* name, const std::vector<uint8_t>& bytes) {
  drav::registerClasses();
  scenetest::loadScene(name, bytes);
  Sceno::World::combineWorlds();
  vu::unit(0).reset();
  Lumo::Vu0Program::load();
}

class WorldGroundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scenebuild::SceneFile file;
    scenebuild::addStreetCircuit(file, scenebuild::StreetCircuit{});
    bytes_ = file.bytes();
    loadWorld("circuit.qz", bytes_);
  }
  static void TearDownTestSuite() { scenetest::unloadScene(); }
  // One wheel-like ray straight down from 1.5 m over the circuit's start
  // line, `along` metres down the first straight (+x) and `across` to the
  // side (+z).
  static CollisionData& rayAt(GroupCollisionData& group, float along, float across) {
    const float roadY = scenebuild::StreetCircuit{}.centre()[0].y;
    group.maxCollisionType = 1;
    group.notifyTriggers = 1;
    group.reset();
    group.resize(1);
    group.update(Vector3(along, roadY + 1.5f, -130.0f + across), Vector3(0.0f, -1.0f, 0.0f), 3.0f);
    return group.collisionDataList[0];
  }

 private:
  static inline std::vector<uint8_t> bytes_;
};

TEST_F(WorldGroundTest, SurfacesCarryTheirSectionTypes) {
  WorldGround ground;
  struct Case {
    const char* what;
    float along, across;
    int32_t type;
  };
  // The left of the direction of travel is -z; chunks are 40 m of road.
  const Case cases[] = {
      {"road at the start", 5.0f, 0.0f, ST_DEFAULT},
      {"left kerb", 5.0f, -6.7f, ST_RAISEDGROUND},
      {"right kerb", 5.0f, 6.7f, ST_RAISEDGROUND},
      {"under the underpass", 60.0f, 0.0f, ST_TUNNEL},
      {"beyond it", 100.0f, 0.0f, ST_DEFAULT},
  };
  for (const Case& c : cases) {
    GroupCollisionData group;
    CollisionData& ray = rayAt(group, c.along, c.across);
    ground.collide(group, nullptr);
    ASSERT_GE(ray.hitDistance, 0.0f) << c.what;
    EXPECT_NE(ray.hitInfo, 0u) << c.what;
    EXPECT_EQ(ground.sectionType(ray.hitInfo), c.type) << c.what;
    EXPECT_GT(ray.hitNormal.y, 0.99f) << c.what;
  }
  EXPECT_EQ(ground.sectionType(0), ST_DEFAULT);
}

TEST_F(WorldGroundTest, TheLowestGroundIsWhatTheWheelsStandOn) {
  // Points over the first straight (metres along it and to the side, +z),
  // rays from 1.5 m over the road: a kerb is met, so a point on it finds its
  // top rather than the paving under it.
  const scenebuild::StreetCircuit circuit;
  const float road = circuit.centre()[0].y, kerb = road + circuit.kerbHeight;
  const float paving = scenebuild::StreetCircuit::kGroundLevel;
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> points;
    float lowest;
  };
  const Case cases[] = {
      {"road", {{5.0f, 0.0f}, {5.0f, 1.0f}}, road},
      {"road and kerb", {{5.0f, 0.0f}, {5.0f, 6.7f}}, road},
      {"kerbs alone", {{5.0f, 6.7f}, {6.0f, -6.7f}}, kerb},
      {"a kerb and the paving behind the wall", {{5.0f, 6.7f}, {5.0f, 12.0f}}, paving},
      {"nothing under", {{5000.0f, 0.0f}}, 1.0e10f},
  };
  GroupCollisionData rays;
  for (const Case& c : cases) {
    std::vector<Vector3> origins;
    for (const auto& [along, across] : c.points) origins.emplace_back(along, road + 1.5f, -130.0f + across);
    const float lowest = WorldGround::lowestUnder(rays, origins.data(), static_cast<int>(origins.size()), 10.0f);
    EXPECT_NEAR(lowest, c.lowest, 0.01f) << c.what;
  }
}

void zoneTouched(int value, void* group, Sceno::Movable* body) {
  LightGroup::triggerCallback(value, static_cast<LightGroup*>(group), body);
}

TEST_F(WorldGroundTest, TheZoneUnderTheWheelsIsLeftForTheCar) {
  // The zone's trigger bound to a light group, as the race world binds it.
  static LightGroup zone;
  for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching("underpass*")) t->addListener(&zoneTouched, 0, &zone);
  WorldGround ground;
  for (const float along : {60.0f, 120.0f}) {
    GroupCollisionData group;
    rayAt(group, along, 0.0f);
    Sceno::Movable::groundLightGroup = reinterpret_cast<LightGroup*>(&group);  // stale from before
    ground.collide(group, nullptr);
    // The lit zone covers the first straight from 30 to 90 m.
    EXPECT_EQ(Sceno::Movable::groundLightGroup, along < 90.0f ? &zone : nullptr) << along;
  }
}

// The dusk sample: the steel ramp in the first straight's right lane.
class DuskRampTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bytes_ = scenebuild::buildScene(*scenebuild::findScene("sampledusk"));
    loadWorld("sampledusk.qz", bytes_);
  }
  static void TearDownTestSuite() { scenetest::unloadScene(); }

 private:
  static inline std::vector<uint8_t> bytes_;
};

TEST_F(DuskRampTest, TheWheelsMeetItsSteelSlopesFacingUp) {
  const scenebuild::SparkRamp r;
  const scenebuild::StreetCircuit circuit;
  const std::vector<scenebuild::Vec3> centre = circuit.centre();
  // The road's height down the straight, between its points 10 m apart.
  auto roadAt = [&](float along) {
    const std::size_t i = static_cast<std::size_t>(along / 10.0f);
    return centre[i].y + (centre[i + 1].y - centre[i].y) * (along / 10.0f - static_cast<float>(i));
  };
  // Along the straight (its start line at x 0) and to the left (-z); the
  // slopes rise 0.8 m over 1.4 m (30 degrees), stay level for 1.6 m, fall
  // over 3.4 m.
  struct Case {
    const char* what;
    float along, left, height, up;
    int32_t type;
  };
  const float middle = 0.5f * (r.left + r.right);
  const Case cases[] = {
      {"the steep face", r.at + 0.7f, middle, 0.4f, 0.868f, ST_METAL},
      {"the top", r.at + 2.2f, middle, 0.8f, 1.0f, ST_METAL},
      {"the way down", r.at + 4.7f, middle, 0.4f, 0.973f, ST_METAL},
      {"over the kerb", r.at + 2.2f, -6.7f, 0.8f, 1.0f, ST_METAL},
      {"the lane beside it", r.at + 2.2f, 0.0f, 0.0f, 1.0f, ST_TUNNEL},
  };
  WorldGround ground;
  for (const Case& c : cases) {
    GroupCollisionData group;
    group.maxCollisionType = WorldGround::kWheelLevel;
    group.reset();
    group.resize(1);
    const float road = roadAt(c.along);
    group.update(Vector3(c.along, road + 2.0f, -130.0f - c.left), Vector3(0.0f, -1.0f, 0.0f), 4.0f);
    ground.collide(group, nullptr);
    const CollisionData& ray = group.collisionDataList[0];
    ASSERT_GE(ray.hitDistance, 0.0f) << c.what;
    EXPECT_NEAR(ray.hitPoint.y - road, c.height, 0.01f) << c.what;
    EXPECT_NEAR(ray.hitNormal.y, c.up, 0.01f) << c.what;
    EXPECT_EQ(ground.sectionType(ray.hitInfo), c.type) << c.what;
  }
}

}  // namespace
