#include "lib/Lumo/tests/QzFuzz.h"

#include <cstdio>
#include <cstdlib>

#include "console/ee/Console.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/tests/TestClasses.h"

int qzFuzzOne(const uint8_t* data, std::size_t size, bool* failed) {
  registerTestClasses();
  // QZ_FUZZ_LOUD=1 shows the reader's messages.
  static const bool loud = std::getenv("QZ_FUZZ_LOUD") != nullptr;
  // QZ_FUZZ_SAVE=FILE keeps the input being run there (a halt ends the process
  // without a report of the input).
  static const char* save = std::getenv("QZ_FUZZ_SAVE");
  if (save) {
    if (FILE* f = std::fopen(save, "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  ee::ConsoleCapture* quiet = loud ? nullptr : new ee::ConsoleCapture();
  Qz::addMemoryFile("fuzz.qz", data, size);
  {
    QzIn in;
    in.open("fuzz.qz");
    BaseDescriptor::reserveAll();
    in.load();
    if (failed) *failed = in.failed();
    QzIn::initAll();
  }
  Qz::removeMemoryFile("fuzz.qz");
  BaseDescriptor::clearAll(true);
  initLog().clear();
  delete quiet;
  return 0;
}

#ifdef DRAV_FUZZ_TARGET
#include "console/ee/FuzzMain.h"

int fuzzTarget(const uint8_t* data, std::size_t size) { return qzFuzzOne(data, size); }
#endif
