// A race car: a body of the collision system (MovableBody) driven by its
// vehicle simulation (CarSim), with the scene parts its configuration names.
// Car::init (CarInit.cpp) finds the parts and builds the simulation, the
// reflection, trails, particle systems and the race-wide lists; the geometry
// pass (CarGeometry.cpp) places the parts each frame; the step slots are in
// CarStep.cpp.
#pragma once

#include <cstdint>

#include "game/Contact.h"
#include "game/Ghost.h"
#include "game/MovableBody.h"
#include "game/WorldGround.h"
#include "lib/carsim/CarControls.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimPhase.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/Window.h"
#include "lib/math/Matrix3.h"
#include "lib/math/Quaternion.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"
#include "lib/particles/Particle.h"
#include "lib/util/Containers.h"

class CarConfig;
class CarDriverLink;
class CarSim;
class Driver;
class PadDriver;
class FollowCamera;
class ImageTexture;
class ParticleArray;
class RawPainter;
class ReflectLitPainter;
class Replay;
class Spark;
class Text2D;
class Texture;
class TireSpin;
class TireSpray;
class SectionProperties;
class UI;
struct WheelSlot;
namespace Sound {
class Context;
class Source;
}  // namespace Sound
namespace Driving {
class RacingLineData;
}

namespace Lumo {
class RenderState;
}
namespace Sceno {
class DynamicGeometry;
class FadingDynamicGeometry;
class Movable;
class MovableInterpolator;
}  // namespace Sceno

// One tyre-spray entry of a wheel: a surface type with spray or spin, in a
// list in ascending surface type.
struct SprayEntry {
  int32_t surfaceType = 0;
  Particle::System* system = nullptr;
  TireSpray* effect = nullptr;
  SprayEntry* next = nullptr;
  bool sprayInWorldSpace = false;
  bool tireSpin = false;
};

// What a wheel throws: its spray entries, the one in use, its spin system.
struct WheelSpray {
  SprayEntry* entries = nullptr;
  SprayEntry* current = nullptr;
  ParticleArray* sprayArray = nullptr;  // shared by the wheel's spray systems
  ParticleArray* spinArray = nullptr;
  Particle::System* spinSystem = nullptr;
  TireSpin* tireSpin = nullptr;
  bool pending = false;  // draining: a switch waits for the current system's particles
  float spinLevel = 0.0f;  // the smoke shown, fading on the frame clock
};

// One view's look at a halo: two read-backs of a 4 x 3 block.
struct HaloVisibility {
  Lumo::PixelQuery queries[2];
  uint32_t* buffers[2] = {};
};

// What the cars take from the game: the section-type table, the trail
// settings and textures, the pads and wheel slots, the frame record.
struct CarWorld {
  SectionProperties* const* sections = nullptr;  // kSectionTypes entries, or none
  Texture* skidTextures[2] = {};
  int32_t skidNumPoints = 60;
  float skidHeight = 0.4f;
  int32_t waterNumPoints = 30;
  int32_t waterNumFadePoints = 3;
  float waterHeight = 0.8f;
  float waterFadeCutoff = 0.15f;
  UI* pads[2] = {};
  WheelSlot* wheelSlots[2] = {};
  float frameTime = 1.0f / 60.0f;  // the viewer's real frame time, s
  int32_t frameNumber = 0;
};

// One record of damage the car has taken: where (in the car's frame) and
// how hard. Nothing in the game writes them yet; repairDamage clears them.
struct DamageRecord {
  Math::Vector3 point;
  float impulse = 0.0f;
  bool used = false;
};

// The one-shot impact sounds of one collision-sound kind: the sources to
// choose from (none until the first), the one playing, since when (seconds of
// the time base) and how loud it was asked to be.
struct HitSound {
  rt::vector<Sound::Source*> sources;
  Sound::Source* current = nullptr;
  bool playing = false;
  float startTime = 0.0f;
  float volume = 0.0f;
};

// A position of the bookmark resets.
struct Bookmark {
  Math::Vector3 position;
  float value = 0.0f;
};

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
  // The car's sound sources, made in the context and started (CarSound.cpp).
  void initSound(Sound::Context* context);
  void initMenu();
  // The standings in car order (never by address: the order must be the
  // same in every run).
  static void initStandings(const rt::vector<Car*>& all);
  // Each step, with a race line: an exchange sort by aheadOf that leaves
  // finished cars where they stand, then every car's place.
  static void updateStandings();

  // Mode 0 in place, 1 facing the other way, 2 a full reset onto the grid
  // slot with the race state cleared, 3 and 4 the next and previous
  // bookmark (CarReset.cpp).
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
  // Lap timing (CarRace.cpp). A crossing of checkpoint `index` in sequence
  // takes its time and gap, and at the start line times the lap, keeps the
  // ghost lap and the best lap, finishes the car or starts its next lap; one
  // out of sequence is only noted in wrongCheckpoint.
  void crossCheckpoint(int index);
  // The race time from raceClock, in whole hundredths, unless held or done.
  void updateRaceTime();
  // Distance along the race line and the signed offset from it.
  void updateRaceProgress();
  // The car's race ends: held stopped unless handed to its driver.
  void handleFinish(bool handOver, bool recordEnd);
  // Finished at place index p (the standings entry is overwritten), p
  // seconds added to the race time.
  void forceFinish(int place);
  // a ranks before b in the standings.
  static bool aheadOf(const Car* a, const Car* b);
  // Lap, checkpoints, times, distances and gaps as at a race start.
  void resetLapState();
  // The time of lap i: the first lap's end, or the difference of two ends.
  float lapTime(int i) const;
  // A ghost car takes the source's lap and checkpoint state for its HUD.
  void copyLapData(const Car& source);
  void showGhost(GhostBuffer* buffer);
  void hideGhost();
  // The ghost car's transparency from its distance to this car and to the
  // camera.
  void updateGhostFade(const Math::Vector3& cameraPosition);
  // The ghost file's header for a lap of `lapTime` recorded by this car,
  // its sample count `samples`.
  void ghostFileHeader(uint8_t (&header)[GhostBuffer::kFileHeader], int32_t samples, float lapTime) const;
  static constexpr const char* kGhostFileName = "iop$ghost.gst";

  // Resets (CarReset.cpp). The automatic test: far outside or below the
  // world, or stuck on its roof.
  bool needsReset();
  // The pose of a reset by mode, on the reset lines when there are any.
  void resetPosition(int mode);
  // The position lifted onto the ground under the four wheels; false when
  // the rays find none (the position unchanged).
  bool findGround(Math::Vector3& position, const Math::Matrix3& orientation) const;

  // Before a view is drawn (CarHalos.cpp): the halos of the lamps facing
  // its camera shown at their visible share or hidden, the light
  // reflections placed for it or hidden. The view is currentView (1 or 2).
  void updateLightHalos(Lumo::RenderState& renderState);
  void placeLightReflections(float facing, const Math::Vector3& cameraDirection);
  // The halos' pending read-backs cancelled and their buffers freed.
  void releaseHalos();
  void drawHud(Lumo::RenderState& renderState);
  // The overlay's text, shared by every car (CarHud.cpp).
  static Text2D& bookmarkText();

  // Where the grid slot of `gridPosition` lies from the placed pose, before
  // the ground is found: rows back along the heading, columns to the sides.
  static Math::Vector3 gridSlot(const Math::Vector3& start, float heading, int gridPosition);

  // The part slots, in the order of the set-up's look-ups.
  enum Slot : int32_t {
    kRootSlot, kInCarSlot, kBodySlot, kPhysBodySlot, kShadowSlot,
    kHeadlightsOnSlot, kHeadlightsOffSlot, kTaillightsOnSlot, kTaillightsOffSlot,
    kBrakelightsOnSlot, kBrakelightsOffSlot,
    kHaloHLSlot, kHaloHRSlot, kHaloTLSlot, kHaloTRSlot,
    kWheelFRSlot, kWheelFLSlot, kWheelRRSlot, kWheelRLSlot,
    kBrakeFRSlot, kBrakeFLSlot, kBrakeRRSlot, kBrakeRLSlot,
    kReflectHeadlightLeftSlot, kReflectHeadlightRightSlot, kReflectTaillightLeftSlot,
    kReflectTaillightRightSlot, kReflectBrakelightLeftSlot, kReflectBrakelightRightSlot,
    kAirbrakeSlot0, kAirbrakeSlot1, kAirbrakeSlot2, kAirbrakeSlot3,
    kSlotCount
  };
  Sceno::Movable*& part(Slot slot);
  static const char* slotRole(Slot slot);
  // The first movable matching the pattern that no other car holds in the
  // same slot; a required part not found is fatal, naming car, part and
  // pattern. An optional slot with no pattern stays empty.
  void findMovable(const rt::string& pattern, Slot slot, bool required);
  // A copy of the first movable matching, re-initialised; none without one.
  Sceno::Movable* cloneCar(const char* pattern);
  static void setMeshLayer(Sceno::Movable* movable, int layer);
  // The texture for one painter pass: `with`, or for a crop a crop of the
  // same rectangle of it.
  static Texture* replaceTexture(Texture* old, ImageTexture* with);
  static void replaceTextures(Sceno::Movable* tree, const char* pattern, ImageTexture* with);
  // The reflection of the movable of that name (null and a warning when
  // there is none) and of its children.
  Sceno::Movable* createReflection(const char* name);
  void createChildReflection(Sceno::Movable* source, Sceno::Movable* parent);
  void selectWheelSpray(int wheel, int surfaceType);
  static void setTrackInfo(int checkpoints, bool reverse, const Math::Vector3& start);
  static void wheelConnected(void* car, WheelSlot* slot, int32_t deviceClass, int32_t portId);
  // The pose, wheels, lights, reflection and road-light values of a frame.
  void updateGeometry() override;
  // Per-frame effects (CarEffects.cpp): the wheels' factors, then smoke,
  // spray and sparks, the tyre and wet marks, sounds and force feedback.
  void updateEffects();
  void updateTyreParticles();
  void updateTyreMarks();
  // The section properties under a wheel on the ground; null for none.
  const SectionProperties* sectionUnder(int wheel) const;
  // The wheel's frame lowered to its contact with the ground, in the world.
  Math::Matrix4 wheelContactFrame(int wheel) const;
  // For a full reset: every skid and wet trail emptied; the wheels' spray
  // and spin systems cleared, their smoke and sparks' hold forgotten.
  void resetTrails();
  void clearWheelParticles();
  // Hidden or seen from inside: body, wheels, brakes and reflection hidden
  // and their placement suspended, the interior shown only from inside, the
  // wheels' spin and spray systems off; the lights are left alone.
  void setInCarView(bool hidden, bool inCar);
  // The two reflection textures of the car's painters for the current view:
  // a view's own texture when it was chosen for this view, else the default.
  void selectLightTextures();
  // The game's reflection image: the default first texture, and a
  // "<name>_dynaRef" texture on the car's dynamic-reflection painters.
  void changeTexture(ImageTexture* image);
  // With damage enabled, the physical body's deformable meshes undeformed
  // and the damage records cleared.
  void repairDamage();
  static constexpr int kDamageRecords = 8;
  DamageRecord damageRecords[kDamageRecords];

  // Replays (CarReplay.cpp). A car with a replay buffer records the changes
  // of its controls, step by step, with a position check every 600 steps;
  // played back, the race is simulated again from the start with those
  // controls fed back at the same steps. startRecording empties the stream
  // and marks the car's scene nodes; startReplay rewinds it, clears the mark
  // and fully resets the car (1, nothing done, without a buffer).
  void startRecording();
  int startReplay();
  // The recording mark, flag 8 (levels of detail on) of the geometry flags,
  // on the root and its tree, the wheels, brake lights, airbrakes and the
  // interior, each with its tree.
  void setReplayMark(bool on);
  bool isRecording() const { return replayMode == 2; }
  bool isPlayingBack() const { return replayMode == 1; }
  // x + y + z of the car's position, summed in that order.
  float syncValue() const;
  // The events of this step (recording) and the events due by this step
  // (playing back); called by processInputs for a human-driven car.
  void recordReplayData();
  void loadReplayData();
  // Appends END at the current step when recording.
  void recordEnd();
  // Every reset the car's own checks and buttons ask for: performed, and
  // recorded with its mode at this step (a full reset starts a new
  // recording instead).
  void manualReset(int mode);
  // The step at which the playback's position check failed, -1 while none
  // did; whether the recording lost events to a full buffer.
  int32_t replayCheckFailedStep = -1;
  bool replayOverflowed = false;

  // Probe rays (CarProbes.cpp): rays from the leading faces of the box
  // towards its centre, as many as the face size and the car's spacing
  // allow, lengthened with the speed, shifted by a rotating stagger, and the
  // box's four diagonals, into the shared world ray group.
  void collideWithWorld() override;
  // The stagger position: 0 after construction and every reset.
  int32_t staggerIndex = 0;
  static constexpr int kMaxFrontRays = 16;
  static constexpr int kMaxSideRays = 32;

  // The follow camera (CarCamera.cpp): its heading from the car's forward
  // axis (turned half round when the car lies on its roof), `paused` and
  // `snap` handed on; a pending snap is served. attachCamera takes a new
  // camera (or snaps it) and then applies the shake.
  void updateCamera(int32_t paused, bool snap);
  void attachCamera(FollowCamera* followed, const Math::Quaternion& shake, int32_t paused, bool snap);

  // The ghost clock: 1/300 s since the ghost's lap began.
  int32_t ghostTime() const;

  // Wheels in the simulation's order (FR, FL, RL, RR); halos HL, HR, TL, TR.
  static constexpr int kWheels = 4;
  static constexpr int kHalos = 4;
  static constexpr int kAirbrakes = 4;
  static constexpr int kControllers = 4;
  static constexpr int kWheelSlots = 2;
  static constexpr int kViews = 2;
  // Light reflection pairs: head, tail and brake lights.
  static constexpr int kLightPairs = 3;

  CarConfig* config;
  CarSim* carSim = nullptr;  // null: the car stands where it is put
  Driver* driver = nullptr;  // the computer driver
  PadDriver* padDriver = nullptr;  // a driver on the player's pad (PadDriver.h)
  // What the driver reads of the car; every raced car has one, so the
  // drivers see it among the other cars (CarDriver.cpp).
  CarDriverLink* driverLink = nullptr;
  FollowCamera* camera = nullptr;
  Math::Vector3 cameraTarget;
  float cameraHeading = 0.0f;
  bool carSimInScratchpad = false;
  rt::string simConfigName;
  float wheelMountOffset = 0.0f;  // added to the drawn wheels' height

  // Who drives and with what.
  int32_t controllerNumber = -1;
  UI* ui = nullptr;  // the player's mapping; null: no controller input
  UI* inputDevice = nullptr;  // the second input-device field, the same value
  bool hasWheel = false;
  // The controller kind the simulation drives by: played back, the recorded
  // one (the wheel present now may not have been there then).
  bool controlsFromWheel() const { return replayMode == 1 ? inputs.wheelInput != 0 : hasWheel; }
  bool humanAtStart = false;
  bool isHuman = false;
  bool uiPollPending = false;
  bool cameraSnapPending = false;
  int32_t replayMode = 0;  // 1 playing back, 2 recording
  Replay* replay = nullptr;

  // Race state.
  bool raceOver = false;     // the race's time limit stopped this car
  bool finished = false;     // finished, or stopped by handleFinish
  int32_t lastCheckpoint = -1;
  int32_t held = 0;
  int32_t holdUntilStep = -1;
  int32_t finishPlace = 0;
  float bestLap = 0.0f;
  float finishTime = 0.0f;
  bool lapCompleted = false;
  float upsideDownTime = 0.0f;
  int32_t bookmarkIndex = 0;
  float resetTime = 0.0f;  // the time base, s, of the last bookmark reset

  // Placement and lines.
  Math::Vector3 startPosition;
  float startHeading = 0.0f;
  // The pose the last reset chose.
  Math::Vector3 resetPoint;
  Math::Matrix3 resetOrientation = Math::Matrix3::identity;
  LinePosition linePosition;
  bool facesLineDirection = true;
  Line* nearestLine = nullptr;
  float nearestLineDistance = -1.0f;

  // Lap state (CarRace.cpp).
  int32_t lap = -1;  // -1 before the first start-line crossing
  // Laps whose end the car crossed: lapTimes holds the running race time of
  // the lap in progress after these.
  int32_t lapsDone = 0;
  int32_t nextCheckpoint = 0;
  int32_t wrongCheckpoint = -1;
  int32_t place = -1;
  bool finishRecorded = false;
  float raceTime = 0.0f;   // s, whole hundredths
  float raceStart = 0.0f;  // raceClock at which the race time starts
  rt::vector<float> lapTimes;  // numLaps: the race time at each lap's end
  rt::vector<float> checkpointTimes;  // numLaps rows of numCheckpoints
  float lapDistance = 0.0f;
  float raceDistance = 0.0f;
  float startLapDistance = 0.0f;
  float startRaceDistance = 0.0f;
  LinePosition racePosition;
  float lateralOffset = 0.0f;  // m, positive to the left of the race line
  float lateralSpeed = 0.0f;
  bool progressLost = true;
  bool gapValid = false;
  float gap = 0.0f;
  float gapTime = 0.0f;
  // The checkpoint time of lap l, checkpoint c (0 outside the table).
  float checkpointTime(int l, int c) const;

  // Ghost laps: the recording side in a human-driven car, the showing side
  // in a ghost car (the player and recorder point at the car's own, or at a
  // test's).
  GhostPlayer* ghostPlayer = nullptr;
  GhostRecorder* ghostRecorder = nullptr;
  GhostBuffer ghostBuffers[2];
  int32_t currentGhostBuffer = 0;
  int32_t lastGhostBuffer = -1;
  Car* ghostCar = nullptr;
  Car* nextGhostCar = nullptr;
  bool ghostShowing = false;
  bool ghostRecording = false;
  float ghostLapStart = 0.0f;
  float ghostShowStart = 0.0f;
  float bestGhostLap = -1.0f;
  Math::Vector3 ghostPosition;
  GhostRecorder ownGhostRecorder;
  GhostPlayer ownGhostPlayer;

  // The parts (scene movables); empty when not found.
  Sceno::Movable* root = nullptr;
  Sceno::Movable* inCarView = nullptr;
  Sceno::Movable* body = nullptr;
  Sceno::Movable* physBody = nullptr;
  Sceno::Movable* shadow = nullptr;
  Sceno::Movable* headlightsOn = nullptr;
  Sceno::Movable* headlightsOff = nullptr;
  Sceno::Movable* taillightsOn = nullptr;
  Sceno::Movable* taillightsOff = nullptr;
  Sceno::Movable* brakelightsOn = nullptr;
  Sceno::Movable* brakelightsOff = nullptr;
  Sceno::Movable* halos[kHalos] = {};
  Sceno::Movable* wheels[kWheels] = {};
  Sceno::Movable* brakes[kWheels] = {};
  // Per pair: left, right.
  Sceno::Movable* lightReflections[kLightPairs][2] = {};
  Math::Vector4 lightReflectionBase[kLightPairs][2];
  Sceno::Movable* airbrakes[kAirbrakes] = {};
  Sceno::MovableInterpolator* airbrakeInterpolators[kAirbrakes] = {};
  bool hasAirbrakes = false;
  // The copy made for useClonedGeo and its brake-lights-on part.
  Sceno::Movable* clonedRoot = nullptr;
  Sceno::Movable* clonedBrakelightsOn = nullptr;

  // Halo look-ups per halo and view, and their two words (1: the query of
  // that frame parity was issued); the lamp's expected depth per parity.
  HaloVisibility haloVisibility[kHalos][kViews];
  uint32_t haloWords[kHalos][kViews][2] = {};
  uint32_t haloDepth[kHalos][kViews][2] = {};
  // The light reflections the geometry pass showed this frame (CarHalos.cpp).
  bool lightReflectionWanted[kLightPairs][2] = {};
  int32_t lightReflectionFrame = -1;

  // The ground reflection: root, body, physical body, wheels (FR, FL, RR, RL
  // as made; wheelReflections in the simulation's order).
  Sceno::Movable* reflectRoot = nullptr;
  Sceno::Movable* reflectBody = nullptr;
  Sceno::Movable* reflectPhysBody = nullptr;
  Sceno::Movable* reflectWheels[kWheels] = {};
  Sceno::Movable* reflectBrakelightsOn = nullptr;
  rt::vector<Sceno::Movable*> reflectedSources;
  bool onReflectiveSurface = false;
  float reflectionHeight = 1.0e10f;

  // The car's own movables and painters.
  rt::vector<Sceno::Movable*> ownMovables;
  rt::vector<ReflectLitPainter*> reflectLitPainters;
  rt::vector<RawPainter*> rawPainters;

  // Trails and particles per wheel; sparks.
  Sceno::DynamicGeometry* skidTrails[kWheels] = {};
  Sceno::FadingDynamicGeometry* waterTrails[kWheels] = {};
  WheelSpray wheelSprays[kWheels];
  ParticleArray* sparkArray = nullptr;
  Particle::System* sparkSystem = nullptr;
  Spark* sparkEffect = nullptr;

  // The effects' state of the frame, for the car's sounds too: the wheels'
  // spin (rear only), slide and skid factors; whether the underside or a
  // bottomed wheel scraped this frame, and the frame clock's time of the last
  // scrape. The wheels' surfaces are sectionUnder, the contacts getContacts.
  float wheelSpin[kWheels] = {};
  float wheelSlide[kWheels] = {};
  float wheelSkid[kWheels] = {};
  bool sparked = false;
  float lastSparkTime = -1.0e30f;

  // The geometry pass.
  Math::Vector3 mapPosition;
  Math::Vector3 mapDirection{1.0f, 0.0f, 0.0f};
  Math::Vector3 raceDirection{1.0f, 0.0f, 0.0f};
  float wrongWayStart = -1.0f;
  bool wrongWay = false;
  float airbrakePosition = 0.0f;
  float roadLightParams[4] = {};
  int32_t surfaceType = 0;
  // The light textures: A and B chosen for one view (with the view and
  // the frame they were chosen in), and the defaults: the dynamic
  // reflection for A, defaultLightTextureB for B.
  Texture* lightTextureA = nullptr;
  Texture* lightTextureB = nullptr;
  int32_t lightTextureAView = -1;
  int32_t lightTextureBView = -1;
  int32_t lightTextureAFrame = -1;
  int32_t lightTextureBFrame = -1;
  Texture* dynamicReflection = nullptr;
  Texture* defaultLightTextureB = nullptr;
  ImageTexture* dynaRefTexture = nullptr;  // made on the first changeTexture
  bool hasDynamicReflection = false;
  // The view being drawn (the frame record has no view id).
  static int32_t currentView;

  // Race-wide lists.
  static Car* carsByController[kControllers];

  // The debug menu's submenu of the simulation configurations matching the
  // name, under the in-game menu's "Car Configurations" (CarMenu.cpp).
  void buildSimConfigMenu(const char* name);
  static rt::vector<Line*> resetLines;
  static Driving::RacingLineData* raceLine;
  static float lapLength;
  static rt::vector<Bookmark> bookmarks;
  static rt::vector<rt::string> bookmarkNames;
  static int32_t numCheckpoints;
  static bool reverseTrack;
  static CarWorld world;

  // The step's state (CarStep.cpp).
  CarControls inputs;
  CarControls previousInputs;
  ContactList contacts;
  bool onShortcut = false;

  // Sounds (CarSound.cpp): all null until initSound; a missing source is
  // skipped. The collision-sound kinds index the hits and scrapes, the
  // section types the road sources.
  static constexpr int kSoundKinds = 4;
  static constexpr int kRoadSounds = 14;
  // The frame's volumes, pitches and places of every source.
  void updateSounds();
  // Friction v against both the direction of motion u and the forward
  // vector f (within 45 degrees) and strong enough along the ground.
  static bool isScrapeContact(const Math::Vector3& v, const Math::Vector3& u, const Math::Vector3& f);
  // Every source of the car, in the order they were made.
  const rt::vector<Sound::Source*>& soundSources() const { return ownedSources_; }
  Sound::Source* engineSource = nullptr;
  Sound::Source* transmissionSource = nullptr;
  Sound::Source* throttleSource = nullptr;
  Sound::Source* roadSources[kRoadSounds] = {};
  Sound::Source* currentRoadSource = nullptr;
  Sound::Source* windSource = nullptr;
  Sound::Source* skidSource = nullptr;
  Sound::Source* spinSource = nullptr;
  Sound::Source* squealSource = nullptr;
  rt::vector<HitSound> hitSounds;
  Sound::Source* scrapeSources[kSoundKinds] = {};
  Sound::Source* currentScrape = nullptr;
  float scrapeStart = 0.0f;   // frame clock at the last scraping contact
  float scrapeVolume = 0.0f;  // the volume given then
  float soundVolumeScale = 1.0f;  // the player's camera setting's

  // Force feedback (CarForceFeedback.cpp): the pad's motors, or the wheel's
  // effects when one is connected to the car's controller.
  // The frame's jolt, strength, duration and side to the pad or the wheel.
  void updateForceFeedback();
  // One queued wheel command out, when the car drives its wheel.
  void flushWheelCommand();
  static void enableForceFeedback(int controller, bool enable, bool pulse, int option);
  static bool isForceFeedbackEnabled(int controller);
  static void stopActuators();
  // Driven by its player and not played back, or with the option set.
  bool forceFeedbackActive() const;
  bool forceFeedbackEnabled = false;
  int32_t forceFeedbackOption = 0;
  WheelSlot* wheelDevice = nullptr;  // the wheel of the car's controller
  bool wheelSwitchPending = false;   // connected since the switch was set
  bool forceFeedbackKick = false;    // a one-off kick from the race world
  float lastFrictionImpulse = 0.0f;
  float lastFrontWheelForces[2] = {};  // front right, front left

 private:
  // The race flow starts the recordings and the players' playback.
  friend class GameRaceHost;
  // The computer driver's fill of `inputs`.
  void driveByComputer();
  void initPlainBody(int index);
  // What the set-up made and no other car holds: the copy (out of the
  // registry), the reflection, the simulation.
  void releaseSetUp();
  void releaseSounds();
  // Every source volume 0 and pitch 1, the impact forgotten.
  void silenceSounds();
  void updateCollisionSounds(const Math::Vector3& position);
  static rt::vector<Sceno::Movable*>& copies();
  void createDriver();
  void releaseDriver();
  void initReplay();
  void setGhostLook();
  // The best lap's samples to the ghost file; a failure reported once.
  void writeGhostFile(float lapTime);
  // The faded parts of a ghost car, each with its descendants.
  template <class F>
  void forEachFadedPart(F f);
  Sceno::Movable* makeReflection(Sceno::Movable* source);
  void initHalos();
  void initBodyReflection();
  void initTrails();
  void initHeadlightAndShadow();
  void initLightReflections();
  void initAirbrakes();
  void initPainters();
  void bindController();
  void initSharedLists();
  void initParticles(bool splitScreen);
  void updateSparks();
  bool wheelSection(int wheel, int32_t& type) const;
  void updateWrongWay(const Math::Vector3& direction);
  void placeWheels(const GhostPose* ghost);
  // The simulation's brake is on, and not only to hold the standing car.
  bool brakeLightsLit() const;
  void switchBrakeLights(bool braking);
  void updateGroundReflection();
  void updateRoadLight(const Math::Vector3& position);

  // A replay event that is out of range or of an unknown reset: reported
  // once, and the car's playback stops there.
  void stopCorruptReplay(const char* kind, float value, int32_t step);
  // The resets performed in this step, in order, for the recording.
  int32_t stepResets_[2] = {};
  int32_t stepResetCount_ = 0;
  // The stream is over for this race: an END written or read, or the
  // playback stopped; a time-limit stop leaves it running.
  bool replayEnded_ = false;

  rt::vector<Sound::Source*> ownedSources_;
  SimPhase phase_;
  RigidBody body_;
  WorldGround ground_;  // what the simulation's wheels stand on
  Sceno::Movable* ownNode_ = nullptr;
  bool active_ = false;
};
