/*
 * Carries out the race flow's orders and answers its questions by reaching through the game object
 * to the viewer, the physics, the players and the cars. Player lookups go through player and
 * carOf, which turn an index into a pointer or null, and callers then do nothing or return a
 * neutral value. Standings lookups have no such check and need a place below standingsCount. For a
 * view, updateView sets up the per-view state, drawView runs the players' drawing after it, and
 * drawStats lays the HUD, statistics, maps and split band on top.
 */
#include "game/GameRaceHost.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "console/kernel/Exec.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/DRAV.h"
#include "game/FollowCamera.h"
#include "game/Physics.h"
#include "game/Player.h"
#include "game/PlayerCar.h"
#include "game/CameraParams.h"
#include "game/RaceText.h"
#include "game/SectionProperties.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Window.h"
#include "lib/input/InputFunctions.h"
#include "lib/input/UI.h"
#include "lib/scene/LensGlare.h"
#include "lib/scene/Lightning.h"
#include "lib/sound/Context.h"
#include "lib/sound/Sound.h"
#include "lib/sound/Source.h"
#include "lib/viewer/ColorFade.h"
#include "lib/viewer/Transition.h"
#include "lib/viewer/View.h"
#include "lib/util/ErrorStream.h"
#include "lib/viewer/Viewer.h"

namespace {

// About 294,912 cycles make one millisecond, so a count of 2,949,120 prints as 10.0ms.
constexpr double kMsPerCycle = 3.390842e-6;

// A black band across the middle of the screen, between the two views.
void drawSplitBand(Lumo::RenderState& rs) {
  TransformStack& ts = *rs.transformStack;
  // The pushed matrix is replaced by a unit square and popped at the end; projectionChanged has to
  // follow both changes so that the render state doesn't keep using the earlier matrix.
  ts.projection->push();
  // Kept so that the depth states can be put back: the band has to cover whatever is already
  // drawn, and must leave no depth of its own.
  const int depthTest = rs.depthTest[0], depthWrite = rs.depthWrite[0];
  TransformStack::setOrtho(*ts.projection, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 0.0f);
  ts.projectionChanged();
  rs.setDepthTest(0);
  rs.setDepthWrite(0);
  rs.setTexturing(0);
  Im::begin(rs, Im::TRIANGLE_STRIP);
  Im::color(rs, Math::Vector4(0.0f, 0.0f, 0.0f, 1.0f));
  // Strip order, lower edge first: y runs from 0.495 to 0.505, so the band takes one hundredth of
  // the screen height.
  for (const Math::Vector4& v : {Math::Vector4(0.0f, 0.495f, 0.0f, 1.0f), Math::Vector4(1.0f, 0.495f, 0.0f, 1.0f),
                                 Math::Vector4(0.0f, 0.505f, 0.0f, 1.0f), Math::Vector4(1.0f, 0.505f, 0.0f, 1.0f)})
    Im::vertex(rs, v);
  Im::end(rs);
  ts.projection->pop();
  ts.projectionChanged();
  rs.setDepthTest(depthTest);
  rs.setDepthWrite(depthWrite);
}

}  // namespace

float GameRaceHost::now() { return frameGlobals.time; }
// The viewer's own step length comes first; the global frame time stands in when there is no
// viewer.
float GameRaceHost::frameTime() { return game_.viewer ? game_.viewer->deltaTime : frameGlobals.frameTime; }
int32_t GameRaceHost::windowFrame() { return Lumo::Window::instance().getFrameCount(); }
bool GameRaceHost::viewerPaused() { return game_.viewer && game_.viewer->isPaused(); }
bool GameRaceHost::renderPaused() {
  return game_.viewer && game_.viewer->renderState && game_.viewer->renderState->paused;
}
bool GameRaceHost::menuShown() { return game_.viewer && game_.viewer->menuShown; }

// A transition that has ended may still be the viewer's active one, so the pointer alone doesn't
// answer the question.
bool GameRaceHost::transitionRunning() {
  Transition* t = game_.viewer ? game_.viewer->activeTransition : nullptr;
  return t && t->isActive();
}

// Making the fade the viewer's active transition is what lets transitionRunning report it.
void GameRaceHost::startFadeIn() {
  if (!game_.fadeIn || !game_.viewer) return;
  game_.fadeIn->start();
  game_.viewer->activeTransition = game_.fadeIn;
}

void GameRaceHost::unlockMenu() {
  if (game_.viewer) game_.viewer->menuDisabled = 0;
}

// Only raises two requests on the viewer; nothing is torn down inside this call.
void GameRaceHost::quitViewer() {
  if (!game_.viewer) return;
  game_.viewer->closeMenuRequest = 1;
  game_.viewer->quit = 1;
}

void GameRaceHost::closeMenuLevel() {
  if (game_.viewer) game_.viewer->closeMenu();
}

void GameRaceHost::freezeToViewer() {
  if (!game_.viewer) return;
  // Looked up before restoreCamera, then copied into the viewer's orbit camera so that the view
  // carries on from the first player's. The copy is skipped when both are the same camera.
  OrbitCamera* orbit = player(0) ? player(0)->getCurrentCamera() : nullptr;
  game_.viewer->restoreCamera();
  if (orbit && orbit != &game_.viewer->orbitCamera) game_.viewer->orbitCamera.copyFrom(*orbit);
}

void GameRaceHost::nextMusic() {
  if (game_.viewer) game_.viewer->nextBGMTrack();
}
// The menu holds the music while it is open: the new track waits with it.
void GameRaceHost::finishMusic() {
  if (game_.viewer) game_.viewer->suspendBGM();
}
void GameRaceHost::setMusicVolume(float factor) {
  if (game_.viewer) game_.viewer->setBGMVolume(factor);
}
void GameRaceHost::stopMusic() {
  if (game_.viewer) game_.viewer->stopBGM();
}
void GameRaceHost::play(Sound::Source* source) { source->play(1); }

void GameRaceHost::setReverb(const SectionProperties* section) {
  Sound::Context* context = game_.physics ? game_.physics->soundContext : nullptr;
  if (!context) return;
  // No section means no reverb: type, depths, delay and feedback all go to zero, which also clears
  // what the last section set.
  if (section)
    context->setFade(section->seType, section->seDepthL, section->seDepthR, section->seDelay, section->seFeedback);
  else
    context->setFade(0, 0, 0, 0, 0);
}

void GameRaceHost::updateListeners() {
  for (int32_t i = 0; i < playerCount(); ++i)
    if (OrbitCamera* camera = player(i)->getCurrentCamera()) camera->updateListener();
}

void GameRaceHost::stopSound() {
  // The volume command comes first, and the flush and sync after it push it through before the
  // caller goes on.
  Sound::command(Sound::CMD_MASTER_VOLUME, 0, 0);
  Sound::flush();
  Sound::Context::sync();
}

void GameRaceHost::demoEnd(int reason) {
  // The end screens belong to reason 5 alone and have to be shown before sceDemoEnd is called.
  if (reason == 5 && game_.viewer) game_.viewer->showEndScreens();
  sceDemoEnd(reason);
}

void GameRaceHost::resetCars() {
  if (!game_.physics) return;
  // The cars are placed first and reset afterwards, the same order that GameTuningRace::runPending
  // uses.
  game_.physics->placeCars(game_.startPosition, game_.startHeading);
  game_.physics->reset(2);
}

void GameRaceHost::holdCars(int steps) {
  if (game_.physics) game_.physics->holdCars(1, steps);
}

void GameRaceHost::stepPhysics(bool singleStep) {
  if (!game_.physics) return;
  // The cars' shared world gets this frame's time and number before the step, so the step works
  // with current values.
  Car::world.frameTime = frameTime();
  Car::world.frameNumber = game_.frameCounter;
  game_.physics->step(singleStep);
}

// Without physics the race counts as over, so a flow waiting for the end isn't held up.
bool GameRaceHost::raceOver() { return !game_.physics || game_.physics->isRaceOver(); }
int32_t GameRaceHost::carCount() { return game_.carCount(); }

void GameRaceHost::startRecording() {
  if (!game_.physics) return;
  for (Car* car : game_.physics->cars) {
    car->startRecording();
    // Cleared after startRecording, so the flag is false whatever that call leaves in it.
    car->ghostRecording = false;
  }
}

void GameRaceHost::sleepDistantBodies() {
  if (game_.physics) CollisionSystem::sleepDistantBodies();
}

// The pads' force feedback comes with the cars' force feedback.
void GameRaceHost::forceFeedbackOff() {
  for (int controller = 0; controller < 2; ++controller) Car::enableForceFeedback(controller, false, false, 0);
  Car::stopActuators();
}

int32_t GameRaceHost::standingsCount() { return static_cast<int32_t>(Car::standings().size()); }

StandingsEntry GameRaceHost::standing(int32_t place) {
  // The place counts from 0 and isn't checked; an empty table has no valid place.
  const Car* car = Car::standings()[static_cast<std::size_t>(place)];
  StandingsEntry e;
  e.name = car->config->description.c_str();
  e.raceTime = car->raceTime;
  e.ghost = car->config->enableGhost;
  e.finished = car->finished;
  e.human = car->isHuman;
  return e;
}

void GameRaceHost::reportResults() {
  const rt::vector<Car*>& table = Car::standings();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Car* car = table[i];
    // A ghost car drives a recorded lap and ranks behind every car.
    if (car->config->enableGhost) continue;
    rt::ostringstream laps;
    // The lap times from the race times at each completed lap's end.
    float previous = 0.0f;
    // A negative lap count is raised to 0 before the cast, which would otherwise turn -1 into a
    // huge unsigned number.
    const std::size_t done = static_cast<std::size_t>(std::max(car->lapsDone, 0));
    for (std::size_t k = 0; k < done && k < car->lapTimes.size(); ++k) {
      // The entries are race times, so a lap is the difference of two: entries 62.0 and 121.5
      // print as laps of 62.0 and 59.5 seconds.
      formatLapTime(laps << ' ', 0, car->lapTimes[k] - previous);
      previous = car->lapTimes[k];
    }
    LOG_MESSAGE(LOG_INFO3, "race result: place " << i + 1 << " car " << car->config->getName().c_str()
                                                 << (car->finished ? " finished" : " racing") << " finish place "
                                                 << car->finishPlace << " race time " << car->raceTime
                                                 << " best lap " << car->bestLap << " laps" << laps.str());
  }
}

int32_t GameRaceHost::playerCount() { return static_cast<int32_t>(game_.players.size()); }

// An index outside the list gives null, which is why the other methods can pass theirs on
// unchecked.
Player* GameRaceHost::player(int32_t index) {
  return index >= 0 && index < playerCount() ? game_.players[static_cast<std::size_t>(index)] : nullptr;
}

Car* GameRaceHost::carOf(int32_t index) {
  Player* p = player(index);
  return p && p->car ? p->car->raceCar() : nullptr;
}

// Filled in stages: no player car leaves the defaults, a player car without a race car sets only
// the first three fields, and the lap and place values need the race car itself.
PlayerCarState GameRaceHost::playerCar(int32_t index) {
  PlayerCarState s;
  Player* p = player(index);
  const Car* car = carOf(index);
  if (!p || !p->car) return s;
  s.present = true;
  // A ghost car counts as done from the start, as it has no finish of its own to wait for.
  s.done = p->car->ghostCar() || p->car->hasFinished();
  s.replaying = p->car->playingBack();
  if (!car) return s;
  s.bestLap = car->bestLap;
  s.finishTime = car->finishTime;
  s.finishPlace = car->finishPlace;
  s.gridPosition = car->config->gridPosition;
  s.sectionType = car->surfaceType;
  return s;
}

int32_t GameRaceHost::playerOfStanding(int32_t place) {
  const Car* car = Car::standings()[static_cast<std::size_t>(place)];
  for (int32_t i = 0; i < playerCount(); ++i)
    if (carOf(i) == car) return i;
  // The car at this place belongs to none of the players.
  return -1;
}

void GameRaceHost::resetPlayer(int32_t index, bool hudHidden) {
  Player* p = player(index);
  if (!p || !p->car) return;
  p->setHudHidden(hudHidden);
  p->reset();
}

void GameRaceHost::setWaitingForOtherPlayer(int32_t index, bool waiting) {
  if (Player* p = player(index)) p->waitingForOtherPlayer = waiting;
}

void GameRaceHost::updatePlayers() {
  if (game_.viewer) game_.updatePlayers();
}

const CameraParams* GameRaceHost::cameraParams(int32_t index) {
  Player* p = player(index);
  return p && p->car ? p->currentCameraParams() : nullptr;
}

void GameRaceHost::placeCamera(int32_t index, const CameraPose& pose) {
  Player* p = player(index);
  if (!p) return;
  if (OrbitCamera* camera = p->getCurrentCamera()) {
    // These are only the targets; a follow camera takes them over in its next update, at once
    // because smoothing is switched off below.
    camera->setDistance(pose.distance);
    camera->setHeading(pose.heading);
    camera->setPitch(pose.pitch);
  }
  p->resetRain = true;
  // Placed on its orbit each frame, not smoothed towards it.
  if (FollowCamera* follow = p->currentFollowCamera()) follow->setSmoothingEnabled(false);
}

void GameRaceHost::endFlyin(int32_t index, float countdownLength) {
  Player* p = player(index);
  if (!p) return;
  if (FollowCamera* follow = p->currentFollowCamera()) {
    FollowCamera* requested = p->requestedFollowCamera();
    // The requested camera starts from the current one's angles and distance and blends its pitch
    // over the countdown. With a length of 3 seconds, one second in, a third of the pitch
    // difference is applied.
    if (requested && requested != follow) requested->copyFrom(*follow, countdownLength);
    // The switch is static, so it changes the collision test and the pitch limits of every follow
    // camera, not just this player's.
    FollowCamera::setCollisionsEnabled(CameraParams::enableCameraCollisions ? 1 : 0);
    // Undoes what placeCamera switched off; without this the camera would go on jumping to its
    // targets.
    follow->setSmoothingEnabled(true);
  } else if (CameraParams* params = p->currentCameraParams()) {
    params->apply(true);
  }
  p->resetRain = true;
}

bool GameRaceHost::pressedSelect(int32_t player) {
  const Car* car = carOf(player);
  // The car may have no input attached, which counts as not pressed.
  return car && car->ui && car->ui->pressed(UI_MAIN_SELECT);
}

bool GameRaceHost::holdsExit(int32_t player) {
  const Car* car = carOf(player);
  return car && car->ui && car->ui->isDown(UI_DRAV_EXIT);
}

void GameRaceHost::startPlayback(int32_t player) {
  if (Car* car = carOf(player)) car->startReplay();
}

void GameRaceHost::updateView(bool paused) {
  Viewer* viewer = game_.viewer;
  if (!viewer) return;
  Lumo::RenderState& rs = *viewer->renderState;
  // Set even while paused, and before the per-view updates and the players' drawing, so that car
  // code can tell which view it is working for.
  Car::currentView = game_.drawnViewNumber();
  if (!paused) {
    // An index past the list gives no view, and the lightning is then skipped; the glare and the
    // physics update don't depend on it.
    View* view = viewer->currentViewIndex < viewer->views.size() ? viewer->views[viewer->currentViewIndex] : nullptr;
    if (game_.lightning && view && view->getCamera()) game_.lightning->update(rs);
    if (game_.lensGlare) game_.lensGlare->update(rs, viewer->currentViewIndex);
    if (game_.physics) game_.physics->updatePerView(rs);
  }
  // The players' views, paused or not (the particle systems are queued after
  // the world's pass, DRAV::onWorldPass).
  game_.preDrawPlayers();
}

void GameRaceHost::drawView() {
  if (game_.viewer) game_.postDrawPlayers();
}

void GameRaceHost::drawStats(uint64_t updateCycles, uint64_t listenerCycles) {
  Viewer* viewer = game_.viewer;
  if (!viewer || game_.mode != DRAV::PHYSICS || !game_.physics) return;
  Physics& physics = *game_.physics;
  // The sound context is updated here on each call that gets this far, whether or not statistics
  // are shown.
  if (physics.soundContext)
    physics.soundContext->update(frameTime());
  physics.drawHud(*viewer->renderState);
  if (viewer->drawAppStats && viewer->statsText) {
    Text2D& text = *viewer->statsText;
    physics.printStats(text);
    char line[96];
    // The Interp figure is a constant 0.00; the other two come from the caller's cycle counts.
    std::snprintf(line, sizeof line, "Interp=%4.2fms Physics=%3.1fms Sound=%3.1fms\n", 0.0,
                  static_cast<double>(updateCycles) * kMsPerCycle, static_cast<double>(listenerCycles) * kMsPerCycle);
    text << line;
  }
  Car* first = carOf(0);
  // A non-null first car also proves that player 0 exists, since carOf goes through player; that
  // makes the shotPreview access below valid.
  if (viewer->drawResetLineStats && viewer->statsText && !viewer->drawDirectorDebug && first &&
      !player(0)->shotPreview) {
    const LinePosition& p = first->linePosition;
    char line[160];
    // A long line name is cut off at the buffer's 160 bytes, terminator included.
    std::snprintf(line, sizeof line, "Line: %s, dist=%.0f, idx=%d, t=%.3f%s\n",
                  first->nearestLine ? game_.getLineName(first->nearestLine) : "", static_cast<double>(p.distance),
                  p.segment, static_cast<double>(p.param), first->onShortcut ? " (shortcut)" : "");
    *viewer->statsText << line;
    if (viewer->showLines) Im::drawCross(*viewer->renderState, p.point, Math::Vector4(0, 1, 1, 1), 1.0f);
  }
  // Drawn after the HUD and the text so that the maps, and the band last of all, lie over them.
  game_.drawPlayerMaps();
  if (game_.drawSplitLine) drawSplitBand(*viewer->renderState);
}
