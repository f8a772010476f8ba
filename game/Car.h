// A race car as the physics manager sees it. Until the car's own issues land
// this is a seam: a plain box body built on its CarConfig, standing on its
// grid slot, with the hooks the manager calls named and, where the car's
// set-up, sounds, ghost, lap state or drawing would act, empty. It has no
// car simulation and no driver: it never wakes and never moves.
#pragma once

#include <cstdint>

#include "lib/carsim/CarControls.h"
#include "game/Contact.h"
#include "game/MovableBody.h"
#include "lib/Lumo/Line.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class CarConfig;
class CarSim;
class Driver;
class FollowCamera;
class Replay;
class UI;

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

  // The per-step stages (CarStep.cpp). Input: contacts emptied, a timed hold
  // ended, the controls read (pad or wheel, computer driver or replay), a
  // reset served, the controls handed to the simulation with the hold's rules.
  void processInputs() override;
  // The slipstream on the steps the phase selects, then the simulation.
  void step() override;
  // Camera target, nearest track line, the race-expiration finish.
  void postStep() override;
  // The lever arm shortened: side hits at speed spin the car less.
  void applyImpulse(const Math::Vector3& impulse, const Math::Vector3& point, const Math::Vector3& normal,
                    bool withBody) override;
  // Below 45 degrees from straight up from the car the force acts at its
  // centre.
  void applyForce(const Math::Vector3& force, const Math::Vector3& point) override;
  void setPosition(const Math::Vector3& position) override;
  void setPose(const Math::Vector3& position, const Math::Matrix4& orientation) override;
  // A car with a simulation never sleeps; a car without one never wakes.
  void setSleeping(bool sleeping) override;
  virtual bool isCar() const { return true; }

  // The car's contacts of this step: filled from the collision system's on
  // the first call after the input stage.
  const ContactList& getContacts();
  // The player's controller into `inputs` (only with a `ui`).
  void handleUI();
  // Every control 0; the controller is read at the next step.
  void resetInputs();
  // The simulation configuration for the car's base name: among the
  // CarSimConfig objects agreeing with it in the first 4 characters (else 3),
  // `simOverride` when an object has exactly that name, else the first ending
  // in "ai", else the first; empty when none. selectSimConfig starts the
  // simulation on it; with none, on the defaults, with a warning.
  static rt::string chooseSimConfig(const char* name, const rt::string& override);
  void selectSimConfig(const char* name);
  // The slipstream factor of this car from the others' positions and
  // velocities (the drag multiplier is its square).
  float slipstreamFactor() const;
  void placeAt(const Math::Vector3& position, float heading);
  // Kind 0 free, 1 held for the start, 2 held stopped; steps -1 holds with no
  // end, and releasing (kind 0, -1) restarts the race clock.
  void hold(int kind, int steps);
  // 600 steps of the race world with the car held stopped; then the hold
  // it had.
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

  // The step's state (CarStep.cpp).
  CarSim* carSim = nullptr;      // null: the car stands where it is put
  Driver* driver = nullptr;      // the computer driver
  FollowCamera* camera = nullptr;
  UI* ui = nullptr;              // the player's mapping; null: no controller input
  Replay* replay = nullptr;
  int32_t replayMode = 0;        // 1 playing back, 2 recording
  CarControls inputs;
  CarControls previousInputs;
  ContactList contacts;
  Math::Vector3 cameraTarget;
  bool hasWheel = false;
  bool humanAtStart = false;
  bool isHuman = false;
  bool uiPollPending = false;
  LinePosition linePosition;
  Line* nearestLine = nullptr;
  float nearestLineDistance = -1.0f;
  bool onShortcut = false;

 private:
  // Hooks of the stages whose owners come later: lap time and progress,
  // the finish, replays, the wheel's force feedback, the automatic reset.
  void updateRaceTime() {}
  void updateRaceProgress() {}
  void handleFinish(bool, bool);
  void recordReplayData() {}
  void loadReplayData() {}
  void startRecording() {}
  void flushWheelCommand() {}
  bool needsReset() const { return false; }
  // The computer driver's fill of `inputs`.
  void driveByComputer();

  SimPhase phase_;
  RigidBody body_;
  Sceno::Movable* ownNode_ = nullptr;
  bool active_ = false;
};
