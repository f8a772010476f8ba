// Packs a directory into a fast-load archive, lists one, or reads a file
// through the game's own loader and file devices.
//   cpk pack DIRECTORY ARCHIVE      every file below DIRECTORY, named relative to it
//                                   (links out of it and special files are left out)
//   cpk list ARCHIVE                checks the archive and lists its files
//   cpk cat DEVICE-PATH NAME OUTPUT [DIR]
//                                   loads the archive (e.g. host0:data/Config/drav.cpk)
//                                   and copies NAME, opened relative to DIR
//                                   (default "/data/Config/"), to the host file OUTPUT
// Host options such as --host-data=DIR choose the roots behind "host0:".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "lib/platform/FastFile.h"
#include "lib/platform/FastFileWriter.h"
#include "lib/platform/IO.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: cpk pack DIRECTORY ARCHIVE\n"
               "       cpk list ARCHIVE\n"
               "       cpk cat DEVICE-PATH NAME OUTPUT [CURRENT-DIRECTORY]\n");
  return 2;
}

int pack(const char* directory, const char* output) {
  std::string error;
  std::vector<std::string> skipped;
  bool packed = Psx2::packFastFileDirectory(directory, output, &error, &skipped);
  for (const std::string& s : skipped) std::fprintf(stderr, "cpk: not packed: %s\n", s.c_str());
  if (!packed) {
    std::fprintf(stderr, "cpk: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

int list(const char* input) {
  std::vector<Psx2::FastFileListing> entries;
  std::string error;
  if (!Psx2::listFastFile(input, &entries, &error)) {
    std::fprintf(stderr, "cpk: %s: %s\n", input, error.c_str());
    return 1;
  }
  for (const Psx2::FastFileListing& entry : entries) std::printf("%10u  %s\n", entry.size, entry.name.c_str());
  return 0;
}

int cat(const char* path, const char* name, const char* output, const char* directory) {
  Psx2::IO::setHostMode(std::strncmp(path, "cdrom0:", 7) != 0);
  Psx2::IO::setCurrentDirectory(directory);
  if (loadFastFile(path) < 0) {
    std::fprintf(stderr, "cpk: %s: no archive loaded\n", path);
    return 1;
  }
  int32_t d = Psx2::open(name, Psx2::kRead);
  if (d < 0) {
    std::fprintf(stderr, "cpk: %s: not found\n", name);
    return 1;
  }
  std::FILE* out = std::fopen(output, "wb");
  if (!out) {
    std::fprintf(stderr, "cpk: %s: cannot be written\n", output);
    Psx2::close(d);
    return 1;
  }
  char buffer[4096];
  for (int32_t n; (n = Psx2::read(d, buffer, sizeof buffer)) > 0;) std::fwrite(buffer, 1, static_cast<size_t>(n), out);
  Psx2::close(d);
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int guestMain(int argc, char** argv) {
  int result;
  if (argc == 4 && std::strcmp(argv[1], "pack") == 0)
    result = pack(argv[2], argv[3]);
  else if (argc == 3 && std::strcmp(argv[1], "list") == 0)
    result = list(argv[2]);
  else if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "cat") == 0)
    result = cat(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : "/data/Config/");
  else
    result = usage();
  ee::consoleErr().flush();
  return result;
}
