// carcalibration: the content builder's calibration files. It runs a track's
// game script, so it stands on the game's libraries, apart from scenebuild.
//
//   carcalibration SCRIPTS TRACK DATA  the calibration file of each car
//                              configuration of the track's game script
//                              (SCRIPTS/data/Config/TRACK/TRACK.drv), below
//                              the data root DATA; a line per file
#include <cstdio>
#include <sstream>
#include <string>

#include "console/ee/Entry.h"
#include "lib/program/RegisteredClasses.h"
#include "tools/scenebuild/CarCalibrations.h"

int guestMain(int argc, char** argv) {
  if (argc != 4 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: carcalibration SCRIPTS TRACK DATA\n");
    return 2;
  }
  drav::registerClasses();
  std::string error;
  std::ostringstream log;
  const bool written = scenebuild::writeCarCalibrations(argv[1], argv[2], argv[3], log, error);
  std::fputs(log.str().c_str(), stdout);
  if (written) return 0;
  std::fprintf(stderr, "carcalibration: %s\n", error.c_str());
  return 1;
}
