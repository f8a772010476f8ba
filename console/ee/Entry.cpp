/*
 * Parses the options, maps guest memory, runs the start steps and then calls the game's main on
 * the guest stack. The clock is chosen first, so start steps already see the right mode.
 */
#include "console/ee/Entry.h"

#include <cstdio>
#include <iostream>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/StartSteps.h"

namespace ee {

int hostMain(int argc, char** argv) {
  argc = takeLaunchOptions(argc, argv);
  std::string clock = launchOption("clock", "real");
  if (clock == "virtual") {
    setClockMode(ClockMode::Virtual);
  } else if (clock != "real") {
    std::fprintf(stderr, "%s: unknown clock '%s' (real or virtual)\n", argv[0], clock.c_str());
    // A bad clock name ends the run before any memory is mapped.
    return 2;
  }
  mapGuestMemory();
  runStartSteps();
  int result = runOnGuestStack(guestMain, argc, argv);
  consoleOut().flush();
  consoleErr().flush();
  return result;
}

}  // namespace ee

int main(int argc, char** argv) { return ee::hostMain(argc, argv); }
