// One human participant of a race (script class "Player"): the car it drives,
// its own view, its camera settings with the one in use, the replay director
// that films its replays and demo races, its heads-up display and mini-map,
// the insertion of its lap and race times into the high-score tables, and a
// camera placement tool with which a track author records director shots.
//
// The game object makes the players from its `players` list, calls `init`
// once, `update` once per frame after the physics step, `reset` at every race
// restart, `preDrawView` before each view is drawn, `drawHud` after it (the
// opponent markers) and `drawMap` from the statistics overlay.
//
//   Player* p = ...;                     // from drav.players
//   p->init(0, viewer, physics, true, true, 0);
//   p->update(viewer, frameCounter);     // each frame
//
// The car is reached through a PlayerCar (RaceCarLink over a race car); the
// race state the player reads (race state, fly-in, replay, demo mode) comes
// through a PlayerRace that the game object fills.
#pragma once

#include <cstdint>
#include <memory>

#include "game/CameraParams.h"
#include "game/Hud.h"
#include "game/RainSystems.h"
#include "lib/config/ConfigObject.h"
#include "lib/particles/System.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class Director;
class FastMatcher;

class CrossDissolve;
class Map;
class OrbitCamera;
class Physics;
class PlayerCar;
class Scope;
class Shot;
class UI;
class View;
class Viewer;
class FollowCamera;
struct HighScoreRecord;
namespace Lumo {
class RenderState;
}

// What the player reads of the race around it each frame.
struct PlayerRace {
  static constexpr int32_t kFlyIn = 2, kCountdown = 3;
  int32_t raceState = 0;
  // The physics manager's clocks, seconds.
  float simTime = 0.0f;
  float raceClock = 0.0f;
  int32_t numPlayers = 1;
  bool anyGhostCar = false;
  bool renderPaused = false;
  // The cars the replay buttons step through, in the list of all cars.
  rt::vector<PlayerCar*> cars;
  bool flyIn() const { return raceState == kFlyIn; }
};

class Player : public ConfigObject, public RainSystems {
 public:
  Player();
  ~Player() override;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  static Class* describe();
  Class* getClass() override { return describe(); }

  // The car by carName from the physics manager (fatal when it has none of
  // that name), then initWith. The matcher of the scene's geometries gives
  // the rain the places where it does not fall.
  void init(int32_t index, Viewer& viewer, Physics& physics, bool cameraListeners, bool mapFlag,
            FastMatcher* geometries);
  // The steps of init from the car on; the player owns neither the car nor
  // the race. No camera setting is fatal.
  void initWith(int32_t index, Viewer& viewer, PlayerCar* car, bool cameraListeners, bool mapFlag,
                FastMatcher* geometries = nullptr);
  void update(Viewer& viewer, int32_t frameCounter);
  void reset();
  void preDrawView(Viewer& viewer);
  // The opponent markers of the view just drawn.
  void drawHud(Viewer& viewer);
  void drawMap(Physics& physics, Lumo::RenderState& rs);
  void layoutHud();
  void setHudMask(int32_t mask);
  void setHudHidden(bool hidden);
  // The position the time takes in a table of `count` records sorted by
  // time; count when it is not better than any. Records below it move down.
  int32_t insertHighScore(HighScoreRecord* table, int32_t count, float time);

  CameraParams* currentCameraParams() const;
  OrbitCamera* getCurrentCamera() const;
  FollowCamera* currentFollowCamera() const;
  FollowCamera* requestedFollowCamera() const;

  // The race as the game object sees it; filled before each update.
  PlayerRace race;

  // Keys.
  bool useDirector = false;
  rt::string carName;
  rt::string viewName;
  CameraParamsList paramsList;
  float conceptCarCx = 0.0f;
  float dissolveTime = -1.0f;
  HudKeys hudKeys;

  // Run-time state.
  int32_t index = 0;
  PlayerCar* car = nullptr;
  int32_t carIndex = 0;
  PlayerCar* targetCar = nullptr;
  int32_t targetCarIndex = 0;
  View* view = nullptr;
  Director* director = nullptr;
  rt::vector<Shot*> shots;
  bool shotPreview = false;
  int32_t currentShot = 0;
  int32_t currentCamera = 0;
  int32_t requestedCamera = 0;
  bool lookingBack = false;
  bool resetRain = false;
  bool cameraCut = false;
  bool cutPending = true;
  bool directorWasActive = false;
  bool demoMode = false;
  HighScoreRecord* lapTable = nullptr;
  int32_t lapTableSize = 0;
  HighScoreRecord* raceTable = nullptr;
  int32_t raceTableSize = 0;
  bool lapRecord = false, topLapRecord = false;
  bool raceRecord = false, topRaceRecord = false;
  bool waitingForOtherPlayer = false;
  std::unique_ptr<CrossDissolve> dissolve;
  Map* map = nullptr;
  Math::Vector3 lastCameraPosition;
  float lastCameraTime = 0.0f;
  Math::Vector3 lastCameraDirection{0.0f, 0.0f, 1.0f};
  float lastCameraHeading = 0.0f;
  Scope* scriptObject = nullptr;
  Class* scriptClass = nullptr;
  std::unique_ptr<Hud> hud;
  // The controller the buttons are read from; the car's by default.
  UI* input = nullptr;

  // Completed laps and the elapsed time of the current lap, as the last
  // update found them.
  int32_t completedLaps = 0;
  float lapElapsed = 0.0f;

 private:
  HudView hudView() const;
  bool pressed(int32_t function) const;
  bool isDown(int32_t function) const;
  void placementTool(Viewer& viewer);
  void browseReplayCars();
  void ownCamera(Viewer& viewer);
  void applySetting(bool snapping);
  void putCameraBehindCar();
  void records();
  void expireRecords();
  void writeHud(int32_t frameCounter, bool menuHelp);
  // PlayerRain.cpp: the rain round the camera (RainSystems: all absent unless
  // the script defines the system "Rain_<player>").
  void updateRain(bool directorFrame, const Math::Vector3& p, const Math::Vector3& d, float heading, float fov,
                  float vfov);
  bool ownView(Viewer& viewer) const;
  rt::vector<PlayerCar*> ownCars_;
};
