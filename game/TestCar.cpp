#include "game/TestCar.h"

#include <algorithm>

#include "game/CollisionSystem.h"
#include "game/Contact.h"
#include "lib/carsim/SimData.h"

namespace {

rt::vector<TestCar*>& carList() {
  static rt::vector<TestCar*>* list = new rt::vector<TestCar*>;
  return *list;
}

}  // namespace

TestCar::TestCar(int index, bool humanDriven)
    : phase_(index, 1, humanDriven ? 1 : 0), sim_(&phase_, &body_), humanDriven_(humanDriven) {
  carList().push_back(this);
}

TestCar::~TestCar() {
  rt::vector<TestCar*>& list = carList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const rt::vector<TestCar*>& TestCar::all() { return carList(); }

void TestCar::humanPositions(rt::vector<Math::Vector3>& positions) {
  for (TestCar* car : carList())
    if (car->humanDriven_) positions.push_back(car->getPosition());
}

void TestCar::init(const char* configName, Sceno::Movable* node, const Math::Vector3& halfExtents,
                   const Math::Vector3& position, const Math::Matrix4& orientation) {
  sim_.ground = &ground_;
  sim_.init(configName);
  sim_.setTransform(position, orientation);
  sim_.reset();
  Math::OrientedBox box(Math::Vector3(), Math::Matrix4::identity, halfExtents);
  MovableBody::init(&phase_, &body_, node, box, false, true);
  body_.updateDerived();
  setCollisionCallback(&TestCar::onContact, this, nullptr);
  CollisionSystem::addBody(this);
  setSleeping(false);
}

void TestCar::setSleeping(bool sleep) {
  if (!sleep) MovableBody::setSleeping(false);
}

void TestCar::reset(int mode) {
  MovableBody::reset(mode);
  if (mode != 2) return;
  sim_.reset();
  impact_ = 0;
  setSleeping(false);
}

void TestCar::step() {
  if (isEnabled()) {
    if (driver_) driver_(sim_, SimData::raceTime);
    sim_.step(humanDriven_ ? 1 : 0, movable);
  }
  updateBroadPhase();
}

bool TestCar::takeImpact() {
  const bool was = impact_ != 0;
  impact_ = 0;
  return was;
}

void TestCar::onContact(void* owner, void*, const Contact& contact) {
  if (contact.bodyB) static_cast<TestCar*>(owner)->impact_ = 1;
}
