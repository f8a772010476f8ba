// The car's lamp halos and light reflections for the view about to be
// drawn: the lamps facing the camera are tested for occlusion through the
// depth read-backs of LightHalos (a ray when no answer came), each halo
// shown at the visible share of its lamp or hidden, and the reflections
// placed on the mirror plane below the lamps when the camera sees the back.
#include <cmath>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/DRAV.h"
#include "game/LightHalos.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/FadeTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"
#include "lib/carsim/CarSim.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"

using Math::Matrix4;
using Math::Vector3;
using Sceno::Movable;

namespace {

Vector3 xyz(const Math::Vector4& v) { return Vector3(v.x, v.y, v.z); }

// Shown with the brightness on every fade mesh of its levels, or hidden.
void showHalo(Movable* halo, bool shown, float brightness) {
  if (!halo) return;
  halo->setHidden(!shown);
  if (!shown) return;
  for (int level = 0; level < Geometry::kLevels; ++level)
    for (int i = 0; i < halo->getTriMeshCount(level); ++i)
      if (auto* fade = dynamic_cast<FadeTriMesh*>(halo->getTriMesh(level, i))) fade->setFadeScale(brightness);
}

// Whether a ray from the camera to the lamp reaches it through the first
// world; no world: it does.
bool lampInSight(const Vector3& camera, const Vector3& lamp) {
  Sceno::World* world = Sceno::World::getWorld();
  if (!world) return true;
  Vector3 d = lamp - camera;
  const float length = d.length();
  if (!(length > 0.0f)) return true;
  static GroupCollisionData* rays = new GroupCollisionData;
  rays->reset();
  rays->resize(1);
  rays->update(camera, d * (1.0f / length), length);
  rays->collisionDataList[0].hitDistance = -1.0f;
  world->collide(*rays);
  return rays->collisionDataList[0].hitDistance < 0.0f;
}

}  // namespace

void Car::releaseHalos() {
  Lumo::Window& window = Lumo::Window::instance();
  for (auto& views : haloVisibility)
    for (HaloVisibility& vis : views)
      for (int q = 0; q < 2; ++q) {
        window.cancelPixelQuery(vis.queries[q]);
        delete[] vis.buffers[q];
        vis.buffers[q] = nullptr;
        vis.queries[q].destination = nullptr;
      }
}

void Car::updateLightHalos(Lumo::RenderState& rs) {
  if (!carSim || (config->enableGhost && ghostShowing)) return;
  const bool hasHalos = halos[0] != nullptr;
  const float facing = xyz(rs.cameraDirection).dot(carSim->forward);
  const int v = currentView >= 2 ? 1 : 0;
  const int32_t frame = frameGlobals.frameCounter;
  const int p = frame & 1;
  bool occluded[kHalos] = {true, true, true, true};
  float visible[kHalos] = {};

  if (CarConfig::enableHeadlights && hasHalos) {
    const int first = facing < 0.0f ? 0 : 2;
    const int other = 2 - first;
    haloWords[other][v][p] = haloWords[other + 1][v][p] = 0;
    Lumo::Window& window = Lumo::Window::instance();
    const bool cut = DRAV::current() && DRAV::current()->anyPlayerCameraCut();
    for (int i = first; i < first + 2; ++i) {
      // The geometry's centre is in mesh units: thousandths of its frame.
      Matrix4 place = halos[i]->worldMatrix;
      Sceno::scaleAxes(place);
      const Vector3 lamp = halos[i]->getCenter(place);
      const LightHalos::Reading r =
          LightHalos::testLamp(haloVisibility[i][v], haloWords[i][v], haloDepth[i][v], frame, cut, rs, lamp, window);
      occluded[i] = r.occluded;
      visible[i] = r.visible;
      if (r.needsRay && lampInSight(xyz(rs.cameraPosition), lamp)) occluded[i] = false;
      // Tail-lamp halos glow only while braking. An unlit lamp's block is
      // still read, so that its halo shows on the frame the brakes come on;
      // what covers it then says nothing.
      const bool unlit = i >= 2 && (!brakelightsOn || brakelightsOn->isHidden());
      if (unlit) occluded[i] = true;
      LOG_MESSAGE(LOG_INFO3, "Car " << config->getName().c_str() << ": halo " << i << " view " << v + 1 << " frame "
                                    << frame << (haloWords[i][v][p] ? " query at " : " no query at ") << r.x << ","
                                    << r.y << (r.needsRay ? " ray" : "") << (occluded[i] ? " hidden" : " shown ")
                                    << (occluded[i] ? "" : std::to_string(visible[i]).c_str())
                                    << (unlit ? " unlit" : r.answered && r.occluded ? " behind" : ""));
    }
  }

  if (hasHalos)
    for (int i = 0; i < kHalos; ++i) {
      const bool front = i < 2;
      showHalo(halos[i], front == (facing < 0.0f) && !occluded[i], visible[i]);
    }

  placeLightReflections(facing, xyz(rs.cameraDirection));
}

void Car::placeLightReflections(float facing, const Vector3& cameraDirection) {
  // The geometry pass decides once a frame which tail and brake reflections
  // are shown (the head lamps' follow the reflective surface); each view may
  // only take them away, so the first view of a frame notes the decision.
  if (lightReflectionFrame != frameGlobals.frameCounter) {
    lightReflectionFrame = frameGlobals.frameCounter;
    for (int pair = 0; pair < kLightPairs; ++pair)
      for (int side = 0; side < 2; ++side) {
        const Movable* m = lightReflections[pair][side];
        lightReflectionWanted[pair][side] = m && (pair == 0 ? onReflectiveSurface : !m->isHidden());
      }
  }
  const bool seen = reflectionHeight < 1.0e10f && facing > 0.0f;
  Matrix4 turn = Matrix4::identity;
  if (seen) {
    // Upright towards the camera, a quarter turn about y: lying along the
    // line of sight.
    Matrix4 upright, full;
    if (!Sceno::facingRotations(cameraDirection, upright, full)) upright = Matrix4::identity;
    Matrix4 quarter;
    quarter.setRotationY(Math::Angle(1.570796f));
    turn.setProduct(upright, quarter);
  }
  for (int pair = 0; pair < kLightPairs; ++pair) {
    if (!lightReflections[pair][0]) continue;
    for (int side = 1; side >= 0; --side) {
      Movable* m = lightReflections[pair][side];
      if (!m) continue;
      if (!seen) {
        m->setHidden(true);
        continue;
      }
      const Math::Vector4& base = lightReflectionBase[pair][side];
      Vector3 at(base.x, base.y, base.z);
      carSim->body->transform.transformPoint(at);
      at.y = reflectionHeight - 0.05f;
      Matrix4 placed = turn;
      placed.setPosition(at);
      m->setTransform(placed, true, Movable::kWholeTree);
      m->setHidden(!lightReflectionWanted[pair][side]);
    }
  }
}
