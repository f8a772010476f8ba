// A race car as the physics manager sees it. Until the car's own issues land
// this is a seam: a plain box body built on its CarConfig, standing on its
// grid slot, with the hooks the manager calls named and, where the car's
// set-up, sounds, ghost, lap state or drawing would act, empty. It has no
// car simulation and no driver: it never wakes and never moves.
#pragma once

#include <cstdint>

#include "game/MovableBody.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class CarConfig;

namespace Lumo {
class RenderState;
}
namespace Sceno {
class Movable;
}

class Car : public MovableBody {
 public:
  // The body's half extents: length, height and width about its centre.
  static const Math::Vector3 kHalfExtents;
  static constexpr float kMass = 1400.0f;

  // Appended to `cars`; the record is the manager's.
  explicit Car(CarConfig* config);
  ~Car() override;

  static void* operator new(std::size_t size) { return MovableBody::operator new(size); }
  static void operator delete(void* p) { MovableBody::operator delete(p); }

  // Every car in construction order, and the standings (leader first).
  static const rt::vector<Car*>& cars();
  static const rt::vector<Car*>& standings();

  // Set-up: the record reconfigured; the root movable is the first scene
  // movable matching geoName that no car holds yet, else a node of the car's
  // own; a rigid box body, registered with the collision system.
  void init(int index, bool splitScreen);
  void loadGhost(const rt::vector<Car*>& all);
  void initColor();
  void initSound();
  void initMenu();
  // The standings in car order.
  static void initStandings(const rt::vector<Car*>& all);
  // Each step: the standings re-sorted (kept in car order until lap state).
  static void updateStandings();

  // Mode 2: back on its grid slot of the placed pose, on the ground, at rest.
  void reset(int mode) override;
  void setSleeping(bool sleeping) override;
  void placeAt(const Math::Vector3& position, float heading);
  // Kind 0 free, 1 held for the start, 2 held stopped; steps -1 holds with no
  // end, and releasing (kind 0, -1) restarts the race clock.
  void hold(int kind, int steps);
  void stepToRest();
  // In the collision system and shown, or out of it and hidden.
  void setActive(bool on);
  bool isActive() const { return active_; }
  // The node is the car's root or body node.
  bool isOwnBody(const Sceno::Movable* node) const;
  void crossCheckpoint(int index);
  void updateLightHalos(Lumo::RenderState& renderState);
  void drawHud(Lumo::RenderState& renderState);

  // Where the grid slot of `gridPosition` lies from the placed pose, before
  // the ground is found: rows back along the heading, columns to the sides.
  static Math::Vector3 gridSlot(const Math::Vector3& start, float heading, int gridPosition);

  CarConfig* config;
  bool raceOver = false;     // the race is over for this car
  bool finished = false;     // crossed the line on its last lap
  bool ghostShown = false;   // a ghost car whose ghost is being shown
  int32_t lastCheckpoint = -1;
  int32_t held = 0;
  int32_t holdUntilStep = -1;
  Math::Vector3 startPosition;
  float startHeading = 0.0f;
  Math::Vector3 mapPosition;
  Math::Vector3 mapDirection{1.0f, 0.0f, 0.0f};

 private:
  SimPhase phase_;
  RigidBody body_;
  Sceno::Movable* ownNode_ = nullptr;
  bool active_ = false;
};
