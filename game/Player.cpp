/*
 * Drives one participant's cameras, HUD, rain and record keeping. init resolves the car, wraps the
 * physics cars in links and hands over to initWith, which builds the view, cameras, HUD and rain
 * that update relies on. Each update lets one source steer the current camera (director, previewed
 * shot or own setting), then passes its position and heading to the sound listener, the rain and
 * the next frame. cameraCut is the shared signal of a jump: it suppresses speeds derived from
 * frame differences and starts the dissolve. records must run before expireRecords, which reuses
 * its lap count.
 */
#include "game/Player.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "console/ee/Console.h"
#include "game/CarConfig.h"
#include "game/Director.h"
#include "game/DRAV.h"
#include "game/FollowCamera.h"
#include "game/HighScores.h"
#include "game/Map.h"
#include "game/Physics.h"
#include "game/PlayerCar.h"
#include "game/RaceCarLink.h"
#include "game/Shot.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"
#include "lib/config/Class.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/InstanceKey.h"
#include "lib/config/Scope.h"
#include "lib/input/InputFunctions.h"
#include "lib/input/UI.h"
#include "lib/math/Matrix4.h"
#include "lib/scene/Movable.h"
#include "lib/sound/Listener.h"
#include "lib/util/ErrorStream.h"
#include "lib/viewer/CrossDissolve.h"
#include "lib/viewer/OrbitCamera.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"

using Math::Vector3;

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Player::describe>();

// Seconds, compared with lapElapsed in expireRecords.
constexpr float kRecordShowTime = 5.0f;
constexpr float kHalfPi = 1.5707964f;

// The viewport size the HUD was last laid out for, shared by the players.
int32_t laidOutWidth = -1, laidOutHeight = -1;

// The race time at the end of lap i; 0 for a lap the car has not begun.
float cumulativeTime(const rt::vector<float>& times, int32_t i) {
  // The range check lets callers subtract neighbouring entries without testing first. With times
  // {61.2, 64.0}, index 1 gives 64.0, while -1 and 2 both give 0.
  return i >= 0 && i < static_cast<int32_t>(times.size()) ? times[static_cast<std::size_t>(i)] : 0.0f;
}

float lengthOf(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// 2 tan(fov) distance: the width the camera sees at its target.
float followWidth(OrbitCamera& camera) {
  // A fov of 0.5 at distance 6 gives 2 * 0.546 * 6, about 6.56. placementTool stores this as a
  // shot's followSize, so the framing is kept as a width and not as an angle.
  return 2.0f * std::tan(static_cast<float>(camera.fov)) * camera.getDistance();
}

}  // namespace

Player::Player() : map(new Map()) {}

// Settings, shots, links, map and view belong to the player; director, input and the script
// pointers are borrowed. race.cars points at the same links as ownCars_, so deleting through both
// would free them twice. A car handed straight to initWith is not in ownCars_ and survives the
// player. The rain goes before the view it was made with.
Player::~Player() {
  for (CameraParams* p : paramsList) delete p;
  for (Shot* s : shots) delete s;
  for (PlayerCar* c : ownCars_) delete c;
  deleteRain();
  delete map;
  delete view;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Player::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Player");
  using P = Player;
  using ConfigKeys::key;
  cls->add(key<bool>("useDirector", offsetof(P, useDirector)))
      ->add(key<rt::string>("carName", offsetof(P, carName)))
      ->add(key<rt::string>("viewName", offsetof(P, viewName)))
      ->add(key<CameraParamsList>("paramsList", offsetof(P, paramsList)))
      ->add(new ExternalFunction(SymbolName("camera"), CameraParams::addCamera))
      ->add(key<float>("conceptCarCx", offsetof(P, conceptCarCx)))
      ->add(key<float>("dissolveTime", offsetof(P, dissolveTime)));
  HudKeys::addKeys(cls, offsetof(P, hudKeys));
  CameraParams::describe();
  return cls;
}
#pragma GCC diagnostic pop

void Player::init(int32_t i, Viewer& viewer, Physics& physics, bool cameraListeners, bool mapFlag,
                  FastMatcher* geometries) {
  index = i;
  configure(getName().c_str());
  // The script object's values are applied after configure, and both have to precede findCar,
  // because carName is itself a configured key.
  if (scriptObject && scriptClass) {
    Class::Sources sources;
    sources.push_back(scriptObject);
    scriptClass->applyValues(getObject(), getName().c_str(), sources);
  }
  Car* raceCar = physics.findCar(carName.c_str());
  if (!raceCar)
    fatalError("Player('%s')::init() - Car '%s' not found", getName().c_str(), carName.c_str());
  // Every car as the replay buttons and the markers see it, the own car's
  // among them.
  RaceCarLink* link = nullptr;
  race.cars.clear();
  for (Car* c : physics.cars) {
    if (!c) continue;
    auto* l = new RaceCarLink(*c);
    ownCars_.push_back(l);
    race.cars.push_back(l);
    if (c == raceCar) link = l;
  }
  // The named car gets a link of its own when the loop did not meet it. That link is owned like
  // the others but is not in race.cars, so the replay buttons cannot step to it.
  if (!link) {
    link = new RaceCarLink(*raceCar);
    ownCars_.push_back(link);
  }
  // The default of 0 leaves the car's own drag in force.
  if (conceptCarCx > 0.0f) link->setDragOverride(conceptCarCx);
  initWith(i, viewer, link, cameraListeners, mapFlag, geometries);
}

void Player::initWith(int32_t i, Viewer& viewer, PlayerCar* c, bool cameraListeners, bool mapFlag,
                      FastMatcher* geometries) {
  index = i;
  car = targetCar = c;
  carIndex = targetCarIndex = 0;
  // At least one setting is required: entry 0 is read below for the first camera, the car's
  // visibility and its volume.
  if (paramsList.empty()) fatalError("Player('%s')::init() - NO CAMERAS", getName().c_str());
  // A controller assigned before init is kept; otherwise the car's is taken, which may be null.
  if (!input) input = RaceCarLink::controllerOf(c);

  view = new View(viewName.c_str());
  view->configure(viewName.c_str());
  view->updateViewport();
  viewer.addView(view);

  // Cameras are created for all settings up front, aimed at the car's node, so a later switch only
  // has to change an index and apply the setting.
  for (CameraParams* setting : paramsList) setting->createCamera(c->node(), cameraListeners);
  currentCamera = requestedCamera = 0;
  CameraParams* first = paramsList[0];
  c->setInCarView(first->hideCar, first->inCarView);
  c->setVolumeScale(first->volumeScale);
  view->setCamera(first->getCamera());
  RaceCarLink::registerPreRender(c, viewer);

  hud = std::make_unique<Hud>(hudKeys, c->config(), c->redlineRpm());
  layoutHud();
  makeRain(getName().c_str(), geometries, view);

  if (useDirector) director = Director::instance();
  // The rain's nodes among them.
  Sceno::Movable::initAllFamilies();
  // The default of -1 leaves dissolve null, and update then shows a cut without a transition.
  if (dissolveTime > 0.0f) {
    dissolve = std::make_unique<CrossDissolve>();
    dissolve->setDuration(dissolveTime);
  }
  map->init(mapFlag ? 1 : 0);
}

HudView Player::hudView() const {
  HudView v;
  if (!view) return v;
  const Lumo::Viewport& vp = view->viewport;
  v.windowHeight = Lumo::Window::instance().getHeight();
  v.pixelHeight = vp.pixelHeight;
  v.pixelY = vp.pixelY;
  v.pixelWidth = vp.pixelWidth;
  v.palMode = frameGlobals.palMode != 0;
  return v;
}

void Player::layoutHud() {
  if (hud) hud->layoutHud(hudView());
}

void Player::setHudMask(int32_t mask) {
  if (hud) hud->setHudMask(mask, hudView());
}

void Player::setHudHidden(bool hidden) {
  if (hud) hud->setHudHidden(hidden, hudView());
}

// Without a controller no button ever reads as pressed, so a player lacking input runs through
// update as if nothing were touched.
bool Player::pressed(int32_t function) const { return input && input->pressed(function); }
bool Player::isDown(int32_t function) const { return input && input->isDown(function); }

CameraParams* Player::currentCameraParams() const {
  if (currentCamera < 0 || currentCamera >= static_cast<int32_t>(paramsList.size())) return nullptr;
  return paramsList[static_cast<std::size_t>(currentCamera)];
}

OrbitCamera* Player::getCurrentCamera() const {
  CameraParams* p = currentCameraParams();
  return p ? p->getCamera() : nullptr;
}

FollowCamera* Player::currentFollowCamera() const {
  CameraParams* p = currentCameraParams();
  // The follow flag is what makes the downcast valid, so it must be set only on settings whose
  // camera really is a FollowCamera. Other settings yield null.
  return p && p->follow ? static_cast<FollowCamera*>(p->getCamera()) : nullptr;
}

FollowCamera* Player::requestedFollowCamera() const {
  if (requestedCamera < 0 || requestedCamera >= static_cast<int32_t>(paramsList.size())) return nullptr;
  CameraParams* p = paramsList[static_cast<std::size_t>(requestedCamera)];
  return p->follow ? static_cast<FollowCamera*>(p->getCamera()) : nullptr;
}

void Player::update(Viewer& viewer, int32_t frameCounter) {
  if (view) {
    const Lumo::Viewport& vp = view->viewport;
    if (vp.pixelWidth != laidOutWidth || vp.pixelHeight != laidOutHeight) {
      layoutHud();
      laidOutWidth = vp.pixelWidth;
      laidOutHeight = vp.pixelHeight;
    }
  }
  placementTool(viewer);
  // A cut requested between frames, by reset or by the initial value, is consumed here exactly
  // once. This has to come before the steps below, since browseReplayCars, the director and
  // ownCamera may each raise cameraCut for this frame.
  cameraCut = cutPending;
  cutPending = false;
  browseReplayCars();

  OrbitCamera* camera = getCurrentCamera();
  bool directorFrame = false;
  // The director films targetCar, which the replay buttons can move to another car, whereas the
  // preview and the own camera stay with car. It steers the current setting's camera, so ownCamera
  // must restore that setting once the director stops; directorWasActive carries this over to the
  // later frame.
  if (director && (car->playingBack() || demoMode)) {
    int changed = 0;
    // A negative line distance is raised to 0, so the director is never asked for a place before
    // the start of the line.
    director->evaluate(targetCar->nearestLine(), *camera, targetCar->body(), nullptr, &changed,
                       std::max(0.0f, targetCar->lineDistance()));
    if (changed) cameraCut = true;
    view->setCamera(camera);
    directorWasActive = true;
    directorFrame = true;
  } else if (shotPreview) {
    camera->saveFov();
    shots[static_cast<std::size_t>(currentShot)]->evaluate(*camera, car->body(), nullptr, true, 0.0f);
    camera->restoreFov();
    view->setCamera(camera);
    directorFrame = true;
  } else {
    ownCamera(viewer);
  }
  camera = getCurrentCamera();
  const Vector3 p = camera->getPosition();
  const Vector3 d = camera->getDirection();
  const float h = std::atan2(d.x, d.z);
  const float now = race.simTime;
  if (!cameraCut) {
    // The listener's velocity is the camera's displacement over simulation time: 0.5 units in 0.02
    // s gives 25 per second. Across a cut the jump would read as enormous speed, so it is skipped,
    // and a clock that stood still or went back is kept out of the division.
    const float dt = now - lastCameraTime;
    if (Sound::Listener* listener = camera->getListener(); listener && dt > 0.0f)
      listener->setVelocity((p - lastCameraPosition) * (1.0f / dt));
  } else if (dissolve) {
    dissolve->start();
    viewer.activeTransition = dissolve.get();
  }

  records();
  expireRecords();
  writeHud(frameCounter, viewer.menuShown && !viewer.debugMenu);
  updateRain(directorFrame, p, d, h, static_cast<float>(camera->fov), static_cast<float>(camera->vfov));

  // Stored only after updateRain, which subtracts the previous position and heading from the new
  // ones; saved earlier, the differences would be zero.
  lastCameraPosition = p;
  lastCameraTime = now;
  lastCameraDirection = d;
  lastCameraHeading = h;
}

void Player::placementTool(Viewer&) {
  OrbitCamera* camera = getCurrentCamera();
  if (!camera) return;
  // The first press opens the preview at the newest shot, later ones step back and wrap from the
  // first to the last. Preview is entered only with a shot in the list, which update relies on
  // when it indexes shots by currentShot.
  if (pressed(UI_DP_PREV_SHOT)) {
    if (!shotPreview && !shots.empty()) {
      camera->saveFov();
      shotPreview = true;
      currentShot = static_cast<int32_t>(shots.size()) - 1;
    } else if (shotPreview) {
      currentShot = currentShot == 0 ? static_cast<int32_t>(shots.size()) - 1 : currentShot - 1;
    }
  }
  // This button has three effects. Outside the preview it records a shot at the camera's present
  // position and the car's line distance and starts previewing it; in the preview it steps
  // forward; on the last shot it prints the shot as script text and returns to the own camera. The
  // shots stay in the list afterwards.
  if (!pressed(UI_DP_NEXT_SHOT)) return;
  const int32_t last = static_cast<int32_t>(shots.size()) - 1;
  if (!shotPreview) {
    DRAV* game = DRAV::current();
    const char* lineName = game && car->nearestLine() ? game->getLineName(car->nearestLine()) : "";
    ee::consoleOut() << "\n\nline=" << lineName << ", dist=" << car->lineDistance() << "\n";
    auto* shot = new Shot();
    char name[32];
    std::snprintf(name, sizeof name, "NewCamera%d", static_cast<int>(shots.size()) + 1);
    shot->setName(name);
    shot->position.start = shot->position.end = camera->getPosition();
    shot->position.type = Shot::Transition<Vector3>::CONSTANT;
    shot->startDistance = car->lineDistance();
    shot->followSize.start = shot->followSize.end = followWidth(*camera);
    shots.push_back(shot);
    // last was taken before the push, so last + 1 is the index of the new shot.
    currentShot = last + 1;
    shotPreview = true;
  } else if (currentShot < last) {
    ++currentShot;
  } else {
    const Shot& s = *shots[static_cast<std::size_t>(currentShot)];
    const char* n = s.getName().c_str();
    char text[512];
    std::snprintf(text, sizeof text,
                  "\n%s =    { %.3f, %.3f, %.3f, \"%s\" };\nfollow( seq, %.0f, %s, %.0f, %.0f );", n,
                  static_cast<double>(s.position.start.x), static_cast<double>(s.position.start.y),
                  static_cast<double>(s.position.start.z), n, static_cast<double>(s.startDistance), n,
                  static_cast<double>(s.followSize.start), static_cast<double>(followWidth(*camera)));
    ee::consoleOut() << text << std::flush;
    putCameraBehindCar();
    shotPreview = false;
  }
}

void Player::putCameraBehindCar() {
  CameraParams* setting = currentCameraParams();
  OrbitCamera* camera = getCurrentCamera();
  // Converts the camera's place into distance, heading and pitch about a point heightOffset above
  // the car. The inverse matrix brings the position into car space, and negation turns it into the
  // vector from camera to car. A camera at (-5, 2, 0) there becomes (5, -2, 0): distance about
  // 5.39, heading 0 - kHalfPi, pitch atan2(-2, 5), about -0.38.
  Math::Matrix4 m = car->worldTransform();
  m.m[13] += setting->heightOffset;
  m.invertAffine();
  Vector3 v = camera->getPosition();
  m.transformPoint(v);
  v = Vector3(-v.x, -v.y, -v.z);
  camera->setDistance(lengthOf(v));
  camera->setHeading(std::atan2(v.z, v.x) - kHalfPi);
  camera->setPitch(std::atan2(v.y, std::sqrt(v.x * v.x + v.z * v.z)));
}

void Player::browseReplayCars() {
  const int32_t n = static_cast<int32_t>(race.cars.size());
  const bool prev = pressed(UI_REPLAY_PREV_CAR), next = pressed(UI_REPLAY_NEXT_CAR);
  if (!prev && !next) return;
  // Browsing needs a second car and a single player, and is refused with a ghost car present or
  // while rendering is paused.
  if (n < 2 || race.anyGhostCar || race.numPlayers >= 2 || race.renderPaused) return;
  // Adding n keeps the left operand of % from going negative: with 3 cars, stepping back from 0
  // gives (0 - 1 + 3) % 3 = 2. If both buttons are pressed, next wins.
  targetCarIndex = (targetCarIndex + (next ? 1 : -1) + n) % n;
  targetCar = race.cars[static_cast<std::size_t>(targetCarIndex)];
  cameraCut = true;
}

void Player::applySetting(bool snapping) {
  CameraParams* setting = currentCameraParams();
  setting->apply(snapping);
  // Changing camera while the look-back button is held must keep the view reversed, so the heading
  // is set again after apply.
  if (lookingBack) setting->getCamera()->setHeading(-static_cast<float>(setting->initHeading));
  car->setInCarView(setting->hideCar, setting->inCarView);
  car->setVolumeScale(setting->volumeScale);
}

void Player::ownCamera(Viewer& viewer) {
  const int32_t settings = static_cast<int32_t>(paramsList.size());
  if (pressed(UI_CHANGE_CAMERA) && !viewer.isPaused() && !race.flyIn()) {
    cameraCut = true;
    requestedCamera = (requestedCamera + 1) % settings;
  }
  // Request and current index are separate so that a request standing during the fly-in waits and
  // takes effect on the first frame after it.
  if (currentCamera != requestedCamera && !race.flyIn()) {
    currentCamera = requestedCamera;
    // During the countdown the setting is applied without snapping.
    applySetting(race.raceState != PlayerRace::kCountdown);
    LOG_MESSAGE(LOG_INFO3, "Player " << index + 1 << ": camera setting " << currentCamera + 1 << " of " << settings
                                     << " (" << currentCameraParams()->getName().c_str() << ")");
  }
  CameraParams* setting = currentCameraParams();
  // While a menu is up or the fly-in runs, the button is not read and lookingBack keeps its state,
  // so a release in that time is noticed afterwards. Acting only on a change avoids a snap and a
  // cut on each frame the button is held.
  if (!race.flyIn() && !viewer.menuShown) {
    const bool down = isDown(UI_PLAYER_LOOKBACK);
    if (down && !lookingBack) {
      lookingBack = true;
      setting->getCamera()->setHeading(-static_cast<float>(setting->initHeading));
      setting->requestSnap();
      cameraCut = true;
    } else if (!down && lookingBack) {
      lookingBack = false;
      setting->getCamera()->setHeading(setting->initHeading);
      setting->requestSnap();
      cameraCut = true;
    }
  }
  // The director has moved this camera and the replay may have been left on another car, so the
  // setting is reapplied and the target returns to the own car before the camera is updated.
  if (directorWasActive) {
    applySetting(true);
    targetCar = car;
    targetCarIndex = carIndex;
    directorWasActive = false;
  }
  if (view) {
    setting->update(viewer.isPaused(), *view, *car, lookingBack);
    view->setCamera(setting->getCamera());
  }
  resetRain = false;
}

void Player::records() {
  // Taken before the early returns because reading clears the flag; a lap finished in playback
  // would otherwise be reported again later.
  const bool completed = car->takeLapCompleted();
  const int32_t numLaps = CarConfig::numLaps;
  const bool done = car->ghostCar() || car->hasFinished();
  // The lap index is -1 before the line is first crossed, which counts as 0 completed laps.
  completedLaps = done ? numLaps : std::max(0, car->lapIndex());
  if (!completed) return;
  const int32_t n = completedLaps;
  if (car->playingBack() || n <= 0 || !car->humanDriven()) return;
  const rt::vector<float>& times = car->cumulativeTimes();
  auto at = [&](int32_t i) { return cumulativeTime(times, i); };
  if (lapTable) {
    // Entries are running race times, so a lap is the difference of two: with {61.2, 123.0} and n
    // = 2 it is 61.8.
    const float lap = n == 1 ? at(0) : at(n - 1) - at(n - 2);
    const int32_t i = insertHighScore(lapTable, lapTableSize, lap);
    topLapRecord = i == 0;
    // An index equal to the table size means the time found no place.
    lapRecord = i != lapTableSize;
  }
  if (done && raceTable) {
    const int32_t i = insertHighScore(raceTable, raceTableSize, car->raceTime());
    topRaceRecord = i == 0;
    raceRecord = i != raceTableSize;
  }
}

void Player::expireRecords() {
  const int32_t n = completedLaps;
  const rt::vector<float>& times = car->cumulativeTimes();
  auto at = [&](int32_t i) { return cumulativeTime(times, i); };
  // Entry n belongs to the running lap, so the difference is the time since the line was crossed.
  // With {61.2, 66.3} and n = 1 it is 5.1, past kRecordShowTime, and a lap record message ends.
  if (n < CarConfig::numLaps)
    lapElapsed = n == 0 ? at(0) : at(n) - at(n - 1);
  else
    lapElapsed = std::floor(race.raceClock * 100.0f) / 100.0f - car->raceTime();
  if (lapRecord && lapElapsed >= kRecordShowTime) lapRecord = false;
  if (raceRecord && lapElapsed >= kRecordShowTime) lapRecord = raceRecord = false;
}

void Player::writeHud(int32_t frameCounter, bool menuHelp) {
  if (!hud) return;
  HudFrame f;
  car->fillHud(f);
  f.numLaps = CarConfig::numLaps;
  f.hasLapTable = lapTable != nullptr && lapTableSize > 0;
  if (f.hasLapTable) f.tableBestLapTime = lapTable[0].time;
  f.playingReplay = car->playingBack();
  f.demoMode = demoMode;
  f.raceClock = race.raceClock;
  f.lapRecord = lapRecord;
  f.topLapRecord = topLapRecord;
  f.raceRecord = raceRecord;
  f.topRaceRecord = topRaceRecord;
  f.waitingForOtherPlayer = waitingForOtherPlayer;
  f.cameraPreview = shotPreview;
  f.menuHelp = menuHelp;
  // The HUD decides when the split has been shown long enough; the car is told so that fillHud
  // stops reporting it on the next frame.
  if (hud->update(f, frameCounter).splitDisplayEnded) car->endSplitDisplay();
}

void Player::reset() {
  lapRecord = raceRecord = false;
  targetCar = car;
  // initWith leaves both indices at 0; the car's real place in race.cars is found here, and replay
  // browsing counts from it.
  for (std::size_t i = 0; i < race.cars.size(); ++i)
    if (race.cars[i] == car) {
      carIndex = targetCarIndex = static_cast<int32_t>(i);
      break;
    }
  CameraParams* setting = currentCameraParams();
  setting->apply(true);
  if (!demoMode && !car->playingBack()) {
    car->setInCarView(setting->hideCar, setting->inCarView);
    car->setVolumeScale(setting->volumeScale);
  } else {
    car->setVolumeScale(1.0f);
  }
  lookingBack = false;
  // Makes the next update a cut, so the jump back to the start is not taken for camera speed.
  cutPending = true;
  lastCameraPosition = getCurrentCamera()->getPosition();
  lastCameraTime = 0.0f;
}

bool Player::ownView(Viewer& viewer) const {
  const int32_t i = viewer.currentViewIndex;
  return i >= 0 && i < viewer.views.size() && viewer.views[i] == view;
}

void Player::preDrawView(Viewer& viewer) {
  CameraParams* setting = currentCameraParams();
  // The car is hidden only while the player's own view is drawn; in another view it has to stay
  // visible. Hence the call before each view, not once per frame.
  if (!race.flyIn() && !car->playingBack() && setting && setting->hideCar)
    car->setInCarView(ownView(viewer), setting->inCarView);
  if (OrbitCamera* camera = getCurrentCamera()) car->updateGhostFade(camera->getPosition());
}

void Player::drawHud(Viewer& viewer) {
  if (!hud || !ownView(viewer) || race.cars.size() < 2 || demoMode || race.flyIn() || car->playingBack() ||
      car->onShortcut() || lookingBack || !hud->shows(HUD_MARKERS) || !viewer.renderState)
    return;
  rt::vector<HudOpponent> opponents;
  car->opponents(opponents);
  const Lumo::Viewport& vp = view->viewport;
  // The width is the divisor of the aspect ratio, 448 / 640 giving 0.7, so an empty viewport draws
  // no markers.
  if (vp.pixelWidth <= 0) return;
  hud->drawMarkers(*viewer.renderState, car->lateralOffset(), opponents,
                   static_cast<float>(vp.pixelHeight) / static_cast<float>(vp.pixelWidth));
}

void Player::drawMap(Physics& physics, Lumo::RenderState& rs) {
  if (!hud || !hud->shows(HUD_MAP)) return;
  physics.drawMapDots(*map, car->raceCar());
  map->draw(rs);
}

int32_t Player::insertHighScore(HighScoreRecord* table, int32_t count, float time) {
  int32_t i = 0;
  while (i < count && table[i].time <= time) ++i;
  // Equal times are passed over by the search, so the older record keeps the better place.
  if (i == count) return count;
  // Moves records down from the bottom so none is overwritten before it is copied; the last one
  // drops out. In a table of 60, 62, 65 a time of 61 goes to index 1, leaving 60, 61, 62.
  for (int32_t k = count - 1; k > i; --k) table[k] = table[k - 1];
  HighScoreRecord& r = table[i];
  std::memset(&r, 0, sizeof r);
  std::snprintf(r.name, sizeof r.name, "%s", index == 0 ? "*play1" : "*play2");
  std::snprintf(r.carName, sizeof r.carName, "%s", car->config().description.c_str());
  r.time = time;
  r.laps = static_cast<int16_t>(CarConfig::numLaps);
  // The place counts from 1 for a finished race; 0 marks a lap record set while the race was still
  // running.
  r.place = static_cast<int16_t>(car->ghostCar() || car->hasFinished() ? car->place() + 1 : 0);
  return i;
}
