// worldquery on the world-query scene: ray groups and line queries as text.
#include "tools/worldquery/WorldQuery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "console/ee/tests/TestDirectory.h"
#include "lib/Lumo/QzIn.h"
#include "tools/scenebuild/Scenes.h"

namespace {

// Fixture for the query tests: the suite builds the "world" scene once, writes it to a file and
// loads it, and each test then runs query text through run() and compares the whole output. The
// tests share that one loaded scene and the static members below.
class WorldQueryTest : public testing::Test {
 protected:
  // Runs once before the first test, so the outcome of the load is kept in loaded_ and loadErrors_
  // for SetUp() to check before each test.
  static void SetUpTestSuite() {
    path_ = testdir::make("worldquery") + "/world.qz";
    std::vector<uint8_t> bytes = scenebuild::buildScene(*scenebuild::findScene("world"));
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before load() reads it. A named stream would still be open at that point.
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    std::ostringstream err;
    loaded_ = WorldQuery::load({path_}, err);
    loadErrors_ = err.str();
  }
  static void TearDownTestSuite() { std::remove(path_.c_str()); }

  // A fatal failure here keeps the test body from running, so a failed load shows its own report
  // instead of a string of wrong listings.
  void SetUp() override { ASSERT_TRUE(loaded_) << loadErrors_; }

  // The listing of the queries, or the report of the first fault.
  static std::string run(const std::string& queries, bool ok = true) {
    std::istringstream in(queries);
    std::ostringstream out, err;
    EXPECT_EQ(WorldQuery::run(in, "q.txt", out, err), ok) << err.str();
    // With ok false only the report comes back, so anything listed before the fault goes
    // unchecked.
    return ok ? out.str() : err.str();
  }

  static inline std::string path_, loadErrors_;
  static inline bool loaded_ = false;
};

// The first ray falls from y 5 and meets surfaces at y 1 and y 0, hence t 4 and t 5. The second
// meets the barrier at x 9, t 2, at level 3 but not at level 2. The last group has no fire line
// and relies on the end of the text to fire it.
TEST_F(WorldQueryTest, ARayThroughTwoTrianglesAndOneThroughTheBarrier) {
  EXPECT_EQ(run("level 2\n"
                "ray 2.5 5 1.2  0 -1 0  10   # through the fan, then the strip\n"
                "ray 7 0.5 0.5  1 0 0  5     # at the barrier\n"
                "fire\n"
                "level 3\n"
                "ray 7 0.5 0.5  1 0 0  5\n"),
            "fire: 2 rays, level 2\n"
            "ray 0 from (2.5, 5, 1.2) along (0, -1, 0) length 10\n"
            "  nearest  t 4 at (2.5, 1, 1.2) normal (0, 1, 0) tag roadGeo\n"
            "  farthest t 5 at (2.5, 0, 1.2) normal (0, 1, 0) tag roadGeo\n"
            "ray 1 from (7, 0.5, 0.5) along (1, 0, 0) length 5\n"
            "  no hit\n"
            "fire: 1 ray, level 3\n"
            "ray 0 from (7, 0.5, 0.5) along (1, 0, 0) length 5\n"
            "  nearest  t 2 at (9, 0.5, 0.5) normal (-1, 0, 0) tag barrierGeo\n"
            "  farthest t 2 at (9, 0.5, 0.5) normal (-1, 0, 0) tag barrierGeo\n");
  // No level line here: the expected level 2 shows that the level 3 of the run above does not
  // carry over.
  EXPECT_EQ(run("ignore-types on\nray 7 0.5 0.5  1 0 0  5\nray 2.5 5 1.2  0 -1 0  10\nray 0 9 0 0 1 0 1\ncount\n"
                "ignore-types off\n"),
            "count: 3 rays, level 2\nhits 3\n");
}

// The lap is a closed 8 by 2 rectangle at height 0.5: its segments start at distances 0, 8, 10 and
// 18, and the fifth vertex closes it at 20. So distance 9 lies halfway along segment 1, and (5, 3,
// 1.5) projects onto segment 2 at 10 + 3 = 13.
TEST_F(WorldQueryTest, LineQueriesOnTheLap) {
  // A distance past the end is an answer, not a fault: at 25 prints none and the run goes on. The
  // second window spans 4.5 to 5.5, while the closest points to x 4 lie at 4 and 14, so it finds
  // nothing. Advance does wrap: 2 + 25 = 27 gives lap 1 and distance 7, and 2 - 5 = -3 gives lap
  // -1 and distance 17.
  EXPECT_EQ(run("line lap\n"
                "at 9\n"
                "at 25\n"
                "nearest 5 3 1.5\n"
                "window 1 0 1 19 2\n"
                "window 4 0 1 5 0.5\n"
                "vertex 7 0 -1\n"
                "all 8 0.5 3\n"
                "advance 0 2 25\n"
                "advance 0 2 -5\n"
                "curvature 1 9\n"
                "smooth 0 0.5 1 0 0\n"),
            "line lap: 5 vertices, length 20\n"
            "at 9: point (8, 0.5, 1), direction (0, 0, 1)\n"
            "Line::getDirAndPos() - d out of range d=25 len=20\n"
            "at 25: none\n"
            "nearest (5, 3, 1.5): 2.54951, segment 2, param 0.375, distance 13, point (5, 0.5, 2), direction (-1, 0, 0)\n"
            "window (1, 0, 1) around 19 within 2: 1, segment 3, param 0.5, distance 19, point (0, 0, 1), direction (0, 0, -1)\n"
            "window (4, 0, 1) around 5 within 0.5: nothing in the window\n"
            "vertex (7, 0, -1): 1.5, point (8, 0.5, 0), direction (0, 0, 1), distance 8\n"
            "all (8, 0.5, 3): 1 on lap, segment 1, param 1.5, distance 11, point (8, 0.5, 2), direction (0, 0, 1)\n"
            "advance 0 2 by 25: laps 1, segment 0, param 0, distance 7, point (7, 0.5, 0), direction (1, 0, 0)\n"
            "advance 0 2 by -5: laps -1, segment 2, param 0, distance 17, point (1, 0.5, 2), direction (-1, 0, 0)\n"
            "curvature 1 9: 0.242536\n"
            "smooth 0 0.5: (0.707107, 0, 0.707107)\n");
}

// Reports are compared whole, line number included; the second case shows that comment lines count
// towards it.
TEST_F(WorldQueryTest, FaultsOfTheQueryFileNameTheLine) {
  struct Case {
    std::string queries, report;
  } const cases[] = {
      {"fly away\n", "q.txt:1: unknown command 'fly'\n"},
      {"# nothing\nray 1 2 3\n", "q.txt:2: too few numbers: ray OX OY OZ DX DY DZ LENGTH\n"},
      {"ray 1 2 3 4 5 6 x\n", "q.txt:1: 'x' is not a number: ray OX OY OZ DX DY DZ LENGTH\n"},
      {"fire\n", "q.txt:1: no rays to fire: give 'ray ...' lines first\n"},
      {"at 3\n", "q.txt:1: no line chosen: give 'line NAME' first\n"},
      {"line nowhere\n", "q.txt:1: no Line named 'nowhere' in the files\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.queries, false), c.report) << c.queries;
  }
  std::string many;
  for (int i = 0; i < 32; ++i) many += "ray 0 0 0 1 0 0 1\n";
  EXPECT_EQ(run(many, false), "q.txt:32: more than 31 rays in one group: fire them first\n");
}

TEST(WorldQueryLoad, ARefusedFileIsNamed) {
  std::string path = testdir::make("worldquery-bad") + "/bad.qz";
  std::ofstream(path, std::ios::binary) << "not a QZ file at all, only some words";
  std::ostringstream err;
  EXPECT_FALSE(WorldQuery::load({path}, err));
  // Only the start of the report is matched, since the rest is the reader's own reason.
  EXPECT_NE(err.str().find("worldquery: '" + path + "' refused: "), std::string::npos) << err.str();
  // Neither of these gets as far as the reader: one path was never created and the other is a
  // directory, so the report gives the system's reason instead.
  const std::pair<std::string, const char*> unread[] = {
      {path + ".none", "No such file or directory"},
      {testing::TempDir(), "is a directory"},
  };
  for (const auto& [name, why] : unread) {
    std::ostringstream said;
    EXPECT_FALSE(WorldQuery::load({name}, said));
    EXPECT_EQ(said.str(), "worldquery: cannot open '" + name + "': " + why + "\n");
  }
  std::remove(path.c_str());
}

}  // namespace
