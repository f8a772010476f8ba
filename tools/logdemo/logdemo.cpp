// Shows the log stream at work: one message at each level, with contexts and
// source positions, filtered by the game's verbosity options.
//   logdemo [-w|-v|-vv|-vvv|-vvvv] [--fatal] [--no-location]
#include <cstring>

#include "console/ee/Entry.h"
#include "lib/util/ErrorStream.h"

int guestMain(int argc, char** argv) {
  ErrorStream::setVerbosity(2);
  bool fatal = false;
  for (int i = 1; i < argc; ++i) {
    int32_t v = ErrorStream::verbosityOption(argv[i]);
    if (v >= 0) {
      ErrorStream::setVerbosity(v);
    } else if (std::strcmp(argv[i], "--fatal") == 0) {
      fatal = true;
    } else if (std::strcmp(argv[i], "--no-location") == 0) {
      ErrorStream::setLocationSwitch(0);
    } else {
      setErrorLocation(__FILE__, __LINE__);
      fatalError("logdemo: unknown argument '%s'", argv[i]);
    }
  }
  ErrorStream::pushContext("logdemo");
  ErrorStream::pushContext("levels");
  for (int level = LOG_WARNING; level <= LOG_INFO3; ++level)
    LOG_MESSAGE(level, "a message of level " << level);
  ErrorStream::popContext();
  LOG_MESSAGE(LOG_INFO0, "verbosity " << ErrorStream::verbosity());
  ErrorStream::popContext();
  if (fatal) LOG_MESSAGE(LOG_FATAL, "a fatal message");
  return 0;
}
