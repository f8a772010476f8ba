// Compiles and runs a generated settings script of the kind a game keeps
// (about 2.5 MB): classes with a base class and methods, a few thousand named
// instances of cars and tracks with patterns, filled in `with` blocks with
// arithmetic on constants, time and percent literals, nested arrays, function
// and method calls, then a few thousand top-level tunables. Reports MB/s of
// compiling and running; the tear-down of each round is not timed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/LaunchOptions.h"
#include "lib/config/ConfigFile.h"
#include "lib/config/Scope.h"
#include "lib/platform/IO.h"

namespace {

// The last tunable's name, tune_5999, is spelled out in the benchmark's check, so a change to
// kTunables must change that text too. Car and tunable names are padded to four digits and track
// names to three, so larger counts would give names of uneven length.
constexpr int kCars = 3000;
constexpr int kTracks = 600;
constexpr int kTunables = 6000;

// The directory that holds the four files, and the sum of their sizes, which the throughput
// figures are based on.
struct Script {
  std::string root;
  int64_t bytes = 0;
};

// Pads with zeros on the left: number(7, 4) gives "0007", and a number already wider than the
// width stays whole. The comparison is made on ints first because the subtraction is unsigned and
// would wrap to a huge length.
std::string number(int n, int width) {
  std::string text = std::to_string(n);
  return std::string(width > int(text.size()) ? width - text.size() : 0, '0') + text;
}

// The includes come last because the three files use the constants, functions and classes declared
// above them.
const char* const kHeader = R"(// Game settings.
variable SCALE = 1.05;
variable BASE_MASS = 1150;
variable GRAVITY = 9.81;
function clamp(v, lo, hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
function mix(a, b, t) { return a + (b - a) * t; }
class Entity {
  variable title;
  variable tags;
  variable enabled;
  function label() { return "[" + title + "]"; }
}
class Car : Entity {
  variable mass;
  variable power;
  variable topSpeed;
  variable grip;
  variable colour;
  variable gears;
  variable tyres;
  variable lapRecord;
  variable handicap;
  function powerToWeight() { return power / mass; }
  function tuned(f) { return power * f; }
}
class Track : Entity {
  variable length;
  variable laps;
  variable record;
  variable sections;
  variable weather;
  variable startGrid;
  function lapTime(speed) { return length / speed; }
}
include "cars.cfg";
include "tracks.cfg";
include "tunables.cfg";
)";

// Varies the numbers by remainders of i, so that the output is the same on each run. Car 7 gets
// mass BASE_MASS + 7 * 3, power 257.5 * SCALE, clamp(187, 200, 320), which the script raises to
// 200, a grip share of 70% and the lap record 1:27.07. The first colour is a decimal number from
// 10 to 89 placed after 0x, so its two digits are valid hex.
std::string car(int i) {
  std::string id = "car_" + number(i, 4);
  std::string n = std::to_string(i);
  std::string text = "Car " + id + " = \"" + id + "*\";\n" + "with " + id + " {\n" + "  title = \"Car " + n +
                     "\";\n" + "  tags = { \"road\", \"class" + std::to_string(i % 5) + "\" };\n" +
                     "  enabled = true;\n" + "  mass = BASE_MASS + " + std::to_string(i % 97) + " * 3;\n" +
                     "  power = " + std::to_string(250 + i % 300) + ".5 * SCALE;\n" + "  topSpeed = clamp(" +
                     std::to_string(180 + i % 160) + ", 200, 320);\n" + "  grip = mix(0.9, 1.2, " +
                     std::to_string(i % 10) + "0%);\n" + "  colour = { 0x" + std::to_string(10 + i % 80) +
                     ", 0x40, 0x80, " + std::to_string(50 + i % 50) + "% };\n" +
                     "  gears = { 6, { 3.10, 2.20, 1.60, 1.25, 1.00, 0.82 }, " + std::to_string(4 + i % 3) +
                     ".1 };\n" + "  tyres = { { \"soft\", 0.95, 1.02 }, { \"hard\", 0.91, 0.98 } };\n" +
                     "  lapRecord = 1:" + number(20 + i % 39, 2) + "." + number(i % 100, 2) + ";\n" + "}\n" +
                     id + ".handicap = " + id + ".powerToWeight() * 100 - " + id + ".tuned(0.01);\n";
  // Cutting the last digit leaves the prefix shared by ten cars: car 120 writes the pattern
  // "car_012*", which fits car_0120 to car_0129. Its mass is 1150 + 23 * 3 = 1219, so the
  // comparison gives true.
  if (i % 10 == 0) text += "\"car_" + number(i, 4).substr(0, 3) + "*\".enabled = " + id + ".mass > 1200;\n";
  return text;
}

// Track 5 has length 2035 and 3 laps. The line after the block adds lapTime(55.0) / 1000, which is
// 37 / 1000, and so makes laps 3.037.
std::string track(int i) {
  std::string id = "track_" + number(i, 3);
  std::string n = std::to_string(i);
  return "Track " + id + " = \"" + id + "*\";\n" + "with " + id + " {\n" + "  title = \"Track " + n + "\";\n" +
         "  tags = { \"street\" };\n" + "  enabled = " + std::to_string(i % 2) + ";\n" + "  length = " +
         std::to_string(2000 + i * 7) + " * 1.0;\n" + "  laps = " + std::to_string(3 + i % 5) + ";\n" +
         "  record = 1:" + number(30 + i % 29, 2) + "." + number((i * 7) % 100, 2) + ";\n" +
         "  sections = { { 0, 250.0, \"straight\" }, { 1, 120.5, \"chicane\" }, { 2, 410.25, \"hairpin\" }, { 3, "
         "90.0, \"tunnel\" } };\n" +
         "  weather = { " + std::to_string(i % 3) + ", 25%, 0:30 };\n" +
         "  startGrid = { 1.5, -1.5, 3.0, -3.0, 4.5, -4.5, 6.0, -6.0 };\n" + "}\n" + id +
         ".laps = " + id + ".laps + " + id + ".lapTime(55.0) / 1000;\n";
}

// Tunable 15 starts as 15 * GRAVITY + 1.25 / 2, where the division applies to the 1.25 alone.
std::string tunable(int i) {
  std::string id = "tune_" + number(i, 4);
  std::string text = "variable " + id + " = " + std::to_string(i % 50) + " * GRAVITY + " + std::to_string(i % 7) +
                     ".25 / 2;\n";
  // Multiples of 15 get both extra lines, the increment before the doubling.
  if (i % 3 == 0) text += id + " += 1;\n";
  if (i % 5 == 0) text += id + " = " + id + " * 2 - 0:01.5;\n";
  return text;
}

// Writes the script tree once.
const Script& script() {
  // A function-local static is built on the first call, so later calls, main's among them, get the
  // same directory and size.
  static Script s = [] {
    Script made;
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/drav-settings-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    made.root = dir;
    // Each text is built whole in memory so that its size can be added to the total. The stream
    // closes when the lambda returns, which puts the file on disk before the benchmark reads it.
    auto write = [&made](const char* name, auto&& fill) {
      std::ofstream out(made.root + "/" + name);
      std::string text;
      fill(text);
      out << text;
      made.bytes += static_cast<int64_t>(text.size());
    };
    write("main.cfg", [](std::string& text) { text = kHeader; });
    write("cars.cfg", [](std::string& text) {
      for (int i = 0; i < kCars; ++i) text += car(i);
    });
    write("tracks.cfg", [](std::string& text) {
      for (int i = 0; i < kTracks; ++i) text += track(i);
    });
    write("tunables.cfg", [](std::string& text) {
      for (int i = 0; i < kTunables; ++i) text += tunable(i);
    });
    return made;
  }();
  return s;
}

// Counts the reported errors and prints the first one, so that a broken script doesn't flood the
// output on each round.
class CountingConfigFile : public ConfigFile {
 public:
  using ConfigFile::ConfigFile;
  void errorHook(const char* file, int32_t line, const char* format, va_list args) override {
    if (errors++ == 0) {
      std::fprintf(stderr, "%s(%d): ", file, line);
      std::vfprintf(stderr, format, args);
      std::fputc('\n', stderr);
    }
  }
  int errors = 0;
};

void BM_CompileAndRunSettings(benchmark::State& state) {
  const Script& s = script();
  ee::setLaunchOption("data", s.root);
  Psx2::IO::resetAll();
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  for (auto _ : state) {
    // A new object for each round, made while the clock runs: its construction, run and close are
    // all part of the measured time.
    auto* file = new CountingConfigFile("main.cfg");
    file->run();
    file->close();
    state.PauseTiming();
    if (file->errors) state.SkipWithError("the script reported errors");
    // The last variable of the last included file: finding it shows that the run got through the
    // includes.
    if (!getGlobalScope()->find("tune_5999")) state.SkipWithError("the script did not run to its end");
    delete file;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * s.bytes);
  // kIsRate divides the total by the elapsed time. A megabyte is 1,000,000 bytes here.
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * s.bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["MB"] = static_cast<double>(s.bytes) / 1e6;
}
BENCHMARK(BM_CompileAndRunSettings)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ee::runGuestBenchmarks(argc, argv);
  std::error_code ignored;
  // Must come after the benchmarks, which read these files. If none of them ran, script() writes
  // the tree here just before it is removed. The error_code overload keeps a failed removal from
  // throwing.
  std::filesystem::remove_all(script().root, ignored);
  return 0;
}
