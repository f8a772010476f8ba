/*
 * Checks how guest file names become host paths kept under a root directory, and how device names
 * find files. Each test builds its own TempTree first, since its constructor points the data, disc
 * and state roots at a fresh directory that the device lookups then use. The path tests go through
 * one helper that turns a result into a short text to compare.
 */
#include "console/iop/HostPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "console/iop/tests/TempTree.h"

namespace {

// The root is resolved with realpath first, so a link in the temporary directory's own path does
// not upset the prefix test. A result outside the root comes back whole, which fails the
// comparison and shows the path.
std::string confined(const TempTree& tree, const char* name, iop::NameStyle style = iop::NameStyle::Host) {
  char out[iop::kHostPathSize];
  char root[iop::kHostPathSize];
  if (!realpath((tree.root() + "/data").c_str(), root)) return "<no root>";
  if (!iop::confinePath(root, name, style, out, sizeof out)) return "<refused>";
  std::string s = out;
  std::string prefix = std::string(root);
  return s.compare(0, prefix.size(), prefix) == 0 ? "ROOT" + s.substr(prefix.size()) : s;
}

// A `..` with nothing left to climb stays at the root: Config/../../etc/passwd drops Config,
// ignores the second `..` and gives ROOT/etc/passwd. Names with no file behind them still get a
// path.
TEST(HostPath, NamesStayInsideTheRoot) {
  TempTree tree;
  tree.write("data/Config/car.qz", "x");
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Config/car.qz", "ROOT/Config/car.qz"},
      {"./Config//car.qz", "ROOT/Config/car.qz"},
      {"\\Config\\car.qz", "ROOT/Config/car.qz"},
      {"../../../bin/iop", "ROOT/bin/iop"},
      {"/usr/local/sce/iop/modules", "ROOT/usr/local/sce/iop/modules"},
      {"Config/../../etc/passwd", "ROOT/etc/passwd"},
      {"..", "ROOT"},
      {"CONFIG/CAR.QZ", "ROOT/Config/car.qz"},  // a missing piece matches ignoring case
      {"Config/new.qz", "ROOT/Config/new.qz"},
  };
  for (const Case& c : cases) EXPECT_EQ(confined(tree, c.name), c.expected) << c.name;
}

TEST(HostPath, LinksOutOfTheRootAreRefused) {
  TempTree tree;
  tree.write("outside/secret", "s");
  tree.write("data/inside", "i");
  ASSERT_EQ(symlink((tree.root() + "/outside").c_str(), tree.path("data/out").c_str()), 0);
  ASSERT_EQ(symlink((tree.root() + "/outside/secret").c_str(), tree.path("data/secret").c_str()), 0);
  ASSERT_EQ(symlink((tree.root() + "/outside/none").c_str(), tree.path("data/dangling").c_str()), 0);
  ASSERT_EQ(symlink("inside", tree.path("data/alias").c_str()), 0);
  EXPECT_EQ(confined(tree, "out/secret"), "<refused>");
  // No such file exists, but its directory already leads outside.
  EXPECT_EQ(confined(tree, "out/new"), "<refused>");
  EXPECT_EQ(confined(tree, "secret"), "<refused>");
  EXPECT_EQ(confined(tree, "dangling"), "<refused>");
  // A link that stays inside keeps its own name in the result, not its target's.
  EXPECT_EQ(confined(tree, "alias"), "ROOT/alias");
}

TEST(HostPath, DiscNamesDropTheirVersion) {
  TempTree tree;
  tree.write("data/DATA/CONFIG/DRAV.CPK", "x");
  EXPECT_EQ(confined(tree, "\\DATA\\CONFIG\\DRAV.CPK;1", iop::NameStyle::Disc), "ROOT/DATA/CONFIG/DRAV.CPK");
  EXPECT_EQ(confined(tree, "\\data\\config\\drav.cpk;1", iop::NameStyle::Disc), "ROOT/DATA/CONFIG/DRAV.CPK");
  // A letter after the semicolon gets the name refused, not trimmed.
  EXPECT_EQ(confined(tree, "\\DATA\\X;A", iop::NameStyle::Disc), "<refused>");
}

TEST(HostPath, TooLongNamesAreRefused) {
  TempTree tree;
  std::string longName(2000, 'a');
  EXPECT_EQ(confined(tree, longName.c_str()), "<refused>");
}

TEST(HostPath, DeviceFilesExistOnTheirDevice) {
  TempTree tree;
  tree.write("data/iop/padman.irx", "m");
  tree.write("disc/BIN/IOP/PADMAN.IRX", "m");
  EXPECT_TRUE(iop::deviceFileExists("host0:./iop/padman.irx"));
  // The directory is there, but only a file counts.
  EXPECT_FALSE(iop::deviceFileExists("host0:./iop"));
  EXPECT_TRUE(iop::deviceFileExists("cdrom0:\\BIN\\IOP\\PADMAN.IRX;1"));
  EXPECT_FALSE(iop::deviceFileExists("mem0:x"));
}

TEST(HostPath, StateDirectoriesAreMade) {
  TempTree tree;
  char dir[iop::kHostPathSize];
  ASSERT_TRUE(iop::stateDirectory("mc0", dir, sizeof dir));
  // TempTree made only state/, so mc0 comes from the call.
  EXPECT_EQ(std::string(dir), tree.root() + "/state/mc0");
  EXPECT_TRUE(tree.exists("state/mc0"));
}

}  // namespace
