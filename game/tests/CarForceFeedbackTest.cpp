// A car's force feedback over the pad and wheel stand-ins: the frame's
// strength, duration and jolt from contacts, friction, front-wheel load,
// kerbs and kicks on the pad's motors; the wheel's effects, passive in a
// replay; the switch per controller and its pulse; the flushes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "console/ee/Clock.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/CollisionSystem.h"
#include "game/tests/CarRig.h"
#include "game/tests/RaceWorldFixture.h"
#include "lib/carsim/CarSim.h"
#include "lib/input/tests/PadFixture.h"
#include "lib/util/TimeBase.h"

namespace {

using Math::Vector3;

// What the pad's motors were asked for by one update.
struct Motors {
  // A largeFrames of -1 means the update never wrote to the large motor. An update with nothing to
  // feel still writes a duration of 1 frame, so the two cases can be told apart.
  int32_t large = 0, largeFrames = -1, small = 0;
};

class CarForceFeedbackTest : public PadFixture {
 protected:
  void SetUp() override {
    PadFixture::SetUp();
    rig_ = std::make_unique<cartest::CarRig>();
    for (Car*& c : Car::carsByController) c = nullptr;
  }
  void TearDown() override {
    // The static table outlives the test, so its pointers are cleared before the rig that owns the
    // cars is destroyed.
    for (Car*& c : Car::carsByController) c = nullptr;
    rig_.reset();
    PadFixture::TearDown();
  }

  // The player's car on controller 0 with its pad plugged in and force
  // feedback on; a second car to run into.
  Car& car(bool human = true) { return rig_->add(human); }
  // The order matters: the pad must reach its pressure mode first, then car and controller are
  // tied together in both directions. enableForceFeedback comes last because it finds the car by
  // controller number and does nothing for a controller without one.
  Car& player() {
    script("0 0 plug\n");
    PSXPad& p = pad(0);
    EXPECT_TRUE(runUntil(p, kPadDataPressure));
    Car& c = car();
    c.ui = &p;
    c.controllerNumber = 0;
    Car::carsByController[0] = &c;
    Car::enableForceFeedback(0, true, false, 0);
    return c;
  }
  // A wheel plugged into port 0, opened and bound to the car.
  WheelSlot* plugWheel(Car& c) {
    startWheels(1);
    script("0 0 wheel plug\n");
    // Opening the wheel is spread over several vblanks, so it is checked and polled three times.
    // The slot is returned whether or not it opened; callers assert that its device is not -1.
    for (int i = 0; i < 3; ++i) {
      gs::waitVblank();
      if (checkWheel(getWheelSlot(0))) pollWheel(getWheelSlot(0));
    }
    c.wheelDevice = getWheelSlot(0);
    return c.wheelDevice;
  }
  // Needs a car whose ui is set, as player() does; a car straight from car() does not get it
  // there.
  static PortState& port(Car& c) { return *c.ui->getPortState(); }
  // One update with these contacts, the motors idle before it.
  static Motors feel(Car& c, std::vector<Contact> contacts = {}) {
    // Both motors are put back to idle first, so whatever is read afterwards comes from this
    // update alone. The contact list is replaced, not extended, so contacts of an earlier call do
    // not count again.
    PortState& s = port(c);
    s.actuator1.framesLeft = s.actuator2.framesLeft = -1;
    s.actuator1.requested = s.actuator2.requested = 0;
    c.contacts.assign(contacts.begin(), contacts.end());
    c.updateForceFeedback();
    return {s.actuator1.requested, s.actuator1.framesLeft, s.actuator2.requested};
  }
  // The normal points along +z, which also decides the side of the impact that the wheel's preset
  // is chosen by.
  static Contact world(Car& c, float approach) {
    Contact k = Contact::world(&c, 0, c.getPosition(), Vector3(0.0f, 0.0f, 1.0f));
    k.normalSpeed = approach;
    return k;
  }
  // Only the friction impulse is filled in, so the contact adds no impact strength and any jolt
  // comes from friction.
  static Contact friction(Car& c, const Vector3& impulse) {
    Contact k = Contact::world(&c, 0, c.getPosition(), Vector3(0.0f, 1.0f, 0.0f));
    k.frictionA = impulse;
    return k;
  }
  // Wheel 0 is the front right and wheel 1 the front left.
  static void frontLoad(Car& c, float right, float left) {
    c.carSim->wheels[0].suspensionState.normalForce = right;
    c.carSim->wheels[1].suspensionState.normalForce = left;
  }
  // The large motor's level for a strength (its data size is one byte).
  static int32_t level(float strength) { return static_cast<int32_t>(strength * 255.0f); }

 private:
  std::unique_ptr<cartest::CarRig> rig_;
};

TEST_F(CarForceFeedbackTest, ContactsGiveTheirStrengthAndDurationOnThePadsMotors) {
  Car& c = player();
  Car& other = car(false);
  struct Case {
    const char* what;
    float approach;   // a world contact's; 0 for none
    float otherMass;  // a body contact's; 0 for none
    float strength;
    int32_t frames;
    bool jolt;
  };
  // A wall adds its approach speed / 20 and a car adds its mass over the player's; the sum, at
  // most 1, is scaled by 0.8 and raised by 0.2. For the last row, 2 / 20 + 0.25 = 0.35, and 0.35 x
  // 0.8 + 0.2 = 0.48, a motor level of 122. At 30 m/s the share is 1.5 and is capped. Only
  // contacts with another body give a jolt.
  const Case cases[] = {
      {"nothing", 0.0f, 0.0f, 0.0f, 1, false},
      {"a wall at 10 m/s", 10.0f, 0.0f, 0.6f, 4, false},
      {"a wall at 30 m/s", 30.0f, 0.0f, 1.0f, 6, false},
      {"a car of equal mass", 0.0f, 1.0f, 1.0f, 6, true},
      {"a car of half the mass", 0.0f, 0.5f, 0.6f, 4, true},
      {"both", 2.0f, 0.25f, (0.25f + 0.1f) * 0.8f + 0.2f, 3, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::vector<Contact> contacts;
    if (k.approach > 0.0f) contacts.push_back(world(c, k.approach));
    if (k.otherMass > 0.0f) {
      // The mass is set relative to the player's, so the expected strength does not depend on the
      // car's configured mass.
      other.getRigidBody()->mass = k.otherMass * c.getRigidBody()->mass;
      // The player is the second body here and the first in the post's contact below, so the other
      // body has to be found on either side.
      contacts.push_back(Contact::pair(&other, &c, c.getPosition(), Vector3(0.0f, 0.0f, 1.0f), 0.1f));
    }
    const Motors m = feel(c, contacts);
    EXPECT_EQ(m.large, level(k.strength));
    EXPECT_EQ(m.largeFrames, k.frames);
    EXPECT_EQ(m.small, k.jolt ? 1 : 0);
  }
  // A body without a rigid body counts as 1000 kg.
  racetest::BoxBody post(Vector3(0.2f, 1.0f, 0.2f), 0.0f, Vector3(0.0f, 0.0f, 5.0f));
  const float x = 1000.0f / c.getRigidBody()->mass;
  const Motors m = feel(c, {Contact::pair(&c, &post, c.getPosition(), Vector3(0.0f, 0.0f, 1.0f), 0.1f)});
  EXPECT_EQ(m.large, level(x > 1.0f ? 1.0f : x * 0.8f + 0.2f));
  EXPECT_EQ(m.small, 1);
}

TEST_F(CarForceFeedbackTest, JoltsComeFromRisingFrictionTheFrontWheelsKerbsAndKicks) {
  Car& c = player();
  struct Step {
    const char* what;
    Vector3 friction;
    float right, left;  // front-wheel loads
    bool kerb, kick;
    float strength;
    int32_t frames;
    bool jolt;
  };
  // The rows run in order on one car, each compared with what the row before left behind. Friction
  // jolts when it passes twice the last value: 310 is over 2 x 150. A load gives its rise / 8000:
  // 3000 gives 0.375, while 9000 gives 1.125 and is capped at 1. The left wheel's rise of 500 in
  // the same row is not added; the larger rise counts. On the kerb the load rises by 2000, which
  // would be 0.25, but the strike suppresses it.
  const Step steps[] = {
      {"friction along the car over the minimum", Vector3(-150.0f, 0.0f, 0.0f), 0, 0, false, false, 0.0f, 1, true},
      {"the same friction again", Vector3(-150.0f, 0.0f, 0.0f), 0, 0, false, false, 0.0f, 1, false},
      {"over twice the last", Vector3(310.0f, 0.0f, 100.0f), 0, 0, false, false, 0.0f, 1, true},
      {"across the car: not counted", Vector3(0.0f, 0.0f, 5000.0f), 0, 0, false, false, 0.0f, 1, false},
      {"a front wheel's load up by 3000", Vector3(), 3000, 500, false, false, 0.375f, 1, true},
      {"held there", Vector3(), 3000, 500, false, false, 0.0f, 1, false},
      {"up by 9000", Vector3(), 12000, 500, false, false, 1.0f, 3, false},
      {"on a kerb: a jolt, no wheel strength", Vector3(), 14000, 500, true, false, 0.0f, 1, true},
      {"a kick", Vector3(), 14000, 500, false, true, 0.5f, 1, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    frontLoad(c, s.right, s.left);
    // Both flags are written for every row, and the update must clear them even when they bring no
    // strength, or one strike would be felt again on the next frame.
    c.carSim->kerbStrike = s.kerb ? 1 : 0;
    c.forceFeedbackKick = s.kick;
    std::vector<Contact> contacts;
    if (s.friction.length() > 0.0f) contacts.push_back(friction(c, s.friction));
    const Motors m = feel(c, contacts);
    EXPECT_EQ(m.large, level(s.strength));
    EXPECT_EQ(m.largeFrames, s.frames);
    EXPECT_EQ(m.small, s.jolt ? 1 : 0);
    EXPECT_EQ(c.carSim->kerbStrike, 0) << "consumed";
    EXPECT_FALSE(c.forceFeedbackKick) << "consumed";
  }
  // A reset forgets the load and friction: the same load again is a rise.
  c.reset(0);
  EXPECT_EQ(c.lastFrontWheelForces[0], 0.0f);
  EXPECT_EQ(c.lastFrictionImpulse, 0.0f);
  // The last row left 14000 on the right wheel, so 3000 would be a fall if the reset had kept the
  // old load.
  frontLoad(c, 3000, 0);
  EXPECT_EQ(feel(c).large, level(0.375f));
  // A kick during a strong impact changes nothing but is used up.
  c.forceFeedbackKick = true;
  // The impact's strength of 1 already exceeds the kick's 0.5, and its 6 frames stand.
  const Motors m = feel(c, {world(c, 30.0f)});
  EXPECT_EQ(m.large, level(1.0f));
  EXPECT_EQ(m.largeFrames, 6);
  EXPECT_FALSE(c.forceFeedbackKick);
}

TEST_F(CarForceFeedbackTest, NothingIsSentWhenHeldSwitchedOffOrNotThePlayersToFeel) {
  Car& c = player();
  struct Case {
    const char* what;
    int32_t held, replayMode;
    bool human, enabled;
    int32_t option;
    bool sends;
  };
  // Every row meets the same 10 m/s wall, which would give a strength of 0.6, so only the car's
  // state decides whether anything is sent.
  const Case cases[] = {
      {"driving", 0, 0, true, true, 0, true},
      {"held for the start", 1, 0, true, true, 0, false},
      {"held stopped", 2, 0, true, true, 0, false},
      {"switched off", 0, 0, true, false, 0, false},
      {"a computer drives", 0, 0, false, true, 0, false},
      {"played back", 0, 1, true, true, 0, false},
      // With the option the replay runs the update, but the pad stays still.
      {"played back with the option", 0, 1, true, true, 1, false},
      {"a computer drives, with the option", 0, 0, false, true, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c.held = k.held;
    c.replayMode = k.replayMode;
    c.isHuman = k.human;
    Car::enableForceFeedback(0, k.enabled, false, k.option);
    const Motors m = feel(c, {world(c, 10.0f)});
    // Tests for a write at all, not for a level: an update that ran with zero strength would still
    // leave 1 here.
    EXPECT_EQ(m.largeFrames != -1, k.sends);
  }
}

TEST_F(CarForceFeedbackTest, AConnectedWheelTakesTheEffectsWhenItDroveThisStepAndIsPassiveInAReplay) {
  Car& c = player();
  WheelSlot* wheel = plugWheel(c);
  ASSERT_NE(wheel->device, -1);
  c.carSim->steerInput = 0.4f;
  // Both front tyres on full grip.
  c.carSim->wheels[0].surfaceSlipFactor = c.carSim->wheels[1].surfaceSlipFactor = 0.0f;
  c.carSim->forwardSpeed = 40.0f;
  // The effect is kept as raw bytes, so a word is copied out rather than read through a cast
  // pointer. In the cases below, offset 12 holds the spring's offset and 20 its coefficient.
  auto word = [&](int offset) {
    int32_t w;
    std::memcpy(&w, wheel->dynamicEffect + offset, 4);
    return w;
  };
  struct Case {
    const char* what;
    int32_t wheelInput, replayMode;
    bool toWheel;
    int32_t offset, coefficient;
  };
  // The rows share one steering input of 0.4 and differ in who steered and whether it is a replay.
  // The pad row has to follow a wheel row, since it checks that the coefficient left there is
  // untouched.
  const Case cases[] = {
      // At 40 m/s with full grip: no offset, 60 + 60 x 0.4.
      {"steered with the wheel", 1, 0, true, 0, 84},
      {"steered with the pad", 0, 0, false, 0, 0},
      // Passive: the spring follows the replayed steering.
      {"played back", 1, 1, true, -102, 120},
  };
  Car::enableForceFeedback(0, true, false, 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c.inputs.wheelInput = k.wheelInput;
    c.replayMode = k.replayMode;
    // Empties the queue, so a count of 1 afterwards can only be this update's effect.
    wheel->queueRead = wheel->queueWrite;
    wheel->queueCount = 0;
    ee::advanceCycles(TimeBase::kCyclesPerSecond / 5);
    const int32_t before = word(20);
    const Motors m = feel(c, {world(c, 30.0f)});
    EXPECT_EQ(m.largeFrames != -1, !k.toWheel);
    if (k.toWheel) {
      // A strong impact on the positive side: preset 5.
      EXPECT_EQ(wheel->queueCount, 1);
      // The preset ids are indexed from 0, so preset 5 is entry 4.
      EXPECT_EQ(wheel->effectQueue[wheel->queueRead], wheel->presetEffectIds[4]);
      EXPECT_EQ(word(12), k.offset);
      EXPECT_EQ(word(20), k.coefficient);
    } else {
      EXPECT_EQ(wheel->queueCount, 0);
      EXPECT_EQ(word(20), before);
    }
  }
}

TEST_F(CarForceFeedbackTest, TheStepsStagesFlushTheWheelsQueueUnlessTheCarIsHeld) {
  Car& c = player();
  WheelSlot* wheel = plugWheel(c);
  ASSERT_NE(wheel->device, -1);
  wheel->pollDeferred = 0;
  wheel->pendingSet = 0;
  // Counts the log lines that begin with the asynchronous start call; rfind at position 0 is a
  // prefix test.
  auto sends = [] {
    int n = 0;
    for (const std::string& line : lgdev::callLog()) n += line.rfind("lgDevAStartForceEffect", 0) == 0 ? 1 : 0;
    return n;
  };
  struct Case {
    int32_t held;
    bool flushed;
  };
  // The held row runs first and leaves its effects queued, so the second row starts with a queue
  // that is not empty. That is why the result is compared with the measured count and not a fixed
  // number.
  for (const Case& k : {Case{1, false}, Case{0, true}}) {
    SCOPED_TRACE(k.held);
    for (int i = 0; i < 3; ++i) updateWheelForce(wheel, false, true, 0.0f, 10.0f, 0.0f, 0.0f, 1.0f);
    // Drops the calls made while queueing, so that only those of the three stages below are
    // counted.
    lgdev::clearCallLog();
    lgDevSync(0);
    const int32_t queued = wheel->queueCount;
    c.held = k.held;
    c.processInputs();
    c.step();
    c.postStep();
    // One asynchronous call at a time: the first flush sends, the others
    // find it under way.
    EXPECT_EQ(sends(), k.flushed ? 1 : 0);
    EXPECT_EQ(wheel->queueCount, k.flushed ? queued - 1 : queued);
  }
}

TEST_F(CarForceFeedbackTest, TheSwitchSetsTheWheelPropertyOrThePadsVibrationAndPulses) {
  Car& c = player();
  PSXPad& p = *static_cast<PSXPad*>(c.ui);
  Car::enableForceFeedback(0, false, false, 0);
  EXPECT_FALSE(p.vibrationEnabled());
  EXPECT_FALSE(Car::isForceFeedbackEnabled(0));
  Car::enableForceFeedback(0, true, true, 3);
  EXPECT_TRUE(p.vibrationEnabled());
  EXPECT_TRUE(Car::isForceFeedbackEnabled(0));
  EXPECT_EQ(c.forceFeedbackOption, 3);
  EXPECT_EQ(port(c).actuator1.framesLeft, 8) << "the pulse";
  // No car on controller 1: nothing happens.
  Car::enableForceFeedback(1, true, true, 0);
  EXPECT_FALSE(Car::isForceFeedbackEnabled(1));
  EXPECT_FALSE(Car::isForceFeedbackEnabled(7));

  // With a wheel bound, the switch goes to the wheel's device property instead of the pad's
  // vibration.
  plugWheel(c);
  lgdev::clearCallLog();
  Car::enableForceFeedback(0, true, true, 0);
  Car::enableForceFeedback(0, false, true, 0);
  const std::string device = std::to_string(c.wheelDevice->device);
  // The property is inverted: 0 when force feedback is on, 1 when off. Switching on with a pulse
  // also starts presets 1 and 3; switching off starts none, although the pulse is asked for there
  // too.
  const std::vector<std::string> expected = {
      "lgDevSetDeviceProperty " + device + " 2 0",
      "lgDevStartForceEffect " + device + " effect " + std::to_string(c.wheelDevice->presetEffectIds[0]),
      "lgDevStartForceEffect " + device + " effect " + std::to_string(c.wheelDevice->presetEffectIds[2]),
      "lgDevSetDeviceProperty " + device + " 2 1",
  };
  std::vector<std::string> log;
  // Other calls are filtered out and each line is cut at its type, so the effects' further
  // parameters are not compared. A line without a type is kept whole, because substr accepts npos
  // as a length.
  for (const std::string& line : lgdev::callLog())
    if (line.rfind("lgDevSetDeviceProperty", 0) == 0 || line.rfind("lgDevStartForceEffect", 0) == 0)
      log.push_back(line.substr(0, line.find(" type")));
  EXPECT_EQ(log, expected);
}

TEST_F(CarForceFeedbackTest, StoppingTheActuatorsZeroesThePadsMotors) {
  Car& c = player();
  feel(c, {world(c, 30.0f)});
  // The update only leaves a request in the port state; a pad frame has to run before it reaches
  // the actuator output.
  frame();
  // Held by reference, so the checks after stopActuators() see the new values. No further frame
  // runs in between: the stop has to reach the output by itself.
  const padlib::ActuatorOutput& out = padlib::actuatorOutput(0);
  EXPECT_EQ(out.large, 255);
  Car::stopActuators();
  EXPECT_EQ(out.large, 0);
  EXPECT_FALSE(out.small);
}

}  // namespace
