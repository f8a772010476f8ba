// The console's pad library, as the game calls it, over a virtual controller
// per port fed by the host's input (console/input).
//
// Each controller behaves as an analog pad with pressure-sensitive buttons:
// plugged in, its port state reads busy for a few polls, then stable; it
// starts in the digital mode, switches to the analog mode when asked and then
// gives pressure values; every command it takes leaves the port busy for a
// few polls. It has two actuators: a small motor (on or off) and a large one
// (0 to 255). Unplugged, the port state reads "no controller". The launch
// option "pad-trace=FILE" ("-" for stdout) writes a line per actuator send:
// "scePadSetActDirect frame F port P" and the six bytes.
#pragma once

#include <cstdint>

// Port states.
constexpr int32_t kPadStateDisconnected = 0;
constexpr int32_t kPadStateFinding = 1;
constexpr int32_t kPadStateLegacy = 2;  // answers, without mode and actuator information
constexpr int32_t kPadStateExecuting = 5;
constexpr int32_t kPadStateStable = 6;
constexpr int32_t kPadStateError = 7;

// Mode-table query of scePadInfoMode: the identifier of entry `offset`, or
// with offset -1 the number of entries.
constexpr int32_t kPadModeTable = 4;
// Mode identifiers: 4 digital, 7 analog.
constexpr int32_t kPadModeDigital = 4;
constexpr int32_t kPadModeAnalog = 7;
// Items of scePadInfoAct.
constexpr int32_t kPadActFunction = 2;
constexpr int32_t kPadActDataSize = 3;
// Mode bytes of the pad data.
constexpr uint8_t kPadDataDigital = 0x41;
constexpr uint8_t kPadDataAnalog = 0x73;
constexpr uint8_t kPadDataPressure = 0x79;

constexpr int32_t kPadDataBytes = 32;

int32_t scePadInit(int32_t mode);
// Non-zero when the port was opened; the DMA buffer must be 64-byte aligned.
int32_t scePadPortOpen(int32_t port, int32_t slot, void* dmaBuffer);
int32_t scePadPortClose(int32_t port, int32_t slot);
int32_t scePadGetState(int32_t port, int32_t slot);
// Fills 32 bytes of pad data; the number of bytes, 0 when no controller answers.
int32_t scePadRead(int32_t port, int32_t slot, uint8_t* data);
int32_t scePadInfoMode(int32_t port, int32_t slot, int32_t term, int32_t offset);
// 1 when the controller takes the command.
int32_t scePadSetMainMode(int32_t port, int32_t slot, int32_t offset, int32_t lock);
int32_t scePadInfoPressMode(int32_t port, int32_t slot);
int32_t scePadEnterPressMode(int32_t port, int32_t slot);
// With actuator -1 the number of actuators, else the item of that actuator.
int32_t scePadInfoAct(int32_t port, int32_t slot, int32_t actuator, int32_t item);
int32_t scePadSetActAlign(int32_t port, int32_t slot, const uint8_t* data);
int32_t scePadSetActDirect(int32_t port, int32_t slot, const uint8_t* data);

namespace padlib {

constexpr int32_t kPorts = 2;

// Polls that a plug-in or a command keeps the port busy.
constexpr int32_t kBusyPolls = 2;

// What a controller reports of itself (tests may change it before plugging).
struct ControllerModel {
  bool legacy = false;      // answers in port state 2, digital only
  int32_t actuators = 2;    // the small and the large motor
  bool pressure = true;     // offers pressure values
  int32_t busyPolls = kBusyPolls;  // how long a plug-in or a command keeps it busy
};
void setControllerModel(int32_t port, const ControllerModel& model);

// What the port's actuators last received: the small motor on or off, the
// large motor's level, and the six bytes of the last scePadSetActDirect.
struct ActuatorOutput {
  bool small = false;
  uint8_t large = 0;
  uint8_t bytes[6] = {};
  int32_t sends = 0;
};
const ActuatorOutput& actuatorOutput(int32_t port);

// Back to the state before scePadInit, with the standard model on every port.
void resetForTests();

}  // namespace padlib
