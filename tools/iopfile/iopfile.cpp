// Reads and writes the I/O processor's files ("iop$NAME"), which the
// stand-in keeps in the state directory from one run to the next.
//   iopfile write NAME TEXT    iopfile read NAME    iopfile remove NAME
// The state directory is --host-state=DIR (or DRAV_HOST_STATE).
#include <cstdio>
#include <cstring>
#include <string>

#include "console/ee/Entry.h"
#include "lib/platform/IO.h"
#include "lib/platform/Iop.h"

int guestMain(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "write") == 0 && argc != 4)) {
    std::fprintf(stderr, "usage: iopfile write NAME TEXT | read NAME | remove NAME\n");
    return 2;
  }
  // The start-up's part: the file service module, its reset and start-up notice.
  Psx2::IO::setHostMode(1);
  if (IOP::loadModule("iopfs.irx", 0, nullptr) != 0) {
    std::fprintf(stderr, "iopfile: the file service does not load\n");
    return 1;
  }
  Psx2::IO::resetIopFiles();
  Psx2::IO::sendIopStartNotice();
  std::string name = std::string("iop$") + argv[2];
  int result = 0;
  if (std::strcmp(argv[1], "write") == 0) {
    int32_t d = Psx2::open(name.c_str(), Psx2::kWriteNew);
    int32_t length = static_cast<int32_t>(std::strlen(argv[3]));
    if (d < 0 || Psx2::write(d, argv[3], length) != length) {
      std::fprintf(stderr, "iopfile: %s cannot be written\n", name.c_str());
      result = 1;
    }
    if (d >= 0) Psx2::close(d);
  } else if (std::strcmp(argv[1], "read") == 0) {
    int32_t d = Psx2::open(name.c_str(), Psx2::kRead);
    if (d < 0) {
      std::fprintf(stderr, "iopfile: %s not found\n", name.c_str());
      return 1;
    }
    char buffer[2048];
    for (int32_t n; (n = Psx2::read(d, buffer, sizeof buffer)) > 0;) std::fwrite(buffer, 1, static_cast<size_t>(n), stdout);
    Psx2::close(d);
  } else if (std::strcmp(argv[1], "remove") == 0) {
    result = Psx2::remove(name.c_str()) == 0 ? 0 : 1;
  } else {
    std::fprintf(stderr, "iopfile: unknown command '%s'\n", argv[1]);
    result = 2;
  }
  Psx2::IO::sendIopShutdownNotice();
  std::fflush(stdout);
  return result;
}
