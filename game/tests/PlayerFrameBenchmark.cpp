// One frame of the sample race, started as the game starts (its script, its
// six cars, its players with their HUDs, both pads plugged in and left
// alone), drawn on the software GS at its default bands, for the first
// twenty seconds from the grid. The console's clock is virtual,
// so that no frame waits for a vertical blank: the wall time is the work.
// The blanks a frame waits for still pass on that clock, so the physics
// steps as in the game (the counter "steps" a frame).
//   Frame   wall time of a frame of the viewer's loop
// DRAV_BENCH_PLAYERS=1 races one player over the whole screen; the default
// is two players on the split screen. The counters split the frame (ms, wall
// time): the game update (physics step and players), the render packet
// (the views, from the first view's pre-draw hook to the statistics hook)
// and the rest, which is mostly the wait for the GS to finish the frame
// before (it draws while the next packet is built).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/Clock.h"
#include "console/ee/LaunchOptions.h"
#include "console/iop/MemoryCard.h"
#include "game/Car.h"
#include "game/DRAV.h"
#include "game/HighScores.h"
#include "game/Launch.h"
#include "game/PackUtil.h"
#include "game/Physics.h"
#include "lib/carsim/SimData.h"
#include "lib/config/ConfigFile.h"
#include "lib/input/Wheel.h"
#include "lib/math/SineTable.h"
#include "lib/platform/FastFile.h"
#include "lib/platform/IO.h"
#include "lib/platform/Iop.h"
#include "lib/program/RegisteredClasses.h"
#include "lib/sound/Sound.h"
#include "lib/util/TimeBase.h"
#include "lib/viewer/Viewer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Split {
  Clock::time_point frameStart, updateStart, updateEnd, drawStart, drawEnd;
  bool drawing = false;
} split;

double ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

int players() {
  const char* n = std::getenv("DRAV_BENCH_PLAYERS");
  return n && std::atoi(n) == 1 ? 1 : 2;
}

// The start-up of the game's main up to the initialised game object.
DRAV* startSample() {
  static DRAV* game = [] {
    ee::setLaunchOption("data", DRAV_CONTENT);
    ee::setClockMode(ee::ClockMode::Virtual);
    // Both pads plugged in: a missing one would open the pause menu.
    const std::string input = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                              "/player_frame_benchmark.in";
    std::ofstream(input) << "0 0 axis lx 0\n0 1 axis lx 0\n";
    ee::setLaunchOption("input", input);
    drav::registerClasses();
    TimeBase::reset();
    auto* result = new RaceResult();
    auto* highScores = new HighScores();
    highScores->clear();
    std::vector<std::string> args = {"drav", "-h", "-t", "sample"};
    if (players() == 2) args.push_back("--two-players");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    auto* launch = new Launch(*result);
    launch->walk(static_cast<int>(argv.size()), argv.data());
    Psx2::IO::setCurrentDirectory(("/data/Config/" + launch->trackName).c_str());
    Math::initSineTable();
    Psx2::IO::setHostMode(1);
    initIopServices();
    for (const char* module : {"sio2man.irx", "padman.irx", "mcman.irx", "mcserv.irx"})
      IOP::loadModule(module, 0, nullptr);
    Sound::init(1);
    IOP::loadModule("iopfs.irx", 0, nullptr);
    loadWheelModules();
    sceMcInit();
    Psx2::IO::resetIopFiles();
    Psx2::IO::sendIopStartNotice();
    launch->readSwitches();
    auto* config = new ConfigFile();
    launch->defineTarget();
    loadFastFile("host0:data/Config/drav.cpk");
    if (config->open(launch->scriptName.c_str())) {
      config->run();
      config->close();
    }
    unloadFastFile();
    DRAV* g = DRAV::instance();
    launch->handTo(*g, *highScores);
    g->init();
    return g;
  }();
  return game;
}

// The frame loop's hooks as the race runs them; the update ends the loop
// after its frame.
void Frame(benchmark::State& state) {
  DRAV* game = startSample();
  Viewer& viewer = *game->viewer;
  game->physics->placeCars(game->startPosition, game->startHeading);
  game->physics->reset(2);
  game->resetPlayers();
  viewer.updateHook = {[](void* g) {
                         auto* self = static_cast<DRAV*>(g);
                         split.updateStart = Clock::now();
                         ++self->frameCounter;
                         Car::world.frameTime = self->viewer->deltaTime;
                         Car::world.frameNumber = self->frameCounter;
                         self->physics->step(false);
                         self->updatePlayers();
                         split.updateEnd = Clock::now();
                         split.drawing = false;
                         return 0;
                       },
                       game};
  game->installPlayerHooks();
  // The first view's pre-draw hook starts the packet's part of the frame.
  static Viewer::Hook playersHook;
  playersHook = viewer.preDrawHook;
  viewer.preDrawHook = {[](void*) {
                          if (!split.drawing) split.drawStart = Clock::now();
                          split.drawing = true;
                          return playersHook.function(playersHook.user);
                        },
                        nullptr};
  viewer.statisticsHook = {[](void* g) {
                             split.drawEnd = Clock::now();
                             static_cast<DRAV*>(g)->drawPlayerMaps();
                             return 1;
                           },
                           game};
  // The first frames load textures and fill the pools.
  for (int i = 0; i < 30; ++i) viewer.run(-1);
  double update = 0, draw = 0, rest = 0;
  const int32_t firstStep = SimData::stepCounter;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    viewer.run(-1);
    const Clock::time_point end = Clock::now();
    update += ms(split.updateStart, split.updateEnd);
    draw += ms(split.drawStart, split.drawEnd);
    rest += ms(start, end) - ms(split.updateStart, split.updateEnd) - ms(split.drawStart, split.drawEnd);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["views"] = static_cast<double>(players());
  state.counters["steps"] = static_cast<double>(SimData::stepCounter - firstStep) / n;
  state.counters["cars"] = static_cast<double>(game->physics->carCount());
  state.counters["updateMs"] = update / n;
  state.counters["packetMs"] = draw / n;
  state.counters["gsAndRestMs"] = rest / n;
}

BENCHMARK(Frame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
