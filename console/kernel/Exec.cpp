/*
 * Carries out the guest's calls that start another program by replacing this process with a host
 * program. Both calls build a list of words, write a trace line and then hand over; the trace has
 * to come first because a successful hand-over does not return. The other direction is here too: a
 * start step lays the front end's picture, and the demo start service reads its parameters from
 * the arguments.
 */
#include "console/kernel/Exec.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/StartSteps.h"
#include "console/kernel/FrontEndImage.h"

namespace kernel {

namespace {

// The other side of a hand-over: a program starts with what the front end
// left in GS memory.
[[maybe_unused]] const bool kFrontEndImageAtStart = ee::addStartStep(&layLaunchFrontEndImage);

// Appends to the line. A blank inside a word is escaped as well, so that plain blanks only
// separate words: `a b` becomes a\x20b.
void appendEscaped(std::string& line, const char* text) {
  static const char digits[] = "0123456789abcdef";
  // Read as unsigned so that bytes from 0x80 up fail the range test and give a valid digit index:
  // 0xa0 becomes digits[10] and digits[0].
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    if (*c > ' ' && *c <= '~' && *c != '\\') {
      line += static_cast<char>(*c);
    } else {
      line += "\\x";
      line += digits[*c >> 4];
      line += digits[*c & 15];
    }
  }
}

void trace(const std::string& line) {
  std::string path = ee::launchOption("exec-trace");
  if (path.empty()) return;
  if (path == "-") {
    // Text already sent to the console stream goes out before the line written through stdio.
    ee::consoleOut().flush();
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
    return;
  }
  // Like the other traces, a run's trace starts the file anew.
  static bool started = false;
  // A hand-over that fails returns to the caller, so one run can trace several calls; the later
  // ones append.
  FILE* file = std::fopen(path.c_str(), started ? "a" : "w");
  started = true;
  if (!file) {
    ee::consoleErr() << path << ": cannot write the hand-over trace\n";
    return;
  }
  std::fprintf(file, "%s\n", line.c_str());
  std::fclose(file);
}

// Runs the host program with the words, or says what it would start and
// ends. -1 when it cannot be started.
int handOver(const char* call, std::vector<const char*> words) {
  // The words are borrowed pointers: the caller's strings must live until execv has taken them.
  std::string program = ee::launchOption("exec");
  if (program.empty()) {
    std::string line = std::string(call) + ": would start";
    for (const char* w : words) {
      line += ' ';
      appendEscaped(line, w);
    }
    ee::consoleOut() << line << " (no --host-exec)\n";
    ee::exitProgram(0);
  }
  // execv discards this process's memory, and unwritten output with it, so every stream is flushed
  // first.
  ee::consoleOut().flush();
  ee::consoleErr().flush();
  std::fflush(nullptr);
  // The program is argv[0] and the words follow, so a guest path is the host program's first
  // argument. execv needs the closing null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const char* w : words) argv.push_back(const_cast<char*>(w));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only on failure, as a successful execv does not return.
  ee::consoleErr() << call << ": cannot start " << program << ": " << std::strerror(errno) << '\n';
  ee::consoleErr().flush();
  return -1;
}

}  // namespace

// A null path adds nothing, not even a blank, while a null argument counts as an empty word and
// leaves its blank.
std::string execTraceLine(const char* call, const char* path, int argc, char** argv) {
  std::string line = call;
  if (path) {
    line += ' ';
    appendEscaped(line, path);
  }
  for (int i = 0; i < argc; ++i) {
    line += ' ';
    appendEscaped(line, argv[i] ? argv[i] : "");
  }
  return line;
}

}  // namespace kernel

int LoadExecPS2(const char* path, int argc, char** argv) {
  if (!path) path = "";
  // An unusable count or array becomes no arguments, so the loops below never touch argv.
  if (argc < 0 || (argc > 0 && !argv)) argc = 0;
  kernel::trace(kernel::execTraceLine("LoadExecPS2", path, argc, argv));
  std::vector<const char*> words{path};
  // A null left in the list would end the host program's arguments early.
  for (int i = 0; i < argc; ++i) words.push_back(argv[i] ? argv[i] : "");
  return kernel::handOver("LoadExecPS2", words);
}

int sceDemoEnd(int reason) {
  std::string number = std::to_string(reason);
  char* args[] = {number.data()};
  kernel::trace(kernel::execTraceLine("sceDemoEnd", nullptr, 1, args));
  return kernel::handOver("sceDemoEnd", {"sceDemoEnd", number.c_str()});
}

int sceDemoStart(int argc, char** argv, int32_t parameters[kDemoParameters]) {
  if (argc < kDemoParameters + 1 || !argv || !parameters) return -1;
  // argv[0] is skipped: argv[1] to argv[8] fill parameters 0 to 7, so the media type at index 5
  // comes from argv[6].
  for (int i = 0; i < kDemoParameters; ++i)
    parameters[i] = argv[i + 1] ? static_cast<int32_t>(std::strtol(argv[i + 1], nullptr, 10)) : 0;
  return 0;
}
