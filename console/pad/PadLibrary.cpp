/*
 * Answers the console's pad calls for two controller ports, turning the host's input into the
 * states, modes and pad data that a game polls for. The calls share one Library object, and
 * scePadInit and then scePadPortOpen must succeed before a port answers. Calls that need the
 * controller go through sampled(), which syncs the host input and notices plugging and unplugging;
 * mode, pressure and alignment calls add the stricter ready(). A plug-in or an accepted command of
 * that kind starts a busy count that only scePadGetState counts down, so a game has to poll the
 * state before its next one.
 */
#include "console/pad/PadLibrary.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/input/HostInput.h"

namespace padlib {
namespace {

enum class Mode { Digital, Analog, Pressure };

// One controller port and what is plugged into it.
struct Port {
  bool open = false;
  bool plugged = false;
  // Polls left until the port is ready again: at 2, scePadGetState answers busyState twice and the
  // third poll reads stable.
  int32_t busy = 0;
  int32_t busyState = kPadStateFinding;
  Mode mode = Mode::Digital;
  // Entry i names the actuator that byte i of a send drives. 0xFF matches neither motor, so sends
  // move nothing until scePadSetActAlign.
  uint8_t align[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ControllerModel model;
  ActuatorOutput output;
};

struct Library {
  bool initialised = false;
  Port ports[kPorts];
  bool traceOpened = false;
  std::FILE* trace = nullptr;
};

Library& library() {
  static Library l;
  return l;
}

bool valid(int32_t port, int32_t slot) { return port >= 0 && port < kPorts && slot == 0; }

// One line per actuator send on the launch option's "pad-trace" file.
void traceSend(int32_t port, const uint8_t* data) {
  Library& l = library();
  if (!l.traceOpened) {
    // Set before the open is tried, so the option is read once and a file that cannot be written
    // is reported once, not on each send.
    l.traceOpened = true;
    const std::string path = ee::launchOption("pad-trace");
    if (path == "-")
      l.trace = stdout;
    else if (!path.empty() && !(l.trace = std::fopen(path.c_str(), "w")))
      ee::consoleErr() << path << ": cannot write the pad trace\n";
  }
  if (!l.trace) return;
  std::fprintf(l.trace, "scePadSetActDirect frame %llu port %d %u %u %u %u %u %u\n",
               static_cast<unsigned long long>(hostinput::sampledFrame()), port, data[0], data[1], data[2], data[3],
               data[4], data[5]);
  // Hands each line to the system at once, so it is in the file even if the process dies later.
  std::fflush(l.trace);
}

void rumble(int32_t port, Port& p) { hostinput::setPadRumble(port, p.output.large, p.output.small); }

// The port after the host's input of this frame: a controller that arrives
// starts over in the digital mode; one that goes stops its motors.
Port* sampled(int32_t port, int32_t slot) {
  Library& l = library();
  if (!l.initialised || !valid(port, slot) || !l.ports[port].open) return nullptr;
  hostinput::sync();
  Port& p = l.ports[port];
  bool present = hostinput::pad(port).present;
  // Arrival and departure are found by comparing with the presence seen by the previous call, so
  // p.plugged must keep its old value until both checks are done.
  if (present && !p.plugged) {
    p.busy = p.model.busyPolls;
    p.busyState = kPadStateFinding;
    p.mode = Mode::Digital;
    std::memset(p.align, 0xFF, sizeof p.align);
  }
  // Only a running motor needs the stop. The last bytes and the send count stay as they were.
  if (!present && p.plugged && (p.output.large || p.output.small)) {
    p.output.large = 0;
    p.output.small = false;
    rumble(port, p);
  }
  p.plugged = present;
  return &p;
}

// A port that takes a command: plugged, not busy, and not a legacy pad.
Port* ready(int32_t port, int32_t slot) {
  // sampled() comes first so that a controller which arrived just now already counts as busy and
  // is refused.
  Port* p = sampled(port, slot);
  if (!p || !p->plugged || p->busy > 0 || p->model.legacy) return nullptr;
  return p;
}

void settle(Port& p) {
  p.busy = p.model.busyPolls;
  p.busyState = kPadStateExecuting;
}

uint8_t modeByte(const Port& p) {
  if (p.model.legacy || p.mode == Mode::Digital) return kPadDataDigital;
  return p.mode == Mode::Pressure ? kPadDataPressure : kPadDataAnalog;
}

// The byte of pad data each pressure button goes to.
constexpr int kPressureByte[hostinput::kPadButtons] = {18, 19, 16, 17, 12, 13, 14, 15, -1, -1, -1, -1, 8, 9, 10, 11};

}  // namespace

// The busy count in progress is left alone: a new busyPolls counts from the next plug-in or
// command, the other fields from the next call.
void setControllerModel(int32_t port, const ControllerModel& model) {
  if (port >= 0 && port < kPorts) library().ports[port].model = model;
}

// The reference is to the live state, so later sends show through it. A port out of range gives
// port 0.
const ActuatorOutput& actuatorOutput(int32_t port) {
  return library().ports[port < 0 || port >= kPorts ? 0 : port].output;
}

void resetForTests() {
  Library& l = library();
  if (l.trace && l.trace != stdout) std::fclose(l.trace);
  // Also clears traceOpened, so the next send reads the launch option again.
  l = Library();
}

}  // namespace padlib

using namespace padlib;

int32_t scePadInit(int32_t) {
  library().initialised = true;
  return 1;
}

int32_t scePadPortOpen(int32_t port, int32_t slot, void* dmaBuffer) {
  Library& l = library();
  // The buffer is only checked, not kept: pad data goes straight to the caller of scePadRead.
  if (!l.initialised || !valid(port, slot) || !dmaBuffer || reinterpret_cast<uintptr_t>(dmaBuffer) % 64 != 0 ||
      l.ports[port].open)
    return 0;
  l.ports[port].open = true;
  return 1;
}

int32_t scePadPortClose(int32_t port, int32_t slot) {
  Library& l = library();
  if (!valid(port, slot) || !l.ports[port].open) return 0;
  // Mode, alignment and busy count survive, so reopening with the controller still plugged goes on
  // where it was.
  l.ports[port].open = false;
  return 1;
}

int32_t scePadGetState(int32_t port, int32_t slot) {
  Port* p = sampled(port, slot);
  if (!p || !p->plugged) return kPadStateDisconnected;
  if (p->busy > 0) {
    --p->busy;
    return p->busyState;
  }
  return p->model.legacy ? kPadStateLegacy : kPadStateStable;
}

int32_t scePadRead(int32_t port, int32_t slot, uint8_t* data) {
  // Clears all 32 bytes before any check, so the caller's buffer must hold that many even when no
  // controller answers.
  std::memset(data, 0, kPadDataBytes);
  Port* p = sampled(port, slot);
  if (!p || !p->plugged) return 0;
  const hostinput::PadInput& in = hostinput::pad(port);
  // In pad data a pressed button is a 0 bit: with only bit 6 down, the low byte is 0xBF.
  uint16_t released = uint16_t(~in.buttons);
  data[1] = modeByte(*p);
  data[2] = uint8_t(released >> 8);
  data[3] = uint8_t(released);
  if (data[1] != kPadDataDigital) {
    data[4] = in.stick[hostinput::kRightX];
    data[5] = in.stick[hostinput::kRightY];
    data[6] = in.stick[hostinput::kLeftX];
    data[7] = in.stick[hostinput::kLeftY];
  }
  // The table is indexed by button bit: bit 12 goes to byte 8, while bits 8 to 11 have -1 and give
  // no pressure.
  if (data[1] == kPadDataPressure)
    for (int b = 0; b < hostinput::kPadButtons; ++b)
      if (kPressureByte[b] >= 0) data[kPressureByte[b]] = in.pressure[b];
  return kPadDataBytes;
}

int32_t scePadInfoMode(int32_t port, int32_t slot, int32_t term, int32_t offset) {
  Port* p = ready(port, slot);
  if (!p || term != kPadModeTable) return 0;
  constexpr int32_t table[] = {kPadModeDigital, kPadModeAnalog};
  if (offset == -1) return 2;
  return offset >= 0 && offset < 2 ? table[offset] : 0;
}

int32_t scePadSetMainMode(int32_t port, int32_t slot, int32_t offset, int32_t) {
  Port* p = ready(port, slot);
  if (!p || offset < 0 || offset > 1) return 0;
  // Offset 1 also takes a controller in pressure mode back to plain analog, so pressure must be
  // entered again.
  p->mode = offset == 1 ? Mode::Analog : Mode::Digital;
  settle(*p);
  return 1;
}

int32_t scePadInfoPressMode(int32_t port, int32_t slot) {
  Port* p = ready(port, slot);
  return p && p->model.pressure && p->mode != Mode::Digital ? 1 : 0;
}

int32_t scePadEnterPressMode(int32_t port, int32_t slot) {
  Port* p = ready(port, slot);
  if (!p || !p->model.pressure || p->mode == Mode::Digital) return 0;
  p->mode = Mode::Pressure;
  settle(*p);
  return 1;
}

int32_t scePadInfoAct(int32_t port, int32_t slot, int32_t actuator, int32_t item) {
  Port* p = ready(port, slot);
  if (!p) return 0;
  if (actuator == -1) return p->model.actuators;
  if (actuator < 0 || actuator >= p->model.actuators) return 0;
  // Actuator 0 is the small motor (on or off), 1 the large one; further ones
  // of a test model answer like the large one.
  bool large = actuator >= 1;
  if (item == kPadActFunction) return large ? 1 : 0;
  if (item == kPadActDataSize) return large ? 1 : 0;
  return 0;
}

int32_t scePadSetActAlign(int32_t port, int32_t slot, const uint8_t* data) {
  Port* p = ready(port, slot);
  if (!p) return 0;
  std::memcpy(p->align, data, sizeof p->align);
  settle(*p);
  return 1;
}

int32_t scePadSetActDirect(int32_t port, int32_t slot, const uint8_t* data) {
  // Uses sampled() and not ready(), so a send is taken while the port is busy, and it starts no
  // busy count itself.
  Port* p = sampled(port, slot);
  if (!p || !p->plugged) return 0;
  ActuatorOutput& out = p->output;
  std::memcpy(out.bytes, data, sizeof out.bytes);
  ++out.sends;
  traceSend(port, data);
  // Both motors start from off, so one that no position is aligned to stops with this send.
  out.small = false;
  out.large = 0;
  // With align {1, 0, ...} and data {1, 200, ...}, the large motor gets level 1 and the small one
  // turns on because 200 is not zero. If two positions name the same actuator, the later one wins.
  for (int pos = 0; pos < 6; ++pos) {
    if (p->align[pos] == 0) out.small = data[pos] != 0;
    if (p->align[pos] == 1) out.large = data[pos];
  }
  rumble(port, *p);
  return 1;
}
