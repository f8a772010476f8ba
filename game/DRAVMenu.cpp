// The game object's label operations of the in-game menu.
#include <cstdio>

#include "console/ee/Console.h"
#include "game/Car.h"
#include "game/DRAV.h"
#include "game/FollowCamera.h"
#include "game/PackUtil.h"
#include "game/Physics.h"
#include "game/RaceText.h"
#include "lib/Lumo/CollisionGeometry.h"
#include "lib/input/UI.h"
#include "lib/sound/Sound.h"
#include "lib/viewer/ColorFade.h"
#include "lib/viewer/OrbitCamera.h"
#include "lib/viewer/Viewer.h"

namespace {

// The options the menu edits; without a race result a set of defaults.
GameOptions& optionsOf(DRAV& game) {
  // One shared fallback, so edits made without a race result last as long as the process and show
  // up again in the next label.
  static GameOptions none;
  return game.raceResult ? game.raceResult->options : none;
}

// The result is a zero-based index that is added to option words and passed on as a player number,
// so a value other than 1, or a missing viewer, falls back to 0.
int32_t menuControllerOf(const DRAV& game) { return game.viewer && game.viewer->menuController == 1 ? 1 : 0; }

void requestClose(DRAV& game) {
  if (game.viewer) game.viewer->closeMenuRequest = 1;
}

// "1st", "2nd", "3rd", "4th" ... "11th", "12th", "13th", "21st" ...
std::string ordinal(int32_t n) {
  // The last two digits are tested before the last one: 111 has tens 11 and gets "th", while 21
  // has tens 21, units 1 and gets "st".
  const int32_t tens = n % 100, units = n % 10;
  const char* suffix = tens >= 11 && tens <= 13 ? "th" : units == 1 ? "st" : units == 2 ? "nd" : units == 3 ? "rd" : "th";
  return std::to_string(n) + suffix;
}

const char* const kFinishLabels[10] = {"Finish 1st", "Finish 2nd", "Finish 3rd", "Finish 4th", "Finish 5th",
                                       "Finish 6th", "Finish 7th", "Finish 8th", "Finish 9th", "Finish 10th"};

// The row is the menu argument less one, the column the option's bit in the HUD mask: 0 for off, 1
// for on.
const char* const kHudLabels[5][2] = {{"hudMapOffString", "hudMapOnString"},
                                      {"hudTimesOffString", "hudTimesOnString"},
                                      {"hudTachOffString", "hudTachOnString"},
                                      {"hudLapsOffString", "hudLapsOnString"},
                                      {"hudArrowsOffString", "hudArrowsOnString"}};

}  // namespace

// A positive argument performs the switch; other values just ask for the label. The label is
// picked after the switch, so it names the mode the next press would lead to.
const char* DRAV::menuSwitchView(int arg) {
  if (arg > 0 && viewer) {
    if (mode == PHYSICS) {
      mode = VIEWER;
      viewer->restoreCamera();
      // Fetched after restoreCamera(), so this is the camera that call leaves current. The cast
      // gives null when it is not an OrbitCamera, and the copy from player 0's camera is then
      // skipped.
      auto* own = dynamic_cast<OrbitCamera*>(viewer->getCurrentCamera());
      if (OrbitCamera* followed = playerCamera(0); own && followed) own->copyFrom(*followed);
    } else {
      mode = PHYSICS;
      if (OrbitCamera* followed = playerCamera(0)) viewer->setViewCamera(followed);
    }
  }
  return mode == PHYSICS ? "Switch to VIEWER" : "Switch to PHYSICS";
}

const char* DRAV::menuCollisionFlags(int arg) {
  // The text offers the opposite of the present setting: while flags are ignored it reads "Obey
  // Collision Flags".
  if (arg > 0) CollisionGeometry::ignoreCollisionFlags = !CollisionGeometry::ignoreCollisionFlags;
  return CollisionGeometry::ignoreCollisionFlags ? "Obey Collision Flags" : "Ignore Collision Flags";
}

const char* DRAV::menuCameraCollisions(int arg) {
  if (arg > 0) FollowCamera::setCollisionsEnabled(FollowCamera::getCollisionsEnabled() ? 0 : 1);
  return FollowCamera::getCollisionsEnabled() ? "Disable Camera Collisions" : "Enable Camera Collisions";
}

const char* DRAV::menuContinue(int arg) {
  if (arg > 0 && viewer) {
    if (viewer->controller1) viewer->controller1->savePrevious();
    if (players.size() >= 2 && viewer->controller2) viewer->controller2->savePrevious();
    requestClose(*this);
  }
  return label("menuContinueString").c_str();
}

// The sign separates action from query and the magnitude picks the entry: 1 and 3 restart, 2
// closes the menu, and -1, -2 or -3 return the matching text without doing anything.
const char* DRAV::menuRestart(int arg) {
  const int a = arg < 0 ? -arg : arg;
  if (arg == 1 || arg == 3) {
    ee::consolePrintf("Restart...\n");
    requestClose(*this);
    if (viewer) viewer->stopBGM();
    // The race is not restarted here. stepRaceStates() calls startRace() once the host reports no
    // running transition, so without a fade-out the restart does not wait for one.
    setRaceState(RESTART_FADE);
    if (fadeOut) {
      fadeOut->start();
      if (viewer) viewer->activeTransition = fadeOut;
    }
  } else if (arg == 2 && viewer) {
    viewer->closeMenu();
  }
  if (a == 3) return "Restart";
  return label(a == 1 ? "menuYesString" : "menuNoString").c_str();
}

const char* DRAV::menuSaveStats(int) { return "Save Stats"; }

const char* DRAV::menuAIDebug(int arg) {
  if (arg > 0) AIDebug = !AIDebug;
  return AIDebug ? "Hide AI Debugging" : "Show AI Debugging";
}

// Forces a finishing order in which the first player takes place a and the car at that index takes
// the player's index; the others keep their own. With the player at index 3 and a = 1, the player
// is given 0, car 0 is given 3 and car 2 stays 2.
const char* DRAV::menuFinish(int arg) {
  const int32_t a = arg < 0 ? -arg : arg;
  if (arg > 0 && physics) {
    const rt::vector<Car*>& cars = physics->cars;
    const Car* player = playerRaceCar(0);
    // Stays 0 when there is no player car, so the first car is then the one moved to the chosen
    // place.
    int32_t c = 0;
    for (std::size_t k = 0; k < cars.size(); ++k)
      if (player && cars[k] == player) c = static_cast<int32_t>(k);
    for (std::size_t i = 0; i < cars.size(); ++i) {
      const auto k = static_cast<int32_t>(i);
      if (!cars[i]) continue;
      cars[i]->forceFinish(k == c ? a - 1 : k == a - 1 ? c : k);
    }
    requestClose(*this);
  }
  if (a >= 1 && a <= 10) return kFinishLabels[a - 1];
  // Past the table: "Finish " and the place's rank string, or its ordinal
  // when the script's list is shorter.
  auto found = finishLabels.find(a);
  // The text is built on the first request for a place and kept in the member, because the
  // returned pointer must not refer to a local string. A later change to the rank strings does not
  // alter a cached label.
  if (found == finishLabels.end()) {
    const rt::vector<rt::string>& ranks = RaceText::rankStrings();
    const std::string rank = static_cast<std::size_t>(a) <= ranks.size() && !ranks[static_cast<std::size_t>(a - 1)].empty()
                                 ? std::string(ranks[static_cast<std::size_t>(a - 1)].c_str())
                                 : ordinal(a);
    found = finishLabels.emplace(a, rt::string(("Finish " + rank).c_str())).first;
  }
  return found->second.c_str();
}

const char* DRAV::menuVibration(int arg) {
  GameOptions& o = optionsOf(*this);
  const int32_t i = menuControllerOf(*this);
  if (arg > 0) {
    // Word 7 for either controller: the force-feedback option of the set-up.
    Car::enableForceFeedback(i, !Car::isForceFeedbackEnabled(i), true, o.word[GameOptions::FORCE_FEEDBACK_1]);
    // The new state is read back from Car instead of being assumed, so the saved option and the
    // label follow what Car reports after the call.
    o.word[GameOptions::VIBRATION_1 + i] = Car::isForceFeedbackEnabled(i) ? 1 : 0;
  }
  return label(o.word[GameOptions::VIBRATION_1 + i] ? "menuVibrationOnString" : "menuVibrationOffString").c_str();
}

const char* DRAV::menuHudOption(int arg) {
  GameOptions& o = optionsOf(*this);
  const int32_t i = menuControllerOf(*this);
  const int32_t a = arg < 0 ? -arg : arg;
  if (a < 1 || a > 5) return "";
  // A reference, so the toggle below lands directly in the options of the controller that opened
  // the menu.
  int32_t& mask = i == 0 ? o.hudMask1 : o.hudMask2;
  if (arg > 0) {
    // Option a owns bit a - 1. With a mask of 5 and arg 3, bit 2 is flipped, the mask becomes 1,
    // and the label comes from row 2, column 0.
    mask ^= 1 << (a - 1);
    applyHudMask(i, mask);
  }
  return label(kHudLabels[a - 1][(mask >> (a - 1)) & 1]).c_str();
}

const char* DRAV::menuMuteSfx(int arg) {
  GameOptions& o = optionsOf(*this);
  if (arg > 0) {
    o.word[GameOptions::MUTE_SFX] = o.word[GameOptions::MUTE_SFX] ? 0 : 1;
    updateSoundVolume();
  }
  return label(o.word[GameOptions::MUTE_SFX] ? "menuUnmuteSFXString" : "menuMuteSFXString").c_str();
}

const char* DRAV::menuMuteMusic(int arg) {
  GameOptions& o = optionsOf(*this);
  if (arg > 0) {
    o.word[GameOptions::MUTE_MUSIC] = o.word[GameOptions::MUTE_MUSIC] ? 0 : 1;
    // Muting leaves the MUSIC_VOLUME word alone, so unmuting can restore it: an option value of 7
    // becomes 0.7.
    if (viewer)
      viewer->setMusicVolume(o.word[GameOptions::MUTE_MUSIC]
                                 ? 0.0f
                                 : static_cast<float>(o.word[GameOptions::MUSIC_VOLUME]) / 10.0f);
    updateSoundVolume();
  }
  return label(o.word[GameOptions::MUTE_MUSIC] ? "menuUnmuteMusicString" : "menuMuteMusicString").c_str();
}

const char* DRAV::menuStereo(int arg) {
  GameOptions& o = optionsOf(*this);
  // Only 1 toggles here, whereas the mute entries accept any positive argument.
  if (arg == 1) {
    o.word[GameOptions::STEREO] = o.word[GameOptions::STEREO] ? 0 : 1;
    Sound::setStereo(o.word[GameOptions::STEREO]);
    if (viewer) viewer->setBGMStereo(o.word[GameOptions::STEREO]);
  }
  return label(o.word[GameOptions::STEREO] ? "menuSwitchToMonoString" : "menuSwitchToStereoString").c_str();
}
