/*
 * Checks the high-score block: where its tables lie, how a time is inserted, and how the block
 * goes to and from the state directory. The block exists once clear() has run, and its zeroed
 * times admit no record until real times are filled in or loaded. save() and load() carry the
 * block through highscores.dat, and a load that fails leaves the block as it was. The tests
 * compare raw file bytes and console text, so the file size, the record layout and the wording of
 * the reports are fixed here too.
 */
#include "game/HighScores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "console/ee/Console.h"
#include "lib/platform/tests/PlatformFixture.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/tests/ScopedVerbosity.h"

namespace {

class HighScoresTest : public PlatformTest {
 protected:
  ScopedVerbosity verbosity_{2};
  static float timeAt(const HighScoreRecord* t, int i) { return t[i].time; }
  // The file's bytes as the state directory holds them.
  std::string stored() const { return tree.read("state/iop/highscores.dat"); }
};

TEST_F(HighScoresTest, TablesLieAtTheirOffsets) {
  HighScores scores;
  EXPECT_EQ(scores.table(2, 0), nullptr) << "no block before clear";
  scores.clear();
  auto offset = [&](int t, int g) { return reinterpret_cast<uint8_t*>(scores.table(t, g)) - scores.block(); };
  // Three tables of ten 36-byte records make 1080 bytes a group, so table 2 of group 49 starts at
  // 49 * 1080 + 720 = 53640.
  const struct {
    int table, group;
    long bytes;
  } cases[] = {{0, 0, 0}, {1, 0, 360}, {2, 0, 720}, {0, 1, 1080}, {0, 49, 52920}, {2, 49, 53640}};
  for (auto c : cases) EXPECT_EQ(offset(c.table, c.group), c.bytes) << c.table << "/" << c.group;
  EXPECT_EQ(offset(2, 49) + HighScores::tableSize(2) * 36, 54000);
  ee::ConsoleCapture capture;
  for (auto [t, g] : {std::pair{0, 50}, {0, -1}, {3, 0}, {-1, 0}}) EXPECT_EQ(scores.table(t, g), nullptr);
  EXPECT_NE(capture.out().find("High-score table 0 of group 50 does not exist"), std::string::npos);
}

TEST_F(HighScoresTest, InsertKeepsTheBestFirst) {
  HighScoreRecord table[3] = {};
  // Zeroed tables take no record.
  EXPECT_EQ(HighScores::insert(table, 3, "*play1", "car", 50.0f, 2, 1), -1);
  for (int i = 0; i < 3; ++i) table[i].time = 60.0f + 10.0f * static_cast<float>(i);  // 60 70 80
  // The rows run on one table, so the order one row leaves is the starting order of the next.
  const struct {
    float time;
    int index;
    float after[3];
  } steps[] = {
      {65.0f, 1, {60, 65, 70}},  // between: the last drops out
      {60.0f, 1, {60, 60, 65}},  // a tie goes behind the equal time
      {90.0f, -1, {60, 60, 65}}, // slower than every record
      {10.0f, 0, {10, 60, 60}},
  };
  for (auto& s : steps) {
    EXPECT_EQ(HighScores::insert(table, 3, "*play1", "car", s.time, 3, 2), s.index) << s.time;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(timeAt(table, i), s.after[i]) << s.time << " at " << i;
  }
  // Names longer than their fields are cut and still end in a zero: 11 characters fit in name and
  // 15 in carName.
  HighScores::insert(table, 3, "an eleven c+", "a car name of 15+", 1.0f, 4, 1);
  EXPECT_EQ(std::string(table[0].name), "an eleven c");
  EXPECT_EQ(table[0].name[11], '\0');
  EXPECT_EQ(std::string(table[0].carName), "a car name of 1");
  EXPECT_EQ(table[0].laps, 4);
  EXPECT_EQ(table[0].place, 1);
  EXPECT_EQ(HighScores::insert(nullptr, 3, "x", "y", 1.0f, 1, 1), -1);
}

TEST_F(HighScoresTest, SaveThenLoadReproducesTheBlock) {
  HighScores scores;
  scores.clear();
  // Each record gets its own time, and multiples of 0.25 are exact in a float, so a record that
  // lands in the wrong place makes memcmp differ.
  for (int i = 0; i < HighScores::kUsedBytes / 36; ++i)
    reinterpret_cast<HighScoreRecord*>(scores.block())[i].time = static_cast<float>(i) * 0.25f;
  std::strcpy(scores.table(2, 7)->name, "*play2");
  ASSERT_EQ(scores.save(), 0);
  EXPECT_EQ(stored().size(), 54272u);

  HighScores loaded;
  loaded.clear();
  ASSERT_EQ(loaded.load(), 0);
  EXPECT_EQ(std::memcmp(loaded.block(), scores.block(), HighScores::kUsedBytes), 0);
  // A copy has its own block with equal bytes, and assigning an object without a block leaves the
  // target without one.
  HighScores copy = loaded;
  EXPECT_EQ(std::memcmp(copy.block(), scores.block(), HighScores::kUsedBytes), 0);
  EXPECT_NE(copy.block(), loaded.block());
  HighScores none;
  copy = none;
  EXPECT_EQ(copy.block(), nullptr);
}

TEST_F(HighScoresTest, MissingFileLeavesEmptyTables) {
  ee::ConsoleCapture capture;
  HighScores scores;
  scores.clear();
  EXPECT_EQ(scores.load(), -1);
  EXPECT_NE(capture.out().find("High scores file not found!"), std::string::npos);
  HighScoreRecord* laps = scores.table(2, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(laps[i].time, 0.0f);
  // The lowest time ranks first and an empty record's 0 beats 61.5, so insert finds no place in a
  // cleared table.
  EXPECT_EQ(HighScores::insert(laps, 10, "*play1", "car", 61.5f, 2, 1), -1);
}

// A file that is not a whole set of tables is reported and not taken, in
// part or whole; the next save replaces it. Each is kept aside beside the
// copies of the ones before it.
TEST_F(HighScoresTest, UnusableFilesAreReportedAndNotLoaded) {
  std::string good(54272, '\0');
  // Plants one time, which sits 28 bytes into its record, in a file of zeros. Record 1499 is 49 *
  // 30 + 29, hence record 9 of table 2 of group 49 in the report.
  auto withTime = [&](int record, float time) {
    std::string bytes = good;
    std::memcpy(bytes.data() + record * 36 + 28, &time, 4);
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* report;
  } cases[] = {
      {"short", std::string(1000, '\x01'), "1000 bytes where the tables take 54272"},
      {"empty", "", "0 bytes where the tables take 54272"},
      {"long", good + "x", "more than 54272 bytes where the tables take 54272"},
      {"not a number", withTime(1499, std::nanf("")), "record 9 of table 2 of group 49 holds a time"},
      {"negative", withTime(10, -1.0f), "record 0 of table 1 of group 0 holds a time"},
      {"infinite", withTime(30, std::numeric_limits<float>::infinity()), "record 0 of table 0 of group 1"},
  };
  int copies = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The first copy has the bare suffix and the numbering starts at 2, so the third case ends in
    // .damaged.3.
    const std::string kept = "highscores.dat.damaged" + (copies ? "." + std::to_string(copies + 1) : "");
    ++copies;
    tree.write("state/iop/highscores.dat", c.bytes);
    ee::ConsoleCapture capture;
    HighScores scores;
    scores.clear();
    // A load that copied records while still checking them would overwrite this time with the
    // file's zero before it reached a bad record further on.
    scores.table(0, 0)->time = 42.0f;
    EXPECT_EQ(scores.load(), -1);
    EXPECT_EQ(scores.table(0, 0)->time, 42.0f) << "the block is as it was";
    std::string log = capture.out();
    EXPECT_NE(log.find(std::string("iop$highscores.dat: ") + c.report), std::string::npos) << log;
    EXPECT_NE(log.find("; kept as iop$" + kept + "; starting with empty tables; replaced at the end of the race"),
              std::string::npos)
        << log;
    ASSERT_EQ(scores.save(), 0);
    EXPECT_EQ(stored().size(), 54272u);
    EXPECT_EQ(tree.read("state/iop/" + kept), c.bytes) << "the player's file, as it was";
  }
  // No copy replaced another.
  EXPECT_EQ(tree.read("state/iop/highscores.dat.damaged"), cases[0].bytes);
  EXPECT_EQ(tree.read("state/iop/highscores.dat.damaged.3"), cases[2].bytes);
  // Where no copy can be made, the report says so.
  std::filesystem::remove(tree.path("state/iop/highscores.dat.damaged"));
  // Writing a file below that name makes it a directory, so a copy cannot be created there.
  tree.write("state/iop/highscores.dat.damaged/keep", "");
  tree.write("state/iop/highscores.dat", "short");
  ee::ConsoleCapture capture;
  HighScores scores;
  EXPECT_EQ(scores.load(), -1);
  EXPECT_NE(capture.out().find("; not kept aside: iop$highscores.dat.damaged cannot be created; starting"),
            std::string::npos)
      << capture.out();
}

}  // namespace
