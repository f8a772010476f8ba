/*
 * Tests memory-card files, reached through the same descriptor calls as other files but named
 * mem0$ or mem1$ for the port. Each port has its own directory in the temporary tree, so the tests
 * can compare what a call reports with the file that was really written. The state of a card can
 * be changed while the tests run, and a card that is not ready refuses opening, sizes and removal
 * without losing its files.
 */
#include "lib/platform/MemCardIO.h"

#include <gtest/gtest.h>

#include "lib/platform/tests/PlatformFixture.h"

namespace {

class MemCardTest : public PlatformTest {
 protected:
  // Gives the place in the tree behind a card name, valid while the card directory is the
  // fixture's BASLUS-12345Temp.
  std::string cardFile(int port, const std::string& name) {
    return "state/mc" + std::to_string(port) + "/BASLUS-12345Temp/" + name;
  }
};

TEST_F(MemCardTest, FilesAreWrittenIntoTheCardDirectory) {
  int32_t d = Psx2::open("mem0$ghost.dat", Psx2::kWriteNew);
  ASSERT_GE(d, 0);
  EXPECT_EQ(Psx2::write(d, "0123456789", 10), 10);
  EXPECT_EQ(Psx2::tell(d), 10);
  EXPECT_EQ(Psx2::close(d), 0);
  EXPECT_EQ(tree.read(cardFile(0, "ghost.dat")), "0123456789");
  EXPECT_EQ(Psx2::fileSize("mem0$ghost.dat"), 10);
  // The two ports are separate cards: what was written to the first must not show on the second.
  EXPECT_EQ(Psx2::fileSize("mem1$ghost.dat"), 0);

  d = Psx2::open("mem0$ghost.dat", Psx2::kRead);
  ASSERT_GE(d, 0);
  char buffer[32] = {};
  // The offset counts back from the end: 10 - 4 = 6, which leaves the four bytes "6789".
  EXPECT_EQ(Psx2::lseek(d, 4, 2), 6);
  EXPECT_EQ(Psx2::read(d, buffer, 32), 4);  // short read at the end
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_TRUE(Psx2::eof(d));
  EXPECT_EQ(Psx2::lseek(d, 1, 0), 1);
  EXPECT_EQ(Psx2::lseek(d, 2, 1), 3);
  EXPECT_EQ(Psx2::read(d, buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "34");
  // A seek before the start is refused with -1, where an archive file would clamp it to 0.
  EXPECT_EQ(Psx2::lseek(d, -1, 0), -1);
  Psx2::close(d);

  // An existing file opened for writing is not truncated.
  d = Psx2::open("mem0$ghost.dat", Psx2::kWriteNew);
  EXPECT_EQ(Psx2::write(d, "ab", 2), 2);
  Psx2::close(d);
  // Only the first two of the ten bytes were replaced. Code that writes a shorter file over an old
  // one must expect the old tail.
  EXPECT_EQ(tree.read(cardFile(0, "ghost.dat")), "ab23456789");

  EXPECT_EQ(Psx2::remove("mem0$ghost.dat"), 0);
  EXPECT_FALSE(tree.exists(cardFile(0, "ghost.dat")));
  EXPECT_EQ(Psx2::remove("mem0$ghost.dat"), -1);
  EXPECT_EQ(Psx2::open("mem0$ghost.dat", Psx2::kRead), -1);
}

TEST_F(MemCardTest, TheCardDirectoryCanBeChanged) {
  // Applies to both ports from here on; the file below lands under the new name on the second
  // card.
  Psx2::IO::setMemCardDirectory("BASLUS-99999Drav");
  int32_t d = Psx2::open("mem1$scores", Psx2::kWriteNew);
  ASSERT_GE(d, 0);
  Psx2::write(d, "s", 1);
  Psx2::close(d);
  EXPECT_EQ(tree.read("state/mc1/BASLUS-99999Drav/scores"), "s");
}

TEST_F(MemCardTest, EveryCardStateButReadyFails) {
  int32_t d = Psx2::open("mem0$keep", Psx2::kWriteNew);
  Psx2::write(d, "kept", 4);
  Psx2::close(d);
  for (iop::CardState state : {iop::CardState::Missing, iop::CardState::OtherKind, iop::CardState::Unformatted}) {
    iop::setCardState(0, state);
    EXPECT_EQ(Psx2::open("mem0$keep", Psx2::kRead), -1);
    EXPECT_EQ(Psx2::open("mem0$new", Psx2::kWriteNew), -1);
    EXPECT_EQ(Psx2::fileSize("mem0$keep"), 0);
    EXPECT_EQ(Psx2::remove("mem0$keep"), -1);
  }
  iop::setCardState(0, iop::CardState::Ready);
  // The file written before the state changes is whole again once the card is ready, and the
  // refused open of "new" left nothing behind.
  EXPECT_EQ(Psx2::fileSize("mem0$keep"), 4);
  EXPECT_FALSE(tree.exists(cardFile(0, "new")));
}

TEST_F(MemCardTest, LaunchOptionsSwitchTheCards) {
  ee::setLaunchOption("card1", "unformatted");
  iop::resetMemoryCards();
  sceMcInit();
  EXPECT_EQ(Psx2::open("mem1$x", Psx2::kWriteNew), -1);
  EXPECT_GE(Psx2::open("mem0$x", Psx2::kWriteNew), 0);
  // Options last beyond the test, so each one is cleared after use.
  ee::setLaunchOption("card1", "");
  int type = 0, freeClusters = 0, format = 0, command = 0, result = 0;
  ee::setLaunchOption("card0", "missing");
  // A return of 0 means just that the request was accepted. Its outcome comes from sceMcSync, and
  // a second request is refused until then.
  ASSERT_EQ(sceMcGetInfo(0, 0, &type, &freeClusters, &format), 0);
  EXPECT_EQ(sceMcGetInfo(0, 0, &type, &freeClusters, &format), -1);  // not synced yet
  EXPECT_EQ(sceMcSync(0, &command, &result), 1);
  EXPECT_EQ(result, iop::kMcErrNoCard);
  ee::setLaunchOption("card0", "");
}

TEST_F(MemCardTest, BadPortsAndTheTwoObjects) {
  // Not a card name: a host file.
  EXPECT_EQ(Psx2::open("mem2$x", Psx2::kRead), -1);
  EXPECT_EQ(Psx2::fileSize("mem2$x"), 0);
  // The general fileSize turns a failure into 0; the card's own version reports it as -1.
  EXPECT_EQ(Psx2::MemCardIO::fileSize("mem2$x"), -1);
  int32_t a = Psx2::open("mem0$a", Psx2::kWriteNew);
  int32_t b = Psx2::open("mem1$b", Psx2::kWriteNew);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // At most two card files can be open at once, although one is free on each port and the
  // descriptor table holds sixteen.
  EXPECT_EQ(Psx2::open("mem0$c", Psx2::kWriteNew), -1);
  Psx2::close(a);
  Psx2::close(b);
  std::string tooLong(300, 'n');
  // Both files are closed by now, so the refusal is due to the name's length. It is an ordinary
  // failure, while a directory that is too long ends the program.
  EXPECT_EQ(Psx2::open(("mem0$" + tooLong).c_str(), Psx2::kWriteNew), -1);
}

}  // namespace
