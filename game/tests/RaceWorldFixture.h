// A race world made in code: a flat one-cell world (or none), box bodies with
// rigid bodies and scene nodes, the collision system emptied before and
// after each test and SimData's counters put back.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "game/CollisionSystem.h"
#include "game/Contact.h"
#include "game/MovableBody.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/SimPhase.h"
#include "lib/math/Matrix3.h"
#include "lib/scene/Movable.h"
#include "lib/scene/tests/SceneTestSupport.h"

namespace racetest {

using Math::Vector3;

// A box body: a rigid body of the mass (none when the mass is 0) and a node
// whose local box is the body's, at the position.
class BoxBody : public MovableBody {
 public:
  BoxBody(const Vector3& half, float mass, const Vector3& at, bool clutter = false) : clutter_(clutter) {
    node = new Sceno::Movable();
    node->setBBox(Math::Box(-half, half));
    node->enabled = 1;
    Math::Matrix4 place = Math::Matrix4::identity;
    place.setPosition(at);
    node->setTransform(place, false, Sceno::Movable::kWholeTree);
    const Math::OrientedBox box(Vector3(), Math::Matrix4::identity, half);
    if (mass > 0.0f) {
      Math::Matrix3 inertia = Math::Matrix3::identity;
      inertia(0, 0) = mass * (half.y * half.y + half.z * half.z) / 3.0f;
      inertia(1, 1) = mass * (half.x * half.x + half.z * half.z) / 3.0f;
      inertia(2, 2) = mass * (half.x * half.x + half.y * half.y) / 3.0f;
      MovableBody::init(&phase_, &rigid, node, box, false, false);
      rigid.setMassProperties(inertia, mass);
      rigid.setHomePose(at, Math::Matrix4::identity);
    } else {
      MovableBody::init(nullptr, nullptr, node, box, true, false);
    }
  }
  ~BoxBody() override {
    movable = nullptr;
    delete node;
  }

  static void* operator new(std::size_t size) { return MovableBody::operator new(size); }
  static void operator delete(void* p) { MovableBody::operator delete(p); }

  bool isClutter() const override { return clutter_; }
  void setMerge(bool on) { mergeWorldContacts = on ? 1 : 0; }
  void setCounts(int contacts, int resting) {
    contactCount = static_cast<int8_t>(contacts);
    restingContactCount = static_cast<int8_t>(resting);
  }
  // Moves the body (rigid or not) to p and refreshes its broad phase.
  void moveTo(const Vector3& p) {
    if (getRigidBody()) {
      rigid.setPosition(p);
      rigid.updateDerived();
    } else {
      Math::Matrix4 place = Math::Matrix4::identity;
      place.setPosition(p);
      node->setTransform(place, false, Sceno::Movable::kWholeTree);
    }
    updateBroadPhase();
  }

  RigidBody rigid;
  Sceno::Movable* node = nullptr;

 private:
  SimPhase phase_{0, 0, 0};
  bool clutter_;
};

class RaceWorldTest : public scenetest::SceneTest {
 protected:
  void SetUp() override {
    scenetest::SceneTest::SetUp();
    saved_ = {SimData::stepCounter, SimData::stepsThisFrame, SimData::activeCarCount};
    savedTable_ = SimData::stepsPerWorldCollisionUpdate;
    SimData::stepsThisFrame = 1;
    SimData::stepCounter = 0;
    SimData::stepsPerWorldCollisionUpdate.clear();
    CollisionSystem::clearAll();
    MovableBody::resetSerials();
  }
  void TearDown() override {
    CollisionSystem::clearAll();
    bodies_.clear();
    if (worldRegistered_) {
      Array<Sceno::World*>& worlds = Base<Sceno::World>::instances;
      std::rotate(worlds.begin(), worlds.begin() + 1, worlds.end());
      worlds.setSize(worlds.size() - 1);
    }
    MovableBody::resetSerials();
    SimData::stepCounter = saved_[0];
    SimData::stepsThisFrame = saved_[1];
    SimData::activeCarCount = saved_[2];
    SimData::stepsPerWorldCollisionUpdate = savedTable_;
    scenetest::SceneTest::TearDown();
  }

  // One 40 m cell from (-20, -20) with a floor at height 0 and a cell box
  // from -1 to 1 m.
  void flatWorld() {
    grid(1, 1, 40.0f, -20.0f, -20.0f);
    // The first world is the one the race world queries.
    Array<Sceno::World*>& worlds = Base<Sceno::World>::instances;
    worlds.append(&world_);
    std::rotate(worlds.begin(), worlds.end() - 1, worlds.end());
    worldRegistered_ = true;
    Sceno::GridCell* c = cell(0, 0);
    c->collisionGeometryList.append(floor(-20, -20, 20, 20, 0.0f));
    c->staticGeometryList.append(fakeStatic(Math::Box({-20, -1, -20}, {20, 1, 20}), {0, 0, 0}, 1e6f));
    c->init();
  }

  BoxBody* body(const Vector3& half, float mass, const Vector3& at, bool clutter = false) {
    bodies_.push_back(std::unique_ptr<BoxBody>(new BoxBody(half, mass, at, clutter)));
    return bodies_.back().get();
  }
  BoxBody* registered(const Vector3& half, float mass, const Vector3& at, bool clutter = false) {
    BoxBody* b = body(half, mass, at, clutter);
    CollisionSystem::addBody(b);
    b->updateBroadPhase();
    return b;
  }

  // Steps the collision system n times, one frame of one step each.
  void run(int steps) {
    for (int i = 0; i < steps; ++i) {
      ++SimData::stepCounter;
      SimData::stepsThisFrame = 1;
      CollisionSystem::step();
    }
  }

  std::vector<std::unique_ptr<BoxBody>> bodies_;

 private:
  std::array<int32_t, 3> saved_{};
  bool worldRegistered_ = false;
  rt::vector<int> savedTable_;
};

// The overlapping pairs as a set of serial pairs, lower first.
inline std::set<std::pair<int, int>> pairSet(const rt::vector<BodyPair>& pairs) {
  std::set<std::pair<int, int>> s;
  for (const BodyPair& p : pairs) {
    const int a = p.first->getSerial(), b = p.second->getSerial();
    s.insert({std::min(a, b), std::max(a, b)});
  }
  return s;
}

}  // namespace racetest
