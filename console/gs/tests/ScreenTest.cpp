/*
 * Checks how the launch options for drawing threads, frame limit and frame interval turn text into
 * counts. The tests set options in the process-wide table and clear it again, so one test's value
 * does not reach the next. Rejected values end the process, so those calls run in death-test
 * children while the parent goes on with the loop. The last test runs waitVblank() up to a limit
 * taken from the environment.
 */
#include "console/gs/Screen.h"

#include <gtest/gtest.h>

#include <string>

#include <cstdlib>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"

namespace gs {
namespace {

TEST(LaunchGsThreads, TakesACountOfOneOrMore) {
  ee::clearLaunchOptions();
  int machine = launchGsThreads();
  EXPECT_GE(machine, 1);
  // Without the option the count depends on the host, so only its bounds can be checked.
  EXPECT_LE(machine, kDefaultGsThreads);
  // Leading zeros stay decimal, so "008" is 8. Counts above 64 are cut to 64, even one too long
  // for a 64-bit integer.
  struct Case {
    const char* value;
    int threads;
  } cases[] = {{"1", 1}, {"3", 3}, {"008", 8}, {"64", 64}, {"65", 64}, {"99999999999999999999", 64}};
  for (const Case& c : cases) {
    ee::setLaunchOption("gs-threads", c.value);
    EXPECT_EQ(launchGsThreads(), c.threads) << c.value;
  }
  ee::clearLaunchOptions();
}

TEST(LaunchGsThreads, RejectsAValueThatIsNotACount) {
  for (const char* bad : {"abc", "0", "000", "-2", "4x", " 4", "2.5"}) {
    ee::setLaunchOption("gs-threads", bad);
    EXPECT_EXIT(launchGsThreads(), testing::ExitedWithCode(ee::kHaltStatus),
                std::string("--host-gs-threads=") + bad + ": expected a number of threads, 1 or more")
        << bad;
  }
  ee::clearLaunchOptions();
}

TEST(MaxFrames, RejectsAValueThatIsNotACount) {
  for (const char* bad : {"abc", "0", "-2", "3;", "4x", " 4", "2.5"}) {
    ee::setLaunchOption("max-frames", bad);
    EXPECT_EXIT(launchMaxFrames(), testing::ExitedWithCode(ee::kHaltStatus),
                std::string("--host-max-frames=") + bad + ": expected a number of vertical blanks, 1 or more")
        << bad;
  }
  ee::setLaunchOption("max-frames", "250");
  EXPECT_EQ(launchMaxFrames(), 250u);
  ee::clearLaunchOptions();
  // Since "0" is refused as a value, a result of 0 can only mean that the option is absent.
  EXPECT_EQ(launchMaxFrames(), 0u);
}

TEST(FrameEvery, TakesACountAndIsOneWithoutTheOption) {
  for (const char* bad : {"abc", "0", "-2", "4x"}) {
    ee::setLaunchOption("frame-every", bad);
    EXPECT_EXIT(launchFrameEvery(), testing::ExitedWithCode(ee::kHaltStatus),
                std::string("--host-frame-every=") + bad + ": expected a number of frames, 1 or more")
        << bad;
  }
  ee::setLaunchOption("frame-every", "60");
  EXPECT_EQ(launchFrameEvery(), 60u);
  ee::clearLaunchOptions();
  EXPECT_EQ(launchFrameEvery(), 1u);
}

// The limit ends the run at its vertical blank with a status of its own,
// what was written to the console first.
TEST(MaxFrames, EndsTheRunAtTheLimitsVerticalBlank) {
  // This style runs the child as a fresh start of the test binary, so it inherits no threads or
  // blank count from earlier tests.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  setenv("DRAV_HOST_MAX_FRAMES", "5", 1);
  // The fifth wait must not return. If it did, the child would exit with 0 and fail the status
  // check.
  EXPECT_EXIT(
      {
        ee::setClockMode(ee::ClockMode::Virtual);
        for (uint64_t i = vblankCount(); i < 4; ++i) waitVblank();
        ee::consoleOut() << "four blanks\n";
        waitVblank();
        ee::consoleOut() << "past the limit\n";
        std::exit(0);
      },
      testing::ExitedWithCode(ee::kFrameLimitStatus), "frame limit of 5 vertical blanks");
  unsetenv("DRAV_HOST_MAX_FRAMES");
}

}  // namespace
}  // namespace gs
