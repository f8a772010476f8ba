// Copies of refused save files beside them: each damaged file keeps a copy of
// its own under the first free name, none replaces another, and the report
// names the copy or says why none was made.
#include "game/DamagedSave.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/platform/tests/PlatformFixture.h"

namespace {

// Each case lays out files under state/iop, calls DamagedSave::keepAside with the matching iop$
// name, and checks both the returned report and the bytes on disk. The first copy takes the suffix
// .damaged with no number, and later ones count up from .2. Old copies hold bytes unlike the
// damaged file's, so an overwrite shows when they are read back.
class DamagedSaveTest : public PlatformTest {};

TEST_F(DamagedSaveTest, EveryCopyIsKeptUnderANameOfItsOwn) {
  struct Copy {
    const char* name;  // below state/iop
    const char* bytes;
  };
  const struct {
    const char* what;
    // Copies present before the call; one with no bytes still holds its name, so the last case
    // moves on to .2.
    std::vector<Copy> before;
    const char* report;
    const char* kept;
  } cases[] = {
      {"the first", {}, "kept as iop$ghost.gst.damaged", "ghost.gst.damaged"},
      {"the second", {{"ghost.gst.damaged", "old 1"}}, "kept as iop$ghost.gst.damaged.2", "ghost.gst.damaged.2"},
      {"the fourth",
       {{"ghost.gst.damaged", "old 1"}, {"ghost.gst.damaged.2", "old 2"}, {"ghost.gst.damaged.3", "old 3"}},
       "kept as iop$ghost.gst.damaged.4",
       "ghost.gst.damaged.4"},
      {"in a gap", {{"ghost.gst.damaged", "old 1"}, {"ghost.gst.damaged.3", "old 3"}},
       "kept as iop$ghost.gst.damaged.2", "ghost.gst.damaged.2"},
      {"after an empty copy", {{"ghost.gst.damaged", ""}}, "kept as iop$ghost.gst.damaged.2", "ghost.gst.damaged.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's copies. Otherwise the .2 and .4 left by "the fourth" would fill
    // the gap the next case needs.
    std::filesystem::remove_all(tree.path("state/iop"));
    for (const Copy& b : c.before) tree.write(std::string("state/iop/") + b.name, b.bytes);
    tree.write("state/iop/ghost.gst", "damaged bytes");
    EXPECT_EQ(DamagedSave::keepAside("iop$ghost.gst"), c.report);
    EXPECT_EQ(tree.read(std::string("state/iop/") + c.kept), "damaged bytes");
    for (const Copy& b : c.before)
      EXPECT_EQ(tree.read(std::string("state/iop/") + b.name), b.bytes) << b.name << " was replaced";
  }
}

TEST_F(DamagedSaveTest, NoCopyWhenEveryNameIsTakenOrTheFileIsGone) {
  tree.write("state/iop/highscores.dat", "damaged bytes");
  tree.write("state/iop/highscores.dat.damaged", "one");
  tree.write("state/iop/highscores.dat.damaged.2", "two");
  // The limit of 2 counts the unnumbered name as the first, so .damaged and .damaged.2 are tried
  // and .3 must not appear.
  EXPECT_EQ(DamagedSave::keepAside("iop$highscores.dat", 2),
            "not kept aside: iop$highscores.dat.damaged to iop$highscores.dat.damaged.2 are all taken");
  EXPECT_FALSE(tree.exists("state/iop/highscores.dat.damaged.3"));
  EXPECT_EQ(tree.read("state/iop/highscores.dat.damaged"), "one");
  EXPECT_EQ(tree.read("state/iop/highscores.dat.damaged.2"), "two");
  EXPECT_EQ(DamagedSave::keepAside("iop$nothing.dat"), "not kept aside: it no longer opens");
  EXPECT_FALSE(tree.exists("state/iop/nothing.dat.damaged"));
}

}  // namespace
