/*
 * Plays a scripted slide one fixed step per frame and lays tyre ribbons under the car.
 * SkidDemo::start() checks the keys and builds the ribbons, and must succeed before step() is
 * called, because step() uses the car and the marks without testing them. Each step turns the
 * frame count into a time, from which the wheels' feet and the car's transform are both worked
 * out, so the marks don't depend on where the car was last placed. Rays into the world supply the
 * road's height and normal.
 */
#include "tools/sceneview/SkidDemo.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "lib/Lumo/Collision.h"
#include "lib/Lumo/Texture.h"
#include "lib/math/Matrix4.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "tools/scenebuild/ShadowScene.h"
#include "tools/scenebuild/SkidScene.h"
#include "tools/sceneview/Named.h"
#include "tools/sceneview/SceneHost.h"

#include "game/DRAV.h"

namespace sceneview {

namespace {

using scenebuild::SkidSlide;

// Marks lie 2 cm over the road.
constexpr float kLift = 0.02f;
// The downward rays start this far over the road's highest point.
constexpr float kRayHeight = 8.0f;

Math::Vector3 originPoint() {
  const scenebuild::Vec3 o = SkidSlide::origin();
  return Math::Vector3(o.x, o.y, o.z);
}

// The car's nose and right side in the world.
void axes(float heading, Math::Vector3& ahead, Math::Vector3& right) {
  // Heading 0 gives ahead (1, 0, 0) and right (0, 0, 1); a quarter turn gives ahead (0, 0, 1) and
  // right (-1, 0, 0).
  const float c = std::cos(heading), s = std::sin(heading);
  ahead = Math::Vector3(c, 0.0f, s);
  right = Math::Vector3(-s, 0.0f, c);
}

// Downward rays into the first world.
bool worldGround(const Math::Vector3& foot, Math::Vector3& point, Math::Vector3& normal) {
  Sceno::World* w = Sceno::World::getWorld();
  if (!w) return false;
  GroupCollisionData q;
  q.maxCollisionType = 1;
  q.reset();
  q.resize(1);
  // For a foot at height 0 the ray starts at 8 and runs 16 down to -8, so road somewhat above or
  // below the foot is found too.
  q.update(Math::Vector3(foot.x, foot.y + kRayHeight, foot.z), Math::Vector3(0, -1, 0), 2.0f * kRayHeight);
  w->collide(q);
  const CollisionData& hit = q.collisionDataList[0];
  // A negative distance means no hit; point and normal then keep what the caller put in them.
  const bool found = hit.hitDistance >= 0.0f;
  if (found) {
    point = hit.hitPoint;
    normal = hit.hitNormal;
  }
  // The hit is a reference into this list, so its values are copied out before the release.
  q.collisionDataList.release();
  return found;
}

}  // namespace

// A wheel sliding on dry road without moving gets neither a skid point nor a break: its ribbon
// stays open and goes on when the wheel moves again. Contact with wet road always breaks the skid
// ribbon, so water and skid are never both set.
TyreMarks tyreMarks(bool contact, bool wet, bool sliding, bool moving) {
  TyreMarks m;
  const bool onWet = contact && wet;
  const bool marking = contact && !wet && sliding;
  m.water = onWet && moving;
  m.skid = marking && moving;
  m.breakWater = !onWet;
  m.breakSkid = !marking;
  return m;
}

// The point counts and texture lengths are used unchecked here; SkidDemo::start() refuses unusable
// ones beforehand.
SkidMarks::SkidMarks(const DRAV& keys, Texture* rubber, Texture* water) {
  for (int i = 0; i < SkidSlide::kWheels; ++i) {
    auto skid = std::make_unique<Sceno::DynamicGeometry>(keys.skidNumPoints);
    skid->setTexture(rubber);
    skid->width = SkidSlide::kTyreWidth;
    skid->textureLength = keys.skidHeight;
    skid_[static_cast<std::size_t>(i)] = std::move(skid);
    // The rear wheels, 2 and 3, also mark wet roads.
    if (i < 2) continue;
    auto wet = std::make_unique<Sceno::FadingDynamicGeometry>(keys.waterNumPoints);
    wet->setFadePoints(keys.waterNumFadePoints);
    wet->setTexture(water);
    wet->width = SkidSlide::kTyreWidth;
    wet->textureLength = keys.waterHeight;
    wet->setFade(1);
    wet->setFadeCutoff(keys.waterFadeCutoff);
    water_[static_cast<std::size_t>(i)] = std::move(wet);
  }
  // Once the cars exist, as the game's set-up does.
  Sceno::DynamicGeometry::sortByTexture();
}

Math::Vector3 SkidMarks::footAt(int wheel, float seconds) {
  const SkidSlide::Pose pose = SkidSlide::at(seconds);
  Math::Vector3 ahead, right;
  axes(pose.heading, ahead, right);
  const scenebuild::Vec3 offset = SkidSlide::wheelOffset(wheel);
  // The wheel's offset is turned with the car, x along the nose and z to the right. Its height is
  // left out: the foot stays at the origin's height and the ray finds the road.
  return originPoint() + Math::Vector3(pose.along, 0.0f, pose.across) + ahead * offset.x + right * offset.z;
}

void SkidMarks::step(float seconds, float dt, const Ground& ground) {
  const Math::Vector3 o = originPoint();
  for (int i = 0; i < SkidSlide::kWheels; ++i) {
    const std::size_t w = static_cast<std::size_t>(i);
    const Math::Vector3 foot = footAt(i, seconds);
    Math::Vector3 point = foot, normal(0, 1, 0);
    const bool contact = !SkidSlide::lifted(i, seconds) && ground(foot, point, normal);
    // The first step has no earlier foot, so the velocity is zero and no wheel lays a point. After
    // that, a foot that moved 0.5 in 0.05 s has a speed of 10. dt must not be zero.
    Math::Vector3 velocity = moved_ ? (foot - last_[w]) * (1.0f / dt) : Math::Vector3(0, 0, 0);
    // Kept for lifted wheels too, so a wheel that lands gets the velocity of one step, not of its
    // whole time in the air.
    last_[w] = foot;
    const bool moving = velocity.lengthSquared() > 0.0f;
    const TyreMarks m = tyreMarks(contact, SkidSlide::wet(point.x - o.x, point.z - o.z), SkidSlide::sliding(seconds),
                                  moving);
    // A zero velocity has no direction to normalise; no point is added in that case.
    if (moving) velocity.normalize();
    const Math::Vector3 at = point + normal * kLift;
    if (m.water && water_[w]) water_[w]->addPoint(at, velocity, normal, 1);
    if (m.skid) skid_[w]->addPoint(at, velocity, normal, 0);
    if (m.breakWater && water_[w]) water_[w]->breakRibbon();
    if (m.breakSkid) skid_[w]->breakRibbon();
  }
  // Set after the loop, so that all four wheels count as unmoved in the first step.
  moved_ = true;
}

bool SkidDemo::start(const SceneHost& host, std::string& error) {
  Sceno::Movable* car = named<Sceno::Movable>(scenebuild::ShadowSceneNames::kCar);
  if (!car) {
    error = std::string("no movable '") + scenebuild::ShadowSceneNames::kCar +
            "' in the loaded files (--scene skid has it)";
    return false;
  }
  Texture* rubber = host.getSkidTexture(0);
  Texture* water = host.getSkidTexture(1);
  if (!rubber || !water) {
    error = "the game object names fewer than two loaded skid textures (examples/skid.drv sets drav.skidTextureNames)";
    return false;
  }
  const DRAV& keys = host.gameKeys();
  const std::pair<const char*, int32_t> counts[] = {{"skidNumPoints", keys.skidNumPoints},
                                                     {"waterNumPoints", keys.waterNumPoints}};
  for (const auto& [name, points] : counts)
    if (points < 2) {
      error = std::string("the game object's ") + name + " " + std::to_string(points) +
              ": a ribbon needs at least 2 points";
      return false;
    }
  const std::pair<const char*, float> lengths[] = {{"skidHeight", keys.skidHeight}, {"waterHeight", keys.waterHeight}};
  // Written as a negated comparison so that NaN is refused as well as zero and negative lengths.
  for (const auto& [name, length] : lengths)
    if (!(length > 0.0f)) {
      char value[32];
      std::snprintf(value, sizeof value, "%g", static_cast<double>(length));
      error = std::string("the game object's ") + name + " " + value +
              ": a texture's length along a ribbon must be above 0";
      return false;
    }
  marks_ = std::make_unique<SkidMarks>(keys, rubber, water);
  car_ = car;
  return true;
}

void SkidDemo::step() {
  const float dt = SkidSlide::kStep;
  // The first call plays time 0, the third 2 * dt. Multiplying the count avoids the rounding error
  // that adding up dt would gather.
  const float t = static_cast<float>(frame_++) * dt;
  marks_->step(t, dt, worldGround);
  // The car on the road under its middle.
  const SkidSlide::Pose pose = SkidSlide::at(t);
  Math::Vector3 ahead, right;
  axes(pose.heading, ahead, right);
  Math::Vector3 centre = originPoint() + Math::Vector3(pose.along, 0.0f, pose.across), point, normal;
  // Without road under it the car stays at the height of the slide's origin.
  if (worldGround(centre, point, normal)) centre = point;
  Math::Matrix4 m = Math::Matrix4::identity;
  // The rows are nose, up and right. Up is the world's, so the car stays level even where the road
  // slopes.
  const float rows[3][3] = {{ahead.x, ahead.y, ahead.z}, {0, 1, 0}, {right.x, right.y, right.z}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.m[4 * r + c] = rows[r][c];
  m.setPosition(centre);  // the translation only: the rows keep the heading
  car_->setTransform(m);
}

}  // namespace sceneview
