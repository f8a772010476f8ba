// The car's probe rays against the world: points just inside the faces of
// its box that lead the motion each send a short ray towards the box
// centre; a ray that meets world geometry shows that this part of the box
// has gone into it, and the world-contact pass turns the hit into a contact.
//
// The box's axes: 0 its length (front at +h0), 1 its height (the rays start
// at the bottom, -h1), 2 its width (the +side at +h2).
#include <algorithm>
#include <cmath>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/SimData.h"

using Math::Vector3;

namespace {

// Fractions of the ray spacing by which successive calls shift the rays.
constexpr float kStagger[4] = {0.0f, 0.5f, 0.25f, 0.75f};
// The ray starts lie this far inside the leading face.
constexpr float kInside = 0.001f;
// Below this share of the motion a face does not lead.
constexpr float kLeading = 0.1f;
constexpr float kPlayerSpacing = 0.15f;
constexpr int kPlayerPeriod = 2;
// A computer car's spacing: the field's size in sixes of cars, times this.
constexpr float kDriverSpacing = 0.8f;
constexpr int kDriverPeriod = 4;
// The side rays are this many times sparser than the front ones.
constexpr float kSideSparseness = 5.0f;
// What a probe reaches beyond the distance of p steps.
constexpr float kReach = 0.5f;

Vector3 towards(const Vector3& from, const Vector3& to) {
  const Vector3 d = to - from;
  const float l = d.length();
  return l > 0.0f ? d / l : Vector3();
}

// A quotient this close below a whole number counts as that number: 1.8 m
// at 0.3 m is 6 rays, not the 5.9999995 of its float division.
constexpr float kWholeSlack = 1.0e-4f;

// The integer part of q, at most `most` (q is 0 or more).
int rayCount(float q, int most) {
  q += kWholeSlack;
  return q >= static_cast<float>(most) ? most : static_cast<int>(q);
}

}  // namespace

void Car::collideWithWorld() {
  const Math::OrientedBox& box = getBounds();
  const Vector3 c = box.worldCentre;
  const Vector3 u0 = box.worldAxes[0], u1 = box.worldAxes[1], u2 = box.worldAxes[2];
  const Vector3 h0 = u0 * box.worldHalfExtents.x;
  const Vector3 h1 = u1 * box.worldHalfExtents.y;
  const Vector3 h2 = u2 * box.worldHalfExtents.z;
  const float l0 = h0.length(), l1 = h1.length(), l2 = h2.length();

  float speed = 0.0f, a = 0.0f, b = 0.0f;
  if (rigidBody) {
    speed = rigidBody->velocity.getLength();
    if (speed > 0.0f) {
      const Vector3 v = rigidBody->velocity.getUnit();
      a = (carSim ? carSim->forward : u0).dot(v);
      b = (carSim ? carSim->side : u2).dot(v);
    }
  }
  const float forwardSpeed = std::abs(a) * speed;
  const float sideSpeed = std::abs(b) * speed;

  float spacing = kPlayerSpacing;
  int period = kPlayerPeriod;
  if (config->autoDriver) {
    const std::size_t field = std::max<std::size_t>(standings().size(), 1);
    spacing = static_cast<float>(field) / 6.0f * kDriverSpacing;
    period = kDriverPeriod;
  }
  const float p = static_cast<float>(period);
  const bool front = forwardSpeed != 0.0f && std::abs(a) >= kLeading;
  const bool sides = sideSpeed != 0.0f && std::abs(b) >= kLeading;
  const int nF = front ? rayCount(2.0f * l2 / (spacing * p), kMaxFrontRays) : 0;
  const int nS = sides ? rayCount(2.0f * l0 / (spacing * kSideSparseness * p), kMaxSideRays) : 0;

  GroupCollisionData& group = beginWorldRays(movable, nF + nS + 4);
  const Vector3 cornerB = c + h0 - h2 - h1;
  const Vector3 cornerS = c + h0 + h2 - h1;
  const Vector3 cornerJ = c - h0 - h2 - h1;
  const Vector3 cornerM = c - h0 + h2 - h1;
  if (staggerIndex < 0 || staggerIndex >= period) staggerIndex = 0;
  const float stagger = kStagger[staggerIndex];

  // n rays across `span` along `along`, starting just inside the leading
  // face from its corner, shifted by the stagger (against `along` when
  // `back`), reaching as far as `travel` takes the car in p steps.
  auto layRays = [&](int n, float travel, float span, float longest, const Vector3& corner, const Vector3& inward,
                     const Vector3& along, bool back) {
    if (n <= 0) return;
    const float length = std::min(travel * SimData::stepTime * p + kReach, longest);
    const float gap = span / static_cast<float>(n + 1);
    const float offset = stagger * gap;
    const Vector3 first = corner + inward * kInside + (back ? -(along * offset) : along * offset);
    for (int i = 1; i <= n; ++i) {
      const Vector3 at = first + along * (static_cast<float>(i) * gap);
      group.update(at, towards(at, c), length);
    }
  };
  const bool forwards = a > 0.0f, towardsSide = b > 0.0f;
  layRays(nF, forwardSpeed, 2.0f * l2, 2.0f * l0, forwards ? cornerB : cornerJ, forwards ? -u0 : u0, u2, !forwards);
  layRays(nS, sideSpeed, 2.0f * l0, 2.0f * l2, towardsSide ? cornerM : cornerJ, towardsSide ? -u2 : u2, u0,
          !towardsSide);
  if (++staggerIndex == period) staggerIndex = 0;

  const float w = 2.0f * l2, h = 2.0f * l1, l = 2.0f * l0;
  const float diagonal = std::sqrt(w * w + h * h + l * l);
  const Vector3 ends[4][2] = {{cornerB, c - h0 + h2 + h1},
                              {cornerS, c - h0 - h2 + h1},
                              {cornerJ, c + h0 + h2 + h1},
                              {cornerM, c + h0 - h2 + h1}};
  for (const auto& e : ends)
    group.update(e[0], diagonal > 0.0f ? (e[1] - e[0]) / diagonal : Vector3(), diagonal);
}
