// The flight along the street circuit's racing line that ./run.sh shows
// without a display, as the sceneview program runs it (480 frames, the scene
// built and loaded first): the wall time of a whole run, five runs each.
//   Flight/0   no frame written
//   Flight/1   every frame written as PNG (--frame-output into a temporary folder)
// "ms/frame" is the run's time over its 480 frames.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kFrames = 480;

// One run of the viewer; its wall time in seconds, negative when it failed.
double flight(const std::string& frameFolder) {
  std::vector<std::string> args = {SCENEVIEW, "--scene", "streetcircuit", "--world", "--fly", "RacingLine0",
                                   "--frames", std::to_string(kFrames)};
  if (!frameFolder.empty()) {
    args.push_back("--frame-output");
    args.push_back(frameFolder + "/streetcircuit");
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = 1;
  if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&quiet);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

void Flight(benchmark::State& state) {
  std::string folder;
  char name[] = "/tmp/drav_flight_XXXXXX";
  if (state.range(0)) {
    if (!mkdtemp(name)) {
      state.SkipWithError("cannot make a temporary folder");
      return;
    }
    folder = name;
  }
  for (auto _ : state) {
    double seconds = flight(folder);
    if (seconds < 0) {
      state.SkipWithError("sceneview failed");
      break;
    }
    state.SetIterationTime(seconds);
    state.counters["ms/frame"] = seconds * 1000.0 / kFrames;
  }
  if (!folder.empty()) {
    for (int f = 1; f <= kFrames; ++f) {
      char file[64];
      std::snprintf(file, sizeof file, "/streetcircuit-%04d.png", f);
      std::remove((folder + file).c_str());
    }
    rmdir(folder.c_str());
  }
}
BENCHMARK(Flight)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
