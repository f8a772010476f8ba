/*
 * Runs one named effect on a scene host: start() checks that the host has the particle systems the
 * demo needs, step() feeds them and queue() draws them. Rain and splash fill a RainFrame for the
 * host's particles, explosion sweeps a ray through the impact triggers, and the other two need no
 * input per step. The time summed in step() drives both the rain camera and the ray, so their
 * motion follows dt and not a frame count. start() must succeed before step(), which uses the
 * stored host.
 */
#include "tools/sceneview/EffectsDemo.h"

#include <cmath>

#include "game/DRAV.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Geometry.h"
#include "lib/particles/System.h"
#include "lib/scene/Trigger.h"
#include "tools/sceneview/SceneHost.h"
#include "tools/sceneview/TriggerQuery.h"
#include "tools/sceneview/WorldPicture.h"

namespace sceneview {

namespace {

constexpr float kDriveFrom = 25.0f;
constexpr float kDriveSpeed = 20.0f;
// The body reaches the impact trigger some ten frames in.
constexpr float kBodyFrom = -6.0f;

struct Demo {
  const char* name;
  const char* camera;
};
// isDemo() and cameraOf() both rest on this table, but the message in start() spells the names out
// again, so a new demo has to be added in both places.
constexpr Demo kDemos[] = {{"rain", "effectsDrive"},
                           {"splash", "effectsSplash"},
                           {"explosion", "effectsImpact"},
                           {"roadside", "effectsRoadside"},
                           {"leaves", "effectsLeaves"}};

}  // namespace

bool EffectsDemo::isDemo(const std::string& name) { return cameraOf(name) != nullptr; }

const char* EffectsDemo::cameraOf(const std::string& name) {
  for (const Demo& d : kDemos)
    if (name == d.name) return d.camera;
  return nullptr;
}

bool EffectsDemo::start(const std::string& demo, SceneHost& host, std::string& error) {
  if (!isDemo(demo)) {
    error = "'" + demo + "' is not one of rain, splash, explosion, roadside, leaves";
    return false;
  }
  SceneParticles& particles = host.particles();
  if (demo == "rain" && !particles.rainSystem()) {
    error = "the script defines no system \"Rain_player1\"";
    return false;
  }
  if (demo == "splash" && (!particles.splashSystem() || !RainSystems::scriptDefines("RainSplash_player1"))) {
    error = "the script defines no system \"RainSplash_player1\"";
    return false;
  }
  if (demo == "explosion" && particles.boundTriggers() == 0) {
    error = "no particle trigger of the script matches a loaded trigger";
    return false;
  }
  if ((demo == "roadside" || demo == "leaves") && particles.staticSystems().empty()) {
    error = "the script names no staticParticleSystems";
    return false;
  }
  // The rain falls in its own demo, the splashes in that one and the rain's.
  if (particles.rainSystem() && demo != "rain") particles.rainSystem()->movable.enabled = false;
  if (particles.splashSystem() && demo != "rain" && demo != "splash") particles.splashSystem()->movable.enabled = false;
  // The host is stored only after every check has passed, so active() stays false when a first
  // start fails.
  demo_ = demo;
  host_ = &host;
  layout_ = scenebuild::effectsLayout();
  return true;
}

void EffectsDemo::step(float dt, Camera* camera) {
  time_ += dt;
  SceneParticles& particles = host_->particles();
  if (demo_ == "rain" || demo_ == "splash") {
    RainFrame v;
    v.cameraDirection = Math::Vector3(layout_.forward.x, 0.0f, layout_.forward.z);
    v.groundHeight = layout_.start.y;
    if (demo_ == "rain") {
      // Two seconds in, the camera is 25 + 20 * 2 = 65 along the straight.
      const scenebuild::Vec3 eye = layout_.along(kDriveFrom + kDriveSpeed * time_, 0.0f, 1.5f);
      v.cameraPosition = Math::Vector3(eye.x, eye.y, eye.z);
      if (camera) camera->setPosition(v.cameraPosition);
      // The camera stands in for the car here, so the velocity uses the same speed that moves the
      // camera.
      v.carVelocity = v.cameraDirection * kDriveSpeed;
      v.carSpeed = kDriveSpeed;
    } else {
      const scenebuild::Vec3 at = scenebuild::EffectsLayout::shot("effectsSplash").eye;
      const scenebuild::Vec3 eye = layout_.along(at.x, at.y, at.z);
      v.cameraPosition = Math::Vector3(eye.x, eye.y, eye.z);
      v.emitRain = false;
    }
    particles.updateRain(v);
    return;
  }
  if (demo_ != "explosion") return;
  // The body's ray along the left lane, a metre above it, over the last
  // step's path.
  const float from = kBodyFrom + kDriveSpeed * (time_ - dt), to = kBodyFrom + kDriveSpeed * time_;
  // A ray of no length is no path.
  if (!(to > from)) return;
  // The body reaches impactAt after 6 / 20 = 0.3 s. With dt 0.05 at that time, from is -1 and to
  // is 0, so the ray starts 1 before the impact point and is 1 long. The next ray begins where
  // this one ended, so a long step does not jump over a trigger.
  const scenebuild::Vec3 a = layout_.along(layout_.impactAt + from, layout_.paneSide, 1.0f);
  TriggerQuery(1)
      .ray(Math::Vector3(a.x, a.y, a.z), Math::Vector3(layout_.forward.x, 0.0f, layout_.forward.z), to - from)
      .throughTriggers("impact@*");
}

void EffectsDemo::queue(Lumo::RenderState& rs) {
  for (const char* pattern : {"coveredBridge*", "underpass*"})
    for (Geometry* g : Base<Geometry>::findMatching(pattern)) drawBox(rs, *g->getBBox(), 150, 110, 80);
  DRAV::queueParticleSystems(rs);
}

void EffectsDemo::endFrame() { Particle::System::swapQuadBuffers(); }

}  // namespace sceneview
