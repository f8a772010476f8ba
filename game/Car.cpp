/*
 * Keeps the list of all cars and gives a car without named parts a simple box body. Construction
 * enters the car in the list, and destruction takes it out of that and the standings. The list
 * also decides who owns a scene node: the search for a free movable passes over those that a
 * listed car holds.
 */
#include "game/Car.h"

#include <algorithm>

#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/Replay.h"
#include "game/WorldGround.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/math/Matrix3.h"
#include "lib/math/Matrix4.h"
#include "lib/scene/Movable.h"
#include "lib/util/StringUtil.h"

using Math::Vector3;

const Vector3 Car::kHalfExtents(2.2f, 0.6f, 0.95f);

namespace {

rt::vector<Car*>& carList() {
  // Allocated on first use and never deleted, so the list still exists if a car is destroyed
  // during program exit.
  static rt::vector<Car*>* list = new rt::vector<Car*>;
  return *list;
}

rt::vector<Car*>& standingList() {
  static rt::vector<Car*>* list = new rt::vector<Car*>;
  return *list;
}

bool heldByACar(const Sceno::Movable* node) {
  for (const Car* car : carList())
    if (car->getMovable() == node) return true;
  return false;
}

// The first movable matching the pattern that no car holds.
Sceno::Movable* findFreeMovable(const rt::string& pattern) {
  if (pattern.empty()) return nullptr;
  Array<Sceno::Movable*>& all = Sceno::Movable::getAllMovables();
  for (int i = 0; i < all.size(); ++i) {
    Sceno::Movable* m = all[i];
    if (m->getName() && globMatch(m->getName(), pattern.c_str()) && !heldByACar(m)) return m;
  }
  return nullptr;
}

// Forward is +x; a heading turns it about the vertical axis.
Math::Matrix4 headingMatrix(float heading) {
  Math::Matrix4 m = Math::Matrix4::identity;
  m.setRotationY(Math::Angle(heading));
  return m;
}

}  // namespace

Car::Car(CarConfig* record) : config(record), phase_(0, 1, 0) {
  carList().push_back(this);
  setSleeping(true);
}

Car::~Car() {
  releaseSounds();
  releaseSetUp();
  delete replay;
  for (rt::vector<Car*>* list : {&carList(), &standingList()})
    list->erase(std::remove(list->begin(), list->end(), this), list->end());
  if (ownNode_) {
    // Cleared before the node is deleted, so the base destructor, which runs afterwards, does not
    // find a dangling pointer.
    movable = nullptr;
    delete ownNode_;
  }
}

const rt::vector<Car*>& Car::cars() { return carList(); }
const rt::vector<Car*>& Car::standings() { return standingList(); }

// A car whose script names no parts: a box body of its own, asleep.
void Car::initPlainBody(int index) {
  phase_ = SimPhase(index, 1, config->isHumanDriven() ? 1 : 0);
  Sceno::Movable* node = findFreeMovable(config->geoName);
  // An empty geoName also ends here, since the search returns null for it, and the car then owns
  // the node it makes.
  if (!node) {
    ownNode_ = new Sceno::Movable();
    ownNode_->setBBox(Math::Box(-kHalfExtents, kHalfExtents));
    ownNode_->enabled = 1;
    node = ownNode_;
  }
  const Vector3& h = kHalfExtents;
  Math::Matrix3 inertia = Math::Matrix3::identity;
  // Solid-box inertia from half extents, hence a third where full side lengths would take a
  // twelfth. About x: 1400 * (0.36 + 0.9025) / 3, roughly 589.
  inertia(0, 0) = kMass * (h.y * h.y + h.z * h.z) / 3.0f;
  inertia(1, 1) = kMass * (h.x * h.x + h.z * h.z) / 3.0f;
  inertia(2, 2) = kMass * (h.x * h.x + h.y * h.y) / 3.0f;
  body_.setMassProperties(inertia, kMass);
  MovableBody::init(&phase_, &body_, node, Math::OrientedBox(Vector3(), Math::Matrix4::identity, h), false, true);
  placeAt(node->worldPosition, 0.0f);
  // Registered last, when mass, box and home pose are all set.
  CollisionSystem::addBody(this);
}


void Car::placeAt(const Vector3& position, float heading) {
  startPosition = position;
  startHeading = heading;
  body_.setHomePose(position, headingMatrix(heading));
}

// The null test matters for a car without a movable, where two null pointers would otherwise
// compare equal.
bool Car::isOwnBody(const Sceno::Movable* node) const { return node && node == movable; }
