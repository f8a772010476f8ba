/*
 * Builds a car's spray, spin and spark particle systems and steers them from the state of its
 * wheels. init must run first, as the other methods use the systems it makes. Each updateEffects
 * then moves the wheels' systems, decides which may spawn and feeds speeds to their effects.
 * scrape only places the sparks and raises a flag, which the next updateEffects turns into a
 * timer.
 */
#include "lib/particles/CarEffects.h"

#include <cmath>
#include <cstdio>
#include <type_traits>

#include "lib/particles/ParticleArray.h"
#include "lib/particles/Spark.h"
#include "lib/particles/System.h"
#include "lib/particles/TireSpin.h"
#include "lib/particles/TireSpray.h"

namespace {

Particle::System* wheelSystem(const char* name, ParticleArray* array, Sceno::Movable* car) {
  auto* s = new Particle::System;
  s->autoUpdate = Particle::System::VISIBLE;
  s->init(name, array);
  // The car switches it on while it wants the effect.
  s->autoUpdate = Particle::System::VISIBLE;
  s->movable.setHidden(false);
  s->movable.enabled = false;
  s->movable.parent = car;
  s->updateClipBox();
  return s;
}

// One object serves as spawner and manipulator, and as system manipulator too if its class derives
// from that; the test is made at compile time.
template <class Effect>
Effect* attach(Particle::System* s, const char* name) {
  auto* e = new Effect;
  e->registerAs(name);
  s->addSpawner(e);
  s->addManipulator(e);
  if constexpr (std::is_base_of_v<Particle::SystemManipulator, Effect>) s->addSystemManipulator(e);
  return e;
}

void moveTo(Particle::System* s, const Math::Vector3& point, const Math::Vector3& velocity) {
  s->defaultPosition = point;
  s->defaultVelocity = velocity;
  s->setClipCenter(point);
}

}  // namespace

void CarEffects::init(const char* carName, const char* sprayName, const char* const wheelNames[kWheels],
                      Sceno::Movable* car, bool reduced) {
  char name[256];
  std::snprintf(name, sizeof name, "MainTireSpray_%s_%s", sprayName, carName);
  sprayArray = new ParticleArray;
  sprayArray->init(name, kSlots);
  for (int k = 0; k < kWheels; ++k) {
    std::snprintf(name, sizeof name, "%s_%s_%s_%d", sprayName, wheelNames[k], carName, k);
    // All four spray systems share one array, whereas each spin system below gets its own.
    spray[k] = wheelSystem(name, sprayArray, car);
    if (reduced) spray[k]->maxParticles /= 3;
    sprayEffects[k] = attach<TireSpray>(spray[k], name);
    sprayEffects[k]->setRightSide(k == 0 || k == 3);

    std::snprintf(name, sizeof name, "Spin_%s_%s_%d", wheelNames[k], carName, k);
    spinArrays[k] = new ParticleArray;
    spinArrays[k]->init(name, kSlots);
    spin[k] = wheelSystem(name, spinArrays[k], car);
    spin[k]->enableSpawning = false;
    spinEffects[k] = attach<TireSpin>(spin[k], name);
  }
  std::snprintf(name, sizeof name, "Spark_%s", carName);
  sparkArray = new ParticleArray;
  sparkArray->init(name, kSlots);
  // Sparks fly in the world, from the world point of contact.
  spark = wheelSystem(name, sparkArray, nullptr);
  spark->enableSpawning = false;
  // Unlike the wheels' systems this one stays enabled; only its spawning is switched.
  spark->movable.enabled = true;
  sparkEffect = attach<Spark>(spark, name);
}

void CarEffects::updateEffects(const WheelState wheels[kWheels], const Math::Vector3& carVelocity, float dt) {
  for (int k = 0; k < kWheels; ++k) {
    const WheelState& w = wheels[k];
    // Rim speed from turning: 10 rad/s at a radius of 0.3 m is 3 m/s, above kSprayForwards, so the
    // wheel sprays.
    const float rolling = w.angularVelocity * w.radius;
    Particle::System* s = spray[k];
    moveTo(s, w.groundPoint, w.velocity);
    s->enableSpawning = w.onGround && !w.sprayOff && (rolling <= kSprayBackwards || rolling >= kSprayForwards);
    // On while it sprays, and until its particles are gone.
    s->movable.enabled = s->enableSpawning || s->liveCount > 0;
    sprayEffects[k]->setWheelSpeed(rolling);
    sprayEffects[k]->setCarVelocity(carVelocity * rolling);

    TireSpin* e = spinEffects[k];
    const float wanted = w.spin < 0.0f ? 0.0f : (w.spin > 1.0f ? 1.0f : w.spin);
    // Strength rises at once but falls gradually: from 1.0 with nothing wanted and dt 0.1, it
    // drops to 0.95.
    const float floor = e->amount - kSpinFall * dt;
    e->amount = wanted < floor ? floor : wanted;
    const float speed = std::sqrt(w.velocity.x * w.velocity.x + w.velocity.y * w.velocity.y +
                                  w.velocity.z * w.velocity.z);
    // Grows linearly with speed: 0 up to 40, 0.5 at 65 and 1 from 90 on.
    const float size = (speed - 40.0f) / 50.0f;
    e->sizeFactor = size < 0.0f ? 0.0f : (size > 1.0f ? 1.0f : size);
    e->velocityFactor = w.onGround ? 1.0f : 1.5f;
    moveTo(spin[k], w.groundPoint, w.velocity);
    // Spawning follows the wanted strength, so it stops at once, while the system stays enabled
    // until the fading strength and the last particles are gone.
    spin[k]->enableSpawning = w.onGround && wanted > 0.0f;
    spin[k]->movable.enabled = spin[k]->enableSpawning || spin[k]->liveCount > 0 || e->amount > 0.0f;
  }
  // Several scrapes between two steps count as one. With dt 0.1 the timer then reads 0, 0.1, 0.2
  // and 0.3, and sparks stop at the last, past kSparkHold.
  if (scraped_) {
    scraped_ = false;
    sinceScrape_ = 0.0f;
  } else {
    sinceScrape_ += dt;
  }
  spark->enableSpawning = sinceScrape_ < kSparkHold;
}

void CarEffects::scrape(const Math::Vector3& point, const Math::Vector3& velocity, float forwardSpeed) {
  // Slow contact and reversing make no sparks.
  if (forwardSpeed <= 3.0f) return;
  scraped_ = true;
  spark->defaultPosition = point;
  spark->setClipCenter(point);
  // Keeps a tenth of the vertical part, so sparks fly mostly level.
  sparkEffect->direction = Math::Vector3(velocity.x, velocity.y * 0.1f, velocity.z);
  sparkEffect->speed = forwardSpeed;
  spark->enableSpawning = true;
}

void CarEffects::reset() {
  for (int k = 0; k < kWheels; ++k) {
    spray[k]->clear();
    spin[k]->clear();
  }
  spark->clear();
}
