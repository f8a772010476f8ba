// The game's start-up, as far as it goes: verbosity, log name, arguments.
#include "console/ee/Entry.h"
#include "lib/program/RegisteredClasses.h"
#include "lib/util/ErrorStream.h"

int guestMain(int argc, char** argv) {
  drav::registerClasses();
  ErrorStream::setVerbosity(2);
  for (int i = 1; i < argc; ++i) {
    int32_t v = ErrorStream::verbosityOption(argv[i]);
    if (v >= 0) ErrorStream::setVerbosity(v);
  }
  ErrorStream::setLocationSwitch(0);
  ErrorStream::setLogFileName("drav.log");
  ErrorStream::setScreenOutput(0);
  for (int i = 0; i < argc; ++i) LOG_MESSAGE(LOG_INFO0, "argv[" << i << "] = '" << argv[i] << "'");
  return 0;
}
