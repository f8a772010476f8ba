// The car simulation on the command line.
//   carsim info CAR-SCRIPT [--car NAME]
//     builds a car from the script (read as configrun reads scripts: host
//     mode, the current directory as the data root) and prints its derived
//     values. The car is the CarSimConfig object NAME, by default the
//     script's first CarSimConfig object.
//   carsim drive --ground plane|ramp|kerb|circuit --controls FILE [--script CAR-SCRIPT]
//     drives the car (the built-in defaults without a script) from rest on an
//     analytic ground or the generated street circuit with a controls file, printing once a second its speed,
//     gear, rpm, suspension lengths and slips, and at the end its 0-100 km/h
//     time from the first throttle, its top speed and a hash of its whole
//     state.
// A script error is shown as "file(line): message"; a missing or broken
// script ends the run with status 1.
#include <cstdio>
#include <cstring>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/SimPhase.h"
#include "lib/util/ErrorStream.h"
#include "tools/carsim/CarInfo.h"
#include "tools/carsim/CarScript.h"
#include "tools/carsim/Drive.h"

namespace {

const char kUsage[] =
    "usage: carsim info CAR-SCRIPT [--car NAME]\n"
    "       carsim drive --ground plane|ramp|kerb|circuit --controls FILE [--script CAR-SCRIPT [--car NAME]]"
    " [--seconds S]\n";

int info(int argc, char** argv) {
  const char* script = nullptr;
  const char* carName = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--car") == 0 && i + 1 < argc) {
      carName = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::fprintf(stderr, "carsim info: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    } else if (!script) {
      script = argv[i];
    } else {
      std::fprintf(stderr, "%s", kUsage);
      return 2;
    }
  }
  if (!script) {
    std::fprintf(stderr, "%s", kUsage);
    return 2;
  }
  rt::string name;
  if (!loadCarScript(script, carName, name)) return 1;
  SimData::activeCarCount = 1;
  auto* body = new RigidBody;
  auto* phase = new SimPhase(0, 1, 1);
  auto* car = new CarSim(phase, body);
  car->init(name.c_str());
  ErrorStream::popContext();
  printCarInfo(ee::consoleOut(), *car);
  ee::consoleOut().flush();
  return 0;
}

}  // namespace

int guestMain(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "info") == 0) return info(argc - 2, argv + 2);
  if (argc >= 2 && std::strcmp(argv[1], "drive") == 0) return drive(argc - 2, argv + 2);
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}
