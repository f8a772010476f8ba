// The game object's calls into its players: their set-up (step 24 of init)
// and the per-frame calls the race flow and the viewer's hooks make.
#include <cstddef>

#include "game/Car.h"
#include "game/DRAV.h"
#include "game/PackUtil.h"
#include "game/Physics.h"
#include "game/Player.h"
#include "game/PlayerCar.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/Lumo/RenderState.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"

// Gives each player its place in the viewer and physics, the record tables and, when there is a
// race result, its options. Nothing is set up outside PHYSICS mode.
void DRAV::initPlayers() {
  // Without players the viewer's own view stays on.
  if (mode != PHYSICS || !viewer || !physics || players.empty()) return;
  if (viewer->views.size()) viewer->views[0]->setActive(0);
  const GameOptions* options = raceResult ? &raceResult->options : nullptr;
  const int32_t n = static_cast<int32_t>(players.size());
  for (int32_t i = 0; i < n; ++i) {
    Player* p = players[static_cast<std::size_t>(i)];
    // The sixth argument is true just for the first player of a race with two or more.
    p->init(i, *viewer, *physics, physics->soundContext != nullptr, n >= 2 && i == 0, geometryMatcher);
    p->demoMode = demoMode;
    p->lapTable = lapRecords;
    p->lapTableSize = lapRecordCount;
    p->raceTable = raceRecords;
    p->raceTableSize = raceRecordCount;
    if (!options) continue;
    p->setHudMask(i == 0 ? options->hudMask1 : options->hudMask2);
    // The auto-reverse options are indexed from the word of player 1 and exist as a pair here; the
    // i < 2 test keeps a further player from reading the words beyond. Players past the first
    // share hudMask2 above.
    if (Car* car = p->car ? p->car->raceCar() : nullptr; car && car->carSim && i < 2) {
      car->carSim->joystickAutoReverse = options->word[GameOptions::PAD_AUTO_REVERSE_1 + i];
      car->carSim->wheelAutoReverse = options->word[GameOptions::WHEEL_AUTO_REVERSE_1 + i];
    }
  }
}

void DRAV::updatePlayers() {
  for (Player* p : players) {
    if (!p->car) continue;
    // The race snapshot is filled in before update(), so the player works with this frame's state
    // and clocks. Players without a car are skipped.
    PlayerRace& race = p->race;
    race.raceState = raceState;
    race.simTime = SimData::simTime;
    race.raceClock = SimData::raceTime;
    race.numPlayers = static_cast<int32_t>(players.size());
    race.anyGhostCar = hasGhostCar();
    // Counts as running when the viewer or its render state is missing.
    race.renderPaused = viewer && viewer->renderState && viewer->renderState->paused;
    p->update(*viewer, frameCounter);
  }
}

void DRAV::resetPlayers() {
  for (Player* p : players)
    if (p->car) {
      // The HUD stays hidden in the demo and while the car plays back a recording. This is decided
      // anew at each reset, so a race after a replay gets its HUD back.
      p->setHudHidden(demoMode || p->car->playingBack());
      p->reset();
    }
}

void DRAV::preDrawPlayers() {
  for (Player* p : players)
    if (p->car) p->preDrawView(*viewer);
}

void DRAV::postDrawPlayers() {
  for (Player* p : players)
    if (p->car) p->drawHud(*viewer);
}

void DRAV::drawPlayerMaps() {
  if (!physics || !viewer || !viewer->renderState) return;
  for (Player* p : players)
    if (p->car) p->drawMap(*physics, *viewer->renderState);
}

// The number is one-based: the view of players[1] gives 2. An index out of range, or a view that
// belongs to no player, gives 1.
int32_t DRAV::drawnViewNumber() const {
  if (!viewer || viewer->currentViewIndex < 0 || viewer->currentViewIndex >= static_cast<int32_t>(viewer->views.size()))
    return 1;
  const View* drawn = viewer->views[viewer->currentViewIndex];
  for (std::size_t i = 0; i < players.size(); ++i)
    if (players[i] && players[i]->view == drawn) return static_cast<int32_t>(i) + 1;
  return 1;
}

// Fills the same three viewer slots that run() assigns on each pass of its loop, so whichever runs
// last decides which hooks are called.
void DRAV::installPlayerHooks() {
  // Before each view: the cars' halos and light reflections for it and the
  // players' views; after its world pass the particle systems; after it the
  // players' markers.
  viewer->preDrawHook = {[](void* game) {
                           auto* self = static_cast<DRAV*>(game);
                           // Set before the per-view work below, so that code can read the number
                           // of the view about to be drawn.
                           Car::currentView = self->drawnViewNumber();
                           if (self->physics) self->physics->updatePerView(*self->viewer->renderState);
                           self->preDrawPlayers();
                           return 1;
                         },
                         this};
  viewer->worldPassHook = {&DRAV::onWorldPass, this};
  viewer->postDrawHook = {[](void* game) {
                            static_cast<DRAV*>(game)->postDrawPlayers();
                            return 1;
                          },
                          this};
}
