#include "lib/config/tests/ConfigFuzz.h"

#include <strings.h>

#include <cstring>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/tests/FuzzCorpus.h"
#include "lib/config/ConfigFile.h"
#include "lib/platform/IO.h"

namespace {

const std::string& dataRoot() {
  static const fuzzcorpus::ScratchDirectory root("config-fuzz");
  return root.path();
}

bool mayLoop(const std::string& text) {
  for (const char* keyword : {"while", "for", "do"})
    for (std::size_t at = 0; at + std::strlen(keyword) <= text.size(); ++at)
      if (strncasecmp(text.c_str() + at, keyword, std::strlen(keyword)) == 0) return true;
  return false;
}

}  // namespace

int configFuzzOne(const uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (mayLoop(text)) return 0;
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
