// The game object's trigger effects: the collision pool's reuse order, one
// effect per owner and one fire per body and race, the tracking modes of
// body hits and trigger entries, glass breaking only while racing and never
// for a ghost, restored by a restart, the reflection triggers, and the
// reports of patterns that find nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/Contact.h"
#include "game/DRAV.h"
#include "game/tests/RaceWorldFixture.h"
#include "lib/Lumo/Memory.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/System.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"

namespace {

using Math::Vector3;
using racetest::BoxBody;

// Script text that game() puts in front of each test's own keys, so the records in every test can
// name the system "burst".
const char* const kSystems =
    "System burst;\n"
    "burst.spawnRate = 30;\n"
    "burst.defaultLifetime = 1;\n";

// Fixture that builds a small world by hand and drives the callbacks directly, with no physics
// step. The tests first make bodies, triggers and cars with body(), trigger() and addCar(), then
// call game(), whose setup binds the script's name patterns to what is registered by then.
class DRAVTriggersTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
    Memory::resetScratchpad();
  }
  // The order matters because the registries and the game object work with raw pointers. The game
  // object goes first, while the cars, bodies and triggers it was bound to still exist; cars go
  // before the records they were built from, and the collision system is emptied before the bodies
  // are freed.
  void TearDown() override {
    DRAV::destroy();
    cars.clear();
    records.clear();
    CollisionSystem::clearAll();
    bodies.clear();
    Base<Sceno::Trigger>::instances.clear();
    Base<Sceno::StaticGeo>::instances.clear();
    Base<ImageTexture>::instances.clear();
    Car::world = CarWorld{};
    ConfigFileTest::TearDown();
  }
  // The script, the game object configured from it, its particles set up.
  DRAV& game(const std::string& keys) {
    // The car declarations come before the game object's keys. cars_ and carNames_ are kept
    // between calls, so a test that calls game() in a loop gets the same cars built anew each
    // time.
    const std::vector<std::string> reports = runScript(std::string(kSystems) + cars_ + "DRAV drav;\n" + keys);
    // The message with reports[0] is only evaluated when the expectation fails, so an empty list
    // is never indexed.
    EXPECT_TRUE(reports.empty()) << reports[0];
    DRAV& g = *DRAV::instance();
    // Defaults go in before the script is read, so that the script's keys override them.
    g.setDefaults();
    g.configureFromScript();
    for (const std::string& name : carNames_) {
      records.emplace_back(new CarConfig);
      records.back()->configure(name.c_str());
      cars.emplace_back(new Car(records.back().get()));
      // The car's index is its place in the vector, starting at 0. A test that calls game() again
      // must clear cars first, or the numbering carries on from the old ones.
      cars.back()->init(static_cast<int>(cars.size()) - 1, false);
    }
    // Only the setup call is captured, so logged holds the reports of binding and nothing from the
    // script run. Each call to game() replaces it.
    ee::ConsoleCapture capture;
    g.setUpTriggersAndParticles();
    logged = capture.out() + capture.err();
    return g;
  }
  // A plain car (no parts) of the name; a ghost when asked.
  void addCar(const std::string& name, bool ghost) {
    // Only script text is collected here; the Car itself is built later, in game(). The ghost flag
    // therefore reaches the car through its configured record.
    cars_ += "CarConfig " + name + ";\n" + (ghost ? name + ".enableGhost = true;\n" : "");
    carNames_.push_back(name);
  }
  // The name goes on the body's node, and that is what patterns such as "barrel*" are matched
  // against. The returned reference stays valid as more bodies are added, because the vector holds
  // pointers.
  BoxBody& body(const std::string& name, const Vector3& at) {
    bodies.emplace_back(new BoxBody(Vector3(0.5f, 0.5f, 0.5f), 10.0f, at));
    bodies.back()->node->setName(name.c_str());
    CollisionSystem::addBody(bodies.back().get());
    return *bodies.back();
  }
  // The trigger's extent comes from a mesh that has nothing but a bounding box. The fixture owns
  // both objects, while the instance list and the trigger hold plain pointers to them.
  Sceno::Trigger& trigger(const std::string& name, const Vector3& lo, const Vector3& hi) {
    meshes.push_back(std::make_unique<TriMesh>());
    meshes.back()->bbox = Math::Box(lo, hi);
    triggers.push_back(std::make_unique<Sceno::Trigger>());
    triggers.back()->setName(name.c_str());
    triggers.back()->collisionMesh = meshes.back().get();
    Base<Sceno::Trigger>::instances.append(triggers.back().get());
    return *triggers.back();
  }
  // The hit of `by` (a car's body, or none) on the body: its callbacks run.
  void hit(BoxBody& target, MovableBody* by, const Vector3& point) {
    // Both places of the contact are first filled with a real body. When nothing did the hitting,
    // bodyB is then set to null, so the callbacks see a hit without a second body.
    Contact c = by ? Contact::pair(by, &target, point, Vector3(0, 1, 0), 0.1f)
                   : Contact::pair(&target, &target, point, Vector3(0, 1, 0), 0.1f);
    if (!by) c.bodyB = nullptr;
    target.callCollisionCallbacks(c);
  }
  // Runs the second listener list from the last entry to the first, handing each listener the data
  // stored at the same index. A trigger matched by two records is thus entered once for each of
  // them.
  void enter(Sceno::Trigger& t) {
    GroupCollisionData query;
    for (int i = t.secondListeners.size() - 1; i >= 0; --i) t.secondListeners[i](t.userValue, t.secondListenerData[i], query, &t);
  }
  static int slotOf(const DRAV& g, const Particle::System* s) {
    for (std::size_t i = 0; i < g.particlePool.size(); ++i)
      if (g.particlePool[i].system == s) return static_cast<int>(i);
    return -1;
  }

  // Script declarations of the cars, in the order of carNames_.
  std::string cars_;
  std::vector<std::string> carNames_;
  // Owns the configurations; each car keeps working from the one at its own index.
  std::vector<std::unique_ptr<CarConfig>> records;
  std::vector<std::unique_ptr<Car>> cars;
  std::vector<std::unique_ptr<BoxBody>> bodies;
  // Declared before triggers, so that when the fixture is destroyed the triggers go before the
  // meshes they point to.
  std::vector<std::unique_ptr<TriMesh>> meshes;
  std::vector<std::unique_ptr<Sceno::Trigger>> triggers;
  std::string logged;
};

// Follows the pool order by system pointer, since slots move to the front when used. After four
// hits the order is used[3], used[2], used[1], used[0]. The fifth hit takes used[0] from the back
// and gives used[0], used[3], used[2], used[1].
TEST_F(DRAVTriggersTest, AFullPoolTakesOverTheLeastRecentlyUsedSlot) {
  std::vector<BoxBody*> targets;
  // Five bodies for four slots, so the last hit has to take over a running one.
  for (int i = 0; i < 5; ++i) targets.push_back(&body("barrel" + std::to_string(i), Vector3(i * 10.0f, 0, 0)));
  DRAV& g = game("drav.maxCollisionParticleSystems = 4;\n"
                 "drav.particleTriggers = {{\"barrel*\", \"burst\"}};\n");
  ASSERT_EQ(g.particlePool.size(), 4u);
  EXPECT_EQ(g.particlePool[3].system->array->getName(), "Collision_3");
  EXPECT_EQ(g.boundParticleBodies, 5);
  std::vector<Particle::System*> used;
  for (int i = 0; i < 4; ++i) {
    hit(*targets[i], nullptr, Vector3(i * 10.0f, 0, 0));
    // The slot just used is at the front, so its system is noted there before the next hit pushes
    // it back.
    used.push_back(g.particlePool[0].system);
    EXPECT_EQ(g.particlePool[0].owner, targets[i]);
  }
  // All four run: the fifth takes the oldest (now last) slot, to the front.
  hit(*targets[4], nullptr, Vector3(40, 0, 0));
  EXPECT_EQ(g.particlePool[0].system, used[0]);
  EXPECT_EQ(g.particlePool[0].owner, targets[4]);
  EXPECT_EQ(g.particlePool[1].system, used[3]);
  // A finished system is taken before any running one, wherever it stands.
  used[2]->movable.enabled = false;
  // This body joins after setup, so the pool is asked directly with the first record instead of
  // through a hit. used[2] stands third at this point and used[1] is last but still running, so
  // taking used[2] shows that a finished system wins over age.
  BoxBody& sixth = body("barrel5", Vector3(50, 0, 0));
  EXPECT_EQ(g.acquireCollisionSystem(&sixth, &g.particleTriggers[0], nullptr), used[2]);
  EXPECT_EQ(g.particlePool[0].system, used[2]);
  // Set by hand so that the next request meets a running effect with the same owner.
  used[2]->movable.enabled = true;
  // The owner's effect still runs: nothing.
  EXPECT_EQ(g.acquireCollisionSystem(&sixth, &g.particleTriggers[0], nullptr), nullptr);
}

TEST_F(DRAVTriggersTest, ABodyFiresOncePerRace) {
  BoxBody& crate = body("crate", Vector3(0, 0, 0));
  DRAV& g = game("drav.maxCollisionParticleSystems = 4;\n"
                 "drav.particleTriggers = {{\"crate\", \"burst\"}};\n");
  hit(crate, nullptr, Vector3(0, 0, 0));
  Particle::System* first = g.particlePool[0].system;
  EXPECT_TRUE(first->movable.enabled);
  // With the effect ended, the rule of one running effect per owner no longer stands in the way.
  // If the second hit still starts nothing, it is the mark for this race that stops it.
  first->movable.enabled = false;  // finished
  hit(crate, nullptr, Vector3(0, 0, 0));
  EXPECT_FALSE(g.particlePool[0].system->movable.enabled);
  // A race start clears the pool and the marks.
  g.resetParticleTriggers();
  // No slot may keep an owner after the reset; the same crate then fires again.
  for (const DRAV::ParticleSlot& s : g.particlePool) EXPECT_EQ(s.owner, nullptr);
  hit(crate, nullptr, Vector3(0, 0, 0));
  EXPECT_TRUE(g.particlePool[0].system->movable.enabled);
}

// The body stands at (4, 0, 0) and is hit at (5, 1, 0), so the two points can be told apart. A
// mode may place the effect by its node or by its clip centre, and may keep it following the body
// or leave it where it started.
TEST_F(DRAVTriggersTest, TrackingModesPlaceTheEffect) {
  struct Case {
    const char* mode;
    // Where the system's node stands and its clip centre; whether it
    // follows the body.
    Vector3 node, clip;
    bool follows;
  } cases[] = {
      {"MoveToCollision", {5, 1, 0}, {0, 0, 0}, false},
      {"Sideways", {5, 1, 0}, {0, 0, 0}, false},  // any other name
      {"SpawnAtObject", {0, 0, 0}, {4, 0, 0}, true},
      {"SpawnAtObjectInitial", {0, 0, 0}, {4, 0, 0}, false},
      {"MoveWithObject", {4, 0, 0}, {0, 0, 0}, true},
      {"MoveToObject", {4, 0, 0}, {0, 0, 0}, false},
      {"None", {0, 0, 0}, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    BoxBody& post = body("post", Vector3(4, 0, 0));
    // With a single slot, the effect under test is always at index 0.
    DRAV& g = game("drav.maxCollisionParticleSystems = 1;\n"
                   "drav.particleTriggers = {{\"post\", \"burst\", \"" + std::string(c.mode) + "\"}};\n");
    hit(post, nullptr, Vector3(5, 1, 0));
    Particle::System& s = *g.particlePool[0].system;
    const Math::Matrix4& w = s.movable.worldMatrix;
    // The translation of the matrix is in elements 12 to 14.
    EXPECT_EQ(Vector3(w.m[12], w.m[13], w.m[14]), c.node) << c.mode;
    EXPECT_EQ(s.clipCenter, c.clip) << c.mode;
    // The body moves; the next frame's update follows it or not.
    Math::Matrix4 raised = Math::Matrix4::identity;
    // No case starts with a height of 3, so finding it after the update can only come from
    // following the body.
    raised.setPosition(Vector3(4, 3, 0));
    post.node->setTransform(raised, false, Sceno::Movable::kWholeTree);
    g.updateParticleTriggers();
    // Following shows in a different place by mode: SpawnAtObject moves the clip centre,
    // MoveWithObject moves the node. Either one counts.
    const bool moved = s.clipCenter == Vector3(4, 3, 0) || s.movable.worldMatrix.m[13] == 3.0f;
    EXPECT_EQ(moved, c.follows) << c.mode;
    // Everything is torn down between cases, because the next body is also called "post" and a
    // leftover one would match the pattern too.
    DRAV::destroy();
    CollisionSystem::clearAll();
    bodies.clear();
  }
}

TEST_F(DRAVTriggersTest, TriggerEntriesRunOneEffectEachAndPlaceItAtTheCentre) {
  Sceno::Trigger& gate = trigger("gate@0", Vector3(0, 0, 0), Vector3(4, 2, 2));
  // Both records match the gate, so it is bound twice, yet the entry below may leave only one slot
  // owned by it.
  DRAV& g = game("drav.maxCollisionParticleSystems = 2;\n"
                 "drav.particleTriggers = {{\"gate@*\", \"burst\"}, {\"gate@*\", \"burst\", \"Centre\"}};\n");
  EXPECT_EQ(g.boundParticleTriggers, 2);
  enter(gate);
  // One running effect per trigger, whatever the records.
  int running = 0;
  for (const DRAV::ParticleSlot& s : g.particlePool) running += s.owner == &gate ? 1 : 0;
  EXPECT_EQ(running, 1);
  const Math::Matrix4& w = g.particlePool[0].system->movable.worldMatrix;
  // The box runs from (0, 0, 0) to (4, 2, 2), so its middle is (2, 1, 1).
  EXPECT_EQ(Vector3(w.m[12], w.m[13], w.m[14]), Vector3(2, 1, 1));
  // Entered again while it runs: nothing; once it finished, again.
  enter(gate);
  // The second slot was free and could have been taken, so its missing owner shows that the
  // repeated entry was refused.
  EXPECT_EQ(g.particlePool[1].owner, nullptr);
  // Unlike a body, a trigger has no mark for the race: the end of its effect is enough to let it
  // fire again.
  g.particlePool[0].system->movable.enabled = false;
  enter(gate);
  EXPECT_TRUE(g.particlePool[0].system->movable.enabled);
}

// The body that is hit, the glass geometry and the trigger over the glass are three separate
// objects. The record's "Glass?" part links the last two to the hit by name.
TEST_F(DRAVTriggersTest, GlassBreaksOnlyWhileRacingAndNeverForAGhost) {
  addCar("racer", false);
  addCar("ghost", true);
  struct Case {
    int32_t raceState;
    int car;  // -1 none
    bool breaks;
  } cases[] = {{6, 0, true}, {6, -1, true}, {3, 0, false}, {8, 0, false}, {6, 1, false}};
  for (const Case& c : cases) {
    BoxBody& pane = body("paneBody", Vector3(0, 0, 0));
    auto geo = std::make_unique<Sceno::StaticGeo>();
    geo->setName("windowGlass");
    Base<Sceno::StaticGeo>::instances.append(geo.get());
    Sceno::Trigger& inside = trigger("windowGlass@0", Vector3(0, 0, 0), Vector3(1, 1, 1));
    DRAV& g = game("drav.maxCollisionParticleSystems = 2;\n"
                   "drav.particleTriggers = {{\"paneBody\", \"burst\", \"None\", \"Glass?windowGlass*\"},\n"
                   "  {\"paneBody\", \"burst\", \"None\", \"Broken Glass?windowGlass*\"}};\n");
    ASSERT_NE(g.glassGroup(0), nullptr);
    EXPECT_EQ(g.glassGroup(1), nullptr);  // "Glass?" not at the start
    // Set after game() and before the hit, since the state at the moment of the hit decides.
    g.raceState = c.raceState;
    hit(pane, c.car < 0 ? nullptr : cars[static_cast<std::size_t>(c.car)].get(), Vector3(0, 0, 0));
    // The particles start in every case; only the breaking depends on the race state and the car.
    EXPECT_TRUE(g.particlePool[0].system->movable.enabled) << "state " << c.raceState << " car " << c.car;
    EXPECT_EQ(geo->isHidden(), c.breaks) << "state " << c.raceState << " car " << c.car;
    // Breaking hides the geometry and also switches off the trigger that matches the same pattern.
    EXPECT_EQ(inside.enabled == 0, c.breaks) << "state " << c.raceState << " car " << c.car;
    // Also called in the cases where nothing broke, where it must leave the pane visible and the
    // trigger enabled.
    g.restoreGlass();
    EXPECT_FALSE(geo->isHidden());
    EXPECT_EQ(inside.enabled, 1);
    // The geometry is local to this pass of the loop, so the game object and the instance lists
    // must let go of it before the pass ends. Clearing the cars makes the next game() number them
    // from 0 again.
    DRAV::destroy();
    cars.clear();
    records.clear();
    CollisionSystem::clearAll();
    bodies.clear();
    Base<Sceno::StaticGeo>::instances.clear();
    Base<Sceno::Trigger>::instances.clear();
  }
}

// The sample's pane: a trigger over the lane starts the shards and breaks
// the pane. A car after the first finds it broken: no shards, no second
// break (nor its sound); a restart restores it, and it breaks again.
TEST_F(DRAVTriggersTest, APaneBreaksOnceUntilARestart) {
  addCar("leader", false);
  addCar("follower", false);
  auto geo = std::make_unique<Sceno::StaticGeo>();
  geo->setName("shopWindow");
  Base<Sceno::StaticGeo>::instances.append(geo.get());
  Sceno::Trigger& lane = trigger("laneShards@0", Vector3(0, 0, 0), Vector3(4, 2, 2));
  DRAV& g = game("drav.maxCollisionParticleSystems = 2;\n"
                 "drav.particleTriggers = {{\"laneShards@*\", \"burst\", \"None\", \"Glass?shopWindow\"}};\n");
  g.raceState = 6;
  struct Step {
    const char* what;
    bool restart;  // restoreGlass first
    bool started, broken;
  } steps[] = {
      {"the first car", false, true, true},
      {"the next car", false, false, true},
      {"a car after the restart", true, true, true},
  };
  for (const Step& s : steps) {
    if (s.restart) g.restoreGlass();
    // This also rules out the running effect as the reason when the second entry starts nothing:
    // what stops it is the pane already being broken.
    for (DRAV::ParticleSlot& slot : g.particlePool) slot.system->movable.enabled = false;  // the last effect ended
    enter(lane);
    bool started = false;
    // The whole pool is searched, because the slot that was used may have changed its place.
    for (const DRAV::ParticleSlot& slot : g.particlePool) started = started || slot.system->movable.enabled;
    EXPECT_EQ(started, s.started) << s.what;
    EXPECT_EQ(geo->isHidden(), s.broken) << s.what;
  }
}

TEST_F(DRAVTriggersTest, ReflectionTriggersGiveTheCarsInsideTheirTextures) {
  addCar("racer", false);
  // These live on the stack and are registered by pointer, which is why the test empties the list
  // itself at the end: TearDown runs after they are gone.
  ImageTexture tunnel, walls;
  tunnel.setName("tunnelSky");
  walls.setName("tunnelWalls");
  Base<ImageTexture>::instances.append(&tunnel);
  Base<ImageTexture>::instances.append(&walls);
  Sceno::Trigger& in = trigger("tunnel@0", Vector3(0, 0, 0), Vector3(1, 1, 1));
  trigger("tunnel@1", Vector3(0, 0, 0), Vector3(1, 1, 1));
  // The name "tunnel" collects both "tunnel@0" and "tunnel@1". The second entry leaves out the
  // building texture, which stays null, and the bare 7 still yields an entry, with an empty name,
  // so the count is 3.
  DRAV& g = game("drav.reflectionTriggers = {{\"tunnel\", \"tunnelSky\", \"tunnelWalls\"}, {\"bridge\", "
                 "\"tunnelSky\"}, 7};\n");
  ASSERT_EQ(g.reflectionTriggers.size(), 3u);
  EXPECT_EQ(g.reflectionTriggers[0].triggers.size(), 2u);
  EXPECT_EQ(g.reflectionTriggers[0].texture, &tunnel);
  EXPECT_EQ(g.reflectionTriggers[0].buildingTexture, &walls);
  EXPECT_EQ(g.reflectionTriggers[1].buildingTexture, nullptr);
  EXPECT_TRUE(g.reflectionTriggers[2].name.empty());
  Car& car = *cars[0];
  // Distinctive values, so the checks below can tell that the car was stamped with the current
  // frame and view along with the textures.
  Car::world.frameNumber = 12;
  Car::currentView = 1;
  // Reflections use the first listener list, which is handed the movable that entered; the car is
  // found from it.
  in.listeners[0](0, in.listenerData[0], car.getMovable());
  EXPECT_EQ(car.lightTextureA, &tunnel);
  EXPECT_EQ(car.lightTextureB, &walls);
  EXPECT_EQ(car.lightTextureAFrame, 12);
  EXPECT_EQ(car.lightTextureAView, 1);
  // Another object: no car changes.
  car.lightTextureA = nullptr;
  in.listeners[0](0, in.listenerData[0], nullptr);
  EXPECT_EQ(car.lightTextureA, nullptr);
  // Put back by hand, because TearDown resets Car::world but not the current view.
  Car::currentView = 0;
  Base<ImageTexture>::instances.clear();
  // The bridge has no triggers: reported, naming it.
  EXPECT_NE(logged.find("\"bridge\""), std::string::npos) << logged;
}

// The game object itself is not looked at; what counts is the text that setup wrote, kept in
// logged.
TEST_F(DRAVTriggersTest, PatternsThatFindNothingAreReportedOnceByName) {
  game("drav.maxCollisionParticleSystems = 1;\n"
       "drav.particleTriggers = {{\"nothing*\", \"burst\"}, {\"nothing*\", \"noSuchSystem\"},\n"
       "  {\"nothing*\", \"burst\", \"\", \"Glass?noPane\"}};\n");
  for (const char* named : {"\"nothing*\": no body or trigger", "\"noSuchSystem\"", "\"noPane\""})
    EXPECT_NE(logged.find(named), std::string::npos) << named << " in " << logged;
  std::size_t count = 0;
  // Each search starts one character past the last find, so every mention is counted, in the
  // normal output and the error output alike.
  for (std::size_t at = logged.find("noSuchSystem"); at != std::string::npos; at = logged.find("noSuchSystem", at + 1))
    ++count;
  EXPECT_EQ(count, 1u);
}

}  // namespace
