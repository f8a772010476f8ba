// worldquery QUERIES FILE.qz...: fires the query file's ray groups at the
// files' collision geometry and asks their lines (see WorldQuery.h).
#include <cerrno>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Entry.h"
#include "console/ee/HostFile.h"
#include "lib/program/RegisteredClasses.h"
#include "tools/worldquery/WorldQuery.h"

int guestMain(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: worldquery QUERIES FILE.qz...\n";
    return 2;
  }
  std::string text;
  if (!ee::readRegularFile(argv[1], text)) {
    std::cerr << "worldquery: cannot open the query file '" << argv[1] << "': " << ee::regularFileError(errno) << "\n";
    return 1;
  }
  drav::registerClasses();
  std::istringstream queries(text);
  std::vector<std::string> files(argv + 2, argv + argc);
  if (!WorldQuery::load(files, std::cerr)) return 1;
  bool ok = WorldQuery::run(queries, argv[1], std::cout, std::cerr);
  std::cout.flush();
  return ok ? 0 : 1;
}
