// The director's shots for one line of the track: one or more shot
// sequences, one of them active. At the switch points the line may change,
// at random, to another sequence, so that a stretch is filmed differently
// from lap to lap.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class Line;
class MovableBody;
class OrbitCamera;
class Shot;
class ShotSequence;

class DirectorLine : public ConfigObject {
 public:
  DirectorLine() = default;
  explicit DirectorLine(const char* initialName) : ConfigObject(initialName) {}
  ~DirectorLine() override;
  DirectorLine(const DirectorLine&) = delete;
  DirectorLine& operator=(const DirectorLine&) = delete;

  Class* getClass() override { return describe(); }
  // The class "DirectorLine": the keys resetLine, sequences, switchPoints,
  // switchProbability (0..1) and reverse.
  static Class* describe();

  // Configures from the script object `name`; the line is the first Line
  // whose name matches resetLine, the sequences are made in the order of
  // their names and measured against the line's length, and the active one
  // is drawn from rand().
  void init(const char* name);
  // Nothing (0) for a car on another line. Otherwise, with two sequences or
  // more: one rand() draw a frame decides whether the switch points are
  // looked at (scanned in their stored order, down to the first one behind
  // the car); on a point within 1 m of x other than the last one switched
  // at, another sequence is drawn, each with the same chance. Then the
  // active sequence places the camera.
  int evaluate(const Line* carLine, OrbitCamera& camera, MovableBody* followed, MovableBody* second, int* changed,
               float x);
  // The active sequence's current shot; null without one.
  Shot* currentShot() const;

  rt::string resetLine;
  const Line* line = nullptr;
  rt::vector<rt::string> sequenceNames;
  rt::vector<ShotSequence*> sequences;
  int32_t current = 0;
  rt::vector<float> switchPoints;
  int32_t lastSwitchPoint = -1;
  // Out of 1000 once initialised.
  float switchProbability = 0.0f;
  bool reverse = false;
};
