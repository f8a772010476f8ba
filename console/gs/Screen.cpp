#include "console/gs/Screen.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/PollPoint.h"
#include "console/gif/GsSink.h"
#include "console/gs/Display.h"
#include "console/gs/FrameWriter.h"
#include "console/gs/Gs.h"
#include "console/gs/SdlWindow.h"
#include "console/gs/WindowEvents.h"

namespace gs {
namespace {

struct ScreenState {
  bool optionsRead = false;
  std::string frameDirectory;
  bool window = false;
  std::string windowEvents;  // a file of events played into the window
  uint64_t maxFrames = 0;  // 0: no limit
  uint64_t frameEvery = 1;  // one frame in this many written to the frames folder
  uint32_t rate = 60;
  uint64_t vblanks = 0;
  uint64_t nextVblankCycle = 0;
  bool changed = false;
  uint32_t frames = 0;
  std::string keptLabel;  // the next frame is written under this label
  struct Handler {
    VblankHandler fn;
    void* arg;
  } handlers[16];
  int handlerCount = 0;
};

ScreenState& state() {
  static ScreenState s;
  if (!s.optionsRead) {
    s.optionsRead = true;
    s.frameDirectory = ee::launchOption("frames");
    s.window = ee::launchFlag("window");
    s.windowEvents = ee::launchOption("window-events");
    s.maxFrames = launchMaxFrames();
    s.frameEvery = launchFrameEvery();
  }
  return s;
}

SdlWindow& window() {
  static SdlWindow w;
  return w;
}

// The events of the "window-events" file due by now go into the window's
// queue, once it is open; a file that cannot be used ends the run.
void playWindowEvents(ScreenState& s) {
  static WindowEvents events;
  static bool loaded = false;
  if (s.windowEvents.empty()) return;
  if (!loaded) {
    loaded = true;
    std::string error;
    if (!events.load(s.windowEvents, error)) ee::fatalHostError("%s", error.c_str());
  }
  // Until the window opens they wait.
  if (!window().isOpen()) return;
  for (const WindowEvent& e : events.take(s.vblanks))
    if (!window().push(e)) ee::fatalHostError("%s: the window's event queue is full", s.windowEvents.c_str());
}

// The writer of the frames folder, from the first frame written; what it
// holds is written before the process exits, and a fault ends the run.
FrameWriter* frameWriter = nullptr;

void finishFrames() {
  if (!frameWriter) return;
  std::string error;
  bool ok = frameWriter->finish(error);
  if (!ok && !error.empty()) ee::fatalHostError("%s", error.c_str());
  if (!ok) ee::halt();
}

FrameWriter& frames() {
  static FrameWriter writer;
  if (!frameWriter) {
    frameWriter = &writer;
    std::atexit(&finishFrames);  // before the writer's destructor
  }
  return writer;
}

}  // namespace

namespace {

// A count option of 1 or more, or 0 when the option is not given.
uint64_t launchCount(const char* name, const char* what) {
  const std::string option = ee::launchOption(name);
  if (option.empty()) return 0;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(option.c_str(), &end, 10);
  if (*end || n == 0 || option[0] == '-' || option[0] == '+' || option[0] == ' ')
    ee::fatalHostError("--host-%s=%s: expected a number of %s, 1 or more", name, option.c_str(), what);
  return n;
}

}  // namespace

uint64_t launchMaxFrames() { return launchCount("max-frames", "vertical blanks"); }

uint64_t launchFrameEvery() {
  const uint64_t n = launchCount("frame-every", "frames");
  return n == 0 ? 1 : n;
}

int launchGsThreads() {
  // Bands of scanlines on worker threads draw the same pixels as one thread.
  std::string option = ee::launchOption("gs-threads");
  if (option.empty()) {
    long threads = long(std::thread::hardware_concurrency());
    return int(threads < 1 ? 1 : threads > kDefaultGsThreads ? kDefaultGsThreads : threads);
  }
  size_t first = option.find_first_not_of('0');
  if (option.find_first_not_of("0123456789") != std::string::npos || first == std::string::npos)
    ee::fatalHostError("--host-gs-threads=%s: expected a number of threads, 1 or more", option.c_str());
  std::string digits = option.substr(first);
  if (digits.size() > 3) return kMaxGsThreads;
  int threads = std::atoi(digits.c_str());
  return threads > kMaxGsThreads ? kMaxGsThreads : threads;
}

Gs& consoleGs() {
  static Gs gs;
  static bool attached = false;
  if (!attached) {
    gif::setGsSink(&gs);
    gs.setThreads(launchGsThreads());
    attached = true;
  }
  static bool bound = false;
  if (!bound && ee::guestMemoryMapped()) {
    static_assert(ee::kGsPrivSize == kPrivilegedPageBytes);
    gs.bindPrivilegedPage(ee::fromGuest(ee::kGsPrivBase));
    // DMA waits take the guest's stores to the page too.
    ee::addPollFunction(&pollPrivilegedRegisters);
    bound = true;
  }
  return gs;
}

void pollPrivilegedRegisters() {
  Gs& g = consoleGs();
  g.syncPrivilegedPage();
  if (g.takeDisplayWritten()) markDisplayChanged();
}

void setFieldRate(uint32_t fieldsPerSecond) {
  if (fieldsPerSecond == 0) return;
  state().rate = fieldsPerSecond;
  ee::setVblankRate(fieldsPerSecond);
}

uint32_t fieldRate() { return state().rate; }

void setFrameDirectory(const std::string& directory) { state().frameDirectory = directory; }
void setWindowEnabled(bool enabled) { state().window = enabled; }
void setFrameEvery(uint64_t every) { state().frameEvery = every < 1 ? 1 : every; }
void markDisplayChanged() { state().changed = true; }
uint32_t framesPresented() { return state().frames; }
void keepNextFrame(const std::string& label) { state().keptLabel = label; }
void flushFrames() { finishFrames(); }
uint64_t vblankCount() { return state().vblanks; }

void addVblankHandler(VblankHandler handler, void* argument) {
  ScreenState& s = state();
  if (s.handlerCount == 16) ee::fatalHostError("more than 16 vertical-blank handlers");
  s.handlers[s.handlerCount++] = {handler, argument};
}

void removeVblankHandler(VblankHandler handler, void* argument) {
  ScreenState& s = state();
  int out = 0;
  for (int i = 0; i < s.handlerCount; ++i)
    if (s.handlers[i].fn != handler || s.handlers[i].arg != argument) s.handlers[out++] = s.handlers[i];
  s.handlerCount = out;
}

bool presentFrame() {
  ScreenState& s = state();
  if (s.frameDirectory.empty() && !s.window) return false;
  const std::string label = std::move(s.keptLabel);
  s.keptLabel.clear();
  const bool counted = s.frames % s.frameEvery == 0;
  const bool kept = !label.empty() && !s.frameDirectory.empty();
  if (!s.window && !counted && !kept) {
    // Drawn, but not one of the frames kept.
    ++s.frames;
    return true;
  }
  static Picture picture;
  Gs& gs = consoleGs();
  gs.syncPrivilegedPage();
  std::string error;
  bool written = true;
  char name[32];
  std::snprintf(name, sizeof name, "/frame%05u", s.frames);
  // A counted frame keeps its plain name; a kept one has its labelled one too.
  std::vector<std::string> files;
  if (!s.frameDirectory.empty() && counted) files.push_back(s.frameDirectory + name + ".png");
  if (kept) files.push_back(s.frameDirectory + name + "-" + label + ".png");
  if (s.window) {
    // The window shows the picture read here, and the file gets it.
    if (!readDisplay(gs, picture)) return false;
    if (!window().show(picture, error) && !error.empty()) {
      ee::consoleErr() << error << "; going on without a window\n";
      s.window = false;
    }
    for (const std::string& file : files) written = written && frames().write(file, picture, false, error);
  } else {
    // Read out by the writer.
    uint32_t first[2], count[2];
    if (!displayedPages(displayRegisters(gs), first, count)) return false;
    for (const std::string& file : files) written = written && frames().writeDisplay(file, gs, false, error);
  }
  if (!written) {
    if (!error.empty()) ee::fatalHostError("%s", error.c_str());
    ee::halt();
  }
  ++s.frames;
  return true;
}

void waitVblank() {
  ScreenState& s = state();
  if (ee::clockMode() == ee::ClockMode::Real) {
    uint64_t period = ee::kCyclesPerSecond / s.rate;
    uint64_t now = ee::cycleCount();
    if (s.nextVblankCycle <= now || s.nextVblankCycle > now + 2 * period) s.nextVblankCycle = now + period;
    uint64_t wait = s.nextVblankCycle - now;
    timespec ts;
    uint64_t ns = wait * 1000000000ull / ee::kCyclesPerSecond;
    ts.tv_sec = time_t(ns / 1000000000ull);
    ts.tv_nsec = long(ns % 1000000000ull);
    nanosleep(&ts, nullptr);
    s.nextVblankCycle += period;
  }
  ee::clockVblank();
  ++s.vblanks;
  Gs& g = consoleGs();
  g.vblank();  // takes the guest's stores first
  if (gif::GsSink* sink = gif::gsSink(); sink && sink != &g) sink->noteVblank();
  if (g.takeDisplayWritten()) s.changed = true;
  if (s.changed) {
    s.changed = false;
    presentFrame();
  }
  if (s.window) playWindowEvents(s);
  if (s.window && !window().poll()) {
    ee::consoleOut() << "window closed at vertical blank " << s.vblanks << "\n";
    finishFrames();
    // As a return from main: the streams, traces and sound file are finished.
    ee::exitProgram(0);
  }
  for (int i = 0; i < s.handlerCount; ++i) s.handlers[i].fn(s.handlers[i].arg);
  if (s.maxFrames && s.vblanks >= s.maxFrames) {
    ee::consoleOut().flush();
    std::fprintf(stderr, "console: the frame limit of %llu vertical blanks is reached; the run ends with status %d\n",
                 static_cast<unsigned long long>(s.maxFrames), ee::kFrameLimitStatus);
    finishFrames();
    ee::exitProgram(ee::kFrameLimitStatus);
  }
}

}  // namespace gs
