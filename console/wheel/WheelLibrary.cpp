/*
 * Provides the wheel driver's calls on top of the host's input: a wheel is found by index, opened
 * for a handle, and read or given force effects through that handle. State sits in one Library
 * object. The lgDev calls other than lgDevInit and lgDevSync first pass started, which refuses
 * them before lgDevInit and matches the device table to the host. The asynchronous calls leave one
 * Pending request, which complete carries out either inside begin or later from lgDevSync.
 */
#include "console/wheel/WheelLibrary.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/input/HostInput.h"
#include "console/iop/Sif.h"

namespace lgdev {
namespace {

constexpr int32_t kPorts = hostinput::kPorts;
constexpr std::size_t kLogLines = 512;

// What the library knows of the wheel on one port. It is replaced as a whole when the wheel goes,
// so handle, effects and settings end together.
struct Device {
  bool attached = false;
  int32_t handle = 0;  // 0 while not open
  bool forceFeedback = false;
  std::map<int32_t, std::vector<uint8_t>> effects;
};

// The one asynchronous call in progress; a kind of None means the slot is free.
struct Pending {
  enum Kind { None, Read, Hint, SetEffect, StartEffect } kind = None;
  const char* name = "";
  int32_t device = 0;
  int32_t effect = 0;
  // buffer and hint belong to the caller and are written in complete, so they must stay valid
  // until the call has ended.
  uint8_t* buffer = nullptr;
  int32_t* hint = nullptr;
  // A copy of the effect record, so the caller's memory is not needed after the call returns.
  std::vector<uint8_t> record;
  int32_t checksLeft = 0;
};

struct Library {
  bool started = false;
  int32_t hint = 0;
  // Handles and effect numbers start at 1 because 0 means "not open" and "give me a new effect".
  int32_t nextHandle = 1;
  int32_t nextEffect = 1;
  int32_t asyncChecks = 0;
  int32_t retries = 0;
  Device devices[kPorts];
  Pending pending;
  std::vector<std::string> log;
  std::FILE* trace = nullptr;
  bool traceOpened = false;
};

Library& lib() {
  static Library l;
  return l;
}

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // Longer text is cut to 255 characters.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Library& l = lib();
  // At 512 lines the oldest goes, so the log holds the latest calls.
  if (l.log.size() == kLogLines) l.log.erase(l.log.begin());
  l.log.push_back(text);
  if (!l.traceOpened) {
    // Set before the attempt, so the option is looked up once and a file that cannot be opened is
    // not tried again on the next line.
    l.traceOpened = true;
    std::string path = ee::launchOption("wheel-trace");
    if (path == "-")
      l.trace = stdout;
    else if (!path.empty() && !(l.trace = std::fopen(path.c_str(), "w")))
      ee::consoleErr() << path << ": cannot write the wheel trace\n";
  }
  if (l.trace) {
    std::fprintf(l.trace, "%s\n", text);
    // Flushed line by line, so the trace is on disk up to the last call even if a fatal error
    // follows.
    std::fflush(l.trace);
  }
}

// Follows the host's wheels: one that arrives or goes sets the hint, and a
// gone wheel's handle is dead.
void sample() {
  Library& l = lib();
  hostinput::sync();
  for (int32_t p = 0; p < kPorts; ++p) {
    Device& d = l.devices[p];
    bool present = hostinput::wheel(p).present;
    // A change is what counts: a wheel that stays plugged in does not raise the hint again.
    if (present == d.attached) continue;
    d.attached = present;
    l.hint = 1;
    if (!present) {
      if (d.handle) hostinput::stopWheelForces(p);
      // A wheel plugged back in starts afresh: it must be opened again for a new handle, and its
      // effects set again.
      d = Device();
    }
  }
}

// The port of the index-th wheel, or -1.
int32_t portOfIndex(int32_t index) {
  // The index counts attached wheels, not ports, and is decremented just for those. With port 0
  // empty and a wheel on port 1, index 0 gives port 1.
  for (int32_t p = 0; p < kPorts; ++p)
    if (lib().devices[p].attached && index-- == 0) return p;
  return -1;
}

int32_t portOfHandle(int32_t handle) {
  // Handle 0 is ruled out because ports that are not open store 0 and would match it.
  for (int32_t p = 0; p < kPorts; ++p)
    if (handle != 0 && lib().devices[p].handle == handle) return p;
  return -1;
}

int32_t word(const std::vector<uint8_t>& record, int offset) {
  int32_t w;
  // Copied byte by byte because the record has no alignment guarantee; offset + 4 must not pass
  // the record's end.
  std::memcpy(&w, record.data() + offset, 4);
  return w;
}

// Our reading of the effect records: type 7 a spring (centre offset at 12,
// coefficient at 20, saturation at 28); types 2 and 3, the presets, short
// constant forces (duration in ms at 4, level in per cent at 12, direction in
// degrees at 16).
void play(int32_t port, const std::vector<uint8_t>& record, const char* call, int32_t handle, int32_t effect) {
  hostinput::WheelForce f;
  int type = record[0];
  if (type == 7) {
    f.kind = hostinput::WheelForce::Spring;
    f.offset = word(record, 12);
    f.coefficient = word(record, 20);
    f.saturation = word(record, 28);
  } else {
    f.kind = hostinput::WheelForce::Constant;
    f.lengthMs = word(record, 4);
    f.level = word(record, 12);
    f.direction = word(record, 16);
  }
  bool on = lib().devices[port].forceFeedback;
  // Other types also went through the constant branch above, but this keeps them from the host.
  // They are still logged, without "played".
  bool known = type == 7 || type == 2 || type == 3;
  bool played = on && known && hostinput::playWheelForce(port, f);
  note("%s %d effect %d type %d%s%s", call, handle, effect, type, on ? "" : " (force feedback off)",
       played ? " played" : "");
}

std::string words(const uint8_t* record) {
  std::string out;
  // Starts at 4 because the type, in byte 0, is logged separately by setEffect.
  for (int offset = 4; offset < kLgDevEffectBytes; offset += 4) {
    int32_t w;
    std::memcpy(&w, record + offset, 4);
    out += " " + std::to_string(w);
  }
  return out;
}

void storeEffect(Device& d, int32_t effect, const void* record) {
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  // Copies a fixed kLgDevEffectBytes, so the caller's record must be at least that long. An effect
  // already stored under this number is replaced.
  d.effects[effect].assign(bytes, bytes + kLgDevEffectBytes);
}

// Starts the effect when the device knows it; 0, or the error.
int32_t startEffect(int32_t handle, int32_t effect, const char* call) {
  int32_t port = portOfHandle(handle);
  if (port < 0) return kLgDevBadDevice;
  // find rather than operator[], which would add an empty record for an unknown number and let
  // play read past its end.
  auto it = lib().devices[port].effects.find(effect);
  if (it == lib().devices[port].effects.end()) {
    note("%s %d effect %d: no such effect", call, handle, effect);
    return kLgDevBadDevice;
  }
  play(port, it->second, call, handle, effect);
  return 0;
}

int32_t setEffect(int32_t handle, int32_t effect, const uint8_t* record, const char* call) {
  int32_t port = portOfHandle(handle);
  if (port < 0) return kLgDevBadDevice;
  Device& d = lib().devices[port];
  // Has to be asked before storeEffect, which adds the number and would make a new effect look
  // like an old one.
  bool running = d.effects.count(effect) != 0;
  storeEffect(d, effect, record);
  note("%s %d effect %d type %d:%s", call, handle, effect, record[0], words(record).c_str());
  // A running spring follows its new parameters.
  if (running && record[0] == 7 && d.forceFeedback) play(port, d.effects[effect], "  update", handle, effect);
  return 0;
}

void complete() {
  Library& l = lib();
  // The request is moved out of the slot first, so the library is free for a new call once this
  // returns.
  Pending p = l.pending;
  l.pending = Pending();
  switch (p.kind) {
    case Pending::None: return;
    case Pending::Read: {
      // The handle is looked up now, not when the call was made, so a wheel pulled out in between
      // is noticed.
      int32_t port = portOfHandle(p.device);
      // Cleared first, so bytes not filled below read as 0, including byte 0, which marks a read
      // with data.
      std::memset(p.buffer, 0, kLgDevReadBytes);
      if (port < 0) {
        p.buffer[0] = 1;  // no data: the device is gone
        return;
      }
      const hostinput::WheelInput& w = hostinput::wheel(port);
      p.buffer[1] = w.steering;
      p.buffer[7] = w.pedal1;
      p.buffer[8] = w.pedal2;
      p.buffer[9] = w.hat;
      std::memcpy(p.buffer + 12, &w.buttons, 4);
      return;
    }
    case Pending::Hint:
      *p.hint = l.hint;
      // Reporting the hint consumes it; the next arrival or departure sets it again.
      l.hint = 0;
      return;
    case Pending::SetEffect: setEffect(p.device, p.effect, p.record.data(), "  done lgDevASetForceEffect"); return;
    case Pending::StartEffect: startEffect(p.device, p.effect, "  done lgDevAStartForceEffect"); return;
  }
}

Pending call(Pending::Kind kind, const char* name, int32_t device, int32_t effect = 0) {
  Pending p;
  p.kind = kind;
  p.name = name;
  p.device = device;
  p.effect = effect;
  return p;
}

// Takes an asynchronous call; fatal while another is in progress.
void begin(Pending p) {
  Library& l = lib();
  if (l.pending.kind != Pending::None)
    ee::fatalHostError("%s: the asynchronous call %s is still in progress", p.name, l.pending.name);
  // The count is copied into the call, so a later setAsyncChecks affects new calls and not this
  // one.
  p.checksLeft = l.asyncChecks;
  l.pending = std::move(p);
  // With no checks asked for, the results are in place before the call returns, and a following
  // lgDevSync reports 0.
  if (l.asyncChecks == 0) complete();
}

// Calls before lgDevInit find no server and do nothing.
bool started() {
  if (!lib().started) return false;
  // Sampling here means the calls that follow see the wheels as they are now, and a handle may die
  // at this point.
  sample();
  return true;
}

int32_t startUsb(int32_t, const char*) { return 0; }

int32_t startLgDev(int32_t, const char*) {
  // The wheel driver sits on the USB driver.
  return iop::moduleResident("usbd.irx") ? 0 : -1;
}

// The constructor runs during static initialisation, so both modules get registered without an
// explicit call.
struct Registration {
  Registration() {
    iop::registerModule("usbd.irx", startUsb, true);
    iop::registerModule("lgdev.irx", startLgDev, true);
  }
} registration;

}  // namespace

// A negative count is taken as 0, which means that calls complete at once.
void setAsyncChecks(int32_t n) { lib().asyncChecks = n < 0 ? 0 : n; }
void injectRetries(int32_t n) { lib().retries = n; }
const std::vector<std::string>& callLog() { return lib().log; }
void clearCallLog() { lib().log.clear(); }

// Resets the state but carries the trace over: opening the file again with "w" would erase the
// lines written so far.
void resetForTests() {
  Library& l = lib();
  std::FILE* trace = l.trace;
  bool opened = l.traceOpened;
  l = Library();
  l.trace = trace;
  l.traceOpened = opened;
}

}  // namespace lgdev

using namespace lgdev;

int32_t lgDevInit() {
  if (!iop::moduleResident("lgdev.irx"))
    ee::fatalHostError("lgDevInit: the module lgdev.irx is not loaded, its server never answers");
  Library& l = lib();
  // A repeated lgDevInit leaves open handles and effects alone and does not raise the hint by
  // itself.
  if (!l.started) {
    l.started = true;
    l.hint = 1;  // the first look finds the wheels already plugged in
  }
  sample();
  note("lgDevInit");
  return 0;
}

int32_t lgDevEnumerate(int32_t index, void* description) {
  if (!started()) return kLgDevNotStarted;
  Library& l = lib();
  // Answered before the port is looked up. After injectRetries(2) two calls get "try again" and
  // the third gives the real answer.
  if (l.retries > 0) {
    --l.retries;
    note("lgDevEnumerate %d -> try again", index);
    return kLgDevTryAgain;
  }
  int32_t port = portOfIndex(index);
  if (port < 0) {
    note("lgDevEnumerate %d -> no device", index);
    return kLgDevNoDevice;
  }
  uint8_t* d = static_cast<uint8_t*>(description);
  // The caller must provide kLgDevDescriptionBytes. The class goes into the first four bytes and
  // the path into byte 12; the rest stays 0.
  std::memset(d, 0, kLgDevDescriptionBytes);
  int32_t cls = hostinput::wheel(port).deviceClass;
  std::memcpy(d, &cls, 4);
  d[12] = port == 0 ? 2 : 1;
  note("lgDevEnumerate %d -> class %d path %d", index, cls, d[12]);
  return 0;
}

int32_t lgDevOpen(int32_t index, int32_t* device) {
  if (!started()) return kLgDevNotStarted;
  int32_t port = portOfIndex(index);
  if (port < 0) {
    note("lgDevOpen %d -> no device", index);
    return kLgDevNoDevice;
  }
  Device& d = lib().devices[port];
  // Opening a wheel that is already open returns the same handle and keeps its force feedback
  // setting. A new handle starts with force feedback on.
  if (!d.handle) {
    d.handle = lib().nextHandle++;
    d.forceFeedback = true;
  }
  *device = d.handle;
  note("lgDevOpen %d -> device %d", index, d.handle);
  return 0;
}

int32_t lgDevClose(int32_t device) {
  if (!started()) return kLgDevNotStarted;
  int32_t port = portOfHandle(device);
  note("lgDevClose %d%s", device, port < 0 ? " (gone)" : "");
  // Closing a handle whose wheel has gone still succeeds, so a caller can clean up after an
  // unplugged wheel.
  if (port < 0) return 0;
  hostinput::stopWheelForces(port);
  Device& d = lib().devices[port];
  d.handle = 0;
  // Effect numbers from this handle do not carry over to the next open.
  d.effects.clear();
  return 0;
}

// The force feedback value is inverted: 0 means on and 1 means off. Other properties read as 0.
int32_t lgDevGetDeviceProperty(int32_t device, int32_t property, int32_t* value) {
  if (!started()) return kLgDevNotStarted;
  int32_t port = portOfHandle(device);
  if (port < 0) return kLgDevBadDevice;
  *value = property == kLgDevPropertyForceFeedback ? (lib().devices[port].forceFeedback ? 0 : 1) : 0;
  return 0;
}

int32_t lgDevSetDeviceProperty(int32_t device, int32_t property, int32_t value) {
  if (!started()) return kLgDevNotStarted;
  int32_t port = portOfHandle(device);
  note("lgDevSetDeviceProperty %d %d %d", device, property, value);
  if (port < 0) return kLgDevBadDevice;
  if (property == kLgDevPropertyForceFeedback) {
    // Zero turns force feedback on. Any other value turns it off and stops what is playing;
    // turning it on again does not itself restart an effect.
    lib().devices[port].forceFeedback = value == 0;
    if (value != 0) hostinput::stopWheelForces(port);
  }
  return 0;
}

int32_t lgDevSetForceEffect(int32_t device, int32_t* effect, const void* record) {
  if (!started()) return kLgDevNotStarted;
  // Checked before a number is handed out, so a dead handle neither uses one up nor changes
  // *effect.
  if (portOfHandle(device) < 0) return kLgDevBadDevice;
  // A number other than 0 is kept, so the same effect gets a new record.
  if (*effect == 0) *effect = lib().nextEffect++;
  return setEffect(device, *effect, static_cast<const uint8_t*>(record), "lgDevSetForceEffect");
}

int32_t lgDevStartForceEffect(int32_t device, int32_t effect) {
  if (!started()) return kLgDevNotStarted;
  return startEffect(device, effect, "lgDevStartForceEffect");
}

// Takes the effect number by value, so unlike lgDevSetForceEffect it cannot hand a new one back.
int32_t lgDevASetForceEffect(int32_t device, int32_t effect, const void* record) {
  if (!started()) return kLgDevNotStarted;
  note("lgDevASetForceEffect %d effect %d", device, effect);
  Pending p = call(Pending::SetEffect, "lgDevASetForceEffect", device, effect);
  const uint8_t* bytes = static_cast<const uint8_t*>(record);
  p.record.assign(bytes, bytes + kLgDevEffectBytes);
  begin(std::move(p));
  return 0;
}

// 0 means that the call was taken. Handle and effect are looked up when it completes, and a
// failure there is not returned here.
int32_t lgDevAStartForceEffect(int32_t device, int32_t effect) {
  if (!started()) return kLgDevNotStarted;
  note("lgDevAStartForceEffect %d effect %d", device, effect);
  begin(call(Pending::StartEffect, "lgDevAStartForceEffect", device, effect));
  return 0;
}

int32_t lgDevARead(int32_t device, int32_t, void* buffer) {
  if (!started()) return kLgDevNotStarted;
  Pending p = call(Pending::Read, "lgDevARead", device);
  // Must have room for kLgDevReadBytes, which complete writes whatever length the caller passed.
  p.buffer = static_cast<uint8_t*>(buffer);
  begin(std::move(p));
  return 0;
}

// Reading the hint clears it: a second call gives 0 unless a wheel has come or gone in between.
int32_t lgDevEnumHint(int32_t* hint) {
  if (!started()) return kLgDevNotStarted;
  Library& l = lib();
  *hint = l.hint;
  l.hint = 0;
  return 0;
}

int32_t lgDevAEnumHint(int32_t* hint) {
  if (!started()) return kLgDevNotStarted;
  Pending p = call(Pending::Hint, "lgDevAEnumHint", 0);
  // The value is fetched on completion, so a change while the call is in progress is included.
  p.hint = hint;
  begin(std::move(p));
  return 0;
}

int32_t lgDevSync(int32_t mode) {
  Library& l = lib();
  // Done before completing, so a pending read gets the current host state and a wheel just
  // unplugged is reported as gone.
  if (l.started) sample();
  if (l.pending.kind == Pending::None) return 0;
  // Mode 0 finishes the call whatever checks are left; any other mode counts as one check.
  if (mode == 0) {
    complete();
    return 0;
  }
  // The last check lands the results and still reports the call; the next
  // one finds it done.
  if (--l.pending.checksLeft <= 0) complete();
  return 1;
}
