// A camera flying along a line, as a chase view of a car that follows it:
// `height` metres over the point that has gone `speed` metres a second along
// the line, looking at the point `lookAhead` metres further on and `lookHeight`
// over it. It goes round a closed line lap after lap and stops at the end of
// an open one. A backward flight goes towards falling distance, as cars go
// along a racing line.
#pragma once

#include <vector>

#include "lib/math/Quaternion.h"
#include "lib/math/Vector3.h"

class Camera;
class Line;

namespace sceneview {

class LineFlight {
 public:
  struct Settings {
    float speed = 40.0f;
    float height = 2.5f;
    float lookAhead = 25.0f;
    float lookHeight = 1.0f;
    bool backward = false;
  };

  // The line's vertices as they are now (after snapping); a line of fewer
  // than two vertices or no length leaves the flight standing at its first
  // vertex, or at the origin.
  LineFlight(const Line& line, Settings settings);

  void advance(float seconds);
  // Puts the camera at the flight's place, looking ahead; an orbit camera
  // through setFromEye, its field of view kept.
  void place(Camera& camera) const;

  Math::Vector3 position() const;
  Math::Vector3 target() const;
  float distance() const { return distance_; }
  float length() const { return total_; }
  // The point that far along the line: wrapped round a closed line, held at
  // the ends of an open one.
  Math::Vector3 pointAt(float distance) const;

  // The orientation that turns camera space (looking down -z, +y up) to look
  // along the direction, kept level: no roll.
  static Math::Quaternion lookAlong(const Math::Vector3& direction);

 private:
  std::vector<Math::Vector3> points_;
  std::vector<float> along_;
  float total_ = 0.0f;
  bool closed_ = false;
  Settings settings_;
  float distance_ = 0.0f;
};

}  // namespace sceneview
