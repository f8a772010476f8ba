#include "tools/sceneview/EffectsDemo.h"

#include <cmath>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/particles/System.h"
#include "lib/scene/Trigger.h"
#include "tools/sceneview/SceneHost.h"
#include "tools/sceneview/WorldPicture.h"

namespace sceneview {

namespace {

constexpr float kDriveFrom = 25.0f;
constexpr float kDriveSpeed = 20.0f;
// Where the roadside demo's camera stands, looking down the straight.
constexpr float kRoadsideAt = 10.0f;
// The body reaches the impact trigger a few frames in.
constexpr float kBodyFrom = -3.0f;

}  // namespace

bool EffectsDemo::start(const std::string& demo, SceneHost& host, std::string& error) {
  if (!isDemo(demo)) {
    error = "'" + demo + "' is not one of rain, explosion, roadside";
    return false;
  }
  if (demo == "rain" && !host.particles().rainSystem()) {
    error = "the script defines no system \"Rain_player1\"";
    return false;
  }
  if (demo == "explosion" && host.particles().boundTriggers() == 0) {
    error = "no particle trigger of the script matches a loaded trigger";
    return false;
  }
  if (demo == "roadside" && host.particles().staticSystems().empty()) {
    error = "the script names no staticParticleSystems";
    return false;
  }
  // The rain falls only in its own demo.
  for (Particle::System* s : {host.particles().rainSystem(), host.particles().splashSystem()})
    if (s && demo != "rain") s->movable.enabled = false;
  demo_ = demo;
  host_ = &host;
  layout_ = scenebuild::effectsLayout();
  return true;
}

void EffectsDemo::step(float dt, Camera* camera) {
  time_ += dt;
  SceneParticles& particles = host_->particles();
  if (demo_ == "rain") {
    const scenebuild::Vec3 eye = layout_.along(kDriveFrom + kDriveSpeed * time_, 0.0f, 1.5f);
    const Math::Vector3 p(eye.x, eye.y, eye.z);
    if (camera) camera->setPosition(p);
    SceneParticles::RainView v;
    v.cameraPosition = p;
    v.cameraDirection = Math::Vector3(layout_.forward.x, 0.0f, layout_.forward.z);
    v.carVelocity = v.cameraDirection * kDriveSpeed;
    v.carSpeed = kDriveSpeed;
    v.groundHeight = layout_.start.y;
    particles.updateRain(v);
    return;
  }
  if (demo_ == "roadside") {
    const scenebuild::Vec3 eye = layout_.along(kRoadsideAt, 0.0f, 2.5f);
    if (camera) camera->setPosition(Math::Vector3(eye.x, eye.y, eye.z));
    return;
  }
  // The body's ray along the road, a metre above it, over the last step's path.
  const float from = kBodyFrom + kDriveSpeed * (time_ - dt), to = kBodyFrom + kDriveSpeed * time_;
  const scenebuild::Vec3 a = layout_.along(layout_.impactAt + from, 0.0f, 1.0f);
  GroupCollisionData q;
  q.maxCollisionType = 1;
  q.notifyTriggers = 1;
  q.reset();
  q.resize(1);
  q.update(Math::Vector3(a.x, a.y, a.z), Math::Vector3(layout_.forward.x, 0.0f, layout_.forward.z), to - from);
  TriMesh::beginCollisionTest(q);
  for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching("impact@*")) t->collide(q, false);
  TriMesh::endCollisionTest(q);
  q.collisionDataList.release();
}

void EffectsDemo::queue(Lumo::RenderState& rs) {
  for (const char* pattern : {"coveredBridge*", "underpass*"})
    for (Geometry* g : Base<Geometry>::findMatching(pattern)) drawBox(rs, *g->getBBox(), 150, 110, 80);
  // The impact trigger as a low kerb-red block across the road.
  for (Sceno::Trigger* t : Base<Sceno::Trigger>::findMatching("impact@*"))
    if (t->collisionMesh) {
      Math::Box b = t->collisionMesh->bbox;
      b.max.y = b.min.y + 0.3f;
      b.min.x -= 0.3f;
      b.max.x += 0.3f;
      drawBox(rs, b, 200, 60, 60);
    }
  host_->particles().queue(rs);
}

void EffectsDemo::endFrame() { Particle::System::swapQuadBuffers(); }

}  // namespace sceneview
