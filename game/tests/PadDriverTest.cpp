#include "game/PadDriver.h"

#include <gtest/gtest.h>

#include "lib/input/PSXPad.h"

namespace {

using hostinput::PadInput;

// The pad bytes a driver's controls become: the stick past its dead zone
// (left is low), the triggers on their pressure curve ((i / 64)^2 to 64),
// reverse as the brake, a value between two bytes to the nearer, and a
// control at rest to the stick's middle and released triggers.
TEST(PadDriver, ControlsBecomeTheNearestPadBytes) {
  struct Case {
    const char* name;
    CarControls in;
    int stick, r2, l2;
    bool circle;
  } cases[] = {
      {"at rest", {}, 128, 0, 0, false},
      {"a steering nearer none than the first step past the dead zone", {.steering = 0.002f}, 128, 0, 0, false},
      {"full left", {.steering = 1.0f}, 0, 0, 0, false},
      {"full right", {.steering = -1.0f}, 255, 0, 0, false},
      {"half left, between 47 and 48", {.steering = 0.5f}, 48, 0, 0, false},
      {"a steering nearer the first step past the dead zone", {.steering = 0.004f}, 95, 0, 0, false},
      {"full throttle: the first full byte", {.throttle = 1.0f}, 128, 64, 0, false},
      {"a quarter throttle", {.throttle = 0.25f}, 128, 32, 0, false},
      {"half brake, between 45 and 46", {.brake = 0.5f}, 128, 0, 45, false},
      {"reverse takes the throttle as the brake", {.throttle = 0.25f, .reverse = 1}, 128, 0, 32, false},
      {"reverse keeps a harder brake", {.throttle = 0.25f, .brake = 1.0f, .reverse = 1}, 128, 0, 64, false},
      {"the handbrake", {.handbrake = 1}, 128, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PadInput pad = PadDriver::padFor(c.in);
    EXPECT_TRUE(pad.present);
    EXPECT_EQ(pad.stick[hostinput::kLeftX], c.stick);
    EXPECT_EQ(pad.stick[hostinput::kLeftY], 128);
    EXPECT_EQ(pad.pressure[hostinput::kR2], c.r2);
    EXPECT_EQ(pad.pressure[hostinput::kL2], c.l2);
    // A trigger is down exactly while it has pressure.
    EXPECT_EQ(bool(pad.buttons >> hostinput::kR2 & 1), c.r2 > 0);
    EXPECT_EQ(bool(pad.buttons >> hostinput::kL2 & 1), c.l2 > 0);
    EXPECT_EQ(bool(pad.buttons >> hostinput::kCircle & 1), c.circle);
    EXPECT_EQ(pad.buttons & ~(1u << hostinput::kR2 | 1u << hostinput::kL2 | 1u << hostinput::kCircle), 0u);
  }
  // Read back, the half steering and half brake come within half a byte's step.
  EXPECT_NEAR(-PSXPad::stickReading(48), 0.5f, 0.006f);
  EXPECT_NEAR(PSXPad::pressure(45), 0.5f, 0.011f);
}

}  // namespace
