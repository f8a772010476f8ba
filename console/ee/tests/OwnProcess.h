// Runs a check in a process of its own, for state that cannot be undone (the
// development memory once mapped): the other tests still see the process as
// it started. The check returns "" or its fault, which the failure shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

inline void expectInOwnProcess(const std::function<std::string()>& check) {
  EXPECT_EXIT(
      {
        const std::string fault = check();
        std::fprintf(stderr, "%s\n", fault.c_str());
        std::exit(fault.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
