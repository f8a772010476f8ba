#include "tools/carsim/CarScript.h"

#include <cstdio>

#include "lib/carsim/CarSimConfig.h"
#include "lib/config/Class.h"
#include "lib/config/StderrConfigFile.h"
#include "lib/platform/IO.h"
#include "lib/util/ErrorStream.h"

bool loadCarScript(const char* script, const char* carName, rt::string& name) {
  // Warnings name the script and the object, not the source line.
  ErrorStream::setLocationSwitch(0);
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  // Lives to the end of the run: the car is configured from its scopes.
  auto* file = new StderrConfigFile;
  if (!file->open(script)) {
    std::fprintf(stderr, "carsim: cannot open %s\n", script);
    return false;
  }
  ErrorStream::pushContext(script);
  file->run();
  file->close();
  if (file->errors) {
    ErrorStream::popContext();
    std::fprintf(stderr, "carsim: %s has %d error%s\n", script, file->errors, file->errors == 1 ? "" : "s");
    return false;
  }
  name = carName ? carName : "";
  if (!carName) {
    Class::Instances& cars = CarSimConfig::describe()->getInstances();
    if (!cars.empty()) name = cars.front()->getName();
  }
  return true;
}
