// Formatting into the shared buffer, the fatal-error halt, and the leveled log
// stream.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ostream>

#include "lib/util/Containers.h"

// Formats printf-style into one shared 1024-character buffer and returns it.
// The text stays valid until the next formatString, formatStringV or fatalError:
// callers copy it at once and never format an argument taken from it. Longer
// output is cut to 1023 characters; the first cut of a run is reported.
char* formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* formatStringV(const char* format, va_list args);

// Stores the source position that the next fatalError reports.
void setErrorLocation(const char* file, int line);

// Writes the error with the stored position to the standard error stream,
// closes the platform file descriptors and halts.
[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A fatal error at the caller's position.
#define FATAL_ERROR(...)                    \
  do {                                      \
    setErrorLocation(__FILE__, __LINE__);   \
    fatalError(__VA_ARGS__);                \
  } while (0)

// Log levels.
enum LogLevel : int32_t {
  LOG_FATAL = 0,
  LOG_WARNING = 1,
  LOG_INFO0 = 2,
  LOG_INFO1 = 3,
  LOG_INFO2 = 4,
  LOG_INFO3 = 5,
};

// The log stream: one instance. A message is started with setLocation, written
// with the stream's operators and ended with endMessage.
class ErrorStream : public std::ostream {
 public:
  static constexpr int kRingLines = 25;
  static constexpr int kRingColumns = 70;
  static constexpr int kMessageLimit = 1024;

  static ErrorStream& instance();
  ~ErrorStream() override;

  static void setLogFileName(const char* name);
  static const char* logFileName();
  // Hands the log stream an open log file; it owns and closes it.
  static void attachLogFile(std::ostream* file);
  static void closeLogFile();

  static void setScreenOutput(int on);
  static void pushContext(const char* name);
  static void popContext();

  static void setLocation(const char* file, int line, int level);
  static void endMessage(int endOfLine);

  // The verbosity filter (0 to 4); a message passes when verbosity + 2 >= level.
  static void setVerbosity(int32_t verbosity);
  static int32_t verbosity();
  // The verbosity that a command-line option selects: "-w" 0, "-v" 1, "-vv" 2,
  // "-vvv" 3, "-vvvv" 4; -1 for any other argument.
  static int32_t verbosityOption(const char* argument);
  // Whether lines carry the source position.
  static void setLocationSwitch(int32_t on);

  // The on-screen list as the debug console shows it: 25 numbered lines, oldest first.
  static rt::string screenText();

 private:
  ErrorStream();
  struct State;
  static State& state();
  // Draws the list into the current buffer and shows it at the next vertical blank.
  static void showScreen();

  rt::stringbuf message_;
  rt::string logFileName_;
  std::ostream* logFile_ = nullptr;
  bool logFileOpen_ = false;
  const char* file_ = "";
  int32_t line_ = 0;
  int32_t level_ = LOG_INFO0;
  rt::list<rt::string> contexts_;
};

// Writes one message at the caller's position: LOG_MESSAGE(LOG_WARNING, "x=" << x).
#define LOG_MESSAGE(level, text)                                \
  do {                                                          \
    ErrorStream::setLocation(__FILE__, __LINE__, (level));      \
    ErrorStream::instance() << text;                            \
    ErrorStream::endMessage(1);                                 \
  } while (0)
