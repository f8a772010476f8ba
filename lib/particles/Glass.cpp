/*
 * Spawns the shards of a pane and lets them fly and spin. One number ties a shard's look to its
 * starting point: g is 0 at the middle or the bottom edge and 1 at the upper corners. g drives the
 * size, its complement i the speed and spin. spawn uses the velocity the particle arrives with to
 * choose the side and to keep a share of it, before overwriting it. manipulate kills nothing.
 */
#include "lib/particles/Glass.h"

#include <cmath>

#include "lib/config/VectorConverters.h"
#include "lib/math/Truncate.h"
#include "lib/particles/Effect.h"
#include "lib/particles/ParticleArray.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Glass::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Glass::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Glass");
  using ParticleEffect::key;
  using T = Glass;
  using V = Math::Vector3;
  cls->add(key<V>("leftPoint", offsetof(T, leftPoint)))
      ->add(key<V>("rightPoint", offsetof(T, rightPoint)))
      ->add(key<float>("height", offsetof(T, height)))
      ->add(key<float>("velPerturb", offsetof(T, velPerturb)))
      ->add(key<float>("minVelocity", offsetof(T, minVelocity)))
      ->add(key<float>("maxVelocity", offsetof(T, maxVelocity)))
      ->add(key<float>("minBaseVelocity", offsetof(T, minBaseVelocity)))
      ->add(key<float>("maxBaseVelocity", offsetof(T, maxBaseVelocity)))
      ->add(key<float>("yBoost", offsetof(T, yBoost)))
      ->add(key<float>("minSize", offsetof(T, minSize)))
      ->add(key<float>("maxSize", offsetof(T, maxSize)))
      ->add(key<float>("minRotationVelocity", offsetof(T, minRotationVelocity)))
      ->add(key<float>("maxRotationVelocity", offsetof(T, maxRotationVelocity)))
      ->add(key<V>("gravity", offsetof(T, gravity)))
      ->add(key<int>("numSubTextures", offsetof(T, numSubTextures)));
  return cls;
}
#pragma GCC diagnostic pop

void Glass::registerAs(const char* name) {
  Particle::Spawner::registerAs(name);
  Particle::Manipulator::registerAs(name);
  configure(name);
  // Side and normal come from the difference of the end points, so equal ones give no direction.
  // The object stays registered with its other values.
  if (leftPoint.x == rightPoint.x && leftPoint.y == rightPoint.y && leftPoint.z == rightPoint.z) {
    LOG_MESSAGE(LOG_WARNING, "Glass '" << getName() << "': rightPoint (" << rightPoint.x << ", " << rightPoint.y << ", "
                                       << rightPoint.z << ") equals leftPoint: the pane has no width; both kept at (0, 0, 0)");
    leftPoint.set(0.0f, 0.0f, 0.0f);
    rightPoint.set(0.0f, 0.0f, 0.0f);
  }
}

void Glass::createAll() { ParticleEffect::createAll<Glass>(); }

void Glass::spawn(Particle* p, int32_t, int32_t) {
  const Math::Vector3 along = rightPoint - leftPoint;
  const float r1 = Particle::random();
  const float r2 = Particle::random();
  // Assigned, not added: the position the particle arrived with is dropped.
  for (int k = 0; k < 3; ++k) p->position[k] = leftPoint[k] + along[k] * r1;
  p->position[1] += height * r2;
  // r1 = 0.75 and r2 = 0.5 give g = 2 × 0.25 × 0.5 = 0.25 and i = 0.75.
  const float g = 2.0f * std::fabs(r1 - 0.5f) * r2;
  const float i = 1.0f - g;

  Math::Vector3 h = leftPoint - rightPoint;
  h.normalize();
  // A horizontal vector at right angles to h, so normal to the pane. For a pane from (0, 0, 0) to
  // (2, 0, 0) it is (0, 0, -1); a velocity along +z lies on the other side, so e is taken from
  // `along` and n starts as (0, 0, 1).
  const Math::Vector3 c(-h.z, 0.0f, h.x);
  Math::Vector3 base(p->velocity[0], p->velocity[1], p->velocity[2]);
  base.normalize();
  // A zero vector points to neither side.
  const bool side = h.lengthSquared() != 0.0f && base.lengthSquared() != 0.0f && base.dot(c) >= 0.0f;
  Math::Vector3 e = side ? leftPoint - rightPoint : along;
  e.normalize();
  float n[3] = {-e.z, 0.0f, e.x};
  const float r3 = Particle::random();
  // `along` has the pane's full length, so a wider pane scatters more. Adding one draw here and
  // subtracting another below centres the shift on 0.
  for (int k = 0; k < 3; ++k) n[k] += along[k] * r3 * velPerturb;
  const float r4 = Particle::random();
  for (int k = 0; k < 3; ++k) n[k] -= along[k] * r4 * velPerturb;
  n[1] += Particle::random() * velPerturb;
  n[1] -= Particle::random() * velPerturb;
  ParticleEffect::normalizeDrawn(n);

  const float keep = minBaseVelocity + (maxBaseVelocity - minBaseVelocity) * i;
  const float speed = minVelocity + (maxVelocity - minVelocity) * i;
  for (int k = 0; k < 3; ++k) p->velocity[k] = p->velocity[k] * keep + n[k] * speed;
  // Added after the mix, so neither `keep` nor `speed` scales the boost.
  p->velocity[1] += yBoost * Particle::random();

  const float size = minSize + (maxSize - minSize) * g;
  // Two separate draws vary each size by up to 10% either way, so shards differ in proportion too.
  p->sizeP = size * (0.9f + 0.2f * Particle::random());
  p->sizeS = size * (0.9f + 0.2f * Particle::random());
  p->rotation = 360.0f * Particle::random();
  p->rotationSpeed = minRotationVelocity + (maxRotationVelocity - minRotationVelocity) * i;
  static constexpr uint32_t axes[3] = {Particle::AXIS_XY, Particle::AXIS_YZ, Particle::AXIS_FREE};
  // The factor 2.99 keeps the index at 2 for a draw of exactly 1.
  p->setAxis(axes[Math::truncToInt(Particle::random() * 2.99f)]);
  p->setSubtexture(static_cast<uint32_t>(ParticleEffect::drawInteger(Particle::random(), 0, numSubTextures - 1)) &
                   0xffu);
}

void Glass::manipulate(ParticleArray* array, float dt) {
  for (int32_t i = 0; i < array->getMaxParticles(); ++i) {
    Particle& p = (*array)[i];
    if (!p.isAlive()) continue;
    for (int k = 0; k < 3; ++k) {
      p.position[k] += p.velocity[k] * dt;
      p.velocity[k] += gravity[k] * dt;
    }
    p.rotation += p.rotationSpeed * dt;
  }
}
