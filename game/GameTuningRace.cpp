/*
 * Restarts the tuning race between physics steps: restart only sets a flag, and the hook that
 * instance installs as Physics::afterStep clears it and puts the cars, timers and first player
 * back.
 */
#include "game/GameTuningRace.h"

#include "game/Car.h"
#include "game/CarDriverLink.h"
#include "game/DRAV.h"
#include "game/Physics.h"
#include "game/RaceHost.h"
#include "lib/util/TimerEvent.h"

GameTuningRace& GameTuningRace::instance() {
  static GameTuningRace race;
  Physics::afterStep = [] { return race.runPending(); };
  return race;
}

float GameTuningRace::firstLapTime(DriverCar* car) {
  const Car& c = static_cast<CarDriverLink*>(car)->car();
  return c.lapTimes.empty() ? 0.0f : c.lapTimes[0];
}

void GameTuningRace::restart() { pending_ = true; }

bool GameTuningRace::runPending() {
  if (!pending_) return false;
  // Cleared before the game is looked up, so a request made without physics is dropped, not kept.
  pending_ = false;
  DRAV* game = DRAV::instance();
  if (!game || !game->physics) return false;
  ++restarts_;
  game->physics->placeCars(game->startPosition, game->startHeading);
  game->physics->reset(2);
  TimerEvent::clearAll();
  RaceHost& host = game->raceHost();
  if (host.playerCount() > 0) host.resetPlayer(0, host.playerCar(0).replaying);
  return true;
}
