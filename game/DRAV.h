// The game object: one per run, the script class "DRAV" configured from the
// script object "drav". `init` turns the loaded configuration into a running
// scene, step by step in a fixed order; `run` hands over to the viewer's
// frame loop.
//
// Steps whose subsystems are not built yet are named and do nothing; each
// says what goes there. The scene host of sceneview plays the scene steps
// it needs through the public step functions.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "game/RaceHost.h"
#include "game/InGameMenu.h"
#include "game/SectionProperties.h"
#include "lib/Lumo/Array.h"
#include "lib/config/ColorRGBA8.h"
#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConverter.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"
#include "lib/util/Containers.h"
#include "game/SpriteDef.h"
#include "lib/particles/System.h"

class Class;
class FastMatcher;
class ImageTexture;
class Line;
class LightGroup;
class LoadingScreen;
class Map;
class OrbitCamera;
class Scope;
class Text2D;
class Texture;
class Viewer;
class FadeIn;
class FadeOut;
class CameraParams;
class Physics;
class Car;
struct Contact;
class RaceHost;
class LightGroupDef;
class SoundTriggerManager;
class Sprite;
struct HighScoreRecord;
struct RaceResult;
namespace Sceno {
class Backdrop;
class LensGlare;
class Lightning;
class Movable;
class MovableBillboard;
class Static;
class Trigger;
}  // namespace Sceno
namespace Sound {
class Source;
}
namespace Lumo {
class RenderState;
}
class GroupCollisionData;

// One element of `particleTriggers`: the trigger pattern, the system whose
// settings a fired effect copies, the tracking mode's name, the effect, the
// inherit-velocity flag.
struct ParticleTriggerRecord {
  rt::string name, systemName, trackingName, effect;
  int32_t inheritVelocity = 0;
};
using ParticleTriggerList = rt::vector<ParticleTriggerRecord>;
template <> int ValueConverter<ParticleTriggerList>::convertValue(Value*, void*);

// One element of `reflectionTriggers`: the trigger-name prefix (its triggers
// are "<name>@*"), the texture and building texture the cars take while
// inside; the triggers and textures found at set-up (null when missing).
struct ReflectionTriggerRecord {
  rt::string name, textureName, buildingTextureName;
  rt::vector<Sceno::Trigger*> triggers;
  ImageTexture* texture = nullptr;
  ImageTexture* buildingTexture = nullptr;
};
using ReflectionTriggerList = rt::vector<ReflectionTriggerRecord>;
template <> int ValueConverter<ReflectionTriggerList>::convertValue(Value*, void*);

// The players, one per script instance of the list (game/Player.h).
class Player;
using PlayerEntry = Player;
using PlayerList = rt::vector<Player*>;
template <> int ValueConverter<PlayerList>::convertValue(Value*, void*);

class DRAV : public ConfigObject {
 public:
  enum Mode : int32_t { VIEWER = 0, PHYSICS = 1 };
  enum Direction : int32_t { CLOCKWISE = 1, COUNTER_CLOCKWISE = 2 };
  static constexpr int32_t kSectionTypes = ::kSectionTypes;
  // The collision pool's room.
  static constexpr int32_t kMaxCollisionSystems = 256;

  // The object behind the global pointer, made on first use.
  static DRAV* instance();
  // The global pointer (null until made); a script may make the object first.
  static DRAV* current();
  static void destroy();

  static Class* describe();
  Class* getClass() override { return describe(); }

  DRAV();
  ~DRAV() override;
  DRAV(const DRAV&) = delete;
  DRAV& operator=(const DRAV&) = delete;

  void setRaceResult(RaceResult* result) { raceResult = result; }
  void setLoadingScreen(LoadingScreen* screen) { loadingScreen = screen; }
  void setLapRecords(HighScoreRecord* table, int32_t count) {
    lapRecords = table;
    lapRecordCount = count;
  }
  void setRaceRecords(HighScoreRecord* table, int32_t count) {
    raceRecords = table;
    raceRecordCount = count;
  }
  // Start-up's extra QZ files, loaded after the script's qzFiles (which the
  // script's list would otherwise replace).
  void addDataFile(const char* name) { extraDataFiles.emplace_back(name); }

  // Always 1: a file it cannot load is fatal, naming the file.
  int32_t init();
  // Runs the viewer's frame loop until it quits.
  void run();

  // The QZ name as loaded: "<dir>/PSX2/<file>", the directory "." without a
  // separator past position 0; "iop$" names stay as they are.
  static rt::string platformFileName(const rt::string& name);

  // A sorted matcher of every geometry and every group member by name.
  static FastMatcher* makeGeometryMatcher();
  // Skid texture i; null outside the list.
  Texture* getSkidTexture(int i) const;
  bool anyPlayerCameraCut() const;
  // The name kept for the line; a line not yet known is entered with "".
  const char* getLineName(Line* line);
  // The sound-effect master volume from the game options, set and returned.
  float updateSoundVolume();
  bool isReplaying() const;
  bool hasGhostCar() const;
  bool isCompactStandings() const;
  // The number of cars the race holds (the physics manager's list).
  int32_t carCount() const;
  void setReflectionGeometry(Sceno::Backdrop* backdrop);
  void setBuildingReflectGeometry(Sceno::Backdrop* backdrop);

  // The soft-reset hook: the race is left through done(3).
  static int onSoftReset(void* game);
  // The viewer's menu hooks: the sound-effect volume follows the menu.
  static void onMenuOpened();
  static void onMenuClosed();
  // The quit path: 1 and 3 quit, 2 closes the menu; the label of |arg|.
  const char* done(int arg);

  // The in-game menu's label operations (DRAVMenu.cpp): a > 0 acts for
  // entry a and names it, a < 0 only names entry -a. The menu controller is
  // the one that opened the menu.
  const char* menuSwitchView(int arg);
  const char* menuCollisionFlags(int arg);
  const char* menuCameraCollisions(int arg);
  const char* menuContinue(int arg);
  // 1 and 3 restart, 2 closes the menu one level.
  const char* menuRestart(int arg);
  const char* menuSaveStats(int arg);
  const char* menuAIDebug(int arg);
  // The first player's car takes place |arg| - 1.
  const char* menuFinish(int arg);
  const char* menuVibration(int arg);
  // Bit |arg| - 1 of the menu controller's HUD mask.
  const char* menuHudOption(int arg);
  const char* menuMuteSfx(int arg);
  const char* menuMuteMusic(int arg);
  const char* menuStereo(int arg);
  // What the menu reaches of player i (DRAVPlayerLinks.cpp): its mini-map,
  // current camera, HUD mask and race car; null without that player.
  Map* playerMap(int i) const;
  OrbitCamera* playerCamera(int i) const;
  void applyHudMask(int i, int32_t mask);
  Car* playerRaceCar(int i) const;
  InGameMenu inGameMenu;

  // The initialisation steps, in the order init runs them.
  void setDefaults();                 // 1
  void configureFromScript();         // 2
  void passDeviceSettings();          // 3
  void setUpMemory();                 // 4
  void rewriteFileNames();            // 5
  void sizeLoadingScreen();           // 6
  void loadDataFiles();               // 7
  void buildNameMatcher();            // 8
  void initLoadedObjects();           // 9
  void findSkidTextures();            // 10
  void loadSectionsAndFades();        // 11
  void setPacketSize();               // 12
  void createViewer();                // 13
  void installViewerHooks();          // 14
  void registerLines();               // 15
  void createPhysics();               // 16
  void setUpSound();                  // 17
  void loadSoundTriggers();           // 18
  void applySoundOptions();           // 19
  void findReflections();             // 20
  void flagGeometry();                // 21
  void limitSpecularLights();         // 22
  void dressCars();                   // 23
  void initPlayers();                 // 24
  void makeTexts();                   // 25
  // The window, opened once, with the viewer's render state.
  void openWindow();
  void makeLogo();                    // 26
  void buildMenus();                  // 27
  void armCheckpoints();              // 28
  void setUpLightGroups();            // 29
  void chooseShadowCasters();         // 30
  void createWeatherAndGlare(int views);  // 31
  void setSplitScreenScale();         // 32
  void findSparksAndCountdown();      // 33
  void setUpTriggersAndParticles();   // 34
  // Step 34's parts: the reflection triggers' listeners and textures; the
  // static systems, collision pool and particle triggers.
  void setUpReflectionTriggers();
  void setUpParticles();
  void finishNames();                 // 35
  void makeTransitions();             // 36
  void switchCrashProtection();       // 37
  void closeLoadingScreen();          // 38
  void setUpForceFeedback();          // 39
  void unlockMenu();                  // 40

  // The players' calls (DRAVPlayers.cpp): each frame after the physics
  // step, at every race restart, before and after each view is drawn (the
  // opponent markers), and from the statistics overlay (the mini-maps).
  void updatePlayers();
  void resetPlayers();
  void preDrawPlayers();
  void postDrawPlayers();
  void drawPlayerMaps();
  // The viewer's pre-draw and post-draw hooks call the players.
  void installPlayerHooks();
  // The number of the view being drawn among the players' views (1 for the
  // first player's, 2 for the second's), whatever the viewer's slots; 1 for
  // a view of no player.
  int32_t drawnViewNumber() const;

  // Every line of the first world snapped onto the road and registered in
  // the grid cells (step 15 in the physics mode).
  static void registerLinesInGrid();

  // Particle systems of step 34: a free (finished) pooled system, else the
  // least recently used; null for an empty pool or when the owner's effect
  // of this record still runs. Records that name one trigger each run an
  // effect of their own there.
  Particle::System* acquireParticleSystem(const void* owner, const ParticleTriggerRecord* record);
  static void onParticleTrigger(int value, void* binding, GroupCollisionData& query, Sceno::Trigger* trigger);

  // The trigger effects (DRAVTriggers.cpp). A pooled system for the owner:
  // null for an empty pool or while the owner's effect still runs; else a
  // finished slot, or the least recently used one, moved to the front.
  Particle::System* acquireCollisionSystem(const void* owner, const ParticleTriggerRecord* record, Car* car);
  // A body's collision callback: the first hit of the race starts the
  // record's effect at the hit object.
  static void onParticleCollision(void* body, void* binding, const Contact& contact);
  // A reflection trigger's listener: the cars whose body entered take its
  // textures for this frame and view.
  static void onReflectionTrigger(int value, void* record, Sceno::Movable* object);
  // Each frame while not paused: the running effects follow their objects
  // and their handlers run.
  void updateParticleTriggers();
  // At a race start: every pooled system off, the slots unused, the bodies'
  // fired marks cleared.
  void resetParticleTriggers();
  // At a restart: every glass group shown again, its triggers enabled.
  void restoreGlass();
  // After each view's world pass (the viewer's world-pass hook): every
  // enabled particle system that has an array (the cars', the static, the
  // pooled ones), in its world place, queued for the view's transparent
  // lists, drawn with the world's layers; the systems are no movables of
  // the grid.
  static void queueParticleSystems(Lumo::RenderState& rs);
  static int onWorldPass(void* game);
  // sceneview's effects demo: one effect per record at an owner, and glass
  // breaking in any race state.
  bool effectsDemo = false;

  // Data, memory and mode.
  rt::string mcDir;
  rt::vector<rt::string> qzFiles;
  int32_t memoryInitSize = 512000;
  int32_t vif1PacketBufferSize = -1;
  int32_t mode = VIEWER;
  bool showDebugMenu = true;
  bool drawSplitLine = false;
  bool enableCrashProtection = false;
  bool AIDebug = false;
  // World and track.
  float gridCellTopHeight = 10.0f;
  bool forceGridCellTopCalc = false;
  int32_t raceDirection = CLOCKWISE;
  Math::Vector3 startPosition{0, 0, 0};
  Math::Angle startHeading{0.0f};
  rt::vector<rt::string> checkpointNames;
  float billboardFarDist = -1.0f;
  float billboardFarBias = 1.0f;
  rt::vector<rt::string> headlightedGeometry, shadowedGeometry, unShadowedGeometry;
  rt::string sparkGeoName;
  float sparkFrequency = 0.01f;
  rt::vector<rt::string> skidTextureNames;
  int32_t skidNumPoints = 60;
  float skidHeight = 0.4f;
  int32_t waterNumPoints = 30;
  int32_t waterNumFadePoints = 3;
  float waterHeight = 0.8f;
  float waterFadeCutoff = 0.15f;
  rt::string reflectionGeoName, buildingReflectGeoName;
  // Lighting and weather.
  char* defaultLightGroupName = nullptr;
  rt::vector<rt::string> triggerLightGroupNames;
  bool useGlobalShadowSpecularColor = false;
  Math::Vector4 globalShadowSpecularColor{0.25f, 0.25f, 0.25f, 0.25f};
  float imShininessScale = 1.0f;
  rt::vector<rt::string> castShadowsLights, specularLights;
  bool enableLightning = false;
  rt::string lightningSoundFilename;
  int32_t lightningSoundPriority = 0;
  bool enableLensGlare = false;
  // Effects and sound.
  rt::string breakSoundFilename;
  int32_t breakSoundPriority = 0;
  rt::vector<rt::string> staticParticleSystems;
  ReflectionTriggerList reflectionTriggers;
  ParticleTriggerList particleTriggers;
  int32_t maxCollisionParticleSystems = 0;
  rt::string buzzer321SoundFilename, buzzerStartSoundFilename;
  // Race flow.
  PlayerList players;
  bool doCountdown = false;
  float flyinLength = 5.0f, countdownLength = 4.0f, finishLength = 3.0f, statsLength = 30.0f;
  rt::vector<rt::string> countdownSpriteNames;
  SpriteDef finishSpriteDef, menuBorderSpriteDef;
  bool freezeAfterCountdown = false;
  bool demoMode = false;
  float fadeTime = 0.25f;
  Math::Vector3 fadeColor{0, 0, 0};
  // Texts, fonts and colours.
  float infoFadeInTime = 1.0f, infoOnTime = 5.0f, infoFadeOutTime = 1.0f, infoOffTime = 30.0f;
  rt::string infoTopFontName;
  int32_t infoTopFontSize = 0;
  float infoTopScale = 1.0f;
  rt::string infoBottomFontName;
  int32_t infoBottomFontSize = 0;
  float infoBottomScale = 1.0f;
  rt::string raceStatsFontName;
  int32_t raceStatsFontSize = 0;
  float raceStatsScale = 1.0f;
  rt::string generalFontName;
  int32_t generalFontSize = 0;
  float exitScale = 1.0f;
  ColorRGBA8 generalColor, effectColor;
  rt::string specialCharactersTexture;
  bool showDotDotDot = true;
  // The race's texts and the in-game menu's labels, in key order.
  static constexpr int32_t kLabels = 46;
  static const char* const kLabelKeys[kLabels];
  rt::string labels[kLabels];
  const rt::string& label(const char* key) const;

  // Run-time fields.
  int32_t raceState = 0;
  Viewer* viewer = nullptr;
  RaceResult* raceResult = nullptr;
  LoadingScreen* loadingScreen = nullptr;
  HighScoreRecord* lapRecords = nullptr;
  int32_t lapRecordCount = 0;
  HighScoreRecord* raceRecords = nullptr;
  int32_t raceRecordCount = 0;
  ImageTexture* reflectionTexture = nullptr;
  ImageTexture* buildingReflectionTexture = nullptr;
  LightGroup* defaultLightGroup = nullptr;
  Sound::Source *lightningSound = nullptr, *breakSound = nullptr, *buzzer321Sound = nullptr,
                *buzzerStartSound = nullptr;
  Sceno::MovableBillboard* sparkBillboard = nullptr;
  SectionProperties::Table sectionTypes{};
  rt::vector<ImageTexture*> skidTextures;
  Array<SpriteDef*> countdownSpriteDefs;
  Sprite* logoSprite = nullptr;
  Text2D *standingsText = nullptr, *generalText = nullptr, *infoTopText = nullptr, *infoBottomText = nullptr;
  Sceno::Lightning* lightning = nullptr;
  Sceno::LensGlare* lensGlare = nullptr;
  FastMatcher* geometryMatcher = nullptr;
  rt::vector<rt::string> extraDataFiles;
  rt::vector<rt::string> platformFiles;
  std::map<const Line*, rt::string> lineNames;
  Math::Vector3 startPoint{0, 0, 0};
  int32_t armedCheckpointTriggers = 0;
  int32_t lightningFlashes = 0;
  Physics* physics = nullptr;
  FadeIn* fadeIn = nullptr;
  FadeOut* fadeOut = nullptr;
  SoundTriggerManager* soundTriggers = nullptr;
  rt::vector<LightGroupDef*> triggerLightGroups;
  float soundVolume = 0.0f;
  int32_t frameCounter = 0;
  int32_t lastSteppedFrame = -1;
  int32_t countdownSpriteIndex = -1;
  int32_t reverbOwner = -1, reverbSection = -1;
  float infoClock = 0.0f;
  // The "Finish" labels past the fixed table, made on first use.
  std::map<int32_t, rt::string> finishLabels;

  // The particle systems of step 34.
  struct ParticleSlot {
    const void* owner = nullptr;
    Particle::System* system = nullptr;
    const ParticleTriggerRecord* record = nullptr;
    Car* car = nullptr;
  };
  // The statics and triggers of a "Glass?" record (the names after those six
  // characters match them): hidden and ignoring collisions once it fires.
  struct GlassGroup {
    rt::vector<Sceno::Static*> statics;
    rt::vector<Sceno::Trigger*> triggers;
    // Broken once, until a restart restores it: later hits do nothing.
    bool broken = false;
  };
  rt::vector<Particle::System*> staticSystems;
  rt::vector<ParticleSlot> particlePool;
  rt::vector<Particle::System*> particleTemplates;
  int32_t boundParticleTriggers = 0;
  int32_t boundParticleBodies = 0;
  const GlassGroup* glassGroup(std::size_t record) const;
  // Every glass group (DRAV's list).
  rt::vector<GlassGroup*> glassGroups;

  // The race flow (DRAVRace.cpp): the race states, the frame hooks and the
  // quit path, over a RaceHost (the game's own unless one is set).
  enum RaceState : int32_t {
    QUIT = 0, RESTART_FADE = 1, FLY_IN = 2, COUNTDOWN = 3, START = 5, RACING = 6, FINISH = 7, STANDINGS = 8,
    REPLAY = 9
  };
  // The race was left, not restarted for a replay.
  static inline int32_t quitFlag = 0;
  // The seed of the last race start: the low 27 bits of the time base.
  static inline uint32_t aiSeed = 0;
  void setRaceHost(RaceHost* host) { raceHost_ = host; }
  RaceHost& raceHost();
  void restartRace();
  void startRace();
  // One frame of the race; 0 ends the viewer loop.
  int update();
  bool updateInfoFade();
  void updateView();
  void drawView();
  void drawStats();
  void playBuzzer(bool start);
  bool allPlayersFinished();
  bool anyPlayerPressed();
  // The standings bytes of this frame (Text2D control bytes); `width`
  // measures a line's bytes in the standings font.
  using WidthFunction = int (*)(const unsigned char* bytes, int length, void* user);
  rt::string standingsBytes(WidthFunction width, void* user);
  // The race state, with one log line when it changes.
  void setRaceState(int32_t state);
  // The camera's distance of the fly-in at heading h: bounded near 90
  // degrees, where 1/cos h grows without end.
  static float flyinDistance(const CameraParams& params, Math::Angle heading);
  static CameraPose flyinPose(const CameraParams& params, float s, int32_t gridPosition);
  static float easeInOut(float x);
  static int onUpdate(void* game);
  static int onPreDrawView(void* game);
  static int onPostDrawView(void* game);
  static int onStatistics(void* game);
  rt::vector<Sprite*> countdownSprites;
  Sprite* finishSprite = nullptr;
  float finishStart = 0.0f, standingsStart = 0.0f;
  bool musicStopped = false;
  uint64_t updateCycles = 0, listenerCycles = 0;

 private:
  struct ParticleBinding;
  static void lightningFlashed(void* game);
  // The effects' handlers, with starting 1 when the effect begins.
  static void garbageDirectionEffect(ParticleBinding& binding, Particle::System& system, bool starting, Car* car);
  static void glassEffect(ParticleBinding& binding, Particle::System& system, bool starting, Car* car);
  void startEffect(ParticleBinding& binding, Particle::System& system, Car* car);
  void releaseParticleBindings();
  static void checkpointTouched(int checkpoint, void* game, Sceno::Movable* body);
  std::deque<ParticleBinding>* particleBindings_ = nullptr;
  RaceHost* raceHost_ = nullptr;
  RaceHost* ownRaceHost_ = nullptr;
  void stepRaceStates(RaceHost& host, float t, float now);
  void flyIn(RaceHost& host, float t);
  void countdown(RaceHost& host, float t);
  void finishDisplay(RaceHost& host, float now);
  void updateRaceStats(RaceHost& host);
  void updateReverb(RaceHost& host);
  void writeFrameTexts(RaceHost& host);
  // The race's moments kept as frames (--host-frames) whatever the frame
  // count between them: the grid at the countdown, the standings as they
  // open, the results once every car is in (DRAVFrames.cpp).
  void keepMomentFrames(RaceHost& host);
  int32_t momentState_ = -1, momentFrames_ = 0, resultsFrames_ = 0;
  bool resultsKept_ = false;
  void holdForStart(RaceHost& host);
  void leaveDemo(RaceHost& host, const char* reason, int code, const char* file, int line);
};

// Where a fired trigger's effect stands, from the record's tracking-mode name
// (any other name is MOVE_TO_COLLISION).
enum TrackingMode : int32_t {
  MOVE_TO_COLLISION = 0,
  SPAWN_AT_OBJECT = 1,
  SPAWN_AT_OBJECT_INITIAL = 2,
  MOVE_WITH_OBJECT = 3,
  MOVE_TO_OBJECT = 4,
  TRACK_NONE = 5
};
TrackingMode trackingMode(const rt::string& name);
