// Starts configrun on an empty script again and again, as a whole process:
// the time is the wall time from spawn to exit, and "cpu_ms" the process's own
// user + system time as the kernel counts it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Handed to the spawn so that the child runs with this process's environment.
extern char** environ;

namespace {

// Joins the two parts of a timeval: 2 s and 500000 us give 2.5.
double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

void BM_ConfigrunEmptyScript(benchmark::State& state) {
  // mkdtemp replaces the X's in place, so this must be a writable array. dir points into it.
  char pattern[] = "/tmp/drav-configrun-start-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) {
    state.SkipWithError("no scratch directory");
    return;
  }
  std::ofstream(std::string(dir) + "/empty.cfg").close();
  std::string program = CONFIGRUN;
  char* argv[] = {program.data(), const_cast<char*>("empty.cfg"), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's output goes to /dev/null, which keeps terminal speed out of the timing.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child inherits the current directory and finds empty.cfg by its relative name there.
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  double cpu = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
      state.SkipWithError("cannot start configrun");
      break;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so earlier runs are not counted again.
    wait4(pid, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("configrun failed on the empty script");
      break;
    }
    cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  // Leave the scratch directory before removing it. The error code overload keeps a failed removal
  // from throwing.
  std::filesystem::current_path(previous);
  posix_spawn_file_actions_destroy(&actions);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  // The mean per run: 0.1 s over 50 runs gives 2 ms.
  state.counters["cpu_ms"] = benchmark::Counter(cpu * 1e3 / double(state.iterations()));
}
// Manual time makes the reported time the one set in each iteration, which leaves out the status
// check.
BENCHMARK(BM_ConfigrunEmptyScript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
