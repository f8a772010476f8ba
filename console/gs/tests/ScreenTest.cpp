#include "console/gs/Screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"

namespace gs {
namespace {

TEST(LaunchGsThreads, TakesACountOfOneOrMore) {
  ee::clearLaunchOptions();
  int machine = launchGsThreads();
  EXPECT_GE(machine, 1);
  EXPECT_LE(machine, kDefaultGsThreads);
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

}  // namespace
}  // namespace gs
