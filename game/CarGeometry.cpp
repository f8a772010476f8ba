// The car's geometry pass, once per displayed frame: the parts placed from
// the simulation (or the ghost's playback), map position, wrong way, lights,
// airbrakes, the ground reflection and the road-light values.
#include <cmath>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/Ghost.h"
#include "game/SectionProperties.h"
#include "game/WorldGround.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/DynamicReflectLitPainter.h"
#include "lib/Lumo/RawTriMesh.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"
#include "lib/math/Quaternion.h"
#include "lib/particles/System.h"
#include "lib/scene/FamilyData.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"

using Math::Matrix4;
using Math::Vector3;
using Sceno::Movable;

namespace {

void show(Movable* m, bool shown) {
  if (m) m->setHidden(!shown);
}

}  // namespace

// Time since the ghost's lap began in steps of 1/300 second, cut to a whole number: 2 seconds give
// 600.
int32_t Car::ghostTime() const { return static_cast<int32_t>((SimData::simTime - ghostLapStart) * 300.0f); }

// Surface 0 means the wheel has none; the result is then false and `type` keeps the caller's
// value.
bool Car::wheelSection(int wheel, int32_t& type) const {
  const uint32_t surface = carSim->wheels[wheel].suspensionState.surface;
  if (surface == 0) return false;
  type = carSim->sectionTypeOf(surface);
  return true;
}

// Position and direction are settled first, from the playback or the simulation, because wrong
// way, road light and the map values all use them. A ghost leaves early when it is not showing or
// has no sample, and then keeps its last placement.
void Car::updateGeometry() {
  if (!carSim) {
    MovableBody::updateGeometry();
    return;
  }
  const bool ghost = config->enableGhost;
  if (ghost && !ghostShowing) return;
  getContacts();

  GhostPose sample;
  Vector3 position, direction;
  if (ghost) {
    // The recording's end, or no recording: the ghost stays where it was.
    if (!ghostPlayer || !Ghost::play(*ghostPlayer, sample, ghostTime(), nullptr)) return;
    position = sample.position;
    Math::Matrix3 turn = sample.orientation.toMatrix3();
    direction = turn * Vector3(0.0f, 0.0f, 1.0f);
    Matrix4 place;
    Math::Quaternion::toMatrix4(sample.orientation, place, position);
    carSim->body->setPosition(position);
    root->setTransform(place, true, Movable::kWholeTree);
    ghostPosition = position;
  } else {
    position = carSim->body->position;
    direction = carSim->forward;
    MovableBody::updateGeometry();
  }

  mapPosition = position;
  mapDirection = direction;
  raceDirection = facesLineDirection ? -linePosition.direction : linePosition.direction;

  updateWrongWay(direction);
  placeWheels(ghost ? &sample : nullptr);

  const bool braking = ghost ? sample.brake != 0 : brakeLightsLit();
  // onReflectiveSurface still holds the last frame's answer here, since it is worked out again
  // further down; the lamps' reflections therefore follow a change of surface one frame later.
  switchBrakeLights(braking);

  if (hasAirbrakes) {
    const float speed = ghost ? sample.speed : carSim->forwardSpeed;
    // The position runs from 0 (closed) to 1 (open). At a rate of 2 and a frame of 0.02 seconds it
    // moves 0.04 a frame, so opening takes 25 frames.
    const float move = config->airbrakesRate * world.frameTime;
    if (braking && speed > config->airbrakesMinSpeed)
      airbrakePosition = std::fmin(airbrakePosition + move, 1.0f);
    else
      airbrakePosition = std::fmax(airbrakePosition - move, 0.0f);
    for (int i = 0; i < kAirbrakes; ++i)
      if (Sceno::MovableInterpolator* mi = airbrakeInterpolators[i]) {
        // The target is set before every evaluation because initAirbrakes may have handed this car
        // an interpolator that belongs to another car.
        mi->setTarget(airbrakes[i]);
        mi->evaluate(true, airbrakePosition * mi->getActiveLength());
      }
  }

  if (!ghost) {
    const float speed = carSim->getVelocity().getLength();
    const bool forwards = carSim->forward.dot(carSim->getVelocity().getUnit()) > 0.0f;
    if (Sceno::FamilyData* family = body ? body->getFamilyData() : nullptr) family->setSpeed(forwards ? speed : -speed);
    updateEffects();
  }

  onReflectiveSurface = false;
  for (int w = 0; w < kWheels; ++w) {
    int32_t type = 0;
    // The type indexes a table of kSectionTypes entries, so values outside it are skipped, as are
    // wheels without a surface.
    if (!wheelSection(w, type) || !world.sections || type < 0 || type >= kSectionTypes) continue;
    if (world.sections[type] && world.sections[type]->emitCarReflection) onReflectiveSurface = true;
  }

  if (!ghost && (lightReflections[0][0] || lightReflections[1][0] || lightReflections[2][0] || reflectBody))
    updateGroundReflection();

  // A view's choice lasts for the frame it was made in.
  bool dropped = false;
  if (lightTextureA && lightTextureAFrame != world.frameNumber) {
    lightTextureA = nullptr;
    dropped = true;
  }
  if (lightTextureB && lightTextureBFrame != world.frameNumber) {
    lightTextureB = nullptr;
    dropped = true;
  }
  if (dropped) selectLightTextures();

  // A negative nearestLineDistance means that no line is known; updateRoadLight reads the line
  // without testing it again.
  if (!ghost && (lightTextureB || defaultLightTextureB) && nearestLineDistance >= 0.0f && nearestLine) updateRoadLight(position);

  if (ghostRecording && ghostRecorder && !ghostRecorder->full)
    Ghost::record(*ghostRecorder, *carSim, -1, ghostTime(), 0.0f);

  for (int w = 0; w < kWheels; ++w) {
    int32_t type = 0;
    // The first wheel in order that has a surface decides the type. With no wheel on a surface the
    // last type stays.
    if (wheelSection(w, type)) {
      surfaceType = type;
      break;
    }
  }
}

// The car must face more than about 104 degrees away from the race direction (cosine below -0.25)
// for over half a second. The first such frame notes the time: noted at 10.0, the flag rises once
// the clock passes 10.5. One frame facing better clears both the flag and the time.
void Car::updateWrongWay(const Vector3& direction) {
  if (nearestLineDistance >= 0.0f && direction.dot(raceDirection) < -0.25f) {
    if (wrongWayStart > 0.0f)
      wrongWay = wrongWayStart < SimData::simTime - 0.5f;
    else
      wrongWayStart = SimData::simTime;
  } else {
    wrongWay = false;
    wrongWayStart = -1.0f;
  }
}

void Car::placeWheels(const GhostPose* ghost) {
  for (int w = 0; w < kWheels; ++w) {
    const Wheel& wheel = carSim->wheels[w];
    Matrix4 m;
    if (ghost) {
      // The recording gives one angle, used for all four wheels, and no steering.
      m.setRotationZ(Math::Angle(-ghost->wheelAngle));
      m.setPosition(wheel.geomOffset + wheel.suspensionState.wheelCentre);
    } else {
      m = wheel.geometryTransform;
    }
    m.m[13] += wheelMountOffset;
    if (wheels[w]) wheels[w]->setTransform(m, true, Movable::kWholeTree);
    if (!ghost && brakes[w]) {
      // Brakes turn with the steering but do not roll with the wheel, so they get a matrix of
      // their own.
      Matrix4 b;
      b.setRotationY(Math::Angle(wheel.steerAngle));
      b.setPosition(wheel.suspensionState.wheelCentre);
      b.m[13] += wheelMountOffset;
      brakes[w]->setTransform(b, true, Movable::kWholeTree);
    }
  }
}

bool Car::brakeLightsLit() const {
  if (carSim->brake <= 0.0f) return false;
  // A standing car held on the brake (the automatic box's hold, the start's
  // or the finish's hold) is not braking unless its driver brakes too.
  const bool driverBrakes = inputs.brake > 0.0f || inputs.handbrake != 0;
  return driverBrakes || std::fabs(carSim->forwardSpeed) >= CarSim::kStandingSpeed;
}

void Car::switchBrakeLights(bool braking) {
  // With lit tail lamps in use, these give way to the brake lamps; otherwise the unlit brake part
  // is what gets swapped.
  const bool tailSwap = CarConfig::enableTaillights && taillightsOn;
  show(brakelightsOn, braking);
  show(clonedBrakelightsOn, braking);
  show(lightReflections[2][0], braking && onReflectiveSurface);
  show(lightReflections[2][1], braking && onReflectiveSurface);
  if (tailSwap) {
    show(taillightsOn, !braking);
    show(lightReflections[1][0], !braking && onReflectiveSurface);
    show(lightReflections[1][1], !braking && onReflectiveSurface);
  } else {
    show(brakelightsOff, !braking);
  }
}

void Car::updateGroundReflection() {
  if (!Sceno::World::getWorld()) return;
  // The rays meet what the wheels stand on: a wheel on a kerb keeps the
  // plane on the kerb, not on the ground under it.
  static GroupCollisionData* rays = new GroupCollisionData;
  Vector3 origins[kWheels];
  for (int w = 0; w < kWheels; ++w) origins[w] = carSim->wheels[w].suspensionState.rayOriginWorld;
  reflectionHeight = WorldGround::lowestUnder(*rays, origins, kWheels, 10.0f);
  // A height of 1e10 or more means that no ground was found; the reflected body then keeps its
  // last place, and placeLightReflections hides the lamp reflections by the same limit.
  if (reflectionHeight >= 1.0e10f || !reflectBody) return;
  // Mirrors heights about the ground: y becomes 2h - y, so with the ground at 3 a point at 4 lands
  // at 2.
  Matrix4 mirror = Matrix4::identity;
  mirror(1, 1) = -1.0f;
  mirror.setPosition(0.0f, 2.0f * reflectionHeight, 0.0f);
  Matrix4 placed;
  placed.setProduct(mirror, carSim->body->transform);
  reflectBody->setTransform(placed, true, 1);
  for (int w = 0; w < kWheels; ++w)
    if (reflectWheels[w]) reflectWheels[w]->setTransform(carSim->wheels[w].geometryTransform, true, 1);
  show(reflectBody, onReflectiveSurface);
}

void Car::updateRoadLight(const Vector3& position) {
  Vector3 l, point;
  nearestLine->getDirAndPos(l, point, linePosition.distance);
  if (facesLineDirection) l = -l;
  const Vector3 d = position - linePosition.point;
  // The distance has no sign of its own; the cross product with the line's direction tells which
  // side of the line the car is on.
  float lateral = nearestLineDistance;
  if (Math::cross(d, l).y < 0.0f) lateral = -lateral;
  Vector3 h(l.x, 0.0f, l.z);
  const float length = h.length();
  if (length > 0.0f) h = h * (1.0f / length);
  roadLightParams[0] = -h.x;
  roadLightParams[1] = h.z;
  // The scroll moves with the speed along the line: a speed of 50 adds 0.01 a frame. Wrapping by 1
  // keeps it between -1 and 1.
  float scroll = roadLightParams[2] + carSim->getVelocity().value.dot(h) * 0.0002f;
  if (scroll > 1.0f) scroll -= 1.0f;
  else if (scroll < -1.0f) scroll += 1.0f;
  roadLightParams[2] = scroll;
  const float offset = lateral * 0.05f;
  // The offset reaches its limit of 0.75 at 15 units from the line (15 * 0.05).
  roadLightParams[3] = offset < -0.75f ? -0.75f : (offset > 0.75f ? 0.75f : offset);
  for (ReflectLitPainter* p : reflectLitPainters)
    for (int i = 0; i < 4; ++i) p->setReflectionParam(i, roadLightParams[i]);
  for (RawPainter* p : rawPainters)
    for (int i = 0; i < 4; ++i) p->setReflectionParam(i, roadLightParams[i]);
}

int32_t Car::currentView = 0;

void Car::setInCarView(bool hidden, bool inCar) {
  // x hides the outside parts and y the cockpit: `hidden` sets both, while `inCar` alone sets x
  // and leaves the cockpit shown.
  const bool x = hidden || inCar;
  const bool y = hidden || !inCar;
  Movable* parts[] = {body, physBody, wheels[0], wheels[1], wheels[2], wheels[3], reflectRoot,
                      brakes[0], brakes[1], brakes[2], brakes[3]};
  for (Movable* m : parts) show(m, !x);
  show(inCarView, !y);
  for (Movable* m : {root, body})
    if (m) m->placementSuspended = x ? 1 : 0;
  for (WheelSpray& spray : wheelSprays) {
    if (spray.spinSystem) spray.spinSystem->movable.enabled = !x;
    if (spray.current && spray.current->system) spray.current->system->movable.enabled = !x;
  }
}

void Car::selectLightTextures() {
  // A texture chosen for one view is not used in another; the other view falls back to the car's
  // own.
  Texture* a = lightTextureA && lightTextureAView == currentView ? lightTextureA : dynamicReflection;
  Texture* b = lightTextureB && lightTextureBView == currentView ? lightTextureB : defaultLightTextureB;
  for (ReflectLitPainter* p : reflectLitPainters) {
    p->setReflectionTexture(a);
    p->setBuildingReflectionTexture(b);
  }
  for (RawPainter* p : rawPainters) {
    p->setReflectionTexture(a);
    p->setBuildingReflectionTexture(b);
  }
}

void Car::changeTexture(ImageTexture* image) {
  dynamicReflection = image;
  for (Movable* m : ownMovables)
    for (int i = 0; i < m->getTriMeshCount(0); ++i) {
      DrawTriMesh* mesh = m->getTriMesh(0, i);
      Painter* p = mesh ? mesh->getPainter() : nullptr;
      // The exact type is compared, so painters derived from this one are left alone.
      if (!p || typeid(*p) != typeid(DynamicReflectLitPainter)) continue;
      if (!dynaRefTexture) {
        dynaRefTexture = new ImageTexture;
        dynaRefTexture->format = ImageTexture::RGBA_8888;
        dynaRefTexture->setImage(0, 256, 256, nullptr, 0);
        dynaRefTexture->memoryPriority = 7;
        dynaRefTexture->setName((config->getName() + "_dynaRef").c_str());
        dynamicReflection = dynaRefTexture;
      }
      p->setTexture(0, dynaRefTexture, 0);
      hasDynamicReflection = true;
    }
  // The raw meshes are shared by the cars, so the first call for any car sets them and later calls
  // leave them.
  static bool rawMeshesGiven = false;
  if (rawMeshesGiven) return;
  rawMeshesGiven = true;
  for (RawTriMesh* mesh : Base<RawTriMesh>::instances) mesh->setReflectionTexture(image);
}

void Car::repairDamage() {
  if (!config->enableDamage) return;
  for (DamageRecord& d : damageRecords) d = DamageRecord();
  if (!physBody) return;
  rt::vector<Movable*> tree{physBody};
  // Walked by index because the vector grows inside the loop, which would invalidate iterators.
  for (std::size_t at = 0; at < tree.size(); ++at) {
    Movable* m = tree[at];
    for (int c = 0; c < m->getChildCount(); ++c) tree.push_back(m->getChild(c));
    for (int i = 0; i < m->getTriMeshCount(0); ++i) {
      DrawTriMesh* mesh = m->getTriMesh(0, i);
      if (mesh && mesh->getPainter() && dynamic_cast<DeformTriMesh*>(mesh)) mesh->getPainter()->resetDeform(mesh);
    }
  }
}
