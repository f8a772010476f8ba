/*
 * Puts one input through both archive readers. The bytes go to a scratch file, are loaded through
 * "host0:", and each entry is reopened by its stored name; the host's unpacker and lister then get
 * the same bytes. No result is checked and the return is 0 for good and bad archives alike, so an
 * input is reported only if it crashes, hangs or trips a sanitizer.
 */
#include "lib/platform/tests/FastFileFuzz.h"

#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/tests/FuzzCorpus.h"
#include "lib/platform/FastFile.h"
#include "lib/platform/FastFileWriter.h"
#include "lib/platform/IO.h"

namespace {

// A data root of its own, made once and removed at exit.
const std::string& dataRoot() {
  static const fuzzcorpus::ScratchDirectory root("fastfile-fuzz");
  return root.path();
}

}  // namespace

int fastFileFuzzOne(const uint8_t* data, std::size_t size) {
  ee::setLaunchOption("data", dataRoot());
  std::string path = dataRoot() + "/fuzz.cpk";
  fuzzcorpus::writeFile(path, data, size);
  ee::ConsoleCapture quiet;
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("");  // stored names are found as they are
  if (loadFastFile("host0:fuzz.cpk") == 0) {
    for (int32_t i = 0; i < fastFileCount(); ++i) {
      const FastFileEntry* entry = fastFileEntry(i);
      int32_t d = Psx2::open(fastFileName(entry), Psx2::kRead);
      char buffer[512];
      while (d >= 0 && Psx2::read(d, buffer, sizeof buffer) > 0) {
      }
      if (d >= 0) Psx2::close(d);
    }
    // The loaded archive is global state, so it is dropped here to keep one input from affecting
    // the next.
    unloadFastFile();
  }
  std::vector<Psx2::FastFileItem> items;
  std::vector<Psx2::FastFileListing> listed;
  std::string error;
  Psx2::unpackFastFile(std::string(reinterpret_cast<const char*>(data), size), &items, &error);
  Psx2::listFastFile(path, &listed, &error);
  return 0;
}

#ifdef DRAV_FUZZ_TARGET
#include "console/ee/FuzzMain.h"

int fuzzTarget(const uint8_t* data, std::size_t size) { return fastFileFuzzOne(data, size); }
#endif
