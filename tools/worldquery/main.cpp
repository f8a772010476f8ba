// worldquery QUERIES FILE.qz...: fires the query file's ray groups at the
// files' collision geometry and asks their lines (see WorldQuery.h).
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "console/ee/Entry.h"
#include "lib/program/RegisteredClasses.h"
#include "tools/worldquery/WorldQuery.h"

int guestMain(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: worldquery QUERIES FILE.qz...\n";
    return 2;
  }
  std::ifstream queries(argv[1]);
  if (!queries) {
    std::cerr << "worldquery: cannot open the query file '" << argv[1] << "'\n";
    return 1;
  }
  drav::registerClasses();
  std::vector<std::string> files(argv + 2, argv + argc);
  if (!WorldQuery::load(files, std::cerr)) return 1;
  bool ok = WorldQuery::run(queries, argv[1], std::cout, std::cerr);
  std::cout.flush();
  return ok ? 0 : 1;
}
