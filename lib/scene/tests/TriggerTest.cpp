// Triggers: the filters, the hit count and the order of the attached functions.
#include "lib/scene/Trigger.h"

#include <string>
#include <vector>

#include "console/ee/Heap.h"
#include "lib/scene/tests/SceneTestSupport.h"

namespace {

using Math::Vector3;

std::vector<std::string> calls;

// Here data has to be a null-terminated string, because it is appended to the log entry; the other
// functions ignore theirs.
void callbackA(int value, void* data) { calls.push_back("A " + std::to_string(value) + " " + static_cast<char*>(data)); }
void callbackB(int value, void*) { calls.push_back("B " + std::to_string(value)); }
void listener(int value, void*, Sceno::Movable* body) {
  calls.push_back("L " + std::to_string(value) + (body ? " body" : " none"));
}
void second(int value, void*, GroupCollisionData&, Sceno::Trigger*) { calls.push_back("S " + std::to_string(value)); }

class TriggerTest : public scenetest::SceneTest {
 protected:
  Sceno::Trigger* trigger(int type = 0) {
    auto* t = own(new Sceno::Trigger());
    t->collisionMesh = scenetest::quadMesh(0, 0, 10, 10, 1.0f);
    t->collisionMeshType = static_cast<uint8_t>(type);
    t->init();
    grid(1, 1, 10.0f);
    cell(0, 0)->collisionGeometryList.append(t);
    return t;
  }
  // A downward ray through the trigger and onto a floor below it.
  GroupCollisionData& touch(int notify, int level = 1) {
    GroupCollisionData& q = query({{{5, 5, 5}, {0, -1, 0}}}, 10.0f, notify);
    q.maxCollisionType = level;
    return q;
  }
};

TEST_F(TriggerTest, FunctionsRunCallbacksFirstEachListFromTheLastAdded) {
  Sceno::Trigger* t = trigger();
  char tag[] = "a";
  t->addCallback(callbackA, 0, tag);
  t->addCallback(callbackB, 0, nullptr);
  t->addSecondListener(second, 0, nullptr);
  // The value belongs to the trigger and not to each function: the callbacks and the second
  // listener were attached with 0, yet the log below expects 5 for all four.
  t->addListener(listener, 5, nullptr);
  calls.clear();
  world_.collide(touch(1));
  EXPECT_EQ(calls, (std::vector<std::string>{"B 5", "A 5 a", "L 5 none", "S 5"}));
  EXPECT_EQ(Sceno::Trigger::getLastHitCount(), 1);

  // The body that runs the query reaches the listeners.
  auto* body = static_cast<Sceno::Movable*>(ee::heapMalloc(16));
  GroupCollisionData& withBody = touch(1);
  // The body is raw memory in which no Movable is constructed. The listener only tests the pointer
  // for null, so it must not be made to read the body's members.
  withBody.setBodyMovable(body);
  EXPECT_EQ(withBody.getBodyMovable(), body);
  calls.clear();
  world_.collide(withBody);
  // Index 2 is the listener's entry, after the two callbacks.
  EXPECT_EQ(calls[2], "L 5 body");
  ee::heapFree(body);
}

TEST_F(TriggerTest, FiltersDecideWhetherTheTriggerIsTestedAndFires) {
  struct Case {
    const char* what;
    int type, level, notify;
    bool ignoreFlags, enabled;
    int hits;
    bool fires;
  } cases[] = {
      {"a query that fires triggers", 0, 1, 1, false, true, 1, true},
      {"a query that does not fire triggers still counts", 0, 1, 0, false, true, 1, false},
      {"type above the query's limit", 2, 1, 1, false, true, 0, false},
      {"type above the limit with collision types ignored", 2, 1, 1, true, true, 0, false},
      {"disabled", 0, 1, 1, false, false, 0, false},
  };
  for (const Case& c : cases) {
    Sceno::Trigger* t = trigger(c.type);
    t->enabled = c.enabled ? 1 : 0;
    t->addCallback(callbackB, 3, nullptr);
    // This switch is static and outlives the case, so it is put back at the end of each round.
    CollisionGeometry::ignoreCollisionFlags = c.ignoreFlags;
    calls.clear();
    // No case expects 99, so a count of 0 passes only if the query itself reset it.
    Sceno::Trigger::lastHitCount = 99;
    world_.collide(touch(c.notify, c.level));
    EXPECT_EQ(Sceno::Trigger::getLastHitCount(), c.hits) << c.what;
    // Firing is checked apart from counting: with notify 0 the hit count is still 1 but the log
    // stays empty.
    EXPECT_EQ(!calls.empty(), c.fires) << c.what;
    CollisionGeometry::ignoreCollisionFlags = false;
  }
}

TEST_F(TriggerTest, AnIgnoredTriggerCountsWithoutBlocking) {
  for (bool debugSwitch : {false, true}) {
    Sceno::Trigger* t = trigger();
    t->setIgnoreCollision(true);
    CollisionGeometry::ignoreCollisionFlags = debugSwitch;
    GroupCollisionData& q = touch(0);
    world_.collide(q);
    // The query has notify 0 and the trigger ignores collision, and it is still counted. Only the
    // hit distance tells the two rounds apart: it stays negative when the ray was not blocked.
    EXPECT_EQ(Sceno::Trigger::getLastHitCount(), 1);
    // With the debug switch the trigger is an ordinary obstacle.
    EXPECT_EQ(q.collisionDataList[0].hitDistance >= 0.0f, debugSwitch) << debugSwitch;
    CollisionGeometry::ignoreCollisionFlags = false;
  }
}

}  // namespace
