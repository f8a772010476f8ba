// Compiles and runs a generated configuration script of about 5 MB: a main
// file that defines classes and includes part files, each declaring instances
// with members and arrays and then tuning them statement by statement (the
// instance count stays within what the console's memory holds). Reports MB/s
// and statements/s. A second script is one function of 20,000 parameters,
// compiled and called once.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/LaunchOptions.h"
#include "lib/config/ConfigFile.h"
#include "lib/config/Scope.h"
#include "lib/platform/IO.h"

namespace {

constexpr int kParts = 50;
constexpr int kCarsPerPart = 40;
// Update statements per part.
constexpr int kTuningRounds = 42;

// The totals are counted while the script is written; the benchmark multiplies them by its
// iterations to get its rates.
struct Script {
  std::string root;
  int64_t bytes = 0;
  int64_t statements = 0;
};

// Writes the script tree once.
const Script& script() {
  // A function-local static, so the tree is written on first use and later callers, main's cleanup
  // included, get the same root.
  static Script s = [] {
    Script made;
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char pattern[] = "/tmp/drav-config-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    made.root = dir;
    // The caller passes the statement count, because the text is not parsed here; a change to a
    // text below must change its number too.
    auto emit = [&made](std::ofstream& out, const std::string& text, int statements) {
      out << text;
      made.bytes += static_cast<int64_t>(text.size());
      made.statements += statements;
    };
    std::ofstream main(made.root + "/main.cfg");
    emit(main,
         "// Generated benchmark script.\n"
         "class Gearbox {\n  variable gears;\n  variable ratios;\n}\n"
         "class Car {\n  variable model;\n  variable topSpeed;\n  variable mass;\n  variable colour;\n"
         "  variable gearbox;\n  function power(kw) { return kw * 1.341; }\n}\n"
         "variable cars = 0;\n",
         1);
    // With the constants above, a part adds 1 include, 40 * 7 = 280 declaring statements and 42 *
    // 40 + 420 = 2100 tuning statements. Fifty parts and the main file's own statement make 50 *
    // 2381 + 1 = 119051.
    for (int p = 0; p < kParts; ++p) {
      std::string name = "part" + std::to_string(p) + ".cfg";
      emit(main, "include \"" + name + "\";\n", 1);
      std::ofstream part(made.root + "/" + name);
      // Part and index make the name unique, and the underscore keeps part 1, car 12 apart from
      // part 11, car 2.
      auto id = [p](int c) { return "car" + std::to_string(p) + "_" + std::to_string(c); };
      for (int c = 0; c < kCarsPerPart; ++c) {
        std::string car = id(c);
        // Seven statements: the declaration, five member assignments and the counter. The colour
        // puts decimal digits after "0x", which are valid hex digits too, so c = 0 writes 0x10 and
        // c = 39 writes 0x49.
        std::string text = "/* " + car + " */\n" + "Car " + car + " = \"" + car + "*\";\n" + car +
                           ".model = \"Model " + car + "\";\n" + car + ".topSpeed = " +
                           std::to_string(150 + c % 200) + ".5;\n" + car + ".mass = " + std::to_string(900 + c) +
                           ";\n" + car + ".colour = { 0x" + std::to_string(10 + c % 80) + ", 0x40, 0x80, 100% };\n" +
                           car + ".gearbox = { 6, { 3.1, 2.2, 1.6, 1.2, 1.0, 0.8 } };\n" + "cars = cars + 1;\n";
        emit(part, text, 7);
      }
      for (int r = 0; r < kTuningRounds; ++r) {
        for (int c = 0; c < kCarsPerPart; ++c) {
          std::string car = id(c);
          std::string text = car + ".mass = " + car + ".mass + 1; // round " + std::to_string(r) + "\n";
          int statements = 1;
          // True for a quarter of the cars in each round, and for different ones from round to
          // round.
          if ((r + c) % 4 == 0) {
            text += car + ".colour = { " + std::to_string(r) + ", " + std::to_string(c) + ", 0x80, 50% };\n";
            ++statements;
          }
          emit(part, text, statements);
        }
      }
    }
    return made;
  }();
  return s;
}

// The host's files, from the benchmark script's directory.
void useScriptDirectory() {
  ee::setLaunchOption("data", script().root);
  Psx2::IO::resetAll();
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
}

void BM_CompileAndRunScript(benchmark::State& state) {
  // Fetched before the timing loop, so writing the files is not measured.
  const Script& s = script();
  useScriptDirectory();
  for (auto _ : state) {
    ConfigFile* file = new ConfigFile("main.cfg");
    file->run();
    file->close();
    // The main file declares this variable, so finding it shows that the script was executed.
    Symbol* cars = getGlobalScope()->find("cars");
    if (!cars) state.SkipWithError("the script did not run");
    delete file;
  }
  state.SetBytesProcessed(state.iterations() * s.bytes);
  // kIsRate divides the total by the measured time; 1e6 makes these decimal megabytes. The "MB"
  // counter below is a plain size.
  state.counters["MB/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * s.bytes) / 1e6, benchmark::Counter::kIsRate);
  state.counters["statements/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * s.statements), benchmark::Counter::kIsRate);
  state.counters["MB"] = static_cast<double>(s.bytes) / 1e6;
}
BENCHMARK(BM_CompileAndRunScript)->Unit(benchmark::kMillisecond);

constexpr int kWideParameters = 20000;

// A script of one function of kWideParameters parameters, called once; in the
// benchmark script's directory.
const std::string& wideFunctionScript() {
  // Also written once. The body adds p0 and p19999, the first and last parameters, and every
  // argument is 1, so sum becomes 2.
  static const std::string name = [] {
    std::string text = "function wide(";
    for (int i = 0; i < kWideParameters; ++i) text += (i ? ", p" : "p") + std::to_string(i);
    text += ") { return p0 + p" + std::to_string(kWideParameters - 1) + "; }\nvariable sum = wide(";
    for (int i = 0; i < kWideParameters; ++i) text += i ? ", 1" : "1";
    text += ");\n";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its name is returned.
    std::ofstream(script().root + "/wide.cfg") << text;
    return std::string("wide.cfg");
  }();
  return name;
}

void BM_CompileFunctionOfManyParameters(benchmark::State& state) {
  // Runs before the loop as well; on first use it builds the large script tree, since it needs
  // that root.
  const std::string& name = wideFunctionScript();
  useScriptDirectory();
  for (auto _ : state) {
    ConfigFile* file = new ConfigFile(name.c_str());
    file->run();
    file->close();
    Symbol* sum = getGlobalScope()->find("sum");
    if (!sum) state.SkipWithError("the script did not run");
    delete file;
  }
  state.counters["parameters"] = kWideParameters;
}
BENCHMARK(BM_CompileFunctionOfManyParameters)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ee::runGuestBenchmarks(argc, argv);
  std::error_code ignored;
  // Has to follow the benchmarks, which read these files. The error_code overload keeps a failed
  // removal from throwing.
  std::filesystem::remove_all(script().root, ignored);
  return 0;
}
