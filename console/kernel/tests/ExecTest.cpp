#include "console/kernel/Exec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "console/ee/LaunchOptions.h"
#include "console/ee/tests/TestDirectory.h"

namespace {

char* text(const char* s) { return const_cast<char*>(s); }

TEST(ExecTest, TraceLineEscapesEveryByteOutsidePrintableAscii) {
  char* args[] = {text("-v"), text("!a b\xa0"), text("")};
  EXPECT_EQ(kernel::execTraceLine("LoadExecPS2", "cdrom0:\\BIN\\KVL.ELF", 3, args),
            "LoadExecPS2 cdrom0:\\x5cBIN\\x5cKVL.ELF -v !a\\x20b\\xa0 ");
  EXPECT_EQ(kernel::execTraceLine("sceDemoEnd", nullptr, 1, args), "sceDemoEnd -v");
}

TEST(ExecTest, DemoStartReadsEightParametersFromNineArguments) {
  int32_t parameters[kDemoParameters] = {9, 9, 9, 9, 9, 9, 9, 9};
  char* few[] = {text("demo"), text("1"), text("2")};
  EXPECT_EQ(sceDemoStart(3, few, parameters), -1);
  EXPECT_EQ(parameters[0], 9);
  char* nine[] = {text("demo"), text("1"), text("2"), text("3"), text("4"),
                  text("x"),    text("1"), text("7"), text("-8"), nullptr};
  EXPECT_EQ(sceDemoStart(9, nine, parameters), 0);
  const int32_t expected[kDemoParameters] = {1, 2, 3, 4, 0, 1, 7, -8};
  for (int i = 0; i < kDemoParameters; ++i) EXPECT_EQ(parameters[i], expected[i]) << i;
  EXPECT_EQ(parameters[kDemoMediaParameter], 1);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Without --host-exec the hand-over says what it would start and ends the
// program with status 0, after its trace line.
TEST(ExecDeathTest, WithoutAProgramTheHandOverEndsTheRun) {
  // The child runs this test again from its start: the trace's name must be
  // the same there (the base directory is handed down).
  std::string trace = testdir::base() + "/exec-trace";
  std::remove(trace.c_str());
  char* args[] = {text("-h"), text("$ab")};
  EXPECT_EXIT(
      {
        ee::setLaunchOption("exec-trace", trace);
        LoadExecPS2("host0:./BIN/KVL.ELF", 2, args);
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(readFile(trace), "LoadExecPS2 host0:./BIN/KVL.ELF -h $ab\n");
  std::remove(trace.c_str());
  EXPECT_EXIT(
      {
        ee::setLaunchOption("exec-trace", trace);
        sceDemoEnd(SCE_DEMO_ENDREASON_PLAYABLE_COMPLETE);
        std::_Exit(3);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(readFile(trace), "sceDemoEnd 4\n");
}

// The host program gets the guest path first, then the arguments: here a
// shell, which takes the path for a script it cannot open.
TEST(ExecDeathTest, TheProgramRunsWithThePathAndTheArguments) {
  char* args[] = {text("-x")};
  EXPECT_EXIT(
      {
        ee::setLaunchOption("exec", "/bin/sh");
        LoadExecPS2("host0:./BIN/NOT-THERE.ELF", 1, args);
        std::_Exit(3);
      },
      testing::ExitedWithCode(2), "host0:./BIN/NOT-THERE.ELF");
}

TEST(ExecTest, AProgramThatCannotStartReturns) {
  ee::setLaunchOption("exec", "/nonexistent/front-end");
  testing::internal::CaptureStderr();
  EXPECT_EQ(LoadExecPS2("host0:./BIN/KVL.ELF", 0, nullptr), -1);
  EXPECT_EQ(sceDemoEnd(5), -1);
  ee::clearLaunchOptions();
}

}  // namespace
