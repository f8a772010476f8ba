// Clutter: the mass rule and its warnings, animated props, the prop put back
// by a full reset, and disturbed props put away far from the human car.
#include <cmath>
#include <string>

#include "console/ee/Console.h"
#include "game/Clutter.h"
#include "game/TestCar.h"
#include "game/tests/RaceWorldFixture.h"

namespace racetest {
namespace {

// Checks how props turn into collision bodies and what the collision system does with them
// afterwards. The fixture makes a scene node, wraps it in a Clutter and keeps both until the end
// of the test, so a test can hold plain pointers. The tests go from the mass calculation alone,
// through making a prop, to whole simulations with resets and cars. Tests that make cars also set
// SimData::activeCarCount and empty the collision system before those cars are destroyed.
class ClutterTest : public RaceWorldTest {
 protected:
  // The props go before the nodes, because each prop was initialised with a node and must not
  // outlive it. Cars are locals of their test, so they are gone before their nodes are deleted
  // here.
  void TearDown() override {
    clutter_.clear();
    for (Sceno::Movable* m : nodes_) delete m;
    nodes_.clear();
    RaceWorldTest::TearDown();
  }
  // The node is filled in completely before it is returned, since init reads it as the prop is
  // made. nodes_ owns it.
  Sceno::Movable* propNode(const char* name, const Vector3& lo, const Vector3& hi, float mass, const Vector3& at) {
    auto* m = new Sceno::Movable();
    m->setName(name);
    m->setBBox(Math::Box(lo, hi));
    m->prop = 1;
    m->enabled = 1;
    m->mass = mass;
    Math::Matrix4 place = Math::Matrix4::identity;
    place.setPosition(at);
    m->setTransform(place, false, Sceno::Movable::kWholeTree);
    nodes_.push_back(m);
    return m;
  }
  // The number given to init is the list's size after the new entry, so the first prop gets 1. The
  // returned pointer stays valid while the list grows, because the vector moves its unique_ptrs
  // and not the props.
  Clutter* clutter(Sceno::Movable* node) {
    clutter_.push_back(std::unique_ptr<Clutter>(new Clutter()));
    clutter_.back()->init(static_cast<int>(clutter_.size()), node);
    return clutter_.back().get();
  }
  std::vector<std::unique_ptr<Clutter>> clutter_;
  std::vector<Sceno::Movable*> nodes_;
};

// The expected inertia is 0.08 times the mass times the sum of the squares of the other two
// extents. For mass 20 and extents 1, 2, 0.5, x is 0.08 * 20 * (4 + 0.25) = 6.8. The rod gives 0
// about z, so it is refused as a body although its mass and inertia are still filled in.
TEST_F(ClutterTest, TheMassRule) {
  struct Case {
    const char* what;
    float mass;
    Vector3 extents;
    bool body;
    float m;
    Vector3 inertia;
  } cases[] = {
      {"mass 0 takes the density", 0, {1, 2, 0.5f}, true, 20, {6.8f, 2, 8}},
      {"the node's default -1 takes the density too", -1, {1, 2, 0.5f}, true, 20, {6.8f, 2, 8}},
      {"a given mass stands", 5, {1, 1, 1}, true, 5, {0.8f, 0.8f, 0.8f}},
      {"a flat box has no volume: no body", 0, {1, 0, 1}, false, 0, {0, 0, 0}},
      {"a thin rod with a mass: one inertia component 0", 3, {0, 0, 2}, false, 3, {0.96f, 0.96f, 0}},
  };
  for (const Case& c : cases) {
    // Starts at zero, so the flat box's expected zeros hold whether or not the rule writes them.
    Clutter::MassProperties p{};
    EXPECT_EQ(Clutter::massRule(c.mass, c.extents, p), c.body) << c.what;
    EXPECT_NEAR(p.mass, c.m, 1e-5f) << c.what;
    EXPECT_NEAR(p.inertia.x, c.inertia.x, 1e-5f) << c.what;
    EXPECT_NEAR(p.inertia.y, c.inertia.y, 1e-5f) << c.what;
    EXPECT_NEAR(p.inertia.z, c.inertia.z, 1e-5f) << c.what;
  }
}

TEST_F(ClutterTest, PropsBecomeBodiesWithWarningsNamingTheNode) {
  flatWorld();
  struct Case {
    const char* name;
    float mass;
    Vector3 hi;
    bool animated;
    bool rigid;
    const char* warning;
  } cases[] = {
      {"crate", 40, {0.5f, 1, 0.5f}, false, true, nullptr},
      {"cone", -1, {0.2f, 0.6f, 0.2f}, false, true, "prop 'cone' has mass -1"},
      {"sign", 0, {1, 1, 0}, false, false, "prop 'sign' gets mass 0"},
      {"barrier", 0, {4, 1, 0.2f}, true, false, nullptr},
  };
  // Each box reaches from -hi to hi and stands at height hi.y, so its underside is at y 0. The
  // sign has no depth and therefore no volume: it gets no rigid body, yet it is still registered
  // and asleep.
  for (const Case& c : cases) {
    Sceno::Movable* node = propNode(c.name, -c.hi, c.hi, c.mass, {0, c.hi.y, 0});
    node->animated = c.animated ? 1 : 0;
    // The capture must exist before the prop is made, as the warnings come out during init.
    ee::ConsoleCapture capture;
    Clutter* prop = clutter(node);
    const std::string err = capture.out() + capture.err();
    EXPECT_TRUE(prop->isClutter());
    EXPECT_EQ(node->ownerBody, prop) << c.name;
    EXPECT_EQ(prop->getRigidBody() != nullptr, c.rigid) << c.name;
    EXPECT_EQ(prop->getPhase() != nullptr, c.rigid) << c.name;
    EXPECT_TRUE(CollisionSystem::hasBody(prop)) << c.name;
    EXPECT_TRUE(prop->getSleeping()) << c.name;
    if (c.warning)
      EXPECT_NE(err.find(c.warning), std::string::npos) << c.name << ": " << err;
    else
      EXPECT_EQ(err.find("Clutter"), std::string::npos) << c.name << ": " << err;
  }
  // Just the barrier is animated.
  EXPECT_EQ(CollisionSystem::animatedBodies().size(), 1u);
}

TEST_F(ClutterTest, AFullResetPutsAKnockedPropBack) {
  flatWorld();
  Clutter* crate = clutter(propNode("crate", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 30, {2, 0.5f, 3}));
  const Vector3 home = crate->getPosition();
  crate->setSleeping(false);
  crate->getRigidBody()->setVelocity({4, 2, 1});
  crate->getRigidBody()->setAngularVelocity({3, 0, 5});
  run(40);
  // Without a real displacement the checks after the reset would prove nothing.
  ASSERT_GT((crate->getPosition() - home).length(), 0.5f);
  CollisionSystem::reset(2);
  // An exact comparison: the reset restores the stored position and does not approach it by
  // simulation.
  EXPECT_EQ(crate->getPosition(), home);
  EXPECT_TRUE(crate->getSleeping());
  EXPECT_TRUE(crate->isEnabled());
  CollisionSystem::updateGeometry();
  EXPECT_EQ(crate->getMovable()->worldPosition, home) << "the node stands where the track placed it";
}

// Distances from the human car are about 90, 150 and 200, so the limit lies somewhere between 90
// and 150. The prop at 200 is beyond it too, but stays because it was not marked as disturbed.
TEST_F(ClutterTest, DisturbedPropsFarFromTheHumanCarArePutAway) {
  flatWorld();
  SimData::activeCarCount = 2;
  // The human car at the origin, a computer car next to the far prop.
  auto* human = new TestCar(0, true);
  auto* computer = new TestCar(1, false);
  std::unique_ptr<TestCar> keepHuman(human), keepComputer(computer);
  auto* humanNode = new Sceno::Movable();
  auto* computerNode = new Sceno::Movable();
  nodes_.push_back(humanNode);
  nodes_.push_back(computerNode);
  humanNode->enabled = computerNode->enabled = 1;
  ee::ConsoleCapture quiet;
  human->init("testCar", humanNode, {2, 0.6f, 1}, {0, 0.6f, 0}, Math::Matrix4::identity);
  computer->init("testCar", computerNode, {2, 0.6f, 1}, {0, 0.6f, 148}, Math::Matrix4::identity);
  EXPECT_EQ(TestCar::all().size(), 2u);
  EXPECT_TRUE(CollisionSystem::isMoving(human)) << "a car never sleeps";
  human->setSleeping(true);
  EXPECT_TRUE(CollisionSystem::isMoving(human));

  // Positions on one axis, far beyond the one-cell world: the rule measures
  // only distances.
  Clutter* near = clutter(propNode("near", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 30, {0, 0.5f, 90}));
  Clutter* far = clutter(propNode("far", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 30, {0, 0.5f, 150}));
  Clutter* still = clutter(propNode("still", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 30, {0, 0.5f, 200}));
  for (Clutter* c : {far, near}) {
    c->setSleeping(false);
    CollisionSystem::markDisturbed(c);
  }
  // Of the two disturbed props the far one is disabled and leaves the list, and the near one
  // remains as its single entry.
  CollisionSystem::sleepDistantBodies();
  EXPECT_TRUE(near->isEnabled());
  EXPECT_FALSE(near->getSleeping());
  EXPECT_FALSE(far->isEnabled()) << "the computer car beside it does not keep it";
  EXPECT_TRUE(far->getSleeping());
  EXPECT_TRUE(still->isEnabled()) << "never disturbed";
  EXPECT_EQ(CollisionSystem::disturbedBodies().size(), 1u);
  // The full reset shows it again, at home.
  CollisionSystem::reset(2);
  EXPECT_TRUE(far->isEnabled());
  EXPECT_EQ(far->getPosition(), Vector3(0, 0.5f, 150));
  EXPECT_TRUE(CollisionSystem::isMoving(human)) << "the reset keeps the cars moving";
  EXPECT_TRUE(CollisionSystem::disturbedBodies().empty());
  CollisionSystem::clearAll();
}

TEST_F(ClutterTest, ACarsImpactFlagIsSetByABodyContactAndReadOnce) {
  flatWorld();
  SimData::activeCarCount = 1;
  std::unique_ptr<TestCar> car(new TestCar(0, true));
  auto* node = new Sceno::Movable();
  nodes_.push_back(node);
  node->enabled = 1;
  ee::ConsoleCapture quiet;
  car->init("testCar", node, {2, 0.6f, 1}, {0, 0.62f, 0}, Math::Matrix4::identity);
  EXPECT_TRUE(car->isCar());
  EXPECT_TRUE(car->isHumanDriven());
  EXPECT_EQ(node->ownerBody, car.get());
  Clutter* crate = clutter(propNode("crate", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 30, {2.9f, 0.5f, 0}));
  // The race starts with a full reset: every body enters the broad phase.
  CollisionSystem::reset(2);
  run(20);
  EXPECT_FALSE(car->takeImpact()) << "the ground alone is no impact";
  car->getRigidBody()->setVelocity({8, 0, 0});
  bool hit = false;
  // The flag is read after each step and the loop ends at the first hit, because reading clears
  // it. The limit of 60 steps ends the test if the car does not reach the crate.
  for (int i = 0; i < 60 && !hit; ++i) {
    run(1);
    hit = car->takeImpact();
  }
  EXPECT_TRUE(hit);
  EXPECT_FALSE(car->takeImpact()) << "read once";
  EXPECT_FALSE(crate->getSleeping());
  CollisionSystem::clearAll();
}

}  // namespace
}  // namespace racetest
