// The race flow's host in the game: the viewer, the physics manager, the
// players and the cars with their sound context of the game object. A
// player's car is the race car its PlayerCar follows.
#pragma once

#include "game/RaceHost.h"

class Car;
class DRAV;
class Player;

class GameRaceHost : public RaceHost {
 public:
  explicit GameRaceHost(DRAV& game) : game_(game) {}

  float now() override;
  float frameTime() override;
  int32_t windowFrame() override;
  bool viewerPaused() override;
  bool renderPaused() override;
  bool menuShown() override;
  bool transitionRunning() override;
  void startFadeIn() override;
  void unlockMenu() override;
  void quitViewer() override;
  void closeMenuLevel() override;
  void freezeToViewer() override;

  void nextMusic() override;
  void finishMusic() override;
  void setMusicVolume(float factor) override;
  void stopMusic() override;
  void play(Sound::Source* source) override;
  void setReverb(const SectionProperties* section) override;
  void updateListeners() override;
  void stopSound() override;
  void demoEnd(int reason) override;

  void resetCars() override;
  void holdCars(int steps) override;
  void stepPhysics(bool singleStep) override;
  bool raceOver() override;
  int32_t carCount() override;
  void startRecording() override;
  void sleepDistantBodies() override;
  void forceFeedbackOff() override;
  int32_t standingsCount() override;
  StandingsEntry standing(int32_t place) override;
  void reportResults() override;

  int32_t playerCount() override;
  PlayerCarState playerCar(int32_t player) override;
  int32_t playerOfStanding(int32_t place) override;
  void resetPlayer(int32_t player, bool hudHidden) override;
  void setWaitingForOtherPlayer(int32_t player, bool waiting) override;
  bool pressedSelect(int32_t player) override;
  bool holdsExit(int32_t player) override;
  void startPlayback(int32_t player) override;
  void updatePlayers() override;
  const CameraParams* cameraParams(int32_t player) override;
  void placeCamera(int32_t player, const CameraPose& pose) override;
  void endFlyin(int32_t player, float countdownLength) override;

  void updateView(bool paused) override;
  void drawView() override;
  void drawStats(uint64_t updateCycles, uint64_t listenerCycles) override;

  // Player `index` and its race car, or null.
  Player* player(int32_t index);
  Car* carOf(int32_t index);

 private:
  DRAV& game_;
};
