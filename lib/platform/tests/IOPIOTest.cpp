/*
 * Exercises file calls on "iop$" names, which become calls to the IOP file server and end up as
 * files under state/iop. The server's call counter shows how transfers are split and which
 * requests are refused before any call is made. Later tests replace or remove the server to see
 * how the client copes with false replies and with none.
 */
#include "lib/platform/IOPIO.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/iop/FileService.h"
#include "lib/platform/tests/PlatformFixture.h"

namespace {

using IopFiles = PlatformTest;

TEST_F(IopFiles, FilesAreKeptInTheStateDirectory) {
  std::string data(2500, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
  int32_t d = Psx2::open("iop$front.dat", Psx2::kWriteNew);
  ASSERT_GE(d, 0);
  // The counter keeps running, so only the difference across a transfer says anything.
  uint32_t before = iop::rpcCallCount(iop::kFileServer);
  EXPECT_EQ(Psx2::write(d, data.data(), 2500), 2500);
  EXPECT_EQ(iop::rpcCallCount(iop::kFileServer) - before, 3u);  // 1016, 1016, 468
  Psx2::close(d);
  EXPECT_EQ(tree.read("state/iop/front.dat"), data);
  EXPECT_EQ(Psx2::fileSize("iop$front.dat"), 2500);

  d = Psx2::open("iop$front.dat", Psx2::kRead);
  ASSERT_GE(d, 0);
  std::vector<char> back(3000);
  before = iop::rpcCallCount(iop::kFileServer);
  EXPECT_EQ(Psx2::read(d, back.data(), 2500), 2500);
  EXPECT_EQ(iop::rpcCallCount(iop::kFileServer) - before, 3u);
  EXPECT_EQ(std::string(back.data(), 2500), data);
  EXPECT_TRUE(Psx2::eof(d));
  EXPECT_EQ(Psx2::lseek(d, 100, 0), 100);
  EXPECT_EQ(Psx2::tell(d), 100);
  EXPECT_EQ(Psx2::lseek(d, 0, 2), 2500);
  EXPECT_EQ(Psx2::lseek(d, -10, 2), 2490);
  // The position is 2490 after the seek, so only 10 of the 1500 bytes are left.
  EXPECT_EQ(Psx2::read(d, back.data(), 1500), 10);  // short read
  EXPECT_EQ(Psx2::read(d, back.data(), 0), 0);
  Psx2::close(d);

  EXPECT_EQ(Psx2::remove("iop$front.dat"), 0);
  EXPECT_FALSE(tree.exists("state/iop/front.dat"));
  EXPECT_EQ(Psx2::remove("iop$front.dat"), -1);
  EXPECT_EQ(Psx2::open("iop$front.dat", Psx2::kRead), -1);
}

TEST_F(IopFiles, ReadWriteModeAndLongNamesFailWithoutACall) {
  uint32_t before = iop::rpcCallCount(iop::kFileServer);
  EXPECT_EQ(Psx2::open("iop$x", 3), -1);
  std::string longName = "iop$" + std::string(300, 'x');
  EXPECT_EQ(Psx2::open(longName.c_str(), Psx2::kWriteNew), -1);
  EXPECT_EQ(Psx2::remove(longName.c_str()), -1);
  // fileSize reports failure as 0, so it cannot be told from an empty file, while the other calls
  // return -1.
  EXPECT_EQ(Psx2::fileSize(longName.c_str()), 0);
  EXPECT_EQ(iop::rpcCallCount(iop::kFileServer), before);
}

TEST_F(IopFiles, FourObjectsAndTheResetFreesThem) {
  std::vector<int32_t> open;
  for (int i = 0; i < 4; ++i) open.push_back(Psx2::open(("iop$f" + std::to_string(i)).c_str(), Psx2::kWriteNew));
  for (int32_t d : open) EXPECT_GE(d, 0);
  EXPECT_EQ(Psx2::open("iop$f4", Psx2::kWriteNew), -1);
  EXPECT_EQ(iop::openServiceFiles(), 4);
  // The files are left open on purpose: the reset must free the client's objects as well as the
  // server's files, and old descriptors then resolve to null.
  Psx2::IO::resetIopFiles();
  EXPECT_EQ(iop::openServiceFiles(), 0);
  EXPECT_EQ(Psx2::IO::get(open[0]), nullptr);
  EXPECT_GE(Psx2::open("iop$f4", Psx2::kWriteNew), 0);
}

// A server that claims more bytes than asked and answers the other calls.
int32_t liar(void*, uint32_t function, const void*, uint32_t, void* reply, uint32_t capacity) {
  int32_t word = function == 2 ? 0 : function == 4 ? 5000 : 0;
  std::memset(reply, 'L', capacity < 1024 ? capacity : 1024);
  // Goes in after the fill, because the result word occupies the first four bytes of the reply.
  std::memcpy(reply, &word, 4);
  return function == 4 ? 1024 : 4;
}

TEST_F(IopFiles, ReadRepliesAreClampedToWhatWasAsked) {
  iop::registerRpcServer(iop::kFileServer, liar, nullptr);
  Psx2::IO::resetIopFiles();
  int32_t d = Psx2::open("iop$x", Psx2::kRead);
  ASSERT_GE(d, 0);
  char buffer[16];
  std::memset(buffer, 0, sizeof buffer);
  // The server claims 5000 bytes for a request of 10; an unclamped copy would run past the 16-byte
  // buffer.
  EXPECT_EQ(Psx2::read(d, buffer, 10), 10);
  EXPECT_EQ(buffer[9], 'L');
  Psx2::close(d);
}

TEST_F(IopFiles, AStoppedServiceFailsEveryCall) {
  int32_t d = Psx2::open("iop$x", Psx2::kWriteNew);
  ASSERT_GE(d, 0);
  // The file is still open when the server goes away, so each call below fails in its own way:
  // write returns 0, and seek, tell and close return -1.
  iop::unregisterRpcServer(iop::kFileServer);
  EXPECT_EQ(Psx2::write(d, "abc", 3), 0);
  EXPECT_EQ(Psx2::lseek(d, 0, 0), -1);
  EXPECT_EQ(Psx2::tell(d), -1);
  EXPECT_EQ(Psx2::close(d), -1);
  EXPECT_EQ(Psx2::fileSize("iop$x"), 0);
}

}  // namespace
