/*
 * Checks that host options are taken out of argv, and that a set option wins over the environment,
 * which wins over the caller's fallback. Options outlive a test, so each test clears them first.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/ee/LaunchOptions.h"

namespace {

TEST(LaunchOptions, HostOptionsLeaveTheGameArguments) {
  ee::clearLaunchOptions();
  char a0[] = "drav", a1[] = "--host-data=/tmp/d", a2[] = "-t", a3[] = "--host-window",
       a4[] = "city", a5[] = "--opt=1";
  char* argv[] = {a0, a1, a2, a3, a4, a5, nullptr};
  // Two of six arguments are taken; the rest close up in order, and the null that ends argv moves
  // to index 4.
  int argc = ee::takeLaunchOptions(6, argv);
  ASSERT_EQ(argc, 4);
  EXPECT_STREQ(argv[1], "-t");
  EXPECT_STREQ(argv[2], "city");
  EXPECT_STREQ(argv[3], "--opt=1");
  EXPECT_EQ(argv[4], nullptr);
  EXPECT_EQ(ee::launchOption("data"), "/tmp/d");
  EXPECT_TRUE(ee::launchFlag("window"));
  EXPECT_FALSE(ee::launchFlag("frames"));
}

TEST(LaunchOptions, EnvironmentGivesDefaults) {
  ee::clearLaunchOptions();
  setenv("DRAV_HOST_INPUT_SCRIPT", "pad.txt", 1);
  EXPECT_EQ(ee::launchOption("input-script"), "pad.txt");
  ee::setLaunchOption("input-script", "other.txt");
  EXPECT_EQ(ee::launchOption("input-script"), "other.txt");
  unsetenv("DRAV_HOST_INPUT_SCRIPT");
  setenv("DRAV_HOST_WINDOW", "0", 1);
  // A variable that is set still leaves the flag off when its value is "0".
  EXPECT_FALSE(ee::launchFlag("window"));
  unsetenv("DRAV_HOST_WINDOW");
  EXPECT_EQ(ee::launchOption("missing", "fallback"), "fallback");
}

}  // namespace
