// Packs and reads the texts that the game and its front end exchange.
//   packargs setup [--7bit] FILE   a race set-up from "key = value" lines, as a "$" (or "!") text
//   packargs show [--result] [--escaped] TEXT|-   every field of a set-up (or a race
//                                  result); "-" reads the text from a line of standard input
//   packargs GUEST-PATH ARGS...    the front end as the game starts it: prints
//                                  its arguments and the race result they carry
// A set-up file holds the race's keys, then a "[car]" line for each car and
// that car's keys; '#' starts a comment; keys not given keep their defaults.
// `show` prints the same keys. With --escaped, \xNN in TEXT stands for a byte
// (as the hand-over trace writes them). The tool's own output is the only
// thing on standard output; the game code's messages go to standard error.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "game/InBuffer.h"
#include "game/OutBuffer.h"
#include "game/PackUtil.h"
#include "lib/util/ErrorStream.h"
#include "tools/packargs/Fields.h"

namespace {

using namespace packargs;

// The standard output as the tool started; what the game's code prints goes
// to standard error.
FILE* toolOut = stdout;

const char* const kUsage =
    "usage: packargs setup [--7bit] FILE\n"
    "       packargs show [--result] [--escaped] TEXT|-\n"
    "       packargs GUEST-PATH ARGS...   (the front end, as --host-exec starts it)\n";

rt::string trim(const rt::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == rt::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

template <class Record>
const Field<Record>* find(const rt::vector<Field<Record>>& fields, const rt::string& key) {
  for (const Field<Record>& f : fields)
    if (key == f.key) return &f;
  return nullptr;
}

// Reads a set-up file; false after a message naming the file, the line and the key.
bool readSetupFile(const char* name, RaceSetup& setup) {
  FILE* in = std::fopen(name, "r");
  if (!in) {
    std::fprintf(stderr, "packargs: cannot read %s\n", name);
    return false;
  }
  char buffer[1024];
  int number = 0;
  CarSetup* car = nullptr;
  auto fail = [&](const rt::string& what) {
    std::fprintf(stderr, "%s:%d: %s\n", name, number, what.c_str());
    std::fclose(in);
    return false;
  };
  while (std::fgets(buffer, sizeof buffer, in)) {
    ++number;
    rt::string line = buffer;
    if (!line.empty() && line.back() != '\n' && !std::feof(in)) return fail("the line is longer than 1022 characters");
    size_t hash = line.find('#');
    if (hash != rt::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;
    if (line == "[car]") {
      if (setup.carCount == RaceSetup::kMaxCars)
        return fail("a car past the set-up's room for 12 cars");
      car = &setup.cars[setup.carCount++];
      continue;
    }
    size_t equals = line.find('=');
    if (equals == rt::string::npos) return fail("'" + line + "' is no 'key = value' line");
    rt::string key = trim(line.substr(0, equals));
    rt::string value = trim(line.substr(equals + 1));
    rt::string fault;
    if (car) {
      const Field<CarSetup>* f = find(carFields(), key);
      if (!f) return fail("key '" + key + "': no key of a car");
      fault = assign(*f, *car, value);
    } else {
      const Field<RaceSetup>* f = find(setupFields(), key);
      if (!f) return fail("key '" + key + "': no key of the race (a car's keys follow its [car] line)");
      fault = assign(*f, setup, value);
    }
    if (!fault.empty()) return fail("key '" + key + "': '" + value + "': " + fault);
  }
  std::fclose(in);
  return true;
}

rt::string unescape(const rt::string& text) {
  rt::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(text[i + 2]) &&
        std::isxdigit(text[i + 3])) {
      out += static_cast<char>(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

template <class Record>
void print(const rt::vector<Field<Record>>& fields, Record& record) {
  for (const Field<Record>& f : fields) std::fprintf(toolOut, "%s = %s\n", f.key, show(f, record).c_str());
}

// Prints every field; 1 when the text is damaged (the report names the field).
int showText(const rt::string& text, bool result) {
  InBuffer in(text.c_str());
  if (result) {
    RaceResult r;
    r.read(in);
    print(resultFields(), r);
  } else {
    RaceSetup s;
    s.read(in);
    print(setupFields(), s);
    for (int32_t i = 0; i < s.carCount; ++i) {
      std::fprintf(toolOut, "[car]\n");
      print(carFields(), s.cars[i]);
    }
  }
  std::fflush(toolOut);
  ee::consoleOut().flush();
  if (in.faulty()) {
    ee::consoleErr() << "packargs: the text is damaged";
    if (in.ended()) ee::consoleErr() << " from its field '" << in.endField() << "'";
    ee::consoleErr() << '\n';
    return 1;
  }
  return 0;
}

int setupCommand(int argc, char** argv) {
  bool seven = false;
  const char* file = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--7bit") == 0)
      seven = true;
    else if (!file)
      file = argv[i];
    else
      file = nullptr, i = argc;
  }
  if (!file) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  RaceSetup setup;
  if (!readSetupFile(file, setup)) return 1;
  OutBuffer out(seven);
  setup.write(out);
  out.finalize();
  std::fprintf(toolOut, "%s\n", out.getText());
  return 0;
}

int showCommand(int argc, char** argv) {
  bool result = false, escaped = false;
  const char* text = nullptr;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--result") == 0)
      result = true;
    else if (std::strcmp(argv[i], "--escaped") == 0)
      escaped = true;
    else
      text = argv[i];
  }
  if (!text) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  rt::string given = text;
  if (given == "-") {
    char line[4096];
    given = std::fgets(line, sizeof line, stdin) ? trim(line) : rt::string();
  }
  return showText(escaped ? unescape(given) : given, result);
}

// Started as the front end: the guest path, then the arguments the game handed over.
int frontEnd(int argc, char** argv) {
  std::fprintf(toolOut, "front end %s started with", argv[1]);
  const char* packed = nullptr;
  for (int i = 2; i < argc; ++i) {
    bool isPacked = argv[i][0] == '$' || argv[i][0] == '!';
    std::fprintf(toolOut, " %s", isPacked ? "(race result)" : argv[i]);
    if (isPacked) packed = argv[i];
  }
  std::fprintf(toolOut, "\n");
  if (!packed) {
    std::fprintf(toolOut, "no race result was handed over\n");
    return 1;
  }
  std::fprintf(toolOut, "race result %s\n", packed);
  return showText(packed, true);
}

}  // namespace

int guestMain(int argc, char** argv) {
  std::fflush(stdout);
  int saved = dup(1);
  if (saved >= 0 && dup2(2, 1) >= 0) toolOut = fdopen(saved, "w");
  if (!toolOut) toolOut = stdout;
  ErrorStream::setVerbosity(1);
  ErrorStream::setLocationSwitch(0);
  if (argc >= 2 && std::strcmp(argv[1], "setup") == 0) return setupCommand(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "show") == 0) return showCommand(argc, argv);
  if (argc >= 2 && std::strchr(argv[1], ':')) return frontEnd(argc, argv);
  std::fputs(kUsage, stderr);
  return 2;
}
