// sceneview: draws QZ scenes (or a scene of the content builder) as the game's
// frame loop would, and writes, compares or shows the picture.
#include <cstdio>
#include <string>
#include <vector>

#include "console/ee/Entry.h"
#include "tools/sceneview/SceneView.h"

int guestMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  sceneview::Options options;
  std::string error;
  if (args.empty() || !sceneview::parseOptions(args, options, error)) {
    if (!error.empty()) std::fprintf(stderr, "sceneview: %s\n", error.c_str());
    std::fputs(sceneview::usage().c_str(), stderr);
    return 2;
  }
  return sceneview::run(options);
}
