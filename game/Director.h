// The replay camera's director, the script object "director": it films the
// followed car with the shots of the director line of the line the car is
// on (DirectorLine). One director is made, on the first request, and kept.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class DirectorLine;
class Line;
class MovableBody;
class OrbitCamera;
class Shot;

class Director : public ConfigObject {
 public:
  Director() = default;
  ~Director() override;
  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;

  Class* getClass() override { return describe(); }
  // The class "Director": the key lines, the names of its DirectorLine
  // objects.
  static Class* describe();

  // The director, made and initialised from the scripts on the first call.
  static Director* instance();
  // Forgets the director (not its shots), so that the next instance() makes
  // it again from the scripts run since.
  static void discard();

  // Configures from "director" and makes its lines in the order of their
  // names.
  void init();
  // The first line that takes the car places the camera: 1, and *changed set
  // (when given) if that is another line than last time. 0 when no line
  // takes it; the camera is then as it was.
  int evaluate(const Line* carLine, OrbitCamera& camera, MovableBody* followed, MovableBody* second, int* changed,
               float x);
  // The current line's current shot; null without one.
  Shot* currentShot() const;
  // The statistics overlay's hook; the director shows nothing there.
  void printDebug() {}

  rt::vector<rt::string> lineNames;
  rt::vector<DirectorLine*> lines;
  int32_t current = 0;
};
