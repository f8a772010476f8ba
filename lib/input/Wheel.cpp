/*
 * Finds steering wheels, reads them and plays force effects on them, using two slots tied to ports
 * 0 and 1. checkWheel looks for wheels that came or went and has slots opened or closed; pollWheel
 * then decodes the finished read and starts the next. updateWheelForce queues one-shot effects and
 * refreshes a continuous one, and flushWheelEffects sends what had to wait. Reads and effects
 * share the library's asynchronous channel, so busy checks and the pollDeferred and pendingSet
 * marks decide whose turn it is. initWheels must set the slot count before a wheel can be opened.
 */
#include "lib/input/Wheel.h"

#include <cstring>

#include "console/wheel/WheelLibrary.h"
#include "lib/platform/Iop.h"
#include "lib/util/TimeBase.h"

int32_t wheelSlotCount = 0;
int32_t wheelOpenCount = 0;
int32_t wheelPollToggle = 0;
int32_t wheelEnumerationHint = 0;

// Entry 0 answers a bump. Entries 1 to 3 and 4 to 6 answer impacts from strong to weak, the first
// three for a negative side.
const WheelPreset kWheelPresets[WheelSlot::kPresets] = {
    {3, {50, 100, 90, 10}},  {2, {200, 100, 90, 400}}, {2, {100, 50, 90, 200}}, {2, {50, 25, 90, 100}},
    {2, {200, 100, 270, 400}}, {2, {100, 50, 270, 200}}, {2, {50, 25, 270, 100}},
};

namespace {

constexpr int32_t kSlots = 2;
constexpr int32_t kDeviceClassA = 17;
constexpr int32_t kDeviceClassB = 18;
constexpr int32_t kEnumerateAttempts = 16;

WheelSlot slots[kSlots];

void setWord(uint8_t* record, int offset, int32_t value) { std::memcpy(record + offset, &value, 4); }

void presetRecord(uint8_t (&record)[WheelSlot::kEffectBytes], const WheelPreset& p) {
  std::memset(record, 0, sizeof record);
  record[0] = p.type;
  const int offsets[4] = {4, 12, 16, 20};
  for (int i = 0; i < 4; ++i) setWord(record, offsets[i], p.words[i]);
}

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// 0 inside the dead zone, the rest stretched back to the full range.
float deadZone(float v, float d) {
  float magnitude = v < 0.0f ? -v : v;
  if (magnitude < d) return 0.0f;
  float out = (magnitude - d) / (1.0f - d);
  return v < 0.0f ? -out : out;
}

bool asyncBusy() { return lgDevSync(1) != 0; }

int32_t bit(uint32_t word, int n) { return int32_t(word >> n & 1); }

void decode(WheelSlot& s) {
  const uint8_t* b = s.readBuffer;
  int p = b[1];
  // The two divisors make both ends exact: 0 gives -1, 128 gives 0 and 255 gives 1.
  float steer = p >= 128 ? float(p - 128) / 127.0f : float(p - 128) / 128.0f;
  s.steering = deadZone(steer, 0.05f);
  s.pedals = deadZone(float(b[7]) / 255.0f - float(b[8]) / 255.0f, 0.1f);
  int h = b[9];
  switch (h) {
    case 0: s.hatUp = 1; break;
    case 2: s.hatRight = 1; break;
    case 4: s.hatDown = 1; break;
    case 6: s.hatLeft = 1; break;
    // A diagonal leaves a neighbouring direction that is already set alone: moving from 0 to 1
    // keeps hatUp. Only when neither is set does it choose up or down.
    case 1:
      if (!s.hatUp && !s.hatRight) s.hatUp = 1;
      break;
    case 3:
      if (!s.hatDown && !s.hatRight) s.hatDown = 1;
      break;
    case 5:
      if (!s.hatDown && !s.hatLeft) s.hatDown = 1;
      break;
    case 7:
      if (!s.hatUp && !s.hatLeft) s.hatUp = 1;
      break;
    default: s.hatUp = s.hatRight = s.hatDown = s.hatLeft = 0; break;
  }
  uint32_t w;
  std::memcpy(&w, b + 12, 4);
  s.button0 = bit(w, 0);
  s.button1 = bit(w, 1);
  s.button2 = bit(w, 2);
  s.button3 = bit(w, 3);
  s.button4 = bit(w, 4);
  s.button5 = bit(w, 5);
  // On this class buttons 0 and 1 come from bits 22 and 23, which also still fill bit22 and bit23.
  if (s.deviceClass == kDeviceClassB) {
    s.button0 = bit(w, 22);
    s.button1 = bit(w, 23);
  }
  s.bit16 = bit(w, 16);
  s.bit17 = bit(w, 17);
  s.bit18 = bit(w, 18);
  s.bit19 = bit(w, 19);
  s.bit20 = bit(w, 20);
  s.bit21 = bit(w, 21);
  s.bit22 = bit(w, 22);
  s.bit23 = bit(w, 23);
  s.bit24 = bit(w, 24);
  s.bit25 = bit(w, 25);
}

// Prepares the slots during static initialisation, since initWheels sets only the count and starts
// the library.
struct SlotSetUp {
  SlotSetUp() {
    for (WheelSlot& s : slots) initWheelSlot(&s);
  }
} slotSetUp;

}  // namespace

void WheelSlot::applyForces(bool passive, bool jolt, float steeringInput, float speed, float gripLoss,
                            float strength, float, float side) {
  updateWheelForce(this, passive, jolt, steeringInput, speed, gripLoss, strength, side);
}

void WheelSlot::flush() { flushWheelEffects(this); }

void loadWheelModules() {
  IOP::loadModule("usbd.irx", 0, nullptr);
  IOP::loadModule("lgdev.irx", 0, nullptr);
}

void initWheels(int32_t players) {
  wheelSlotCount = players < 0 ? 0 : players > kSlots ? kSlots : players;
  lgDevInit();
}

void initWheelSlot(WheelSlot* slot) {
  *slot = WheelSlot();
  slot->pollDeferred = 1;
  slot->pendingSet = 1;
  slot->dynamicEffect[0] = 7;
  setWord(slot->dynamicEffect, 4, -1);
}

void resetWheels() {
  for (WheelSlot& s : slots) initWheelSlot(&s);
  wheelSlotCount = wheelOpenCount = wheelPollToggle = wheelEnumerationHint = 0;
}

WheelSlot* getWheelSlot(int32_t port) { return port == 0 || port == 1 ? &slots[port] : nullptr; }

bool wheelPresent(int32_t port) {
  WheelSlot* s = getWheelSlot(port);
  return s && s->device != -1;
}

bool checkWheel(WheelSlot* slot) {
  if (!slot) return false;
  if (wheelOpenCount == 0) {
    if (wheelEnumerationHint == 1) {
      enumerateWheels();
      wheelEnumerationHint = 2;
    }
    if (!asyncBusy()) {
      wheelEnumerationHint = 2;
      // The answer is written into wheelEnumerationHint later, so a following call acts on it; 2
      // is set first so that an old answer is not taken twice.
      lgDevAEnumHint(&wheelEnumerationHint);
    }
  } else {
    lgDevEnumHint(&wheelEnumerationHint);
    if (wheelEnumerationHint == 1) {
      enumerateWheels();
      wheelEnumerationHint = 2;
    }
  }
  return slot->device != -1;
}

void enumerateWheels() {
  int32_t found = 0;
  for (int32_t i = 0; i < wheelSlotCount; ++i) {
    WheelSlot& s = slots[i];
    if (s.device == -1) continue;
    int32_t value;
    if (lgDevGetDeviceProperty(s.device, kLgDevPropertyForceFeedback, &value) != 0)
      closeWheel(&s);
    else
      ++found;
  }
  int32_t index = 0;
  // Every turn counts as an attempt, including those told to try again, so a library that stays
  // busy cannot hold the loop.
  for (int32_t attempt = 0; found < wheelSlotCount && attempt < kEnumerateAttempts; ++attempt) {
    uint8_t description[kLgDevDescriptionBytes] = {};
    int32_t r = lgDevEnumerate(index, description);
    if (r == kLgDevTryAgain) continue;
    if (r != 0) break;
    int32_t cls;
    std::memcpy(&cls, description, 4);
    if (cls != kDeviceClassA && cls != kDeviceClassB) {
      ++index;
      continue;
    }
    int32_t portId = 0;
    // Builds a number in base 8 with byte 12 as the lowest digit: 1 then 2 gives 1 + 2 * 8 = 17.
    for (int k = 7; k >= 0; --k) portId = portId * 8 + description[12 + k];
    bool taken = false;
    for (int32_t i = 0; i < wheelSlotCount; ++i) taken = taken || slots[i].portId == portId;
    int32_t device = -1;
    if (taken || lgDevOpen(index, &device) != 0) {
      ++index;
      continue;
    }
    ++found;
    auto freeSlot = [](int32_t i) { return i < wheelSlotCount && slots[i].device == -1; };
    int32_t chosen = -1;
    // Port 2 prefers slot 0 and port 1 slot 1; others take the first free slot. One exists because
    // found was below wheelSlotCount on entering this turn.
    if (freeSlot(0) && (wheelSlotCount == 1 || portId == 2))
      chosen = 0;
    else if (freeSlot(1) && portId == 1)
      chosen = 1;
    else
      for (int32_t i = 0; i < wheelSlotCount && chosen < 0; ++i)
        if (freeSlot(i)) chosen = i;
    openWheel(&slots[chosen], device, cls, portId);
    ++index;
  }
  wheelOpenCount = found;
}

void openWheel(WheelSlot* slot, int32_t device, int32_t deviceClass, int32_t portId) {
  slot->device = device;
  slot->deviceClass = deviceClass;
  slot->portId = portId;
  if (slot->onConnect) slot->onConnect(slot->onConnectUser, slot, deviceClass, portId);
  lgDevSetDeviceProperty(device, kLgDevPropertyForceFeedback, 1);
  for (int32_t p = 0; p < WheelSlot::kPresets; ++p) {
    uint8_t record[WheelSlot::kEffectBytes];
    presetRecord(record, kWheelPresets[p]);
    slot->presetEffectIds[p] = 0;
    lgDevSetForceEffect(device, &slot->presetEffectIds[p], record);
  }
  // The centring effect is the new device's own: it is made again.
  slot->dynamicEffectId = 0;
  // Another wheel's read may still be on its way.
  lgDevSync(0);
  // Starts the first read, so that a later poll has a result to decode.
  lgDevARead(device, 1, slot->readBuffer);
  // Queued effect ids belong to the previous device and mean nothing to this one.
  slot->queueWrite = slot->queueRead = slot->queueCount = 0;
  slot->pollDeferred = 1;
  slot->pendingSet = 1;
}

void closeWheel(WheelSlot* slot) {
  if (slot->device != -1) {
    // A null slot tells the listener that the wheel is gone.
    if (slot->onConnect) slot->onConnect(slot->onConnectUser, nullptr, 0, 0);
    lgDevClose(slot->device);
  }
  slot->deviceClass = 0;
  slot->portId = 0;
  slot->device = -1;
  clearWheelValues(slot);
}

void clearWheelValues(WheelSlot* s) {
  s->steering = s->pedals = 0.0f;
  s->button0 = s->button1 = s->button2 = s->button3 = s->button4 = s->button5 = 0;
  s->bit16 = s->bit17 = s->bit18 = s->bit19 = s->bit20 = s->bit21 = s->bit22 = s->bit23 = s->bit24 = s->bit25 = 0;
}

WheelSlot* pollWheel(WheelSlot* slot) {
  if (!slot || slot->device == -1) return nullptr;
  // With two wheels the reads alternate: toggle 0 polls slot 1, toggle 1 polls slot 0, and the
  // other keeps its last values.
  if (wheelOpenCount == 2 && slot != &slots[wheelPollToggle != 0 ? 0 : 1]) return slot;
  if (asyncBusy()) {
    // The first busy poll gives up and notes it; a second in a row waits for the channel, so a
    // slot cannot starve.
    if (slot->pollDeferred == 0) {
      slot->pollDeferred = 1;
      return slot;
    }
    lgDevSync(0);
  }
  // Decodes the read begun by an earlier call, so values lag one poll behind; a nonzero first byte
  // leaves the old ones.
  if (slot->readBuffer[0] == 0) decode(*slot);
  lgDevARead(slot->device, 1, slot->readBuffer);
  wheelPollToggle ^= 1;
  slot->pollDeferred = 0;
  return slot;
}

void setWheelForceFeedback(WheelSlot* slot, bool enable, bool kick) {
  if (!slot || slot->device == -1) return;
  lgDevSetDeviceProperty(slot->device, kLgDevPropertyForceFeedback, enable ? 0 : 1);
  if (enable && kick) {
    lgDevStartForceEffect(slot->device, slot->presetEffectIds[0]);
    lgDevStartForceEffect(slot->device, slot->presetEffectIds[2]);
  }
}

void updateWheelForce(WheelSlot* slot, bool hold, bool bump, float force, float speed, float attenuation,
                      float impact, float side) {
  if (!slot || slot->device == -1) return;
  float a = clamp01(attenuation);
  float s = 1.0f - clamp01(speed / 66.666664f);
  // A full queue drops the new effect. An impact outranks a bump, and preset counts from 1 so that
  // 0 can mean none.
  if (slot->queueCount < WheelSlot::kQueue) {
    int32_t preset = 0;
    if (impact > 0.0f) {
      if (impact < 0.1f)
        preset = side < 0.0f ? 4 : 7;
      else if (impact < 0.25f)
        preset = side < 0.0f ? 3 : 6;
      else
        preset = side < 0.0f ? 2 : 5;
    } else if (bump) {
      preset = 1;
    }
    if (preset) {
      slot->effectQueue[slot->queueWrite] = slot->presetEffectIds[preset - 1];
      slot->queueWrite = (slot->queueWrite + 1) % WheelSlot::kQueue;
      ++slot->queueCount;
    }
  }
  uint64_t now = readTimeBase();
  // The continuous effect is rebuilt at most about ten times a second; calls in between only send
  // what is waiting.
  if (TimeBase::seconds(now - slot->lastEffectUpdate) > 0.1f) {
    int32_t offset = (hold || a == 1.0f || speed < 0.1f) ? int32_t(force * -255.0f) : 0;
    // Without hold or attenuation the value falls from 120 at standstill to 60 at a speed of 66.67
    // and above; attenuation 0.5 halves it.
    int32_t coefficient = hold ? 120 : int32_t((1.0f - a) * (60.0f * s + 60.0f));
    int32_t saturation = hold ? 255 : int32_t((1.0f - a) * 255.0f);
    setWord(slot->dynamicEffect, 12, offset);
    setWord(slot->dynamicEffect, 20, coefficient);
    setWord(slot->dynamicEffect, 24, coefficient);
    setWord(slot->dynamicEffect, 28, saturation);
    setWord(slot->dynamicEffect, 32, saturation);
    // The effect is created and started once; later only its values are replaced, and when the
    // channel is busy pendingSet leaves that to flushWheelEffects.
    if (slot->dynamicEffectId == 0) {
      lgDevSetForceEffect(slot->device, &slot->dynamicEffectId, slot->dynamicEffect);
      lgDevStartForceEffect(slot->device, slot->dynamicEffectId);
      slot->pendingSet = 0;
    } else if (asyncBusy()) {
      slot->pendingSet = 1;
    } else {
      lgDevASetForceEffect(slot->device, slot->dynamicEffectId, slot->dynamicEffect);
      slot->pendingSet = 0;
    }
    slot->lastEffectUpdate = now;
  } else {
    flushWheelEffects(slot);
  }
}

void flushWheelEffects(WheelSlot* slot) {
  if (!slot || slot->device == -1) return;
  // Sends at most one command per call, and none while a poll is deferred, so effects do not keep
  // the read from its turn.
  if (slot->pollDeferred || (!slot->pendingSet && slot->queueCount == 0) || asyncBusy()) return;
  if (slot->pendingSet) {
    slot->pendingSet = 0;
    if (slot->dynamicEffectId != 0) lgDevASetForceEffect(slot->device, slot->dynamicEffectId, slot->dynamicEffect);
    return;
  }
  lgDevAStartForceEffect(slot->device, slot->effectQueue[slot->queueRead]);
  slot->queueRead = (slot->queueRead + 1) % WheelSlot::kQueue;
  --slot->queueCount;
}
