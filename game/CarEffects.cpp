// The car's effects of a frame, run by its geometry pass: the wheels'
// spin, skid and slide factors, tyre smoke, spray and sparks, then the tyre
// and wet marks. Smoke fading and the spark hold run on the frame clock.
#include "game/CarEffects.h"

#include <cmath>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/SectionProperties.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/carsim/CarSim.h"
#include "lib/particles/Spark.h"
#include "lib/particles/System.h"
#include "lib/particles/TireSpin.h"
#include "lib/particles/TireSpray.h"
#include "lib/scene/DynamicGeometry.h"
#include "lib/scene/Movable.h"
#include "lib/util/ErrorStream.h"

using Math::Matrix4;
using Math::Vector3;

namespace TyreEffects {

// Copies the class-wide statics at each call, so a changed key takes effect the next time the
// effects run.
Thresholds Thresholds::fromConfig() {
  Thresholds t;
  t.minSpinSlipRatio = CarConfig::minWheelSpinSlipRatio;
  t.minSpinSlipSpeed = CarConfig::minWheelSpinSlipSpeed;
  t.maxSpinSlipSpeed = CarConfig::maxWheelSpinSlipSpeed;
  t.maxSpinCarSpeed = CarConfig::maxWheelSpinCarSpeed;
  t.minSkidSlipRatio = CarConfig::minWheelSkidSlipRatio;
  t.minSkidSlipSpeed = CarConfig::minWheelSkidSlipSpeed;
  t.maxSkidSlipSpeed = CarConfig::maxWheelSkidSlipSpeed;
  t.minSmokeSpinFactor = CarConfig::minWheelSmokeSpinFactor;
  t.minSmokeSkidFactor = CarConfig::minWheelSmokeSkidFactor;
  return t;
}

namespace {

// 0.1 at the lower slip speed rising to 1 at the upper, 1 beyond it.
float ramp(float s, float low, float high) {
  if (s > high) return 1.0f;
  // With limits 2 and 10, a slip speed of 6 is half way and gives 0.5 * 0.9 + 0.1 = 0.55.
  return (s - low) / (high - low) * 0.9f + 0.1f;
}

}  // namespace

// Wheels 0 and 1 always give 0. For the others the slip ramp is scaled down as the car gets
// faster: at half of maxSpinCarSpeed the factor is half of the ramp's value.
float spinFactor(const Thresholds& t, int wheel, bool spinning, float slipRatio, float slipSpeed, float carSpeed) {
  if (wheel < 2 || !spinning) return 0.0f;
  const float r = std::fabs(slipRatio), s = std::fabs(slipSpeed), v = std::fabs(carSpeed);
  // A slip ratio of exactly 1 skips the three limits; with any other ratio all three must hold.
  if (r != 1.0f && !(v < t.maxSpinCarSpeed && s > t.minSpinSlipSpeed && r > t.minSpinSlipRatio)) return 0.0f;
  return ramp(s, t.minSpinSlipSpeed, t.maxSpinSlipSpeed) * (1.0f - v / t.maxSpinCarSpeed);
}

// Works like spinFactor, but for every wheel and without regard to the car's speed.
float skidFactor(const Thresholds& t, bool skidding, float slipRatio, float slipSpeed) {
  if (!skidding) return 0.0f;
  const float r = std::fabs(slipRatio), s = std::fabs(slipSpeed);
  if (r != 1.0f && !(s > t.minSkidSlipSpeed && r > t.minSkidSlipRatio)) return 0.0f;
  return ramp(s, t.minSkidSlipSpeed, t.maxSkidSlipSpeed);
}

// Grows with both the angle between the wheel's travel and its rolling direction and the speed.
// rolling must have length 1 for the dot product to be a cosine. Fully sideways at speed 20 gives
// 1 * 20 * 0.045 = 0.9.
float slideFactor(bool touching, int32_t gear, bool held, const Vector3& velocity, const Vector3& rolling) {
  const float speed = velocity.length();
  if (!touching || gear == 0 || held || speed == 0.0f) return 0.0f;
  // The absolute value makes travel against the rolling direction count like travel along it. The
  // cosine limit 0.978 below ignores angles under about 12 degrees.
  const float c = std::fabs((velocity * (1.0f / speed)).dot(rolling));
  if (!(c < 0.978f)) return 0.0f;
  return std::acos(c) / 1.570796f * speed * 0.045f;
}

// Spin and skid come first; a slide is looked at only when neither passes its smoke limit. The
// level may exceed 1 here, as fadedLevel caps it.
Smoke wantedSmoke(const Thresholds& t, float spin, float skid, float slide, float forwardSpeed, float groundSpeed,
                  const Vector3& forward, const Vector3& wheelVelocity) {
  Smoke smoke;
  if (spin > t.minSmokeSpinFactor || skid > t.minSmokeSkidFactor) {
    smoke.level = spin + skid;
    const float f = forwardSpeed, g = groundSpeed;
    float k = 0.0f;
    // Below 6.666667 the factor is negative, so a positive ground speed pushes the smoke
    // backwards, most strongly at a standstill: f = 0 and g = 5 give -1 * 4.5 = -4.5 and the
    // larger size. From there to 17.77778 there is no push.
    if (f < 6.666667f) {
      k = (f - 6.666667f) / 6.666667f;
      if (g < 4.5f) {
        k *= g;
      } else {
        k *= 4.5f;
        smoke.size = 1.5f;
      }
    } else if (f > 17.77778f) {
      // Above 17.77778 the smoke is carried along with a growing share of the ground speed: at f =
      // 40 the share is 0.5, and it stops growing at 0.9.
      k = std::fmin((f - 17.77778f) / 44.44444f, 0.9f) * g;
    }
    smoke.push = forward * k;
    // On a slope the car's forward axis has a vertical part; a downward push is flattened so that
    // it does not drive the smoke into the road.
    if (smoke.push.y < 0.0f) smoke.push.y = 0.0f;
  } else if (slide > 0.8f) {
    smoke.level = slide;
    smoke.push = wheelVelocity * 0.8f;
    smoke.push.y = 0.0f;
  }
  return smoke;
}

// The level jumps up to a stronger demand at once but sinks by no more than kSmokeFade per second,
// so smoke trails off after the slip has ended.
float fadedLevel(float wanted, float last, float frameTime) {
  return std::fmax(std::fmin(wanted, 1.0f), last - frameTime * kSmokeFade);
}

// Scales the push by its own length p: full below 3, falling to none at 6, none up to 20, then
// rising to full at 70. Both p = 4.5 and p = 45 give 0.5. A negative gear removes the push
// altogether.
float pushFactor(float p, int32_t gear) {
  if (gear < 0) return 0.0f;
  if (p < 3.0f) return 1.0f;
  if (p < 6.0f) return 1.0f - (p - 3.0f) / 3.0f;
  if (p < 20.0f) return 0.0f;
  if (p < 70.0f) return (p - 20.0f) / 50.0f;
  return 1.0f;
}

float smokeSpeedFactor(float p, int32_t gear) {
  if (p < 40.0f || gear < 0) return 0.0f;
  return std::fmin((p - 40.0f) / 50.0f, 1.0f);
}

// Ground speeds strictly between the two limits make no spray, so a nearly still contact throws up
// nothing.
bool spraySpawns(bool draining, bool touching, float g) {
  return !draining && touching && (g <= kSprayBackwards || g >= kSprayForwards);
}

bool sparksSpawn(bool sparked, bool spawning, float clock, float hold, float& lastSparkTime) {
  if (sparked) {
    lastSparkTime = clock;
    return true;
  }
  // The hold only prolongs spawning that is already on. With a hold of 0.2 and a last spark at
  // 10.0, it goes on while the clock is below 10.2; once spawning has been switched off, only a
  // new spark starts it again.
  return spawning && clock < lastSparkTime + hold;
}

}  // namespace TyreEffects

namespace {

bool touching(const Wheel& w) { return w.suspensionState.surface != 0; }

// The wheel's speed over the ground along the car.
float groundSpeed(const Wheel& w, const CarSim& sim) { return w.contactVelocity.dot(sim.forward); }

Vector3 translation(const Matrix4& m) { return Vector3(m.m[12], m.m[13], m.m[14]); }

// Turns a system's spawning on or off, with a line when it starts.
void setSpawning(Particle::System& s, bool on, const CarConfig& car, const char* what) {
  // Compares with the old state, so it must run before the assignment; otherwise the start would
  // never be logged.
  if (on && !s.enableSpawning)
    LOG_MESSAGE(LOG_INFO3, "Car " << car.getName().c_str() << ": " << what << " from " << s.getName().c_str());
  s.enableSpawning = on;
}

}  // namespace

const SectionProperties* Car::sectionUnder(int wheel) const {
  int32_t type = 0;
  // wheelSection has to run first, as it fills in the type that the range check then guards before
  // the table is indexed.
  if (!wheelSection(wheel, type) || !world.sections || type < 0 || type >= kSectionTypes) return nullptr;
  return world.sections[type];
}

// The wheel's frame is lowered by its radius in the car's own space and only then taken to the
// world, so the contact point stays under the wheel along the car's axis even when the car leans.
Matrix4 Car::wheelContactFrame(int wheel) const {
  const Wheel& w = carSim->wheels[wheel];
  Matrix4 local = w.geometryTransform;
  local.m[13] -= w.r;
  Matrix4 frame;
  frame.setProduct(carSim->body->transform, local);
  return frame;
}

// The factors of all wheels are worked out first because the particle and mark passes read them.
// Those passes use carSim without a test and rely on the early return here.
void Car::updateEffects() {
  if (!carSim) return;
  const TyreEffects::Thresholds t = TyreEffects::Thresholds::fromConfig();
  const float v = carSim->forwardSpeed;
  const int32_t gear = carSim->engine.gear;
  for (int i = 0; i < kWheels; ++i) {
    const Wheel& w = carSim->wheels[i];
    wheelSpin[i] = TyreEffects::spinFactor(t, i, w.isSpinning(carSim), w.slipRatio, w.slipSpeed, v);
    wheelSkid[i] = TyreEffects::skidFactor(t, w.isSkidding(carSim), w.slipRatio, w.slipSpeed);
    wheelSlide[i] = TyreEffects::slideFactor(touching(w), gear, held != 0, w.contactVelocity, w.forward);
  }
  updateTyreParticles();
  updateTyreMarks();
  updateSounds();
  updateForceFeedback();
}

void Car::updateTyreParticles() {
  const TyreEffects::Thresholds t = TyreEffects::Thresholds::fromConfig();
  const float dt = world.frameTime;
  const int32_t gear = carSim->engine.gear;
  for (int i = 0; i < kWheels; ++i) {
    const Wheel& w = carSim->wheels[i];
    WheelSpray& spray = wheelSprays[i];
    const bool onGround = touching(w);
    int32_t type = 0;
    // The surface is looked up only on the ground, so this loop leaves an airborne wheel with the
    // spray it had.
    if (onGround && wheelSection(i, type)) selectWheelSpray(i, type);
    SprayEntry* entry = spray.current;
    if (!entry) continue;
    const float g = groundSpeed(w, *carSim);
    const Matrix4 contact = wheelContactFrame(i);

    Particle::System* spin = spray.spinSystem;
    if (!entry->tireSpin || !spin) {
      if (spin) spin->enableSpawning = false;
      // Forgetting the level keeps smoke from resuming at an old strength when the wheel gets back
      // to a surface that has it.
      spray.spinLevel = 0.0f;
    } else {
      const TyreEffects::Smoke wanted = TyreEffects::wantedSmoke(t, wheelSpin[i], wheelSkid[i], wheelSlide[i],
                                                                 carSim->forwardSpeed, g, carSim->forward,
                                                                 w.contactVelocity);
      const float level = TyreEffects::fadedLevel(wanted.level, spray.spinLevel, dt);
      // Stored even when the wheel is in the air, so the fade goes on while spawning is off.
      spray.spinLevel = level;
      if (level > 0.0f && onGround) {
        spin->setClipCenter(translation(contact));
        const float p = wanted.push.length();
        spin->defaultVelocity = wanted.push * TyreEffects::pushFactor(p, gear);
        spray.tireSpin->amount = level;
        spray.tireSpin->sizeFactor = wanted.size;
        spray.tireSpin->velocityFactor = TyreEffects::smokeSpeedFactor(p, gear);
      }
      setSpawning(*spin, level > 0.0f && onGround, *config, "smoke");
    }

    Particle::System* s = entry->system;
    if (!s) continue;
    const bool spawn = TyreEffects::spraySpawns(spray.pending, onGround, g);
    // A world-space system gets its position and velocity from the contact patch; the other kind
    // rides with the car, so its node is only moved to the wheel's lowest point in car space.
    if (entry->sprayInWorldSpace) {
      s->setClipCenter(translation(contact));
      s->defaultVelocity = w.contactVelocity;
      entry->effect->setCarVelocity(carSim->forward * g);
    } else {
      Matrix4 local = Matrix4::identity;
      Vector3 at = translation(w.geometryTransform);
      at.y -= w.r;
      local.setPosition(at);
      // The system's node: its place under the car's root.
      s->movable.localMatrix = local;
      s->movable.updateWorldTransform();
    }
    setSpawning(*s, spawn, *config, "spray");
    entry->effect->setWheelSpeed(g);
  }
  updateSparks();
}

void Car::updateSparks() {
  if (!sparkSystem) return;
  sparked = false;
  const float f = carSim->forwardSpeed;
  if (f > TyreEffects::kSparkSpeed) {
    Vector3 direction = carSim->forward;
    // Cuts the upward part to a tenth, so a car with its nose up throws its sparks low.
    if (direction.y > 0.0f) direction.y *= 0.1f;
    // The car has one spark system, so each call overwrites the point of the one before. Wheels
    // are tested after contacts, and the last hit in the frame decides where the sparks appear.
    auto sparkAt = [&](const Vector3& point) {
      sparkSystem->setClipCenter(point);
      sparkSystem->defaultPosition = point;
      sparkEffect->direction = direction;
      sparkEffect->speed = f;
      sparked = true;
    };
    // Takes contacts that have no second body and whose normal is within about 37 degrees of the
    // car's up axis: the underside scraping, not a side against a wall.
    for (const Contact& c : getContacts())
      if (!c.bodyB && c.normal.dot(carSim->up) > 0.8f) sparkAt(c.point);
    for (int i = 0; i < kWheels; ++i) {
      const Wheel& w = carSim->wheels[i];
      // Only a suspension pressed to its shortest length or beyond counts as bottomed out.
      if (w.suspensionState.length > w.suspensionState.config.lmin) continue;
      Vector3 point = translation(w.geometryTransform);
      point.y -= w.r;
      carSim->body->transform.transformPoint(point);
      sparkAt(point);
    }
  }
  const bool on = TyreEffects::sparksSpawn(sparked, sparkSystem->enableSpawning, frameGlobals.time,
                                           CarConfig::sparkHoldTime, lastSparkTime);
  if (sparked && !sparkSystem->enableSpawning)
    LOG_MESSAGE(LOG_INFO3, "Car " << config->getName().c_str() << ": sparks from " << sparkSystem->getName().c_str());
  sparkSystem->enableSpawning = on;
}

void Car::updateTyreMarks() {
  for (int i = 0; i < kWheels; ++i) {
    const Wheel& w = carSim->wheels[i];
    const SectionProperties* section = touching(w) ? sectionUnder(i) : nullptr;
    const bool wet = section && section->emitWatermarks;
    // Wet and skid marks exclude each other. A wet section needs no slip to leave a trail, while a
    // dry one needs some spin, skid or slide.
    const bool marking = !wet && (wheelSkid[i] > 0.0f || wheelSpin[i] > 0.0f || wheelSlide[i] > 0.0f);
    const float speed = w.contactVelocity.length();
    // The speed test also guards the division that makes the direction. A contact at rest adds no
    // point, but its ribbon is not broken for that.
    if ((wet || marking) && speed != 0.0f) {
      const Vector3 normal = w.suspensionState.groundNormal;
      const Vector3 point = w.suspensionState.hitPoint + normal * TyreEffects::kMarkLift;
      const Vector3 direction = w.contactVelocity * (1.0f / speed);
      if (wet && waterTrails[i]) waterTrails[i]->addPoint(point, direction, normal, 1);
      if (marking && skidTrails[i]) skidTrails[i]->addPoint(point, direction, normal, 0);
    }
    // Ending the ribbon keeps the next mark from being joined to this one across the gap.
    if (!wet && waterTrails[i]) waterTrails[i]->breakRibbon();
    if (!marking && skidTrails[i]) skidTrails[i]->breakRibbon();
  }
}

void Car::resetTrails() {
  for (int i = 0; i < kWheels; ++i) {
    if (skidTrails[i]) skidTrails[i]->clear();
    if (waterTrails[i]) waterTrails[i]->clear();
  }
}

// Goes through every entry of each wheel, not just the current one, since systems of surfaces
// driven over earlier may still hold particles.
void Car::clearWheelParticles() {
  for (WheelSpray& spray : wheelSprays) {
    // Not spawning until the next race's first step asks it to.
    for (SprayEntry* e = spray.entries; e; e = e->next)
      if (e->system) {
        e->system->clear();
        e->system->enableSpawning = false;
      }
    if (spray.spinSystem) {
      spray.spinSystem->clear();
      spray.spinSystem->enableSpawning = false;
    }
    spray.spinLevel = 0.0f;
    spray.pending = false;
  }
  if (sparkSystem) {
    sparkSystem->clear();
    sparkSystem->enableSpawning = false;
  }
  // So far back that no spark hold can still be running by the clock.
  lastSparkTime = -1.0e30f;
}
