#include "tools/scenebuild/SkidScene.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/scenebuild/CircuitLook.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/ShadowScene.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace scenebuild {

namespace {

float smoothstep(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3.0f - 2.0f * x);
}

// Metres slid since the start, and the speed.
void travelled(float t, float& s, float& speed) {
  const float braking = std::clamp(t - SkidSlide::kBrakeAt, 0.0f, SkidSlide::kSpeed / SkidSlide::kDeceleration);
  s = SkidSlide::kSpeed * std::min(t, SkidSlide::kBrakeAt) + SkidSlide::kSpeed * braking -
      0.5f * SkidSlide::kDeceleration * braking * braking;
  speed = t < SkidSlide::kBrakeAt ? SkidSlide::kSpeed : SkidSlide::kSpeed - SkidSlide::kDeceleration * braking;
}

// Across the road from -3 m to +3 m between 10 m and 60 m travelled.
constexpr float kDriftFrom = 10.0f, kDriftLength = 50.0f, kDrift = 6.0f;

float across(float s) { return SkidSlide::kStartAcross + kDrift * smoothstep((s - kDriftFrom) / kDriftLength); }

// The road's height so many metres down the straight (its vertices lie 10 m
// apart there).
float roadY(const std::vector<Vec3>& centre, float metres) {
  const float at = std::clamp(metres / 10.0f, 0.0f, static_cast<float>(centre.size() - 2));
  const std::size_t i = static_cast<std::size_t>(at);
  return centre[i].y + (centre[i + 1].y - centre[i].y) * (at - static_cast<float>(i));
}

uint32_t rgba(int r, int g, int b, float a) {
  return (rgb(r, g, b) & 0x00FFFFFFu) | uint32_t(std::lround(std::clamp(a, 0.0f, 255.0f))) << 24;
}

// Alpha across a tyre's track: full in the middle, soft at both edges.
float trackEdge(int x, int width) {
  const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
  return smoothstep(std::min(u, 1.0f - u) / 0.15f);
}

// Standing water: the sky's light, rippled, its rim soft and uneven.
ImageDesc puddleImage() {
  ImageDesc d = image(SkidSceneNames::kPuddle, 64, 64, [](int x, int y) {
    const float u = (static_cast<float>(x) + 0.5f) / 64.0f, v = (static_cast<float>(y) + 0.5f) / 64.0f;
    const float rim = std::min(std::min(u, 1.0f - u), std::min(v, 1.0f - v)) / 0.06f + 0.3f * grain(x / 4, y / 4);
    const int ripple = int(10.0f * grain(x, y));
    return rgba(118 + ripple, 134 + ripple, 160 + ripple, 150.0f * smoothstep(rim));
  });
  d.transparent = true;
  d.repeatS = d.repeatT = false;
  return d;
}

// The wet patch: one sheet of the puddle texture a centimetre over the road,
// in a quad a metre along.
StreetCircuit::Extra addPuddle(SceneFile& file, const std::vector<Vec3>& centre) {
  const Vec3 o = SkidSlide::origin();
  const float mid = 0.5f * (SkidSlide::kWetFrom + SkidSlide::kWetTo);
  const Vec3 at{o.x + mid, 0.0f, o.z};
  const NamedRef painter = texturedPainter(file, "skidPuddlePaint", puddleImage());
  static const uint8_t full[3] = {128, 128, 128};
  QuadMesh mesh;
  auto corner = [&](float along, float across, float s, float t) {
    const float y = roadY(centre, o.x + along) + 0.01f;
    return QuadMesh::Corner{{(o.x + along - at.x) * 1000.0f, y * 1000.0f, (o.z + across - at.z) * 1000.0f}, s, t};
  };
  const float length = SkidSlide::kWetTo - SkidSlide::kWetFrom;
  float lowest = 1e30f, highest = -1e30f;
  for (float a = SkidSlide::kWetFrom; a < SkidSlide::kWetTo - 0.001f; a += 1.0f) {
    const float b = std::min(a + 1.0f, SkidSlide::kWetTo);
    const float s0 = (a - SkidSlide::kWetFrom) / length, s1 = (b - SkidSlide::kWetFrom) / length;
    // Facing up: (b - a) x (c - b) points to +y for a turn from +x to -z.
    mesh.quad(corner(a, SkidSlide::kWetRight, s0, 1), corner(b, SkidSlide::kWetRight, s1, 1),
              corner(b, SkidSlide::kWetLeft, s1, 0), corner(a, SkidSlide::kWetLeft, s0, 0), full);
    lowest = std::min(lowest, roadY(centre, o.x + a));
    highest = std::max(highest, roadY(centre, o.x + b));
  }
  GeometryDesc g;
  g.name = SkidSceneNames::kPuddle;
  g.flags = 0;
  g.boxMin = {o.x + SkidSlide::kWetFrom, lowest, o.z + SkidSlide::kWetLeft};
  g.boxMax = {o.x + SkidSlide::kWetTo, highest + 0.02f, o.z + SkidSlide::kWetRight};
  g.boxValid = true;
  g.center = {0.0f, (lowest + highest) * 500.0f, 0.0f};
  DrawTriMeshDesc m = mesh.mesh("skidPuddleSheet", painter, true);
  m.centers.assign(m.batches.size(), g.center);
  g.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, m)});
  const int32_t s = addStaticNoClipGeo(file, g, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, 0, at.z, 1});
  const Vec3 lo = g.boxMin, hi = g.boxMax;
  return {"Sceno::StaticNoClipGeo", s, {lo, hi, {lo.x, 0, hi.z}, {hi.x, 0, lo.z}}};
}

// A camera at `eye` looking at `target`: a turn about y, then the pitch about
// the camera's own x.
CameraDesc lookingAt(const char* name, const Vec3& eye, const Vec3& target) {
  CameraDesc c;
  c.name = name;
  c.position = eye;
  c.farClipping = 600.0f;
  const Vec3 d{target.x - eye.x, target.y - eye.y, target.z - eye.z};
  const float yaw = std::atan2(-d.x, -d.z), pitch = std::atan2(-d.y, std::hypot(d.x, d.z));
  const float cy = std::cos(yaw / 2.0f), sy = std::sin(yaw / 2.0f);
  const float cp = std::cos(-pitch / 2.0f), sp = std::sin(-pitch / 2.0f);
  c.orientation = {cy * sp, sy * cp, -sy * sp, cy * cp};
  return c;
}

}  // namespace

// Near-black rubber in streaks along the track, lighter along four grooves.
ImageDesc skidRubberImage() {
  ImageDesc d = image(SkidSceneNames::kRubber, 32, 64, [](int x, int y) {
    const bool groove = x == 8 || x == 13 || x == 18 || x == 23;
    const float streak = 0.8f + 0.2f * grain(x, y / 8);
    return rgba(22, 20, 19, 215.0f * streak * trackEdge(x, 32) * (groove ? 0.55f : 1.0f));
  });
  d.transparent = true;
  return d;
}

// A wet tread: dark blocks across the track in a chevron, grooves between.
ImageDesc skidWaterImage() {
  ImageDesc d = image(SkidSceneNames::kWater, 32, 64, [](int x, int y) {
    const int offset = x < 16 ? x / 4 : (31 - x) / 4;
    const bool groove = (y + offset) % 8 < 2;
    return rgba(16, 18, 24, (groove ? 110.0f : 255.0f) * trackEdge(x, 32));
  });
  d.transparent = true;
  return d;
}


SkidSlide::Pose SkidSlide::at(float seconds) {
  float s = 0.0f, speed = 0.0f;
  travelled(seconds, s, speed);
  // The nose turns into the slide by up to 0.55 rad, then half of it back.
  const float slip = 0.55f * smoothstep((s - 12.0f) / 20.0f) - 0.25f * smoothstep((s - 45.0f) / 30.0f);
  const float x = (s - kDriftFrom) / kDriftLength;
  const float slope = x > 0.0f && x < 1.0f ? kDrift * 6.0f * x * (1.0f - x) / kDriftLength : 0.0f;
  return {kStartAlong + s, across(s), std::atan(slope) + slip, speed};
}

Vec3 SkidSlide::wheelOffset(int wheel) {
  const bool front = wheel == 0 || wheel == 1, right = wheel == 0 || wheel == 3;
  return {front ? 1.4f : -1.4f, 0.0f, right ? 0.85f : -0.85f};
}

bool SkidSlide::sliding(float seconds) { return seconds >= kBrakeAt && at(seconds).speed > kGripSpeed; }

bool SkidSlide::lifted(int wheel, float seconds) {
  if (wheel != kFrontRight) return false;
  float s = 0.0f, speed = 0.0f;
  travelled(seconds, s, speed);
  const float slid = s - kSpeed * kBrakeAt;
  return slid >= kLiftFrom && slid < kLiftTo;
}

Vec3 SkidSlide::origin() { return StreetCircuit{}.centre()[0]; }

void skidScene(SceneFile& file) {
  StreetCircuit circuit;
  const std::vector<Vec3> centre = circuit.centre();
  circuit.extras.push_back(addPuddle(file, centre));
  addStreetCircuit(file, circuit);
  addImageTexture(file, skidRubberImage());
  addImageTexture(file, skidWaterImage());

  const Vec3 o = SkidSlide::origin();
  const SkidSlide::Pose end = SkidSlide::at(SkidSlide::stopTime());
  addShadowCar(file, {o.x + end.along, roadY(centre, o.x + end.along), o.z + end.across}, end.heading);

  // Behind the slide's start, high over the centre line, looking down the
  // straight at the wet patch; and steeply down on the patch, +x to the right.
  const float mid = 0.5f * (SkidSlide::kWetFrom + SkidSlide::kWetTo);
  addCamera(file, lookingAt(SkidSceneNames::kCamera, {o.x - 6.0f, o.y + 16.0f, o.z}, {o.x + 40.0f, o.y, o.z}));
  addCamera(file, lookingAt(SkidSceneNames::kWetCamera, {o.x + mid, o.y + 15.0f, o.z + 4.0f}, {o.x + mid, o.y, o.z}));
}

}  // namespace scenebuild
