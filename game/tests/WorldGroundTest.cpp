// The car step's ground on the generated street circuit: the section types
// its surfaces carry, and the zone a query runs into.
#include <gtest/gtest.h>

#include <cstdint>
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
#include "tools/scenebuild/StreetCircuit.h"

namespace {

using Math::Vector3;

class WorldGroundTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    drav::registerClasses();
    scenebuild::SceneFile file;
    scenebuild::addStreetCircuit(file, scenebuild::StreetCircuit{});
    bytes_ = file.bytes();
    scenetest::loadScene("circuit.qz", bytes_);
    Sceno::World::combineWorlds();
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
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

}  // namespace
