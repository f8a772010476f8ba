// The console's standard output and error streams, and the halt.
//
// Game code writes its messages to these streams; tests capture them. A fatal
// error ends in `halt`: on the console it idles until reset, here it flushes and
// exits with `kHaltStatus`.
#pragma once

#include <cstdarg>
#include <ostream>
#include <string>

namespace ee {

constexpr int kHaltStatus = 70;
// The status of a run ended by the frame limit (--host-max-frames).
constexpr int kFrameLimitStatus = 124;

std::ostream& consoleOut();
std::ostream& consoleErr();

// printf-style output to the console streams.
int consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int consoleErrPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int consoleVprintf(std::ostream& stream, const char* format, va_list args);

// Flushes both console streams and the host's, then exits with kHaltStatus.
[[noreturn]] void halt();

// The stand-in's own end of the program with a status: flushes every stream,
// then exits as a return from main would (exit handlers run: traces and the
// sound file are finished).
[[noreturn]] void exitProgram(int status);

// A failure of the stand-in itself (a guest pointer that is not one, a broken
// invariant of the emulated hardware): the message goes to stderr, then halt.
[[noreturn]] void fatalHostError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While alive, everything written to the console streams is collected here
// instead of reaching the host's stdout and stderr.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;

  std::string out() const;
  std::string err() const;
  void clear();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace ee
