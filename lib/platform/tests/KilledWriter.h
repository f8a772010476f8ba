// The crash tests' writer: this test program started again on one disabled
// test, given its job in an environment variable, killed while it writes.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace testsupport {

struct KilledWriter {
  char word = 0;        // what the writer sent once it had written (0: nothing)
  bool killed = false;  // it ended by the kill, not on its own
};

// Runs the tests matching `filter` in a new process with `variable` set to
// `job` and the write end of a pipe; once the writer's first byte arrives
// and `delayUs` more have passed, kills it.
inline KilledWriter runAndKillWriter(const char* variable, const std::string& job, const std::string& filter,
                                     int delayUs) {
  KilledWriter result;
  int ready[2];
  if (pipe(ready) != 0) {
    ADD_FAILURE() << "no pipe for the writer";
    return result;
  }
  std::string assignment = std::string(variable) + "=" + job + " " + std::to_string(ready[1]);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind(variable, 0) != 0) env.push_back(*e);
  env.push_back(assignment.data());
  env.push_back(nullptr);
  std::string filterOption = "--gtest_filter=" + filter;
  char self[] = "/proc/self/exe", also[] = "--gtest_also_run_disabled_tests";
  char* argv[] = {self, filterOption.data(), also, nullptr};
  pid_t child = -1;
  if (posix_spawn(&child, self, nullptr, nullptr, argv, env.data()) != 0) {
    ADD_FAILURE() << "the writer did not start";
    close(ready[0]);
    close(ready[1]);
    return result;
  }
  close(ready[1]);
  EXPECT_EQ(read(ready[0], &result.word, 1), 1);
  close(ready[0]);
  if (delayUs > 0) usleep(static_cast<useconds_t>(delayUs));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  result.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return result;
}

}  // namespace testsupport
