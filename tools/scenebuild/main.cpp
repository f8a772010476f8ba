// scenebuild: writes the content builder's scenes as QZ files. It runs on the
// console's entry: the mesh scenes' batches are built in guest memory.
//
//   scenebuild --list          the scenes, one per line: name, then what it holds
//   scenebuild SCENE OUT.qz    writes the scene, and its script (if it has one)
//                              as OUT.cfg, and its further files beside it
//   scenebuild sounds DATA DISC  the menu's and the cars' sounds below the data root DATA
//                              and the music loops on the disc image DISC
//   scenebuild loading DIR     the loading screens DIR/LS01.LS to DIR/LS0E.LS
#include <cstdio>
#include <cstring>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "tools/scenebuild/CarSounds.h"
#include "tools/scenebuild/LoadingImages.h"
#include "tools/scenebuild/MenuContent.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/scenebuild/WriteScene.h"

int guestMain(int argc, char** argv) {
  // The heap's start-up line (and the libraries' other notes) would mix with
  // the list; faults still reach the console's error stream.
  ee::consoleOut().setstate(std::ios::badbit);
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const scenebuild::Scene& s : scenebuild::scenes()) std::printf("%s\t%s\n", s.name.c_str(), s.description.c_str());
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "sounds") == 0) {
    std::string error;
    if (scenebuild::writeMenuSounds(argv[2], argv[3], error) && scenebuild::writeCarSounds(argv[2], error)) return 0;
    std::fprintf(stderr, "scenebuild: %s\n", error.c_str());
    return 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "loading") == 0) {
    std::string error;
    if (scenebuild::writeLoadingImages(argv[2], error)) return 0;
    std::fprintf(stderr, "scenebuild: %s\n", error.c_str());
    return 1;
  }
  if (argc != 3 || argv[1][0] == '-') {
    std::fprintf(stderr,
                 "usage: scenebuild --list | scenebuild SCENE OUT.qz | scenebuild sounds DATA DISC | scenebuild "
                 "loading DIR\n");
    return 2;
  }
  const scenebuild::Scene* scene = scenebuild::findScene(argv[1]);
  if (!scene) {
    std::fprintf(stderr, "scenebuild: no scene '%s' (scenebuild --list names them)\n", argv[1]);
    return 2;
  }
  return scenebuild::writeScene(*scene, argv[2]);
}
