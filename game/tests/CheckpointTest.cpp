// The lap and checkpoint keeper: crossings in sequence, the sorted records,
// the time text, the record file (round trip and bad lines) and the
// printed tables.
#include "game/Checkpoint.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/platform/tests/PlatformFixture.h"

namespace {

class CheckpointTest : public PlatformTest {
 protected:
  // Three checkpoints "start", "bridge", "hairpin", three laps.
  static Checkpoint keeper(int32_t direction = 2) {
    // Direction 2 runs through the checkpoints upwards and 1 downwards. The count has to be set
    // before the names, since naming a checkpoint that does not exist is refused.
    Checkpoint k;
    k.lapCount = 3;
    k.direction = direction;
    k.setCheckpointCount(3);
    k.setCheckpointName(0, "start");
    k.setCheckpointName(1, "bridge");
    k.setCheckpointName(2, "hairpin");
    return k;
  }
  // Crosses each (time, index) pair; the results.
  static std::vector<int32_t> crossAll(Checkpoint& k, const std::vector<std::pair<float, int32_t>>& crossings) {
    std::vector<int32_t> results;
    for (const auto& [time, index] : crossings) {
      // The keeper takes the time of a crossing from this field, so it has to be set before the
      // call.
      k.now = time;
      results.push_back(k.cross(index));
    }
    return results;
  }
};

// The result of a crossing is the index itself when it is accepted and the expected index when it
// is not, so a caller compares the two.
TEST_F(CheckpointTest, CrossingsCountOnlyInSequence) {
  struct Case {
    const char* what;
    int32_t direction;
    std::vector<std::pair<float, int32_t>> crossings;
    std::vector<int32_t> results;
    std::vector<float> laps;
  };
  // In the decreasing row the first crossing accepted is 1 at time 2, and the lap runs between the
  // crossings of 0 at 3 and 9, which makes 6. In the last row the line is crossed at 0, 3, 7 and
  // 12, giving laps of 3, 4 and 5.
  const std::vector<Case> cases = {
      {"0, 1, 2, 0 is a lap", 2, {{1, 0}, {11, 1}, {21, 2}, {31, 0}}, {0, 1, 2, 0}, {30}},
      {"0, 2 is refused, 1 expected", 2, {{1, 0}, {5, 2}}, {0, 1}, {}},
      {"decreasing: the first accepted is n - 2", 1, {{1, 0}, {2, 1}, {3, 0}, {4, 2}, {6, 1}, {9, 0}},
       {1, 1, 0, 2, 1, 0}, {6}},
      {"three laps complete the race; later crossings record nothing", 2,
       {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 1}, {5, 2}, {7, 0}, {8, 1}, {9, 2}, {12, 0}, {13, 1}},
       {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1}, {3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Checkpoint k = keeper(c.direction);
    EXPECT_EQ(crossAll(k, c.crossings), c.results);
    EXPECT_EQ(k.lapTimes, c.laps);
  }
  Checkpoint k = keeper();
  // Splits are counted from the previous accepted crossing: 7 - 2 = 5 at checkpoint 1, 9 - 7 = 2
  // at checkpoint 2 and 14 - 9 = 5 back at the line.
  crossAll(k, {{2, 0}, {7, 1}, {9, 2}, {14, 0}});
  EXPECT_EQ(k.raceStartTime, 2.0f);
  EXPECT_EQ(k.checkpoints[1].split, 5.0f);
  ASSERT_EQ(k.checkpoints[2].records.size(), 1u);
  EXPECT_EQ(k.checkpoints[2].records[0].holder, "?????");
  EXPECT_EQ(k.checkpoints[0].records[0].time, 5.0f) << "the split from the last checkpoint to the line";
}

TEST_F(CheckpointTest, WithoutCheckpointsEveryCrossingIsRefused) {
  Checkpoint k;
  k.lapCount = 1;
  EXPECT_EQ(k.expectedNext(), -1);
  // Index -1 equals the expected value here and still must not count as a crossing: no checkpoint
  // is recorded and the start time stays negative, which marks a race not yet started.
  for (int32_t index : {-1, 0, 1}) EXPECT_EQ(k.cross(index), -1);
  EXPECT_EQ(k.lastCheckpoint, -1);
  EXPECT_LT(k.raceStartTime, 0.0f);

  ee::ConsoleCapture console;
  k.setCheckpointName(0, "start");
  EXPECT_TRUE(k.checkpoints.empty());
  EXPECT_NE((console.out() + console.err()).find("no checkpoint 0"), std::string::npos);
}

TEST_F(CheckpointTest, RecordsStaySortedEqualTimesAfter) {
  std::vector<Checkpoint::LapRecord> list;
  Checkpoint::insertRecord(list, "b", 2.0f);
  Checkpoint::insertRecord(list, "a", 1.0f);
  Checkpoint::insertRecord(list, "c", 2.0f);
  Checkpoint::insertRecord(list, "", 3.0f);
  Checkpoint::insertRecord(list, "?????", 0.5f);
  std::vector<std::string> holders;
  for (const auto& r : list) holders.push_back(r.holder);
  EXPECT_EQ(holders, (std::vector<std::string>{"?????", "a", "b", "c", "?????"}));
}

TEST_F(CheckpointTest, TimesPrintTruncatedToHundredths) {
  const std::pair<float, const char*> cases[] = {
      {65.4321f, "1:05.43"}, {59.999f, "0:59.99"}, {0.0f, "0:00.00"},
      {-0.01f, "0:00.00"},   {3600.5f, "60:00.50"}, {1e30f, "357913:56.47"},
  };
  for (const auto& [t, text] : cases) EXPECT_EQ(Checkpoint::formatTime(t), text) << t;
}

TEST_F(CheckpointTest, SavedRecordsLoadEqual) {
  Checkpoint k = keeper();
  // These times and their differences are exact in binary and short in decimal, so the six
  // decimals of the file bring back equal floats and the comparison needs no tolerance.
  crossAll(k, {{0, 0}, {1.5f, 1}, {2.25f, 2}, {3, 0}, {4, 1}, {5.75f, 2}, {7.125f, 0}});
  Checkpoint::insertRecord(k.lapRecords, "Ann", 2.5f);
  Checkpoint::insertRecord(k.checkpoints[1].records, "Bo Lee", 0.75f);
  ee::ConsoleCapture console;
  // The second argument limits the records written per list. No list here has more than three, so
  // 10 saves them all, 1 keeps the fastest of each and 0 writes an empty file.
  k.save("records.txt", 10);
  // The loading keeper needs the same checkpoints with the same names, since a record under a
  // different name is skipped.
  Checkpoint back = keeper();
  back.load("records.txt");
  auto same = [](const std::vector<Checkpoint::LapRecord>& a, const std::vector<Checkpoint::LapRecord>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].time != b[i].time || a[i].holder != b[i].holder) return false;
    return true;
  };
  EXPECT_TRUE(same(back.lapRecords, k.lapRecords));
  for (int c = 0; c < 3; ++c) {
    auto want = k.checkpoints[c].records;
    // The fields of the file are separated by spaces, so a space in a holder's name is written as
    // an underscore, and loading does not turn it back.
    for (auto& r : want)
      if (r.holder == "Bo Lee") r.holder = "Bo_Lee";
    EXPECT_TRUE(same(back.checkpoints[c].records, want)) << "checkpoint " << c;
  }
  EXPECT_EQ(console.out(), "Checkpoint::load: 'records.txt'\n");

  k.save("first.txt", 1);
  EXPECT_EQ(tree.read("data/first.txt"),
            "LAP 2.500000 Ann\nCHK 0 start 0.750000 ?????\nCHK 1 bridge 0.750000 Bo_Lee\nCHK 2 hairpin 0.750000 ?????\n");
  k.save("none.txt", 0);
  EXPECT_TRUE(tree.exists("data/none.txt"));
  EXPECT_EQ(tree.read("data/none.txt"), "");
}

// An unknown label costs one word, not the line: after "LIP" reading goes on at "3" and then "x",
// so that line gives three reports. A known label with a bad name, index or time gives one report
// for its whole record.
TEST_F(CheckpointTest, BadLinesAreReportedAndSkipped) {
  tree.write("data/bad.txt",
             "LAP 61.5 Ann\n"
             "LIP 3 x\n"
             "CHK 1 tunnel 9.5 Bo\n"
             "CHK 7 start 9.5 Cy\n"
             "CHK -1 start 9.5 Di\n"
             "LAP fast Ed\n"
             "CHK 2 hairpin 12.25 Fay\n"
             "LAP 60.25 Gus\n");
  Checkpoint k = keeper();
  ee::ConsoleCapture console;
  k.load("bad.txt");
  EXPECT_EQ(console.out(),
            "Checkpoint::load: 'bad.txt'\n"
            "Checkpoint::load - Unknown label: \"LIP\" SKIP\n"
            "Checkpoint::load - Unknown label: \"3\" SKIP\n"
            "Checkpoint::load - Unknown label: \"x\" SKIP\n"
            "Checkpoint::load - Wrong name for Checkpoint 1\"tunnel\"!=\"bridge\" SKIP\n"
            "Checkpoint::load - No Checkpoint 7 in 'bad.txt' (there are 3) SKIP\n"
            "Checkpoint::load - No Checkpoint -1 in 'bad.txt' (there are 3) SKIP\n"
            "Checkpoint::load - Bad LAP record in 'bad.txt': \"fast\" \"Ed\" SKIP\n");
  ASSERT_EQ(k.lapRecords.size(), 2u) << "the records after the bad lines are kept";
  // Loading sorts as it inserts: Gus with 60.25 comes before Ann with 61.5, although his line is
  // the last of the file.
  EXPECT_EQ(k.lapRecords[0].holder, "Gus");
  EXPECT_EQ(k.lapRecords[1].holder, "Ann");
  ASSERT_EQ(k.checkpoints[2].records.size(), 1u);
  EXPECT_EQ(k.checkpoints[2].records[0].time, 12.25f);
  EXPECT_TRUE(k.checkpoints[1].records.empty());

  console.clear();
  k.load("missing.txt");
  EXPECT_EQ(console.err(), "Checkpoint::load unable to open : 'missing.txt'\n");
}

TEST_F(CheckpointTest, PrintsTheRunningDisplayAndTheReport) {
  Checkpoint k = keeper();
  std::ostringstream out, laps;
  k.printLaps(out, laps);
  EXPECT_EQ(out.str(), "0:00.00" + std::string(51, ' ') + "LAP 1/3\n");
  EXPECT_EQ(laps.str(), "L1 0:00.00\nL2 0:00.00\n");

  // The race starts at 10 and the line is crossed again at 40 and 71.5, so the laps are 30 and
  // 31.5. At 80.25 the race time is 70.25 and the current lap 80.25 - 71.5 = 8.75.
  crossAll(k, {{10, 0}, {20, 1}, {30, 2}, {40, 0}, {50, 1}, {60, 2}, {71.5f, 0}});
  k.now = 80.25f;
  // The streams keep their text between calls, so both are emptied or the next display would be
  // appended to the last one.
  out.str("");
  laps.str("");
  k.printLaps(out, laps);
  EXPECT_EQ(out.str(), "1:10.25" + std::string(51, ' ') + "LAP 3/3\n");
  EXPECT_EQ(laps.str(), "L2 0:31.50\nL3 0:08.75\n");

  std::ostringstream report;
  k.dump(report);
  EXPECT_EQ(report.str(),
            "\nRecords :\n=========\nCurent Lap 0:08.75\nPrev Laps:\n   1 0:30.00\n   2 0:31.50\n"
            "Lap High Scores:\n    1 0:30.00 ?????\n    2 0:31.50 ?????\n\nCheckpoints\n===========\n"
            "   0 start 0:11.50\n      1 0:10.00 ?????\n      2 0:11.50 ?????\n"
            "   1 bridge 0:10.00\n      1 0:10.00 ?????\n      2 0:10.00 ?????\n"
            "   2 hairpin 0:10.00\n      1 0:10.00 ?????\n      2 0:10.00 ?????\n");

  // Finishes the third lap at 100: 100 - 71.5 = 28.5 for the lap and 100 - 10 = 90 for the race.
  // The lap count stays at 3/3 instead of moving on to a fourth.
  crossAll(k, {{80, 1}, {90, 2}, {100, 0}});
  out.str("");
  laps.str("");
  k.printLaps(out, laps);
  EXPECT_EQ(out.str(), "1:30.00" + std::string(51, ' ') + "LAP 3/3\n") << "complete";
  EXPECT_EQ(laps.str(), "L2 0:31.50\nL3 0:28.50\n");
}

}  // namespace
