// The game object's race flow: the viewer loop with the game's hooks, the
// race states from the fly-in to the replay, the texts of each frame, the
// standings and the quit path.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/CameraParams.h"
#include "game/Car.h"
#include "game/Physics.h"
#include "game/DRAV.h"
#include "game/GameRaceHost.h"
#include "game/PackUtil.h"
#include "game/RaceText.h"
#include "game/SpriteDef.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Text2D.h"
#include "lib/carsim/SimData.h"
#include "lib/driving/Driver.h"
#include "lib/sound/Context.h"
#include "lib/sound/Sound.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"
#include "lib/util/TimerEvent.h"
#include "lib/viewer/Viewer.h"

namespace {

constexpr float kPi = 3.14159265f;
// Past this heading the fly-in's distance stops growing with 1/cos h.
constexpr float kFlyinMaxDegrees = 80.0f;
// The widest a name may measure in the standings before it is scaled down, in the units of the
// width function. In a two-player race the measured name includes the player's letter suffix.
constexpr int kStandingsNameWidth = 190;
constexpr int kStandingsNameWidthTwoPlayers = 240;

// The table is indexed by the state's value, so its order must follow the state constants; values
// outside 0 to 9 give "unknown".
const char* stateName(int32_t state) {
  static const char* const names[] = {"quit",   "restart fade", "fly-in",    "countdown", "unused",
                                      "start",  "racing",       "finish",    "standings", "replay"};
  return state >= 0 && state <= 9 ? names[state] : "unknown";
}

// Colour channels run to 255 but alpha is full at 128: an alpha of 64 with a factor of 0.5 gives
// 0.25.
Math::Vector4 colorOf(const ColorRGBA8& c, float alphaFactor = 1.0f) {
  return Math::Vector4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 128.0f * alphaFactor);
}

// Keeps the low 27 bits, so the seed also fits a signed 32-bit integer as a non-negative value.
uint32_t seedFromTimeBase() { return static_cast<uint32_t>(TimeBase::now() & 0x7ffffff); }

}  // namespace

// A host that was set from outside wins; otherwise one GameRaceHost is created on first use and
// returned from then on.
RaceHost& DRAV::raceHost() {
  if (raceHost_) return *raceHost_;
  if (!ownRaceHost_) ownRaceHost_ = new GameRaceHost(*this);
  return *ownRaceHost_;
}

// Logs just real changes, so a restart that sets the same state twice writes one line.
void DRAV::setRaceState(int32_t state) {
  if (state != raceState)
    LOG_MESSAGE(LOG_INFO3, "race state " << state << " (" << stateName(state) << ") at frame " << frameCounter
                                         << ", race clock " << SimData::raceTime);
  raceState = state;
}

// Half a sine wave from -90 to 90 degrees, scaled to 0..1, so motion starts and ends with no
// speed: 0 gives 0, 0.25 about 0.15, 0.5 gives 0.5 and 1 gives 1.
float DRAV::easeInOut(float x) { return (std::sin(x * kPi - kPi / 2.0f) + 1.0f) / 2.0f; }

// For positive headings the distance grows with 1/cos, doubling at 60 degrees; the bound at 80
// degrees limits the factor to about 5.8 and keeps the divisor away from zero. From 0 down to -90
// degrees it blends linearly from flyinDistance to initDistance, so -45 gives their mean.
float DRAV::flyinDistance(const CameraParams& params, Math::Angle heading) {
  const float degrees = heading.degrees();
  if (degrees > 0.0f) {
    const float bound = std::cos(kFlyinMaxDegrees * kPi / 180.0f);
    return params.flyinDistance / std::max(std::cos(static_cast<float>(heading)), bound);
  }
  const float k = degrees / -90.0f;
  return k * params.initDistance + (1.0f - k) * params.flyinDistance;
}

// s = 0 gives the fly-in pose and s = 1 the initial pose. The distance is taken before the heading
// is mirrored for odd grid positions, so both sides of the grid get the same distance for the same
// s.
CameraPose DRAV::flyinPose(const CameraParams& params, float s, int32_t gridPosition) {
  CameraPose pose;
  float h = params.initHeading * s + params.flyinHeading * (1.0f - s);
  pose.pitch = params.initPitch * s + params.flyinPitch * (1.0f - s);
  pose.distance = flyinDistance(params, h);
  if (gridPosition % 2 != 0) h = kPi - h;
  pose.heading = h;
  return pose;
}

void DRAV::run() {
  if (!viewer) return;
  if (platformFiles.empty()) {
    LOG_MESSAGE(LOG_WARNING, "drav.qzFiles names no data file: there is no track, so no race is run");
    return;
  }
  // Viewer mode runs without the race hooks, countdown sprites or race restart below.
  if (mode == VIEWER) {
    viewer->run(-1);
    return;
  }
  // Emptied first, so that another call does not add to the sprites of the last one.
  countdownSprites.clear();
  for (SpriteDef* def : countdownSpriteDefs) countdownSprites.push_back(def->createSprite(1));
  finishSprite = finishSpriteDef.createSprite(1);
  Sound::Context* cars = physics ? physics->soundContext : nullptr;
  bool first = true;
  // Repeats only if the viewer returns while the state is still REPLAY. A replay begun in update()
  // normally goes on inside the same viewer run, because restartRace() there moves the state on to
  // FLY_IN or START.
  do {
    viewer->updateHook = {&DRAV::onUpdate, this};
    viewer->preDrawHook = {&DRAV::onPreDrawView, this};
    viewer->worldPassHook = {&DRAV::onWorldPass, this};
    viewer->postDrawHook = {&DRAV::onPostDrawView, this};
    viewer->statisticsHook = {&DRAV::onStatistics, this};
    // The seed is kept in the member because update() sets it again for the replay.
    aiSeed = seedFromTimeBase();
    setDriverSeed(aiSeed);
    restartRace();
    ErrorStream::closeLogFile();
    if (!first && cars) cars->resumeAll();
    first = false;
    quitFlag = 0;
    raceHost().startFadeIn();
    viewer->run(-1);
    if (quitFlag && cars) cars->mute();
  } while (raceState == REPLAY);
  if (cars) {
    cars->mute();
    cars->stopAll();
    Sound::flush();
    // A fixed amount of work while the sound processor takes the commands.
    volatile double sink = 0.0;
    // The volatile sink keeps the compiler from removing the loop. The product is formed in
    // double, since 99999 squared would not fit a 32-bit int.
    for (int i = 0; i < 100000; ++i) sink = sink + std::sqrt(static_cast<double>(i) * i);
  }
  raceHost().forceFeedbackOff();
}

// Keeps the cars held for as long as the opening takes, counted in physics steps. With a fly-in of
// 1 s, a countdown of 3 s and 60 steps per second that is 240 steps; without a countdown it is
// half a second, or 30 steps.
void DRAV::holdForStart(RaceHost& host) {
  if (doCountdown) {
    setRaceState(FLY_IN);
    host.holdCars(static_cast<int>((flyinLength + countdownLength) * SimData::stepsPerSecond));
  } else {
    setRaceState(START);
    host.holdCars(static_cast<int>(0.5f * SimData::stepsPerSecond));
  }
}

// Puts cars, timers, players and glass back and enters the opening state. It neither records nor
// picks a seed, so the first start, a menu restart and a replay can share it; callers set the seed
// beforehand.
void DRAV::restartRace() {
  RaceHost& host = raceHost();
  host.resetCars();
  TimerEvent::clearAll();
  TimerEvent::clearAll();
  if (demoMode) host.forceFeedbackOff();
  for (int32_t i = 0; i < host.playerCount(); ++i) host.resetPlayer(i, demoMode || host.playerCar(i).replaying);
  restoreGlass();
  holdForStart(host);
}

// The start after the restart fade: unlike a replay it begins a new recording and draws a new
// seed.
void DRAV::startRace() {
  RaceHost& host = raceHost();
  // Must be set before holdForStart() runs, as the length of the hold is computed from it.
  flyinLength = 1.0f;
  host.unlockMenu();
  host.startRecording();
  aiSeed = seedFromTimeBase();
  setDriverSeed(aiSeed);
  restartRace();
  // The collision pool released and the bodies' fired marks cleared.
  resetParticleTriggers();
  for (Sprite* sprite : countdownSprites)
    if (sprite) sprite->setHidden(1);
  if (finishSprite) finishSprite->setHidden(1);
  // No sprite is current, so countdown() sees its first slot as a change and sounds the buzzer for
  // it.
  countdownSpriteIndex = -1;
  if (logoSprite) logoSprite->setHidden(demoMode ? 0 : 1);
  host.startFadeIn();
  holdForStart(host);
}

// With no players this is true at once, so such a race leaves RACING on its first step;
// stepRaceStates() then waits for the race to be over before it quits.
bool DRAV::allPlayersFinished() {
  RaceHost& host = raceHost();
  for (int32_t i = 0; i < host.playerCount(); ++i)
    if (!host.playerCar(i).done) return false;
  return true;
}

bool DRAV::anyPlayerPressed() {
  RaceHost& host = raceHost();
  for (int32_t i = 0; i < host.playerCount(); ++i)
    if (host.pressedSelect(i)) return true;
  return false;
}

// The start signal falls back to the countdown buzzer when it has no sound of its own; with
// neither, nothing plays.
void DRAV::playBuzzer(bool start) {
  Sound::Source* source = start && buzzerStartSound ? buzzerStartSound : buzzer321Sound;
  if (source) raceHost().play(source);
}

// Advances the blinking info texts and tells the caller whether to write them this frame. With 1 s
// in, 2 s on, 1 s out and 1 s off, a clock of 3.25 gives an alpha of 0.75, and from 4 to 5 the
// result is false. The clock stands still while rendering is paused.
bool DRAV::updateInfoFade() {
  RaceHost& host = raceHost();
  if (!host.renderPaused()) infoClock += host.frameTime();
  // Subtracting whole periods keeps the remainder, so the rhythm does not drift after a long
  // frame. A period of zero skips the loop, which could otherwise never end.
  const float period = infoFadeInTime + infoOnTime + infoFadeOutTime + infoOffTime;
  if (period > 0.0f)
    while (infoClock > period) infoClock -= period;
  const float d = infoClock;
  float alpha = 0.0f;
  bool visible = true;
  if (d < infoFadeInTime)
    alpha = d / infoFadeInTime;
  else if (d < infoFadeInTime + infoOnTime)
    alpha = 1.0f;
  else if (d < infoFadeInTime + infoOnTime + infoFadeOutTime)
    alpha = 1.0f - (d - infoFadeInTime - infoOnTime) / infoFadeOutTime;
  else
    visible = false;
  for (Text2D* text : {infoTopText, infoBottomText}) {
    if (!text) continue;
    text->setColor(colorOf(generalColor, alpha), 0);
    text->setExtraColor(Math::Vector4(0.0f, 0.0f, 0.0f, alpha));
  }
  return visible;
}

// Builds the table as bytes with embedded control codes for the text object. Measuring goes
// through a function and a user pointer, so the layout does not depend on a particular text
// object.
rt::string DRAV::standingsBytes(WidthFunction width, void* user) {
  RaceHost& host = raceHost();
  const int32_t players = host.playerCount();
  const int limit = players < 2 ? kStandingsNameWidth : kStandingsNameWidthTwoPlayers;
  rt::string out = label("raceStandingsString") + "\n \n";
  bool highlighted = false;
  for (int32_t i = 0; i < host.standingsCount(); ++i) {
    const StandingsEntry car = host.standing(i);
    // Only finished cars get a row. A skipped entry still uses up its index, from which the rank
    // string is taken.
    if (car.ghost || !car.finished) continue;
    const int32_t player = host.playerOfStanding(i);
    // The row is marked just in a one-player race; with two players the letter suffix tells them
    // apart.
    const bool highlight = players == 1 && player == 0;
    if (highlight) {
      out += '\x02';
      highlighted = true;
    }
    out += '\t';
    out += getRankString(i, true);
    out += '\t';
    rt::ostringstream time;
    formatLapTime(time, 0, car.raceTime);
    out += time.str();
    out += '\t';
    rt::string name = car.name;
    if (players >= 2) {
      const rt::string letter = label("playerLetterString");
      if (player == 0 && car.human) name += " (" + letter + "1)";
      if (player == 1) name = "\x01" + name + " (" + letter + "2)";
    }
    const auto measure = [&](const rt::string& bytes) {
      return width(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), user);
    };
    bool scaled = false;
    if (measure(name) > limit) {
      // Tries ever smaller scale bytes, from 63 down, and takes the first with which the name
      // fits. At 1 the prefix is accepted even if the name is still too wide, so an overlong name
      // is always scaled and never dropped.
      for (int n = 63; n >= 1; --n) {
        const rt::string prefix{'\x0e', '\x06', '\x0f', static_cast<char>(n)};
        if (measure(prefix + name) <= limit || n == 1) {
          out += prefix;
          scaled = true;
          break;
        }
      }
    }
    out += name;
    if (highlight) out += '\x01';
    // Closes what the prefix opened, so the reduced scale does not carry over into the next row.
    // '@' is byte 64, one above the largest value tried.
    if (scaled) out += rt::string{'\x0e', '\x05', '\x0f', '@'};
    out += '\n';
  }
  if (highlighted && standingsText) {
    // A triangle wave over 60 frames: at frame 0 the row has effectColor, at 15 an even mix, at 30
    // generalColor, and then it runs back.
    const int q = frameCounter % 60;
    const float f = static_cast<float>(q < 30 ? q : 60 - q) / 30.0f;
    const Math::Vector4 a = colorOf(generalColor), b = colorOf(effectColor);
    standingsText->setColor(a * f + b * (1.0f - f), 1);
  }
  return out;
}

void DRAV::writeFrameTexts(RaceHost& host) {
  // The first player's car decides whether this is a replay, and that goes before the standings,
  // so the table is not drawn again when a replay reaches its STANDINGS state.
  const bool replaying = host.playerCount() > 0 && host.playerCar(0).replaying;
  if (replaying) {
    if (updateInfoFade()) {
      if (infoTopText) *infoTopText << label("replayString");
      const bool one = host.carCount() < 2 || host.playerCount() >= 2 || hasGhostCar();
      if (infoBottomText) *infoBottomText << label(one ? "replayExitOneString" : "replayExitString");
    }
  } else if (raceState == STANDINGS) {
    if (standingsText) {
      // Without captures the lambda converts to a plain function pointer; the text object travels
      // through the user argument.
      const auto width = [](const unsigned char* bytes, int length, void* text) {
        return static_cast<Text2D*>(text)->measureWidth(bytes, length);
      };
      *standingsText << standingsBytes(width, standingsText);
    }
    if (generalText) *generalText << label("exitString");
  }
}

void DRAV::flyIn(RaceHost& host, float t) {
  if (t < flyinLength) {
    const float s = easeInOut(t / flyinLength);
    for (int32_t i = 0; i < host.playerCount(); ++i) {
      const CameraParams* params = host.cameraParams(i);
      if (params) host.placeCamera(i, flyinPose(*params, s, host.playerCar(i).gridPosition));
    }
    return;
  }
  // The state changes in the same call, and stepRaceStates() tests COUNTDOWN right after FLY_IN,
  // so the countdown begins in this frame with no gap.
  for (int32_t i = 0; i < host.playerCount(); ++i) host.endFlyin(i, countdownLength);
  setRaceState(COUNTDOWN);
}

void DRAV::countdown(RaceHost&, float t) {
  const int n = static_cast<int>(countdownSprites.size());
  const float slot = n > 0 ? countdownLength / static_cast<float>(n) : 0.0f;
  const float u = t - flyinLength;
  // The slot that the time falls into, counted from the end of the fly-in. With three sprites and
  // 3 s, u = 1.25 gives slot 1. Without sprites, or with no countdown length, k equals n and the
  // race starts at once.
  const int k = n > 0 && slot > 0.0f ? static_cast<int>(u / slot) : n;
  Sprite* current =
      countdownSpriteIndex >= 0 && countdownSpriteIndex < n ? countdownSprites[countdownSpriteIndex] : nullptr;
  if (k < n) {
    Sprite* sprite = countdownSprites[static_cast<std::size_t>(std::max(k, 0))];
    // Only a change of slot hides the last sprite and sounds the buzzer, so each number is heard
    // once however many frames it lasts.
    if (k != countdownSpriteIndex) {
      if (current) current->setHidden(1);
      playBuzzer(false);
      countdownSpriteIndex = k;
    }
    if (sprite) {
      sprite->setHidden(0);
      Math::Vector4 c = sprite->getColor();
      // Fades out over the first half of the slot: with a slot of 1 s the alpha is 1 at its start,
      // 0.5 after 0.25 s and 0 from 0.5 s on.
      c.w = 1.0f - std::min(1.0f, 2.0f * (u - static_cast<float>(k) * slot) / slot);
      sprite->setColor(c);
    }
    return;
  }
  setRaceState(START);
  if (current) current->setHidden(1);
  playBuzzer(true);
  // The race clock starts here, so the fly-in and countdown do not count towards lap and race
  // times.
  SimData::raceTime = 0.0f;
}

// Times are stored as whole hundredths of a second, cut off and not rounded: 83.456 s becomes
// 8345.
void DRAV::updateRaceStats(RaceHost& host) {
  if (!raceResult) return;
  RaceStats& stats = raceResult->stats;
  const int32_t players = host.playerCount();
  if (players >= 1) {
    const PlayerCarState car = host.playerCar(0);
    stats.bestLap1 = static_cast<int32_t>(car.bestLap * 100.0f);
    stats.raceTime1 = static_cast<int32_t>(car.finishTime * 100.0f);
    stats.place1 = car.finishPlace;
  }
  if (players >= 2) {
    const PlayerCarState car = host.playerCar(1);
    stats.bestLap2 = static_cast<int32_t>(car.bestLap * 100.0f);
    stats.raceTime2 = static_cast<int32_t>(car.finishTime * 100.0f);
    stats.place2 = car.finishPlace;
  }
}

void DRAV::leaveDemo(RaceHost& host, const char* reason, int code, const char* file, int line) {
  host.stopSound();
  std::printf("calling sceDemoEnd() %s [%s:%d]\n", reason, file, line);
  std::fflush(stdout);
  host.demoEnd(code);
}

// Runs each frame of FINISH. The music fades linearly over the first second and is then stopped
// once, guarded by musicStopped; after finishLength the results are reported and the standings
// begin.
void DRAV::finishDisplay(RaceHost& host, float now) {
  if (finishSprite) finishSprite->setHidden(0);
  const float e = now - finishStart;
  if (e > finishLength) {
    if (finishSprite) finishSprite->setHidden(1);
    setRaceState(STANDINGS);
    host.reportResults();
    standingsStart = now;
    // The demo has no standings screen: the state passes through STANDINGS and goes to QUIT within
    // the same call.
    if (demoMode) {
      if (raceResult && raceResult->mode.demoDisc)
        leaveDemo(host, "SCE_DEMO_ENDREASON_ATTRACT_COMPLETE", 1, __FILE_NAME__, __LINE__);
      quitFlag = 1;
      setRaceState(QUIT);
    }
  } else if (e <= 1.0f) {
    host.setMusicVolume(std::clamp(1.0f - e, 0.0f, 1.0f));
  } else if (!musicStopped) {
    host.stopMusic();
    musicStopped = true;
  }
}

// The tests are separate ifs in the order of the race, so a state entered here can be handled
// further down in the same frame. t is the simulation time that drives the opening; now is the
// host's clock, used for the finish and the standings.
void DRAV::stepRaceStates(RaceHost& host, float t, float now) {
  if (raceState == RESTART_FADE && !host.transitionRunning()) startRace();
  if (raceState == FLY_IN) flyIn(host, t);
  if (raceState == COUNTDOWN) countdown(host, t);
  const bool replaying = host.playerCount() > 0 && host.playerCar(0).replaying;
  if (raceState == RACING) {
    const int32_t players = host.playerCount();
    if (!replaying && players >= 2) {
      const bool done0 = host.playerCar(0).done, done1 = host.playerCar(1).done;
      // A player waits only while the other is still driving, so both flags clear once both are
      // done.
      host.setWaitingForOtherPlayer(0, done0 && !done1);
      host.setWaitingForOtherPlayer(1, done1 && !done0);
    }
    if (allPlayersFinished()) {
      setRaceState(FINISH);
      musicStopped = false;
      finishStart = now;
    }
    // Still runs in the frame that switches to FINISH, so the last player's finish time and place
    // reach the stats.
    updateRaceStats(host);
  }
  if (raceState == FINISH) {
    finishDisplay(host, now);
    if (raceState == QUIT) return;
  }
  if (raceState == STANDINGS) {
    if (replaying) {
      // A replay that has ended starts the next one, without waiting for a button or a timeout.
      if (host.raceOver()) setRaceState(REPLAY);
    } else if (host.playerCount() == 0 && host.raceOver()) {
      // Nobody to show the standings to (the calibration runs): the run ends.
      quitFlag = 1;
      setRaceState(QUIT);
      return;
    } else {
      // Pushed forward while cars are still racing, so statsLength counts from the end of the race
      // and not from when the table appeared. A button press does not wait for either.
      if (!host.raceOver()) standingsStart = now;
      if (anyPlayerPressed() || now > standingsStart + statsLength) setRaceState(REPLAY);
      // Makes the replay text begin with its fade-in.
      infoClock = 0.0f;
    }
  }
}

// There is one reverb for all players, so it has an owner. A player in a section with a seType
// takes it when it is free and then keeps it, changing it with its own sections; another player
// cannot take it until the owner enters a section without one.
void DRAV::updateReverb(RaceHost& host) {
  for (int32_t i = 0; i < host.playerCount(); ++i) {
    const int32_t type = host.playerCar(i).sectionType;
    const SectionProperties* section = type >= 0 && type < kSectionTypes ? sectionTypes[type] : nullptr;
    if (section && section->seType != 0) {
      if (reverbOwner == -1 || (reverbOwner == i && type != reverbSection)) {
        reverbOwner = i;
        reverbSection = type;
        host.setReverb(section);
      }
    } else if (reverbOwner == i && type != reverbSection) {
      // Freed within the loop, so a player with a higher index can take the reverb in this same
      // pass, and one with a lower index in the next frame.
      reverbOwner = reverbSection = -1;
      host.setReverb(nullptr);
    }
  }
}

// One frame of the game: returns 0 when the race has come to QUIT, otherwise 1. The order matters:
// texts, then race states, then physics, then players and sound, so each part sees what the one
// before it settled.
int DRAV::update() {
  RaceHost& host = raceHost();
  const uint64_t started = TimeBase::now();
  if (freezeAfterCountdown && mode == PHYSICS && raceState == RACING) {
    mode = VIEWER;
    host.freezeToViewer();
    if (countdownSpriteIndex >= 0 && countdownSpriteIndex < static_cast<int32_t>(countdownSprites.size()) &&
        countdownSprites[static_cast<std::size_t>(countdownSpriteIndex)])
      countdownSprites[static_cast<std::size_t>(countdownSpriteIndex)]->setHidden(1);
    host.unlockMenu();
  }
  // START lasts until the next update; it separates the frame of the start signal from the first
  // frame of RACING.
  if (raceState == START) {
    setRaceState(RACING);
    host.unlockMenu();
    host.nextMusic();
    if (host.menuShown()) host.finishMusic();
  }
  host.sleepDistantBodies();
  if (mode == PHYSICS) {
    if (demoMode) {
      if (updateInfoFade()) {
        if (infoTopText) *infoTopText << label("demoString");
        if (infoBottomText) *infoBottomText << label("demoExitString");
      }
      if (host.playerCount() > 0 && host.holdsExit(0)) {
        setRaceState(QUIT);
        quitFlag = 1;
        return 0;
      }
    }
    writeFrameTexts(host);
    // In a pause the texts written above still appear and the players are updated, but timers,
    // race states and physics stand still.
    if (host.viewerPaused()) {
      host.updatePlayers();
      return 1;
    }
    TimerEvent::update(host.frameTime());
    const float now = host.now();
    stepRaceStates(host, SimData::simTime, now);
    // Called after the states have been stepped and before the returns below, so it sees the state
    // this frame ended up in.
    keepMomentFrames(host);
    if (raceState == QUIT) return 0;
    if (raceState == REPLAY) {
      for (int32_t i = 0; i < host.playerCount(); ++i) host.startPlayback(i);
      if (logoSprite) logoSprite->setHidden(0);
      // The drivers get the seed this race began with, so their random choices can repeat in the
      // replay.
      setDriverSeed(aiSeed);
      restartRace();
      return 1;
    }
    const int32_t window = host.windowFrame();
    // True when the window counter has moved by more than one since the last step: after 100, a
    // value of 102 gives true and 101 gives false.
    host.stepPhysics(lastSteppedFrame + 1 < window);
    lastSteppedFrame = window;
    host.updatePlayers();
    if (!host.renderPaused()) ++frameCounter;
    updateReverb(host);
    const uint64_t listeners = TimeBase::now();
    host.updateListeners();
    listenerCycles = TimeBase::now() - listeners;
    updateCycles = TimeBase::now() - started;
  }
  // The scene's animation follows the simulation time through the physics
  // step's frame list.
  updateParticleTriggers();
  return 1;
}

void DRAV::updateView() { raceHost().updateView(raceHost().viewerPaused()); }

void DRAV::drawView() { raceHost().drawView(); }

void DRAV::drawStats() { raceHost().drawStats(updateCycles, listenerCycles); }

int DRAV::onUpdate(void* game) { return static_cast<DRAV*>(game)->update(); }

int DRAV::onPreDrawView(void* game) {
  static_cast<DRAV*>(game)->updateView();
  return 1;
}

int DRAV::onWorldPass(void* game) {
  queueParticleSystems(*static_cast<DRAV*>(game)->viewer->renderState);
  return 1;
}

int DRAV::onPostDrawView(void* game) {
  static_cast<DRAV*>(game)->drawView();
  return 1;
}

int DRAV::onStatistics(void* game) {
  static_cast<DRAV*>(game)->drawStats();
  return 1;
}

// 1 and 3 quit the race, 2 goes back one menu level, and values below 1 just fetch a label.
const char* DRAV::done(int arg) {
  if (arg == 1 || arg == 3) {
    RaceHost& host = raceHost();
    // With the state at QUIT the loop in run() does not go round again, and quitFlag makes it mute
    // the cars' sound on the way out.
    setRaceState(QUIT);
    host.quitViewer();
    host.stopMusic();
    quitFlag = 1;
    if (raceResult && raceResult->mode.demoDisc)
      leaveDemo(host, "SCE_DEMO_ENDREASON_PLAYABLE_QUIT", 5, __FILE_NAME__, __LINE__);
    else
      host.stopSound();
  } else if (arg == 2) {
    raceHost().closeMenuLevel();
  }
  return (arg == 1 || arg == -1 ? label("menuYesString") : label("menuNoString")).c_str();
}
