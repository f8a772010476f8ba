/*
 * Slides a camera in a straight line between two points of the glare layout and formats the state
 * after each frame. start() must succeed first, and logLine() reports the x left by the latest
 * step().
 */
#include "tools/sceneview/GlareDemo.h"

#include <cstdio>

#include "lib/Lumo/Camera.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/LensGlare.h"
#include "tools/scenebuild/GlareScene.h"
#include "tools/sceneview/SceneHost.h"

namespace sceneview {

bool GlareDemo::start(Camera* camera, const SceneHost& host, int frames, std::string& error) {
  if (!host.lensGlare()) {
    error = "no lens glare: the script must set drav.enableLensGlare (examples/glare.drv does)";
    return false;
  }
  if (!camera) {
    error = "the first view has no camera to move";
    return false;
  }
  camera_ = camera;
  host_ = &host;
  // At least two frames, because step() divides by frames_ - 1.
  frames_ = frames > 1 ? frames : 2;
  return true;
}

void GlareDemo::step(int frame) {
  const scenebuild::GlareLayout l = scenebuild::glareLayout();
  // With 5 frames, frame 0 gives 0, frame 2 gives 2 / 4 = 0.5 and frame 4 gives 1, so the last
  // frame lands on the end point.
  const float t = float(frame) / float(frames_ - 1);
  const scenebuild::Vec3 a = l.cameraStart, b = l.cameraEnd;
  x_ = a.x + (b.x - a.x) * t;
  camera_->setPosition(Math::Vector3(x_, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t));
}

std::string GlareDemo::logLine(int frame, const Lumo::RenderState& rs) const {
  char line[160];
  std::snprintf(line, sizeof line, "frame %d: x %.2f intensity %.4f colour scaling %s (%.3f, %.3f, %.3f)", frame + 1,
                double(x_), double(host_->lensGlare()->intensity), rs.colorScalingEnabled ? "on" : "off",
                double(rs.colorScale.x), double(rs.colorScale.y), double(rs.colorScale.z));
  return line;
}

}  // namespace sceneview
