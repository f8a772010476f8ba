// A save of the tables survives the process dying at any moment: a writer
// that saves two different sets of tables in turn, killed at some point,
// leaves one of them whole. The writer is this test program started anew.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/ee/LaunchOptions.h"
#include "game/HighScores.h"
#include "lib/platform/tests/KilledWriter.h"
#include "lib/platform/tests/PlatformFixture.h"

extern char** environ;

namespace {

constexpr const char* kWriterVariable = "DRAV_HIGHSCORE_WRITER";

void fill(HighScores& scores, float time) {
  scores.clear();
  auto* records = reinterpret_cast<HighScoreRecord*>(scores.block());
  for (int i = 0; i < HighScores::kUsedBytes / 36; ++i) records[i].time = time;
}

// DRAV_HIGHSCORE_WRITER="STATE-ROOT FD": saves tables of 1 s and of 2 s in
// turn, writes a byte to FD after the first save, and goes on until killed.
TEST(HighScoresCrashWriter, DISABLED_SavesUntilKilled) {
  const char* job = std::getenv(kWriterVariable);
  if (!job) GTEST_SKIP() << "run by HighScoresCrashTest";
  char root[1024];
  int fd = -1;
  ASSERT_EQ(std::sscanf(job, "%1023s %d", root, &fd), 2);
  ee::setLaunchOption("state", root);
  PlatformTest::startPlatform();
  HighScores one, two;
  fill(one, 1.0f);
  fill(two, 2.0f);
  for (int round = 0;; ++round) {
    if ((round % 2 ? two : one).save() != 0) std::_Exit(1);
    char done = 1;
    if (round == 0 && write(fd, &done, 1) != 1) std::_Exit(1);
  }
}

class HighScoresCrashTest : public PlatformTest {};

TEST_F(HighScoresCrashTest, AKilledSaveLeavesOneWholeSetOfTables) {
  for (int delay : {0, 300, 2000, 7000}) {
    SCOPED_TRACE(delay);
    ASSERT_TRUE(testsupport::runAndKillWriter(kWriterVariable, tree.path("state"), "HighScoresCrashWriter.*", delay).killed);

    startPlatform();
    HighScores loaded;
    loaded.clear();
    ASSERT_EQ(loaded.load(), 0);
    auto* records = reinterpret_cast<HighScoreRecord*>(loaded.block());
    float time = records[0].time;
    EXPECT_TRUE(time == 1.0f || time == 2.0f) << time;
    int same = 0;
    for (int i = 0; i < HighScores::kUsedBytes / 36; ++i) same += records[i].time == time;
    EXPECT_EQ(same, HighScores::kUsedBytes / 36);
  }
}

}  // namespace
