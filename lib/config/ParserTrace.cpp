// The parser's trace: the generated parser writes its events to a stream
// whose lines are rewritten into the trace format and shown on the console.
#include <cstdio>
#include <cstring>

#include "console/ee/Console.h"
#include "lib/util/Containers.h"

namespace {

rt::string& pendingLine() {
  static rt::string* line = new rt::string;
  return *line;
}

void replaceAll(rt::string& line, const char* from, const char* to) {
  std::size_t length = std::strlen(from);
  for (std::size_t at = line.find(from); at != rt::string::npos; at = line.find(from, at + std::strlen(to)))
    line.replace(at, length, to);
}

// One finished line of the generated parser's trace, in our format.
void writeLine(rt::string line) {
  if (line.find("stack size increased") != rt::string::npos) return;
  if (line.rfind("yydebug[<", 0) == 0) return;
  // "yydebug[3]: " and "yydebug(trial)[3]: " and "yydebug[3,trial]: " become "yydebug: ".
  if (line.rfind("yydebug", 0) == 0) {
    std::size_t close = line.find("]: ");
    if (close != rt::string::npos) line.replace(0, close + 3, "yydebug: ");
  }
  // Values are not part of the trace.
  std::size_t value = line.find(" <");
  if (value != rt::string::npos && line.back() == '>') line.erase(value);
  std::size_t result = line.find("result is <");
  if (result != rt::string::npos) {
    std::size_t end = line.find(">, ", result);
    if (end != rt::string::npos) line.erase(result, end + 3 - result);
  }
  replaceAll(line, "reading token ", "reading ");
  replaceAll(line, "($end)", "(end-of-file)");
  replaceAll(line, "Starting trial parse.", "Start trial parse.");
  replaceAll(line, "ALREADY in conflict, continuing trial parse.", "ALREADY in conflict. Continue trial parse.");
  replaceAll(line, "error recovery discarding token", "ERROR recovery discards token");
  replaceAll(line, "error recovery", "ERROR recovery");
  replaceAll(line, "to final state", "to state");
  std::size_t trial = line.find(", CONFLICT trial successful");
  if (trial != rt::string::npos) line.replace(std::strlen("yydebug: "), trial + 2 - std::strlen("yydebug: "), "");
  ee::consoleOut() << line << '\n' << std::flush;
}

ssize_t traceWrite(void*, const char* data, size_t size) {
  rt::string& line = pendingLine();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      writeLine(line);
      line.clear();
    } else {
      line += data[i];
    }
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

std::FILE* configParserTrace() {
  static std::FILE* stream = [] {
    cookie_io_functions_t functions = {nullptr, traceWrite, nullptr, nullptr};
    std::FILE* f = fopencookie(nullptr, "w", functions);
    if (!f) return stdout;
    std::setvbuf(f, nullptr, _IONBF, 0);
    return f;
  }();
  return stream;
}
