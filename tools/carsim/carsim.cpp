// The car simulation on the command line.
//   carsim info CAR-SCRIPT [--car NAME]
//     builds a car from the script (read as configrun reads scripts: host
//     mode, the current directory as the data root) and prints its derived
//     values. The car is the CarSimConfig object NAME, by default the
//     script's first CarSimConfig object.
// A script error is shown as "file(line): message"; a missing or broken
// script ends the run with status 1.
#include <cstdio>
#include <cstring>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/CarSimConfig.h"
#include "lib/carsim/RigidBody.h"
#include "lib/carsim/SimData.h"
#include "lib/carsim/SimPhase.h"
#include "lib/config/Class.h"
#include "lib/config/StderrConfigFile.h"
#include "lib/platform/IO.h"
#include "lib/util/ErrorStream.h"
#include "tools/carsim/CarInfo.h"

namespace {

const char kUsage[] = "usage: carsim info CAR-SCRIPT [--car NAME]\n";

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
  // Warnings name the script and the object, not the source line.
  ErrorStream::setLocationSwitch(0);
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  // Lives to the end of the run: the car is configured from its scopes.
  auto* file = new StderrConfigFile;
  if (!file->open(script)) {
    std::fprintf(stderr, "carsim: cannot open %s\n", script);
    return 1;
  }
  ErrorStream::pushContext(script);
  file->run();
  file->close();
  if (file->errors) {
    ErrorStream::popContext();
    std::fprintf(stderr, "carsim: %s has %d error%s\n", script, file->errors, file->errors == 1 ? "" : "s");
    return 1;
  }
  rt::string name = carName ? carName : "";
  if (!carName) {
    Class::Instances& cars = CarSimConfig::describe()->getInstances();
    if (!cars.empty()) name = cars.front()->getName();
  }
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
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}
