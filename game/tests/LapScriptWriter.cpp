// Writes game/examples/lap-and-wall.in: LAP_SCRIPT=FILE game_tests
//   --gtest_also_run_disabled_tests --gtest_filter=LapScript.*
//
// The sample's red car (its engine, the default simulation) on the street
// circuit from its grid slot on the reset line, driven in frames of two
// vertical blanks and four physics steps, its pad read at each frame's first
// step as the game reads it: when the countdown ends it turns into the
// first straight's low-z wall, stops against it, waits there for the
// computer cars to pass, backs off with the brake held, then drives two laps
// on the road's middle line, steering at a point 20 m ahead. The pad's stick
// and pedals, quantised as the pad gives them, are written as they change;
// CROSS on the standings and a soft reset after the replay end the run. Run
// it again when the car's simulation, the circuit, the race start or the
// computer drivers change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/input/PadInput.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/WorldGround.h"
#include "game/tests/CarFixture.h"
#include "game/tests/StreetCircuitWorld.h"
#include "lib/Lumo/Line.h"
#include "lib/carsim/CarSim.h"
#include "lib/input/InputFunctions.h"

namespace {

using Math::Vector3;

const char kHeader[] =
    "# Car 0's pad in port 0 (vertical blanks at 60 a second, a frame of four\n"
    "# physics steps every two): the sample's red car leaves its grid slot when\n"
    "# the countdown ends (vertical blank 302: the sample's 2 s fly-in and 3 s\n"
    "# countdown), turns left into the first straight's wall at about 5 m/s and\n"
    "# stops against it, stands there ten seconds while the computer cars go\n"
    "# by, backs off three metres with the brake held (the automatic box\n"
    "# reverses), then drives two laps on the road's middle line (through the\n"
    "# grid between its columns), about 23 m/s on the straights and 15 m/s\n"
    "# through the corners, to the finish; from there its driver takes over.\n"
    "# CROSS leaves the standings for the replay; when the replay has shown the\n"
    "# whole race and its standings, select and start held together end the run.\n"
    "#\n"
    "# Written by game/tests/LapScriptWriter.cpp (its comment says how), which\n"
    "# drives a simulation of the red car so.\n";

// The vertical blank the countdown ends at, and the sample's start.
constexpr int kRelease = 302;
const Vector3 kStartPosition(0.0f, 0.3f, -130.0f);
constexpr float kLapLength = 1245.0f;  // the middle line's, about
constexpr float kStraightSpeed = 24.0f, kCornerSpeed = 15.0f, kWallSpeed = 6.0f;
constexpr float kBackOff = 3.0f;  // metres backed off the wall
// The car stands at the wall until the computer cars have gone by.
constexpr int kLeaveWall = kRelease + 600;
// From the red car's finish to CROSS on the standings, and from there to the
// replay's end: its fly-in, countdown, race and standings.
constexpr int kToCross = 240, kReplayLength = 9600;

// The game's stick: a dead zone of a quarter, the rest stretched to the full
// range.
float stickOf(int byte) {
  const float v = 2.0f * static_cast<float>(byte) / 255.0f - 1.0f;
  const float m = std::abs(v);
  if (m < 0.25f) return 0.0f;
  const float out = (m - 0.25f) / 0.75f;
  return v < 0.0f ? -out : out;
}

class LapScript : public cartest::CarFixture {};

TEST_F(LapScript, DISABLED_Write) {
  const char* path = std::getenv("LAP_SCRIPT");
  if (!path) GTEST_SKIP() << "LAP_SCRIPT names the file to write";
  const std::vector<std::string> reports = runScript(
      "CarSimConfig red; red.engine.torqueData = {{0, 0, 0}, {2000, -75, 275}, {3000, -150, 310},"
      " {4000, -175, 320}, {5000, -200, 325}, {6000, -200, 320}, {7000, -200, 315}, {8000, -200, 290}};");
  ASSERT_TRUE(reports.empty()) << reports[0];
  const cartest::StreetCircuitWorld world;
  WorldGround ground;
  const std::vector<scenebuild::Vec3> middle = world.circuit.centre();
  const int n = static_cast<int>(middle.size());

  Car& c = car(kStartPosition);
  c.setActive(true);
  c.carSim->init("red");
  c.carSim->ground = &ground;
  for (Line* line : Base<Line>::findMatchingWithGroups("RacingLine0")) Car::resetLines.push_back(line);
  c.config->gridPosition = 1;
  c.placeAt(kStartPosition, 0.0f);
  c.reset(2);

  std::string script = std::string(kHeader) + "0 0 axis lx 0\n";
  char line[64];
  auto event = [&](int vb, const char* what) {
    std::snprintf(line, sizeof line, "%d 0 %s\n", vb, what);
    script += line;
  };
  enum Phase { kToWall, kWaiting, kBackingOff, kLaps, kDone } phase = kToWall;
  int near = 0, stickByte = 128, finishedAt = 0;
  bool throttleDown = false, brakeDown = false;
  float travelled = 0.0f, lapsFrom = 0.0f;
  Vector3 last = c.getPosition(), hit;
  for (int vb = 0; phase != kDone && vb < 60 * 600; vb += 2) {
    const Vector3 p = c.getPosition();
    float steer = 0.0f;
    bool throttle = false, brake = false;
    if (vb >= kRelease) {
      for (int k = 0; k < 6; ++k) {
        const scenebuild::Vec3& a = middle[static_cast<std::size_t>(near)];
        const scenebuild::Vec3& b = middle[static_cast<std::size_t>((near + 1) % n)];
        const float da = (p.x - a.x) * (p.x - a.x) + (p.z - a.z) * (p.z - a.z);
        const float db = (p.x - b.x) * (p.x - b.x) + (p.z - b.z) * (p.z - b.z);
        if (db >= da) break;
        near = (near + 1) % n;
      }
      travelled += (p - last).length();
      const float speed = c.getRigidBody()->velocity.value.length();
      const Math::OrientedBox& box = c.getBounds();
      float lowest = box.worldCentre.z;
      for (int i = 0; i < 8; ++i) {
        Vector3 corner = box.worldCentre;
        for (int axis = 0; axis < 3; ++axis)
          corner += box.worldAxes[axis] * (box.worldHalfExtents[axis] * ((i >> axis) & 1 ? 1.0f : -1.0f));
        lowest = std::min(lowest, corner.z);
      }
      if (phase == kToWall && lowest < world.lowWallZ() + 0.3f) {
        phase = kWaiting;
      } else if (phase == kWaiting && vb >= kLeaveWall) {
        phase = kBackingOff;
        hit = p;
      } else if (phase == kBackingOff && (p - hit).length() > kBackOff) {
        phase = kLaps;
        lapsFrom = travelled;
      } else if (phase == kLaps && travelled - lapsFrom > 2.0f * kLapLength && p.x > 30.0f &&
                 std::abs(p.z + 130.0f) < 8.0f) {
        phase = kDone;
        finishedAt = vb;
      }
      Vector3 target = p;
      float wanted = 0.0f;
      if (phase == kToWall) {
        target = p + Vector3(8.0f, 0.0f, -6.0f);
        wanted = kWallSpeed;
      } else if (phase == kLaps) {
        const scenebuild::Vec3& t = middle[static_cast<std::size_t>((near + 2) % n)];
        const scenebuild::Vec3& u = middle[static_cast<std::size_t>((near + 4) % n)];
        const scenebuild::Vec3& v = middle[static_cast<std::size_t>(near)];
        target = Vector3(t.x, p.y, t.z);
        // Through the grid between its two columns, which stand about the
        // racing line 1.5 m to the left of the middle.
        if (std::abs(t.z + 130.0f) < 1.0f && t.x > -110.0f && t.x < 20.0f) target.z -= 1.5f;
        const float turn = std::abs((u.x - t.x) * (t.z - v.z) - (u.z - t.z) * (t.x - v.x));
        wanted = turn > 1.0f ? kCornerSpeed : kStraightSpeed;
      }
      const Vector3 d = target - p;
      // Positive to the left.
      const float angle = std::atan2(-d.dot(c.carSim->side), d.dot(c.carSim->forward));
      if (phase == kToWall || phase == kLaps) steer = std::max(-1.0f, std::min(1.0f, angle * 2.0f));
      if (phase == kBackingOff) {
        brake = true;
      } else if (phase == kToWall || phase == kLaps) {
        throttle = speed < wanted - 1.0f;
        brake = speed > wanted + 2.0f;
      }
    }
    last = p;
    // The stick value that gives the steering past the dead zone; a
    // negative stick steers left.
    const float push =
        std::abs(steer) < 0.01f ? 0.0f : (steer > 0.0f ? -1.0f : 1.0f) * (0.25f + 0.75f * std::abs(steer));
    const int byte = hostinput::stickByte(push);
    if (std::abs(byte - stickByte) >= 2 || (byte == 128 && stickByte != 128)) {
      char what[32];
      std::snprintf(what, sizeof what, "axis lx %.4f", static_cast<double>(hostinput::stickValue(uint8_t(byte))));
      event(vb, what);
      stickByte = byte;
    }
    if (throttle != throttleDown) event(vb, throttle ? "pressure r2 255" : "release r2");
    if (brake != brakeDown) event(vb, brake ? "pressure l2 255" : "release l2");
    throttleDown = throttle;
    brakeDown = brake;
    const float lx = stickOf(stickByte);
    pad.set(UI_CAR_STEERING_STICK_LEFT, lx < 0.0f ? -lx : 0.0f);
    pad.set(UI_CAR_STEERING_STICK_RIGHT, lx > 0.0f ? lx : 0.0f);
    pad.set(UI_CAR_THROTTLE, throttle ? 1.0f : 0.0f);
    pad.set(UI_CAR_BRAKES, brake ? 1.0f : 0.0f);
    cartest::runFrame(4, pad, [] {});
  }
  Car::resetLines.clear();
  ASSERT_EQ(phase, kDone) << "the two laps were not driven";
  // CROSS once the standings show, then select and start held together (a
  // soft reset) when the replay has shown the whole race and its standings.
  event(finishedAt + kToCross, "press cross");
  event(finishedAt + kToCross + 10, "release cross");
  event(finishedAt + kToCross + kReplayLength, "press select");
  event(finishedAt + kToCross + kReplayLength, "press start");
  std::FILE* out = std::fopen(path, "w");
  ASSERT_NE(out, nullptr) << path;
  std::fputs(script.c_str(), out);
  std::fclose(out);
}

}  // namespace
