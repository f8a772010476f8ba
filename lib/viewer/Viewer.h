// The application object of the viewer framework: one per run, configured
// from the script object "viewer" of the class "Viewer". It owns the frame
// loop (`run`): timing, input, the game's hooks, the particles, the previous
// frame's packet sent while the next one is drawn, the views, statistics,
// sprites, text, and the end-of-frame mark whose VIF1 interrupt times VU1.
//
// Drawing runs one frame behind: the packet built during frame N is closed
// at its end and sent at the start of frame N+1 (`endFrame`), while N+1
// builds into the render state's other packet; the pixel queries asked in
// frame N are answered once its packet is drawn. The VIF1 handler
// (`vif1Handler`, installed on INTC_VIF1 by the set-up) runs where VIF1 takes
// the mark, on the main thread.
//
// The set-up (`init`, `initMenu`) makes the controllers, the text areas and
// the debug menu (`Viewer::Menu`) and installs the VIF1 handler; the frame
// loop's menu step (`handleMenuToggle`) opens, runs and closes the pause or
// debug menu.
//
// Names across the libraries: `addPreRenderMovable` takes (movable, target);
// the game module's (node, int) adapts at its side.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Camera.h"
#include "lib/config/ConfigObject.h"
#include "lib/config/VectorConverters.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"
#include "lib/util/Containers.h"
#include "lib/viewer/OrbitCamera.h"
#include "lib/viewer/TopCamera.h"

class FastMatcher;
class ImageTexture;
class MenuItem;
class Sprite;
class SubMenu;
class Text2D;
class Transition;
class UI;
class View;
namespace Psx2 {
class Packet;
struct ChainRecord;
}  // namespace Psx2
namespace Lumo {
class RenderState;
class Window;
}  // namespace Lumo
namespace Sound {
class BGMChannel;
class Context;
class Listener;
class Source;
}  // namespace Sound
namespace Sceno {
class Movable;
class World;
}  // namespace Sceno

class Viewer : public ConfigObject {
 public:
  // drawMode's low four bits; bit 4 the collision view, the bits above the
  // collision-geometry set shown.
  enum DrawMode : int32_t { NORMAL = 1, WIREFRAME = 2, COLOR_POLYS = 3 };

  // A frame hook: the function gets the user pointer; 0 from the update hook
  // ends the loop after the frame.
  struct Hook {
    int (*function)(void* user) = nullptr;
    void* user = nullptr;
  };

  // Cycles of the time base.
  struct FrameTimer {
    uint64_t elapsed = 0;
    uint64_t start = 0;
    void stamp();
    // elapsed = now - start.
    void stop();
    // elapsed += now - start.
    void add();
  };

  struct PreRenderPair {
    Sceno::Movable* movable;
    ImageTexture* target;
    // The first world when the pair was added: the pair goes with it.
    Sceno::World* world;
  };

  // Milliseconds per cycle and seconds per cycle of the statistics.
  static constexpr double kMsPerCycle = 3.39084204e-6;
  static constexpr float kSecondsPerCycle = 3.390842e-9f;
  static constexpr float kMaxDelta = 1.0f;
  static constexpr float kMinDelta = 0.008333334f;
  static constexpr float kLongFrameDelta = 0.016666668f;
  // Frames slower than this many milliseconds get the console line.
  static constexpr double kSlowFrameMs = 90.0;
  static constexpr int32_t kTransparentLists = 5;
  // The last quadword of VU1 data memory: rejected, clipped, -, measuring mode.
  static constexpr uint32_t kVu1Counters = 0x1100C000 + 0x3FF0;
  static constexpr uint32_t kVif1Fbrst = 0x10003C10;

  static Class* describe();
  Class* getClass() override { return describe(); }

  // Configures from "viewer", then builds the window, the render state, the
  // default view and the immediate-mode buffers, uploads the VU0 program and
  // applies the scene-wide settings. `mode` is kept and has no effect.
  Viewer(FastMatcher* geometryMatcher, int mode);
  // The configuration values, the views it made, the pre-render list and
  // its render state go (the game keeps its viewer for the run).
  ~Viewer() override;
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // The loop; a negative bgmTrack starts no music. Clears quit on entry and
  // returns once quit is set at the end of a frame.
  void run(int bgmTrack);
  int callUpdateHook();
  int callPreDrawHook();
  // Per view, after the world's visibility pass and before the layers are
  // drawn: what the caller adds to the drawing lists is drawn with the
  // world (queued in the pre-draw hook, it would be drawn, and its lists
  // emptied, with the sky's backdrop, under the world).
  int callWorldPassHook();
  int callPostDrawHook();
  void beginPass();
  void finishFrame();
  void endFrame();
  // The current packet, closed by finishFrame, with the frame's statistics
  // steps (the timing bars), ended and sent: what the next frame's endFrame
  // would send, for a host that drains the loop. The next frame builds into
  // the other packet, so nothing goes twice.
  void sendFrame();
  int pollWindowAndInput();
  // The menu is shown, or the top camera (while topView is on) or the
  // current camera is being steered.
  bool isPaused();
  // The menu handling's camera step: the top camera while topView is on,
  // else the current camera when it is an orbit camera, steered for the
  // frame's delta.
  void steerCameras();
  // The first active view's camera, else the first view's with one, else null.
  Camera* getCurrentCamera();
  void restoreCamera();
  void setViewCamera(Camera* camera);
  void addPreRenderMovable(Sceno::Movable* movable, ImageTexture* target);
  // Every pair of the movable.
  void removePreRenderMovable(const Sceno::Movable* movable);
  const Array<PreRenderPair>& getPreRenderList() const { return preRenderList; }
  void addView(View* view);

  // The frame delta from the time base, the frame counter, the VU1 program
  // and the immediate-mode buffers; the running time.
  float updateTiming();
  void drawStatistics();

  // Background music and the menu's sounds. setupSound starts the sound
  // client and makes the menu's context (a listener, the back, hover and
  // click sounds named by the keys) and music channel 0 with the tracks of
  // BGMFilenames found on the disc; the playlist is remapped onto them (and
  // shuffled with BGMShuffle). Every start stops what plays first. Without
  // sound the music operations do nothing (setMusicVolume still stores).
  void setupSound();
  void playBGMTrack(int track, int loop);
  void nextBGMTrack();
  void stopBGM();
  void setBGMVolume(float factor);
  void setMusicVolume(float volume);
  void setBGMStereo(int stereo);
  void suspendBGM();
  void updateMenuSound();

  // The debug dumps. Selected (a positive press), writes the GS texture
  // memory listing to "host0:TextureMemory.txt" and the VU1 data memory to
  // "host0:vu1MemDump.dat", and asks the frame end for the DMA dump; always
  // returns "Print Texture Memory". The files are opened for writing without
  // truncation: a longer old dump keeps its tail beyond the new text.
  const char* printTextureMemory(int press);
  // Set by printTextureMemory; the frame end then writes the chain of
  // dmaDumpChain (the last frame packet sent) to "host0:dmaDump.dat" and
  // ends the program with status 0.
  static inline int32_t dmaDumpRequested = 0;
  static inline const Psx2::ChainRecord* dmaDumpChain = nullptr;

  // The VIF1 interrupt: counts, stamps VU1's time, cancels the stall.
  static int vif1Handler(int cause);

  // The debug menu: the tree of label-function entries (ViewerMenu.h).
  class Menu;
  // A label function: a positive press performs the entry's action; every
  // call returns the label for the state after it.
  using LabelFunction = const char* (Viewer::*)(int press);
  struct MenuCondition {
    MenuItem* item;
    int (*condition)();
  };

  // The race set-up: the controllers (and split-screen clipping and fog with
  // two), the first world's visibility lists and budgets, the orbit camera,
  // the painters' passes and the movables' families, the VIF1 handler, the
  // "Texture" settings, the high-priority textures, combine-draw, billboard
  // distances and the end screens' sprites; with enableSound, the sound set-up.
  void init(FastMatcher* geometryMatcher, int twoControllers, int mapping1, int mapping2);
  // The menu tree and the statistics, main and help text areas.
  void initMenu(int debugEntries, int showDebugMenu);
  void addProgramMenuItems(SubMenu* target);
  // Clears the depth-write skip of every mesh of the forceZBufferUpdateGeos
  // geometries; each run of the loop, so later loads take part too.
  void applyForceZBufferUpdateGeos();

  // The frame loop's menu step: the soft-reset hold, opening (START, or an
  // unplugged controller outside demoMode), one frame of the open menu and
  // its closing, the camera steering while none is open, the freeze and the
  // screen reset. Always 1.
  int handleMenuToggle();
  void checkSoftReset();
  // The help line of the open pause menu: which controller is missing, else
  // the top-level or the sub-menu help.
  void writeMenuHelp();
  // Each end screen alone until 10,000 ms have passed or SELECT's function
  // goes down on controller 1.
  void showEndScreens();
  void closeMenu();
  void resetMenu();
  void addMenuCondition(MenuItem* item, int (*condition)());
  void drawMenu();
  // The active transition's drawing; it is dropped once it has ended.
  void drawTransition();

  // The text areas' accessors: the statistics area while the switch is on,
  // else null.
  Text2D* rankDebugText() { return drawRankDebug ? statsText : nullptr; }
  Text2D* racingLineDebugText() { return drawRacingLineDebug ? statsText : nullptr; }
  Text2D* resetLineStatsText() { return drawResetLineStats ? statsText : nullptr; }
  Text2D* cameraStatsText() { return drawCameraStats ? statsText : nullptr; }
  Text2D* directorDebugText() { return drawDirectorDebug ? statsText : nullptr; }
  Text2D* tachDebugText() { return drawTachDebug ? statsText : nullptr; }
  Text2D* particleStatsText() { return drawParticleStats ? statsText : nullptr; }
  Text2D* appStatsText() { return drawAppStats ? statsText : nullptr; }
  Text2D* gfxStatsText() { return drawGfxStats ? statsText : nullptr; }

  // The menu's label functions (ViewerMenuLabels.cpp).
  const char* drawModeLabel(int press);
  const char* mainTextLabel(int press);
  const char* linesLabel(int press);
  const char* shadowsLabel(int press);
  const char* headlightsLabel(int press);
  const char* texturesLabel(int press);
  const char* movablesLabel(int press);
  const char* staticInstancesLabel(int press);
  const char* coplanarsLabel(int press);
  const char* solidsLabel(int press);
  const char* transparentsLabel(int press);
  const char* billboardsLabel(int press);
  const char* skyLabel(int press);
  const char* spritesLabel(int press);
  const char* clearLabel(int press);
  const char* cullingLabel(int press);
  const char* resetTextureMemoryLabel(int press);
  const char* lodLabel(int press);
  const char* reflectLitLabel(int press);
  const char* reflectPainterLabel(int press);
  const char* reflectPainterPassLabel(int press);
  const char* dynamicReflectionLabel(int press);
  const char* layerLabel(int press);
  const char* visibilityLabel(int press);
  const char* lodKLabel(int press);
  const char* lodLLabel(int press);
  const char* triMeshKLabel(int press);
  const char* privateLodLKLabel(int press);
  const char* screenResolutionLabel(int press);
  const char* shininessLabel(int press);
  const char* globalShininessLabel(int press);
  const char* viewLabel(int press);
  const char* superLODLabel(int press);
  const char* barsLabel(int press);
  const char* gfxStatsLabel(int press);
  const char* appStatsLabel(int press);
  const char* particleStatsLabel(int press);
  const char* tachDebugLabel(int press);
  const char* cameraStatsLabel(int press);
  const char* resetLineStatsLabel(int press);
  const char* racingLineDebugLabel(int press);
  const char* directorDebugLabel(int press);
  const char* rankDebugLabel(int press);
  const char* timeVU1Label(int press);
  const char* normalsLabel(int press);
  const char* cursorLabel(int press);
  const char* exclusionsLabel(int press);
  const char* saveVisibilityListsLabel(int press);

  // Keys.
  char* visibilityListsPath;
  char* exclusionsPath = nullptr;
  int32_t buildVisibilityLists = 0;
  rt::vector<rt::string> visabilityBuildLines;
  float visabilityListStep = 3.0f;
  float visabilityListWallDist = 2.0f;
  float visabilityListAboveRoad = 2.5f;
  int32_t visabilityListPixelThreshold = 4;
  int32_t hiResVisList = 0;
  int32_t ignoreTopDrawFlag = 0;
  rt::vector<Math::Vector3> additionalVisibilityPoints;
  rt::vector<Vector3Pair> additionalVisibilityShots;
  rt::vector<rt::string> visabilityListHideGeos;
  rt::vector<rt::string> visabilityIgnoreGeos;
  int32_t drawMode = NORMAL;
  int32_t drawStats = 1;
  int32_t drawGfxStats = 0;
  int32_t drawAppStats = 0;
  int32_t drawMainText = 1;
  int32_t drawParticleStats = 0;
  int32_t drawTachDebug = 0;
  int32_t drawDirectorDebug = 0;
  int32_t drawCameraStats = 0;
  int32_t drawPerformaceBars = 0;
  int32_t maxDrawPolys = 50000;
  float farClippingDistance = 2000.0f;
  float splitScreenFarClippingDistance = 2000.0f;
  Math::Vector3 cameraInitAt{-1000.0f, -1000.0f, -1000.0f};
  Math::Angle cameraInitHeading{0.0f};
  Math::Angle cameraInitPitch = Math::Angle::fromDegrees(-20.0f);
  float cameraInitDist = -1.0f;
  Math::Angle cameraInitFOV = Math::Angle::fromDegrees(60.0f);
  int32_t screenWidth = 512;
  int32_t screenHeight = 448;
  int32_t fullScreen = 0;
  int32_t highRes = 0;
  int32_t noDraw = 0;
  int32_t demoMode = 0;
  char** highPriorityTextures = nullptr;
  int32_t highPriorityTexturesLength = 0;
  // The names the script gave highPriorityTextures.
  int32_t highPriorityTexturesGiven = 0;
  rt::vector<rt::string> combineDrawGeos;
  rt::vector<rt::string> forceZBufferUpdateGeos;
  rt::vector<StringFloatPair> maxBillboardDistance;
  static inline int32_t enableSound = 1;
  rt::string menuHoverSoundFilename, menuClickSoundFilename, menuBackSoundFilename;
  float menuHoverSoundVolume = 1.0f, menuClickSoundVolume = 1.0f, menuBackSoundVolume = 1.0f;
  rt::vector<rt::string> BGMFilenames;
  rt::vector<int> BGMPlaylist;
  int32_t BGMShuffle = 0;
  int32_t enableFog = 1;
  Math::Vector4 fogColor{0.75f, 0.75f, 0.75f, 1.0f};
  float fogNear = 30.0f;
  float fogFar = 1000.0f;
  float splitScreenFogFar = 1000.0f;
  float fadeFar = 100.0f;
  Math::Vector3 clearColor{0.7f, 0.7f, 0.7f};
  int32_t imBufferSize = 215;
  int32_t imUseRef = 0;
  Math::Angle lodKNominalFOV = Math::Angle::fromDegrees(60.0f);
  float lodKMultiplier = 16.0f;
  float splitScreenMultiplier = 0.4f;
  rt::string pntsFile;
  rt::vector<int> transpListsLengths;
  int32_t enableLOD = 1;
  float coplanarMinDistSquared = 5000.0f;
  float coplanarMaxDistSquared = 20000.0f;
  float coplanarMinOffset = 10000.0f;
  float coplanarMaxOffset = 60.0f;
  rt::string pauseString, pause1String, pause2String, menuHelpString, menuTopHelpString;
  rt::string controller1String, controller2String, controller12String;
  float softResetTime = 0.0f;
  rt::vector<rt::string> endScreens;
  rt::vector<rt::string> deleteImageList, deleteImageExcludeList;
  rt::string menuFontName;
  int32_t menuFontSize = 0;
  float menuHelpScale = 1.0f;

  // Run-time members.
  int32_t mode;
  int32_t quit = 0;
  int32_t hooksEnabled = 1;
  Hook updateHook, preDrawHook, worldPassHook, postDrawHook, statisticsHook, softResetHook;
  OrbitCamera orbitCamera;
  Sound::Context* menuSoundContext = nullptr;
  Sound::Listener* menuListener = nullptr;
  Sound::Source *menuHoverSound = nullptr, *menuClickSound = nullptr, *menuBackSound = nullptr;
  Sound::BGMChannel* bgmChannel = nullptr;
  int32_t bgmTrack = -1;
  int32_t bgmPlaylistPlaying = 0;
  float musicVolume = 1.0f;
  TopCamera topCamera;
  Lumo::RenderState* renderState = nullptr;
  Lumo::Window* window = nullptr;
  Array<View*> views;
  int32_t currentViewIndex = 0;
  Array<PreRenderPair> preRenderList;
  int32_t dynamicReflectionDraw = 1;
  UI* controller1 = nullptr;
  UI* controller2 = nullptr;
  Menu* menu = nullptr;
  // Shown while the pause menu is open (the game's, without the debug menu).
  Sprite* pauseSprite = nullptr;
  Array<MenuCondition> conditionalItems;
  void (*menuOpenedCallback)() = nullptr;
  void (*menuClosedCallback)() = nullptr;
  // Seconds the soft-reset function has been held, per controller.
  float softResetHold[2] = {0.0f, 0.0f};
  Array<Sprite*> endScreenSprites;
  int32_t menuShown = 0;
  int32_t closeMenuRequest = 0;
  int32_t menuController = 0;
  int32_t debugMenu = 1;
  int32_t menuDisabled = 1;
  Text2D* statsText = nullptr;
  Text2D* mainText = nullptr;
  Text2D* helpText = nullptr;
  // Where each frame's statistics text also goes (a host's log), or nowhere.
  std::ostream* statisticsEcho = nullptr;
  float deltaTime = 0.0f;
  int32_t timeVU1Request = 0;
  int32_t screenMode = 0;
  Transition* activeTransition = nullptr;
  int32_t topView = 0;
  // The debug switches of the views: no backdrop or glare; the colour clear
  // of each view; the lines in their colours; the solid and transparent
  // list of each layer (2L and 2L + 1).
  int32_t hideSky = 0;
  int32_t clearFrameBuffer = 0;
  int32_t showLines = 0;
  int32_t layerSwitches[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  int32_t showNormals = 0;
  int32_t drawAll = 0;
  int32_t hideSprites = 0;
  // The menu's other switches: game debug lines, the scene graph's mirrors.
  int32_t drawResetLineStats = 0;
  int32_t drawRacingLineDebug = 0;
  int32_t drawRankDebug = 0;
  int32_t visListsEnabled = 1;
  int32_t hideStaticInstances = 0;
  int32_t showMovables = 1;
  int32_t highlightExclusions = 0;
  // The fog range the top view saved; -1, -1 while none is.
  float savedFogNear = -1.0f, savedFogFar = -1.0f;

  // The frame timers, in the statistics' order.
  FrameTimer frameTime, muTime, drawTime, textTime, updateTime, preDrawTime, statisticsTime, swapTime, worldTime,
      solidTime, transparentTime, decalsTime, dynamicGeometryTime, viewsTime, preRenderTime, gsWaitTime, dmaTime;
  // The two reference readings of updateTiming, this frame's and the last.
  uint64_t referenceTime = 0, previousReferenceTime = 0;

  // Written by the VIF1 handler and the statistics.
  static inline volatile int32_t vu1InterruptCount = 0;
  static inline volatile uint64_t vu1Cycles = 0;
  static inline volatile uint64_t vu1Start = 0;
  static inline int32_t vu1Rejected = 0;
  static inline int32_t vu1Clipped = 0;
  // The VU1 profiling figures (cycles per vertex, milliseconds) and the DMA rate.
  struct Vu1Profile {
    float total = 0, dma = 0, noClip = 0, vu1 = 0;
    float totalMs = 0, dmaMs = 0, noClipMs = 0, vu1Ms = 0;
    float dmaRate = 0;
  };
  static Vu1Profile vu1Profile;
  // The frame whose graphics lines are written; -1 before any.
  static inline int32_t gfxStatsFrame = -1;

 private:
  // The statistics steps of endFrame: VU1 counters and profiling, bars,
  // slow-frame line.
  void frameStatistics();
  void stepVu1Profile();
  void drawPerformanceBars();
  void reportSlowFrame();
  void writeGraphicsLines();
  void preRenderPasses();
  void prunePreRenderList();
  void closePacket();
  static void sendPacket(Psx2::Packet& packet);
  // Stops the music that plays, advancing the channel's playlist.
  void stopPlayingBGM();
  void releaseSound();
  // What init and initMenu made: the menu, its text areas, the pads, the end
  // screens' sprites and the VIF1 handler.
  void releaseMenuParts();
  // The frame end's part of the debug dumps.
  static void writeRequestedDmaDump();

  // One end screen's frames until its time is up or SELECT goes down.
  void showEndScreen(Sprite& sprite);
  void openMenu(int controller);
  void closeOpenMenu();
  void placeOrbitCamera();
  void markHighPriorityTextures();
  void applyCombineDraw(FastMatcher* geometryMatcher);
  void applyBillboardDistances();
  void makeEndScreenSprites();

  View* defaultView_ = nullptr;
  bool ownsTransparentLists_ = false;
  int vif1HandlerId_ = -1;
  UI* ownedPads_[2] = {nullptr, nullptr};
};
