// Force-feedback wheels: two slots, one per player, found and opened when the
// wheel library reports a change of devices, read asynchronously and decoded,
// and driven with preset jolts and a centring effect.
#pragma once

#include <cstdint>

struct WheelSlot;

// Called with (user, slot, device class, port id) when a wheel is bound to a
// slot, and with (user, null, 0, 0) when it is closed.
using WheelConnectCallback = void (*)(void* user, WheelSlot* slot, int32_t deviceClass, int32_t portId);

struct WheelSlot {
  static constexpr int32_t kPresets = 7;
  static constexpr int32_t kQueue = 10;
  static constexpr int32_t kEffectBytes = 48;

  float steering = 0;  // -1..1 after the dead zone
  float pedals = 0;    // first pedal minus second, -1..1 after the dead zone
  int32_t hatUp = 0, hatRight = 0, hatDown = 0, hatLeft = 0;
  int32_t button0 = 0, button1 = 0, button2 = 0, button3 = 0, button4 = 0, button5 = 0;
  int32_t bit17 = 0, bit16 = 0, bit18 = 0, bit19 = 0, bit20 = 0, bit21 = 0, bit22 = 0, bit23 = 0, bit24 = 0,
          bit25 = 0;
  int32_t device = -1;  // -1 while closed
  int32_t deviceClass = 0;
  int32_t portId = 0;
  alignas(16) uint8_t readBuffer[16] = {};
  WheelConnectCallback onConnect = nullptr;
  void* onConnectUser = nullptr;
  int32_t dynamicEffectId = 0;
  int32_t presetEffectIds[kPresets] = {};
  int32_t effectQueue[kQueue] = {};
  int32_t queueWrite = 0, queueRead = 0, queueCount = 0;
  uint8_t dynamicEffect[kEffectBytes] = {};
  int32_t pendingSet = 0;
  int32_t pollDeferred = 0;
  uint64_t lastEffectUpdate = 0;

  // Names the cars use for the slot's force calls.
  void applyForces(bool passive, bool jolt, float steeringInput, float speed, float gripLoss, float strength,
                   float duration, float side);
  void flush();
};

using PSXWheel = WheelSlot;

// The wheel table.
extern int32_t wheelSlotCount;
extern int32_t wheelOpenCount;
extern int32_t wheelPollToggle;
extern int32_t wheelEnumerationHint;

// Loads "usbd.irx", then "lgdev.irx".
void loadWheelModules();
// Slots in use (at most 2) and the library's start.
void initWheels(int32_t players);
// The start-up state of a slot: closed, with its poll deferred, its centring
// effect pending and its record prepared.
void initWheelSlot(WheelSlot* slot);
// Slot 0 or 1 for ports 0 and 1; null for other ports.
WheelSlot* getWheelSlot(int32_t port);
// Acts on the enumeration hint, then tells whether the slot holds a wheel.
bool checkWheel(WheelSlot* slot);
// Reads and decodes the wheel; null when the slot is closed.
WheelSlot* pollWheel(WheelSlot* slot);
// Closes wheels that went and opens new ones.
void enumerateWheels();
void openWheel(WheelSlot* slot, int32_t device, int32_t deviceClass, int32_t portId);
void closeWheel(WheelSlot* slot);
void clearWheelValues(WheelSlot* slot);
void setWheelForceFeedback(WheelSlot* slot, bool enable, bool kick);
// Queues a preset jolt and refreshes the centring effect at most ten times a
// second; in between, flushes one pending effect call.
void updateWheelForce(WheelSlot* slot, bool hold, bool bump, float force, float speed, float attenuation,
                      float impact, float side);
// Sends at most one pending effect call.
void flushWheelEffects(WheelSlot* slot);
// Both slots and the table back to their start-up state (tests).
void resetWheels();
// Whether a wheel is open for the port.
bool wheelPresent(int32_t port);

// The preset records: type, and the words at bytes 4, 12, 16 and 20.
struct WheelPreset {
  uint8_t type;
  int32_t words[4];
};
extern const WheelPreset kWheelPresets[WheelSlot::kPresets];
