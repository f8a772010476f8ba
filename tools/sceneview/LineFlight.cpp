/*
 * Moves a viewpoint along a polyline at constant speed, measured by length along it. The
 * constructor copies the vertices and builds along_, the running length at each point, which
 * pointAt() searches to turn a distance into a position. Only advance() changes distance_; the
 * eye, target and camera placement are derived from it.
 */
#include "tools/sceneview/LineFlight.h"

#include <cmath>

#include "lib/Lumo/Camera.h"
#include "lib/viewer/OrbitCamera.h"
#include "lib/Lumo/Line.h"

namespace sceneview {

LineFlight::LineFlight(const Line& line, Settings settings) : closed_(line.isClosed()), settings_(settings) {
  for (int i = 0; i < line.getNumVertices(); ++i) points_.push_back(line.getVertex(i));
  if (closed_ && points_.size() > 1) {
    const Math::Vector3 d = points_.back() - points_.front();
    // Closes the loop only when the line does not already repeat its first vertex, so total_
    // includes the closing segment.
    if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) points_.push_back(points_.front());
  }
  along_.push_back(0.0f);
  for (std::size_t i = 1; i < points_.size(); ++i) {
    const Math::Vector3 d = points_[i] - points_[i - 1];
    total_ += std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    along_.push_back(total_);
  }
}

void LineFlight::advance(float seconds) {
  if (!(seconds > 0.0f) || !(total_ > 0.0f)) return;
  distance_ += seconds * (settings_.backward ? -settings_.speed : settings_.speed);
  if (closed_) {
    // fmod keeps the sign: with a total of 100, going back 10 from 5 gives -5, which wraps to 95.
    distance_ = std::fmod(distance_, total_);
    if (distance_ < 0.0f) distance_ += total_;
  } else {
    distance_ = distance_ < 0.0f ? 0.0f : distance_ > total_ ? total_ : distance_;
  }
}

Math::Vector3 LineFlight::pointAt(float d) const {
  if (points_.empty()) return Math::Vector3();
  if (!(total_ > 0.0f)) return points_.front();
  if (closed_) {
    d = std::fmod(d, total_);
    if (d < 0.0f) d += total_;
  } else {
    d = d < 0.0f ? 0.0f : d > total_ ? total_ : d;
  }
  // A positive total_ means there are at least two points. With lengths 0, 10, 30 and d = 15, the
  // search stops at i = 2 and t is 5 / 20 = 0.25.
  std::size_t i = 1;
  while (i + 1 < along_.size() && along_[i] < d) ++i;
  const float span = along_[i] - along_[i - 1];
  const float t = span > 0.0f ? (d - along_[i - 1]) / span : 0.0f;
  const Math::Vector3 &a = points_[i - 1], &b = points_[i];
  return Math::Vector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

Math::Vector3 LineFlight::position() const {
  Math::Vector3 p = pointAt(distance_);
  p.y += settings_.height;
  return p;
}

Math::Vector3 LineFlight::target() const {
  // At the end of an open line the point ahead is clamped, so eye and target then differ only in
  // height.
  Math::Vector3 p = pointAt(distance_ + (settings_.backward ? -settings_.lookAhead : settings_.lookAhead));
  p.y += settings_.lookHeight;
  return p;
}

Math::Quaternion LineFlight::lookAlong(const Math::Vector3& d) {
  const float level = std::sqrt(d.x * d.x + d.z * d.z);
  if (!(level > 0.0f) && !(std::fabs(d.y) > 0.0f)) return Math::Quaternion();
  // Turn about y so that -z points along the level direction, after tilting
  // about x by the climb.
  const float yaw = std::atan2(-d.x, -d.z), pitch = std::atan2(d.y, level);
  const Math::Quaternion turn(0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f));
  const Math::Quaternion tilt(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f));
  Math::Quaternion q;
  return Math::Quaternion::multiply(q, turn, tilt);
}

void LineFlight::place(Camera& camera) const {
  const Math::Vector3 from = position();
  if (auto* orbit = dynamic_cast<OrbitCamera*>(&camera)) {
    Math::Angle heading, pitch;
    OrbitCamera::anglesOf(target() - from, heading, pitch);
    // Passing the camera's own fov back keeps its zoom unchanged by the flight.
    orbit->setFromEye(from, heading, pitch, orbit->fov);
    return;
  }
  camera.setPosition(from);
  camera.setOrientation(lookAlong(target() - from));
}

}  // namespace sceneview
