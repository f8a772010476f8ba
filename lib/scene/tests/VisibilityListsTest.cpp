// The visibility lists: the file's versions and faults, the search from a
// viewpoint (with sub-cells in the high-resolution kind) and the writer's
// round trip.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "console/ee/Console.h"
#include "lib/platform/tests/PlatformFixture.h"
#include "lib/scene/VisibilityLists.h"
#include "lib/scene/World.h"

namespace {

using Math::Vector3;
using Sceno::VisibilityListsBase;

// "cell:visible/mask/top ..." for every entry, in list order; the mask is -1
// where the lists keep none.
std::string dump(const VisibilityListsBase& lists) {
  std::ostringstream out;
  // A cell without entries adds nothing, so lists that hold no entry at all dump as an empty
  // string. The tests for rejected files compare with exactly that.
  for (int32_t c = 0; c < lists.getCellCount(); ++c)
    for (int32_t j = 0; j < lists.getVisibleCount(c); ++j) {
      int32_t v = 0, mask = -1, top = 0;
      lists.getEntry(c, j, v, mask, top);
      out << c << ":" << v << "/" << mask << "/" << top << " ";
    }
  return out.str();
}

class VisibilityListsTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    // 4 x 3 cells of 10 m from (-20, -10).
    world.setGrid(4, 3, 10.0f, -20.0f, -10.0f);
  }
  // Writes the text to data/vis.dat, which the lists open as "vis.dat", and builds the kind asked
  // for. The constructor itself reads the file, so the capture must exist before it, and the grid
  // must already be set on the world passed in. Each call overwrites the file of the call before.
  std::unique_ptr<VisibilityListsBase> load(const std::string& text, bool hiRes, std::string* messages = nullptr) {
    tree.write("data/vis.dat", text);
    ee::ConsoleCapture capture;
    std::unique_ptr<VisibilityListsBase> lists;
    if (hiRes)
      lists = std::make_unique<Sceno::VisibilityListsHiRes>(&world, "vis.dat");
    else
      lists = std::make_unique<Sceno::VisibilityLists>(&world, "vis.dat");
    if (messages) *messages = capture.out();
    return lists;
  }
  // Reads the whole file as text. A path that does not open gives an empty string and no error, so
  // the fault shows up in the caller's comparison.
  std::string file(const std::string& relative) {
    std::ifstream in(tree.path(relative));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Sceno::World world;
};

// Cell 5 is (1, 1), centre (-5, 5); cell 0 centre (-15, -5); cell 11 centre (15, 15).
TEST_F(VisibilityListsTest, EachVersionReadsItsRecordsAndEveryOtherFileLeavesTheListsEmpty) {
  // A point becomes a cell index by column + row * 4: (15, 15) is column 35 / 10 = 3 and row 25 /
  // 10 = 2, so 3 + 2 * 4 = 11. Entries come out in ascending cell order whatever the file's order,
  // hence 5:0 before 5:11 in the first case. A missing mask and a mask of -1 both read as 65535,
  // all sixteen sub-cells, in the high-resolution kind.
  struct Case {
    const char* name;
    const char* text;
    const char* low;   // the low-resolution kind
    const char* high;  // the high-resolution kind
  } const cases[] = {
      {"version 1: no version record, x and z only",
       "cellSize 10\ncell -5 5 2\n visible 15 15\n visible -15 -5\n", "5:0/-1/0 5:11/-1/0 ",
       "5:0/65535/0 5:11/65535/0 "},
      {"version 2: a mask", "version 2\ncellSize 10\ncell -5 5 2\n visible 15 15 3\n visible -15 -5 -1\n",
       "5:0/-1/0 5:11/-1/0 ", "5:0/65535/0 5:11/3/0 "},
      {"version 3: mask and topOnly", "version 3\ncellSize 10\ncell -5 5 1\n visible 15 15 512 1\n", "5:11/-1/1 ",
       "5:11/512/1 "},
      {"records laid out on one line", "version 3 cellSize 10 cell 15 15 1 visible -5 5 65535 0", "11:5/-1/0 ",
       "11:5/65535/0 "},
      {"another cell size", "version 3\ncellSize 20\ncell -5 5 1\n visible 15 15 1 0\n", "", ""},
      {"no cell-size record", "version 3\ncell -5 5 1\n visible 15 15 1 0\n", "", ""},
      {"an unsupported version", "version 4\ncellSize 10\ncell -5 5 1\n visible 15 15 1 0 0\n", "", ""},
      {"an empty file", "", "", ""},
      {"a count of 0", "cellSize 10\ncell -5 5 0\n visible 15 15\n", "", ""},
      {"words other than cell and visible", "cellSize 10\nnote 1 2\ncell -5 5 1\n visible 15 15\n", "5:11/-1/0 ",
       "5:11/65535/0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary pointer lives to the end of the full expression, so the lists still exist
    // while they are dumped.
    EXPECT_EQ(dump(*load(c.text, false)), c.low);
    EXPECT_EQ(dump(*load(c.text, true)), c.high);
  }
  // A missing file and a missing path leave every list empty.
  EXPECT_EQ(dump(Sceno::VisibilityLists(&world, "none.dat")), "");
  EXPECT_EQ(dump(Sceno::VisibilityListsHiRes(&world, nullptr)), "");
}

// Reading goes on after a bad record where it can, so most cases check the entries that survive as
// well as the message. Lines count from 1; a wrong visible record is reported at its own line, a
// shortfall at the line of its cell record.
TEST_F(VisibilityListsTest, BadRecordsAreSkippedAndReportedWithTheFileAndTheLine) {
  struct Case {
    const char* name;
    // A std::string, because the last case builds its text at run time: 5 << 20 is a single word
    // of 5242880 digits, far past the limit of 64 characters.
    std::string text;
    const char* entries;
    const char* message;  // empty: nothing reported
  } const cases[] = {
      {"visible records beyond the count", "cellSize 10\ncell -5 5 1\n visible 15 15\n visible -15 -5\n",
       "5:11/-1/0 ", "'vis.dat' line 4: a visible record beyond the cell's count of 1 is skipped"},
      {"a visible point off the grid", "cellSize 10\ncell -5 5 2\n visible 15 15\n visible 95 5\n", "5:11/-1/0 ",
       "'vis.dat' line 4: visible point (95, 5) lies off the grid"},
      {"a visible point on the far edge", "cellSize 10\ncell -5 5 1\n visible 20 5\n", "",
       "'vis.dat' line 3: visible point (20, 5) lies off the grid"},
      {"a cell off the grid skips its records", "cellSize 10\ncell -25 5 1\n visible 15 15\ncell 15 15 1\n visible -5 5\n",
       "11:5/-1/0 ", "loadVisibilityLists(line 2) - cellSize out of range : 'vis.dat'"},
      {"the first record of a cell holds",
       "cellSize 10\ncell -5 5 1\n visible 15 15\ncell -4 6 1\n visible -15 -5\n", "5:11/-1/0 ",
       "'vis.dat' line 4: cell (-4, 6) is listed again"},
      {"fewer records than the count", "cellSize 10\ncell -5 5 3\n visible 15 15\ncell 15 15 1\n visible -5 5\n",
       "5:11/-1/0 11:5/-1/0 ", "'vis.dat' line 2: the cell promises 3 visible records and has 1"},
      {"a count above the cell count is capped", "cellSize 10\ncell -5 5 100000000\n visible 15 15\n", "5:11/-1/0 ",
       "the cell promises 12 visible records and has 1"},
      {"a word that is no number", "cellSize 10\ncell -5 5 1\n visible 15 x\n", "",
       "'vis.dat' line 3: 'x' after 'visible' is not a number"},
      {"a cell size that is no number", "cellSize ten\n", "", "'ten' after 'cellSize' is not a number"},
      {"an unsupported version", "version 7\ncellSize 10\n", "", "Unsupported Visibility file version : 7 in 'vis.dat'"},
      {"another cell size", "cellSize 12.5\n", "", "Incompatible cell size 12.5 in 'vis.dat', the world's is 10"},
      {"unknown records", "cellSize 10\nportal 1 2\n", "", "World::loadVisibilityLists(line 2) - 'vis.dat': unknown record 'portal'"},
      {"good records say nothing", "cellSize 10\ncell -5 5 1\n visible 15 15\n", "5:11/-1/0 ", ""},
      {"a word longer than any record's", "cellSize 10\ncell -5 5 1\n visible 15 15\n" + std::string(5 << 20, '7'),
       "5:11/-1/0 ", "'vis.dat' line 4: a word of more than 64 characters ends the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string messages;
    EXPECT_EQ(dump(*load(c.text, false, &messages)), c.entries);
    // The message is searched for within the output, so text around it does not matter. A case
    // with an empty message demands instead that no warning was printed.
    if (*c.message)
      EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    else
      EXPECT_EQ(messages.find("WARNING"), std::string::npos) << messages;
  }
  // A mask past 16 bits has no meaning in the high-resolution kind.
  std::string messages;
  // 65536 is 1 << 16, the first bit past the sixteen sub-cells. Its record is on the fourth line
  // and is dropped, while the next one, with mask 7, is still read.
  EXPECT_EQ(dump(*load("version 2\ncellSize 10\ncell -5 5 2\n visible 15 15 65536\n visible -15 -5 7\n", true,
                       &messages)),
            "5:0/7/0 ");
  EXPECT_NE(messages.find("line 4: mask 65536 is not a sub-cell mask"), std::string::npos) << messages;
}

// In the high-resolution kind an entry is visible when its mask has the bit of the viewpoint's
// sub-cell. For (-6.5, 6) in cell 5 the offsets are 3.5 and 6 m, so with sub-cells of 2.5 m it is
// the second along x and the third along z: bit 1 + 2 * 4 = 9, and 1 << 9 is the 512 in the file.
TEST_F(VisibilityListsTest, AViewpointSeesTheCellsOfItsListFromItsSubCell) {
  // From cell 5: cell 0 from sub-cell (2, 1) only, cell 11 top only from every
  // sub-cell, cell 6 from none.
  const char* text = "version 3\ncellSize 10\ncell -5 5 3\n visible 15 15 65535 1\n visible -15 -5 512 0\n"
                     " visible 5 5 0 0\n";
  auto low = load(text, false);
  auto high = load(text, true);
  // Ignoring sub-cells makes cell 0 visible from (-9, 1), whose own bit 0 is not in 512. Cell 6
  // stays hidden even then, because its mask of 0 has no bit to match.
  struct Case {
    const char* name;
    Vector3 p;
    int32_t ignoreSubCells;
    bool accepted;
    int32_t current;
    bool sees0, sees11, sees6, sees1;
  } const cases[] = {
      // Sub-cell (2, 1) of cell 5: x from -10 + 2.5, z from 0 + 5.
      {"sub-cell (2, 1)", {-6.5f, 0, 6}, 0, true, 5, true, true, false, false},
      {"sub-cell (0, 0)", {-9, 0, 1}, 0, true, 5, false, true, false, false},
      {"sub-cell (0, 0), sub-cells ignored", {-9, 0, 1}, 1, true, 5, true, true, false, false},
      {"cell 0 has no list", {-15, 0, -5}, 0, true, 0, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are asserted, not just expected, since the visibility answers below mean nothing unless
    // the viewpoint was taken.
    ASSERT_EQ(high->setViewpoint(c.p, c.ignoreSubCells), c.accepted);
    ASSERT_EQ(low->setViewpoint(c.p, c.ignoreSubCells), c.accepted);
    EXPECT_EQ(high->currentCell, c.current);
    EXPECT_EQ(low->currentCell, c.current);
    int32_t top = -1;
    EXPECT_EQ(high->isVisible(0, top), c.sees0);
    EXPECT_EQ(high->isVisible(11, top), c.sees11);
    // The top flag is compared only where the entry was reported visible.
    if (c.sees11) {
      EXPECT_EQ(top, 1);
    }
    EXPECT_EQ(high->isVisible(6, top), c.sees6);
    EXPECT_EQ(high->isVisible(1, top), c.sees1);
    // The low-resolution kind sees every listed cell.
    const bool listed = c.current == 5;
    // Masks play no part here, so cell 6 with its mask of 0 is visible too. Cell 1 is in no list
    // and stays hidden.
    EXPECT_EQ(low->isVisible(0, top), listed);
    EXPECT_EQ(low->isVisible(6, top), listed);
    EXPECT_FALSE(low->isVisible(1, top));
  }
  // Off the grid, and on its far edge, the viewpoint stays where it was.
  for (const Vector3& off : {Vector3(-21, 0, 5), Vector3(20, 0, 5), Vector3(5, 0, 20)}) {
    // Puts a known cell and sub-cell in place before each refused point, so both can be checked
    // for change afterwards. The far edges are x = -20 + 4 * 10 = 20 and z = -10 + 3 * 10 = 20.
    high->setViewpoint({-6.5f, 0, 6}, 0);
    EXPECT_FALSE(high->setViewpoint(off, 0));
    EXPECT_EQ(high->currentCell, 5);
    // The cell number alone would not show a viewpoint that moved within cell 5, so the sub-cell
    // bit is checked as well.
    EXPECT_EQ(static_cast<Sceno::VisibilityListsHiRes&>(*high).viewpointSubCellBit, 1 << 9);
    EXPECT_FALSE(low->setViewpoint(off, 0));
  }
}

TEST_F(VisibilityListsTest, WrittenListsReadBackTheSame) {
  for (bool hiRes : {false, true}) {
    SCOPED_TRACE(hiRes ? "high resolution" : "low resolution");
    // An empty file gives empty lists of the wanted kind, ready to be filled by hand. Each cell's
    // room is reserved before its entries are set.
    auto lists = load("", hiRes);
    // Out of order, as code fills them; the writer writes them sorted.
    lists->reserve(11, 3);
    lists->setEntry(11, 0, 5, 7, 1);
    lists->setEntry(11, 1, 0, -1, 0);
    lists->setEntry(11, 2, 11, 65535, 0);
    lists->reserve(0, 1);
    lists->setEntry(0, 0, 3, 1 << 9, 1);
    // Comes after the last entry and before the dump and the save. Cell 11 was filled as 5, 0, 11,
    // but lists read from a file are in ascending order, so the dump can match only if this one is
    // ascending too.
    lists->finish();
    const std::string before = dump(*lists);
    // On the test's file tree "host0:out.dat" is data/out.dat, which is read back below.
    ASSERT_TRUE(Sceno::saveVisibilityLists(*lists, "host0:out.dat"));
    tree.write("data/vis.dat", file("data/out.dat"));
    EXPECT_EQ(dump(*load(file("data/out.dat"), hiRes)), before);
    if (!hiRes) {
      // The exact layout is checked for one kind. Cells are written as their centres, so cell 3 is
      // (15, -5), and the masks passed in come out as -1 because this kind keeps none.
      EXPECT_EQ(file("data/out.dat"),
                "version 3\ncellSize 10\ncell -15 -5 1\n visible   15   -5    -1 1\n"
                "cell 15 15 3\n visible  -15   -5    -1 0\n visible   -5    5    -1 1\n visible   15   15    -1 0\n");
    }
  }
  // A file that does not open is reported on the console.
  auto lists = load("", false);
  // Starts after the load, so the output holds the save's message alone and can be compared whole.
  ee::ConsoleCapture capture;
  EXPECT_FALSE(Sceno::saveVisibilityLists(*lists, "host0:no/such/dir/out.dat"));
  EXPECT_EQ(capture.out(), "saveVisibilityLists unable to open : 'host0:no/such/dir/out.dat'\n");
}

TEST_F(VisibilityListsTest, TheWorldMakesTheKindItIsAskedForAndNoneForAGridTooLargeToName) {
  tree.write("data/vis.dat", "cellSize 10\ncell -5 5 1\n visible 15 15\n");
  world.initVisibilityLists("vis.dat", false);
  // A dynamic_cast of a null pointer is null, so this one check covers both that lists were made
  // and that they are of the right kind.
  ASSERT_NE(dynamic_cast<Sceno::VisibilityLists*>(world.visibilityLists), nullptr);
  EXPECT_EQ(dump(*world.visibilityLists), "5:11/-1/0 ");
  // The second call replaces the first lists; the empty dump shows that nothing read from vis.dat
  // remains.
  world.initVisibilityLists(nullptr, true);
  ASSERT_NE(dynamic_cast<Sceno::VisibilityListsHiRes*>(world.visibilityLists), nullptr);
  EXPECT_EQ(dump(*world.visibilityLists), "");

  Sceno::World large;
  // 256 * 129 = 33024 cells is over the limit, while 256 * 128 below is exactly 32768 and is
  // accepted, its highest index being 32767.
  large.setGrid(256, 129, 10.0f, 0.0f, 0.0f);
  ee::ConsoleCapture capture;
  large.initVisibilityLists("vis.dat", false);
  EXPECT_EQ(large.visibilityLists, nullptr);
  EXPECT_NE(capture.out().find("a grid of 256 x 129 cells is more than the 32768 lists can name"), std::string::npos)
      << capture.out();
  large.setGrid(256, 128, 10.0f, 0.0f, 0.0f);
  large.initVisibilityLists("vis.dat", false);
  EXPECT_NE(large.visibilityLists, nullptr);
}

}  // namespace
