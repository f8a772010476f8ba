// qzdump FILE...: lists each QZ file's classes, objects, field values and
// references. A name with a device prefix ("host0:", "cdrom0:") is read through
// the file devices; any other is a file of the host, read into memory.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "console/ee/HostFile.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/program/RegisteredClasses.h"
#include "tools/qzdump/QzDump.h"

int guestMain(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qzdump FILE...\n");
    return 2;
  }
  drav::registerClasses();
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::vector<char> bytes;
    if (name.find(':') == std::string::npos && name.find('$') == std::string::npos) {
      if (!ee::readRegularFile(name.c_str(), bytes)) {
        std::fprintf(stderr, "qzdump: cannot open '%s': %s\n", name.c_str(), ee::regularFileError(errno));
        status = 1;
        continue;
      }
      Qz::addMemoryFile(name.c_str(), bytes.data(), bytes.size());
    }
    std::string error;
    bool ok;
    {
      ee::ConsoleCapture quiet;  // the reader's own lines; the listing carries the fault
      ok = QzDump::dump(name, std::cout, &error);
    }
    if (!ok) status = 1;
    Qz::removeMemoryFile(name.c_str());
    std::cout.flush();
  }
  return status;
}
