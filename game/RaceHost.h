// What the race flow of the game object (DRAVRace.cpp) asks of the viewer,
// the physics manager, the players and the sound: one interface, so that the
// flow's states can run over fakes. GameRaceHost is the game's own, over the
// viewer, the physics manager and the cars.
#pragma once

#include <cstdint>

#include "lib/math/Angle.h"

class CameraParams;
class SectionProperties;
namespace Sound {
class Source;
}

// A player's car as the race flow reads it.
struct PlayerCarState {
  bool present = false;    // the player has a car
  bool done = false;       // a ghost car, or finished
  bool replaying = false;  // playing back its recording
  float bestLap = 0.0f;
  float finishTime = 0.0f;
  int32_t finishPlace = 0;
  int32_t gridPosition = 0;
  int32_t sectionType = -1;  // where it drives; -1 nowhere known
};

// One car of the standings, leader first.
struct StandingsEntry {
  const char* name = "";
  float raceTime = 0.0f;
  bool ghost = false;
  bool finished = false;
  bool human = false;
};

// Where a player's camera stands during the fly-in.
struct CameraPose {
  float distance = 0.0f;
  Math::Angle heading{0.0f};
  Math::Angle pitch{0.0f};
};

class RaceHost {
 public:
  virtual ~RaceHost() = default;

  // The viewer's frame: its running time and the frame's time, s; the
  // window's frame number; the pause (menu open or a camera steered) and the
  // render state's pause (menu open).
  virtual float now() = 0;
  virtual float frameTime() = 0;
  virtual int32_t windowFrame() = 0;
  virtual bool viewerPaused() = 0;
  virtual bool renderPaused() = 0;
  virtual bool menuShown() = 0;
  // An active transition that still runs.
  virtual bool transitionRunning() = 0;
  virtual void startFadeIn() = 0;
  virtual void unlockMenu() = 0;
  // The viewer loop ends after this frame; the open menu closes, or closes
  // one level.
  virtual void quitViewer() = 0;
  virtual void closeMenuLevel() = 0;
  // The viewer's own camera back, placed like the first player's (the
  // frozen race's fly-through).
  virtual void freezeToViewer() = 0;

  // Music and sound.
  virtual void nextMusic() = 0;
  virtual void finishMusic() = 0;
  virtual void setMusicVolume(float factor) = 0;
  virtual void stopMusic() = 0;
  virtual void play(Sound::Source* source) = 0;
  // The cars' sound effect: a section's, or off (null).
  virtual void setReverb(const SectionProperties* section) = 0;
  // Every player's camera updates its listener.
  virtual void updateListeners() = 0;
  // Sound command 3, flushed and synchronised; the demo disc's end.
  virtual void stopSound() = 0;
  virtual void demoEnd(int reason) = 0;

  // The physics: placed on the grid and fully reset; held for `steps`
  // steps; one frame's steps; the race over for some car or all.
  virtual void resetCars() = 0;
  virtual void holdCars(int steps) = 0;
  virtual void stepPhysics(bool singleStep) = 0;
  virtual bool raceOver() = 0;
  virtual int32_t carCount() = 0;
  virtual void startRecording() = 0;
  virtual void sleepDistantBodies() = 0;
  // Force feedback off on controllers 0 and 1.
  virtual void forceFeedbackOff() = 0;
  // The standings, leader first.
  virtual int32_t standingsCount() = 0;
  virtual StandingsEntry standing(int32_t place) = 0;
  // Each car's place and times to the log, as the standings begin.
  virtual void reportResults() = 0;

  // The players.
  virtual int32_t playerCount() = 0;
  virtual PlayerCarState playerCar(int32_t player) = 0;
  // The car is one of the players' (which, from 0), else -1.
  virtual int32_t playerOfStanding(int32_t place) = 0;
  virtual void resetPlayer(int32_t player, bool hudHidden) = 0;
  virtual void setWaitingForOtherPlayer(int32_t player, bool waiting) = 0;
  virtual bool pressedSelect(int32_t player) = 0;
  virtual bool holdsExit(int32_t player) = 0;
  virtual void startPlayback(int32_t player) = 0;
  // Every player's frame: its car, cameras, HUD and records.
  virtual void updatePlayers() = 0;
  // The fly-in: the player's current camera setting (null without one), its
  // camera placed on the pose, and at the fly-in's end the follow camera
  // handed the countdown (or the setting applied).
  virtual const CameraParams* cameraParams(int32_t player) = 0;
  virtual void placeCamera(int32_t player, const CameraPose& pose) = 0;
  virtual void endFlyin(int32_t player, float countdownLength) = 0;

  // The per-view and statistics hooks' work: the view's lightning, glare and
  // light halos (unless paused) and the players' pre-draw; the players' HUD
  // markers; the statistics overlay with the update's and the listeners'
  // cycles.
  virtual void updateView(bool paused) = 0;
  virtual void drawView() = 0;
  virtual void drawStats(uint64_t updateCycles, uint64_t listenerCycles) = 0;
};
