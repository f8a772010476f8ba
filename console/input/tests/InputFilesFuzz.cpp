/*
 * Turns arbitrary bytes into text, hands it to one of three parsers and uses the result only when
 * the parser accepts it. A refused text is a normal outcome, so the entry points return 0 either
 * way. A build macro selects which of them fuzzTarget forwards to, with the input script as the
 * default.
 */
#include "console/input/tests/InputFilesFuzz.h"

#include <string>

#include "console/gs/WindowEvents.h"
#include "console/input/InputScript.h"
#include "console/input/KeyMap.h"

namespace {

// Every frame that some line stamps, in order, and the ports' state read.
int play(hostinput::InputScript& script) {
  int down = 0;
  // The frames run 0, 1, 3, 7 up to 1048575, so time never steps back and a wide range takes only
  // 21 steps.
  for (uint64_t frame = 0; frame < 1u << 20 && !script.empty(); frame = frame * 2 + 1) {
    script.advance(frame);
    for (int port = 0; port < hostinput::kPorts; ++port)
      down += script.pad(port).buttons + script.wheel(port).buttons;
  }
  // Reaches the lines stamped beyond the last step.
  script.advance(UINT64_MAX);
  return down;
}

}  // namespace

int inputScriptFuzzOne(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  hostinput::InputScript script;
  std::string error;
  if (script.parse("fuzz.in", text, error)) play(script);
  return 0;
}

int keyMapFuzzOne(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  hostinput::KeyMap map = hostinput::KeyMap::defaults();
  std::string error;
  if (!map.parse("fuzz.map", text, error)) return 0;
  int pushed = 0;
  for (const hostinput::KeyBinding& b : map.bindings()) {
    // Holds down just this binding's key, so bindings that share its scancode act together.
    hostinput::PadInput pad = map.read([&](int code) { return code == b.scancode; });
    pushed += pad.buttons + pad.stick[0];
  }
  (void)pushed;
  return 0;
}

int windowEventsFuzzOne(const uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  gs::WindowEvents events;
  std::string error;
  if (!events.parse("fuzz.ev", text, error)) return 0;
  std::size_t taken = 0;
  // An event stamped 5 falls between steps 3 and 7 and has to come out at 7.
  for (uint64_t frame = 0; frame < 1u << 20; frame = frame * 2 + 1) taken += events.take(frame).size();
  taken += events.take(UINT64_MAX).size();
  if (taken != events.events().size()) __builtin_trap();  // each event once
  return 0;
}

#ifdef DRAV_FUZZ_TARGET
#include "console/ee/FuzzMain.h"

#ifdef DRAV_FUZZ_KEYMAP
int fuzzTarget(const uint8_t* data, std::size_t size) { return keyMapFuzzOne(data, size); }
#elif defined(DRAV_FUZZ_WINDOW_EVENTS)
int fuzzTarget(const uint8_t* data, std::size_t size) { return windowEventsFuzzOne(data, size); }
#else
int fuzzTarget(const uint8_t* data, std::size_t size) { return inputScriptFuzzOne(data, size); }
#endif
#endif
