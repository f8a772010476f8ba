/*
 * Runs one fuzz input as a configuration script. Text that holds a loop keyword is dropped first;
 * the rest is written as fuzz.cfg into a scratch directory. The data root and host mode are set
 * before the script is opened by name, and console output is captured meanwhile.
 */
#include "lib/config/tests/ConfigFuzz.h"

#include <cctype>
#include <cstring>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/tests/FuzzCorpus.h"
#include "lib/config/ConfigFile.h"
#include "lib/platform/IO.h"

namespace {

const std::string& dataRoot() {
  // Made on the first call and kept for the process, so successive inputs overwrite the same file.
  static const fuzzcorpus::ScratchDirectory root("config-fuzz");
  return root.path();
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

}  // namespace

bool configFuzzMayLoop(const std::string& text) {
  for (const char* keyword : {"while", "for", "do"}) {
    std::size_t length = std::strlen(keyword);
    // The search goes on after an embedded match: in "undo; do" the second hit counts.
    for (std::size_t at = text.find(keyword); at != std::string::npos; at = text.find(keyword, at + 1)) {
      bool wordStart = at == 0 || !isWordCharacter(text[at - 1]);
      bool wordEnd = at + length == text.size() || !isWordCharacter(text[at + length]);
      if (wordStart && wordEnd) return true;
    }
  }
  return false;
}

int configFuzzOne(const uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (configFuzzMayLoop(text)) return 0;
  ee::setLaunchOption("data", dataRoot());
  fuzzcorpus::writeFile(dataRoot() + "/fuzz.cfg", data, size);
  ee::ConsoleCapture quiet;
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  ConfigFile file;
  if (file.open("fuzz.cfg")) {
    file.run();
    file.close();
  }
  return 0;
}

#ifdef DRAV_FUZZ_TARGET
#include "console/ee/FuzzMain.h"

int fuzzTarget(const uint8_t* data, std::size_t size) { return configFuzzOne(data, size); }
#endif
