/*
 * Reads a console controller through the pad library into the port's shared buttons and axes, then
 * merges the wheel of the same port. Construction tries to open the port, and connect or isReady
 * brings the controller up through setUp; update repeats the isReady check, so a pad plugged in
 * later is picked up there. Reading moves through state_: 2 asks for pressure support, 3 switches
 * it on, and 4 is where sticks and pressures are decoded. Vibration requests wait in the port
 * state until update sends them.
 */
#include "lib/input/PSXPad.h"

#include <cstring>

#include "console/pad/PadLibrary.h"
#include "lib/input/Wheel.h"
#include "lib/util/ErrorStream.h"

namespace {

constexpr int32_t kActuatorPositions = 6;

// The axis of each pressure byte (8 to 19), and of each button bit without
// pressure values.
constexpr int kPressureByteOfAxis[12] = {18, 19, 16, 17, 12, 13, 14, 15, 8, 9, 10, 11};
constexpr int kBitOfAxis[12] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15};

// Maps a byte to -1..1 and stretches what lies outside the dead zone, so the reading starts from 0
// at its edge: 192 becomes 0.506, then (0.506 - 0.25) / 0.75 = 0.34.
float stick(uint8_t byte, bool negate) {
  float v = 2.0f * float(byte) / 255.0f - 1.0f;
  if (negate) v = -v;
  float magnitude = v < 0.0f ? -v : v;
  if (magnitude < 0.25f) return 0.0f;
  float out = (magnitude - 0.25f) / 0.75f;
  return v < 0.0f ? -out : out;
}

// A running request gives way only to a stronger one, so an equal or weaker request does not
// prolong it. A data size of 1 turns level 0.5 into 127; size 0 knows only on and off.
void request(ActuatorState& a, int32_t frames, float level) {
  int32_t target = a.dataSize != 0 ? int32_t(level * float(256 * a.dataSize - 1)) : (level > 0.0f ? 1 : 0);
  if (a.framesLeft < 0 || target > a.requested) {
    a.framesLeft = frames;
    a.requested = target;
  }
}

void tick(ActuatorState& a) {
  if (a.framesLeft < 0) return;
  // A request for 8 frames outlives eight ticks and is cleared on the ninth, when the count falls
  // from 0 to -1.
  if (--a.framesLeft == -1) a.requested = 0;
}

bool settled(int32_t s) { return s == kPadStateDisconnected || s == kPadStateLegacy || s == kPadStateStable || s == kPadStateError; }

}  // namespace

float PSXPad::stickReading(uint8_t byte) { return stick(byte, false); }

PSXPad::PSXPad(int32_t port, int32_t mappingSet) {
  allocation_ = new uint8_t[320];
  uintptr_t address = reinterpret_cast<uintptr_t>(allocation_);
  // The library gets a 64-byte aligned buffer: an address 16 past a boundary moves up by 48, and
  // the outer remainder keeps an aligned one in place.
  dmaBuffer_ = allocation_ + ((64 - address % 64) % 64);
  // Calls connect, which needs dmaBuffer_, and copies padMapping, which the set below is laid
  // over; so it has to stand between the two.
  registerDevice(this, portStates_, port);
  if (mappingSet >= 0 && mappingSet < kPadMappingSetCount) {
    copyMapping(*mapping_, padMappingSets[mappingSet]);
  } else {
    LOG_MESSAGE(LOG_WARNING, "PSXPad: port " << port << " asks for mapping set " << mappingSet
                                             << ", which does not exist (0 to 3): it keeps padMapping alone");
  }
  if (!curveBuilt_) buildCurve();
}

void PSXPad::buildCurve() {
  for (int i = 0; i < 256; ++i) pressureCurve_[i] = i < 64 ? (float(i) / 64.0f) * (float(i) / 64.0f) : 1.0f;
  curveBuilt_ = true;
}

PSXPad::~PSXPad() {
  // The port is free again for a pad made later.
  if (opened_) scePadPortClose(port(), slot_);
  delete[] allocation_;
}

int32_t PSXPad::settledState() {
  for (int32_t i = 0; i < kMaxBusyPolls; ++i) {
    int32_t s = scePadGetState(port(), slot_);
    if (settled(s)) return s;
  }
  return -1;
}

int32_t PSXPad::connect(int32_t port) {
  if (!opened_) {
    if (!libraryInitialised_) {
      scePadInit(0);
      libraryInitialised_ = true;
    }
    opened_ = scePadPortOpen(port, slot_, dmaBuffer_) != 0;
    if (!opened_) return 0;
  }
  if (ready_) return 1;
  int32_t s = settledState();
  if (s == kPadStateLegacy || s == kPadStateStable) {
    setUp();
  } else {
    ready_ = 0;
  }
  return ready_;
}

void PSXPad::setUp() {
  ready_ = 1;
  int32_t p = port();
  int32_t modes = scePadInfoMode(p, slot_, kPadModeTable, -1);
  int32_t analogOffset = -1;
  for (int32_t k = 0; k < modes; ++k)
    if (scePadInfoMode(p, slot_, kPadModeTable, k) == kPadModeAnalog) analogOffset = k;
  actuatorCount_ = scePadInfoAct(p, slot_, -1, 0);
  uint8_t align[kActuatorPositions];
  std::memset(align, 0xFF, sizeof align);
  for (int32_t a = 0; a < actuatorCount_; ++a) {
    int32_t function = scePadInfoAct(p, slot_, a, kPadActFunction);
    int32_t size = scePadInfoAct(p, slot_, a, kPadActDataSize);
    // Function 1 fills actuator1; every other function lands in actuator2, where the last one
    // found stays.
    ActuatorState& record = function == 1 ? portState_->actuator1 : portState_->actuator2;
    record.actuator = a;
    record.dataSize = size;
    if (a < kActuatorPositions) align[a] = uint8_t(a);
  }
  int32_t s = settledState();
  if (s == kPadStateLegacy) {
    actuatorCount_ = 0;
    analogOffset = -1;
  } else if (s != kPadStateStable) {
    ready_ = 0;
    return;
  }
  if (actuatorCount_ > 0) scePadSetActAlign(p, slot_, align);
  s = settledState();
  if (s != kPadStateLegacy && s != kPadStateStable) {
    ready_ = 0;
    return;
  }
  if (analogOffset != -1) scePadSetMainMode(p, slot_, analogOffset, 2);
  state_ = 4;
  pulseOnStart_ = vibrationEnabled_;
}

bool PSXPad::isReady() {
  // A second device on the port asks the owner, the one that updateAll polls.
  if (owner() != this) return owner()->isReady();
  if (!opened_) return false;
  int32_t s = scePadGetState(port(), slot_);
  if (s == kPadStateDisconnected) {
    // Forgetting the setup makes the next stable state run setUp again after a replug.
    ready_ = 0;
    return false;
  }
  if (s == kPadStateLegacy || s == kPadStateStable) {
    if (!ready_) setUp();
    return ready_ != 0;
  }
  return false;
}

bool PSXPad::isConnected() {
  if (owner() != this) return owner()->isConnected();
  if (!opened_) connect(port());
  if (opened_ && ready_) return true;
  return wheelPresent(port());
}

bool PSXPad::hasForceFeedback() { return (ready_ && actuatorCount_ > 0) || wheelPresent(port()); }

void PSXPad::requestActuator1(int32_t frames, float level) { request(portState_->actuator1, frames, level); }
void PSXPad::requestActuator2(int32_t frames, float level) { request(portState_->actuator2, frames, level); }

void PSXPad::pulse() {
  requestActuator1(8, 1.0f);
  requestActuator2(8, 1.0f);
}

void PSXPad::setVibration(bool enable, bool pulseNow) {
  vibrationEnabled_ = enable ? 1 : 0;
  if (enable && pulseNow) pulse();
}

void PSXPad::stopActuators() {
  uint8_t zeros[kActuatorPositions] = {};
  scePadSetActDirect(port(), slot_, zeros);
}

void PSXPad::tickActuators() {
  ActuatorState& a1 = portState_->actuator1;
  ActuatorState& a2 = portState_->actuator2;
  tick(a1);
  tick(a2);
  if (a1.requested == a1.sent && a2.requested == a2.sent) return;
  for (ActuatorState* a : {&a1, &a2})
    if (a->actuator >= 0 && a->actuator < kActuatorPositions) actuatorData_[a->actuator] = uint8_t(a->requested);
  scePadSetActDirect(port(), slot_, actuatorData_);
  a1.sent = a1.requested;
  a2.sent = a2.requested;
}

void PSXPad::update(int32_t port) {
  PortState& s = *portState_;
  if (!isReady()) {
    std::memset(s.axes, 0, sizeof s.axes);
    std::memset(s.buttons, 0, sizeof s.buttons);
  } else {
    tickActuators();
    if (state_ == 2) {
      state_ = scePadInfoPressMode(port, slot_) ? 3 : 4;
    } else if (state_ == 3) {
      scePadEnterPressMode(port, slot_);
      state_ = 4;
    }
    uint8_t data[kPadDataBytes];
    scePadRead(port, slot_, data);
    modeByte_ = data[1];
    int32_t kind = modeByte_ >> 4, length = modeByte_ & 15;
    // A pad that has just changed to kind 7 with length 3 goes back through the pressure steps;
    // sticks and pressures keep their last values until state_ is 4 again.
    if (modeByte_ != previousModeByte_ && kind == 7 && length == 3) state_ = 2;
    previousModeByte_ = modeByte_;
    // The pad sends 0 for a pressed button: bytes FF BF invert to 0040, bit 6. The cast drops the
    // upper half, so buttons 16 to 31 start clear for mergeWheel.
    uint32_t w = uint16_t(~(data[2] << 8 | data[3]));
    for (int i = 0; i < 32; ++i) s.buttons[i] = int32_t(w >> i & 1);
    if (state_ == 4) {
      // Widens the vertical dead zone: 168 would otherwise read 0.09, and 169 is the first byte
      // above the middle that counts.
      if (data[5] >= 88 && data[5] <= 168) data[5] = 128;
      if (data[7] >= 88 && data[7] <= 168) data[7] = 128;
      if (kind == 7) {
        s.axes[12] = stick(data[6], false);
        s.axes[13] = stick(data[7], true);
        s.axes[14] = stick(data[4], false);
        s.axes[15] = stick(data[5], true);
      }
      bool pressures = kind == 7 && length >= 9;
      for (int a = 0; a < 12; ++a)
        s.axes[a] = pressures ? pressureCurve_[data[kPressureByteOfAxis[a]]] : float(w >> kBitOfAxis[a] & 1);
    }
  }
  // Runs even when no pad is ready, so a wheel alone can drive the port.
  if (port == 0 || port == 1) mergeWheel();
}

void PSXPad::mergeWheel() {
  PortState& s = *portState_;
  WheelSlot* slot = getWheelSlot(port());
  if (!checkWheel(slot)) {
    s.axes[16] = s.axes[17] = 0.0f;
    return;
  }
  WheelSlot* w = pollWheel(slot);
  if (!w) return;
  s.axes[16] = w->steering;
  s.axes[17] = w->pedals;
  if (wheelDrivesSticks_) {
    s.axes[12] = w->steering;
    s.axes[15] = w->pedals;
    s.axes[13] = s.axes[14] = 0.0f;
  }
  // Either bit overrides the pedals with a full value; bit17 wins when both are set.
  if (w->bit17)
    s.axes[17] = -1.0f;
  else if (w->bit16)
    s.axes[17] = 1.0f;
  const std::pair<int, int32_t> sources[] = {
      {0, w->bit24},    {1, w->bit25},     {2, w->bit22},    {3, w->bit23},    {4, w->bit19},
      {5, w->bit18},    {6, w->bit16},     {7, w->bit17},    {8, w->bit21},    {11, w->bit20},
      {12, w->hatUp},   {13, w->hatRight}, {14, w->hatDown}, {15, w->hatLeft}, {16, w->button0},
      {17, w->button1}, {18, w->button2},  {19, w->button3}, {20, w->button4}, {21, w->button5},
  };
  // Combined with the pad's own state, so a wheel button that is up does not release the pad's.
  for (auto [button, down] : sources) s.buttons[button] = (s.buttons[button] || down) ? 1 : 0;
}
