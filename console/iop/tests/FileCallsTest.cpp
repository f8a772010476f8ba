/*
 * Checks the file calls on host and disc paths, then sends raw requests to the file service behind
 * them. TempTree supplies the directories: data backs host0, disc backs cdrom0, and state/iop
 * receives the files opened through raw requests. The fixture resets the I/O processor and binds a
 * client before each raw test, so no binding or server carries over.
 */
#include "console/iop/FileCalls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "console/iop/FileService.h"
#include "console/iop/Sif.h"
#include "console/iop/tests/TempTree.h"

namespace {

TEST(FileCalls, HostFilesOpenReadWriteAndSeek) {
  TempTree tree;
  int fd = sceOpen("host0:new.bin", iop::kOpenWrite | iop::kOpenCreate | iop::kOpenTruncate);
  ASSERT_GE(fd, 3);
  EXPECT_EQ(sceWrite(fd, "abcdef", 6), 6);
  EXPECT_EQ(sceLseek(fd, 2, iop::kSeekSet), 2);
  char b[8];
  EXPECT_LT(sceRead(fd, b, 2), 0);  // opened write only
  EXPECT_EQ(sceClose(fd), 0);
  EXPECT_EQ(sceClose(fd), -1);
  fd = sceOpen("host0:new.bin", iop::kOpenRead);
  EXPECT_LT(sceWrite(fd, "x", 1), 0);
  // The file holds 6 bytes, so 2 back from the end is position 4, and the read of 8 below gets
  // only the last 2.
  EXPECT_EQ(sceLseek(fd, -2, iop::kSeekEnd), 4);
  EXPECT_EQ(sceRead(fd, b, 8), 2);
  EXPECT_EQ(sceLseek(fd, 0, 7), iop::kErrInvalid);
  sceClose(fd);
  EXPECT_EQ(sceOpen("host0:missing", iop::kOpenRead), iop::kErrNotFound);
  EXPECT_EQ(sceOpen("host0:.", iop::kOpenRead), iop::kErrAccess);  // a directory
  EXPECT_EQ(sceOpen("mc0:x", iop::kOpenRead), iop::kErrNoDevice);
  // Mode 0 asks for neither reading nor writing.
  EXPECT_EQ(sceOpen("host0:new.bin", 0), iop::kErrInvalid);
}

// A host file written anew keeps its old bytes until the close puts the new
// ones in its place; the opens that cannot make it fail as plain ones would.
TEST(FileCalls, AHostFileWrittenAnewIsReplacedAtItsClose) {
  TempTree tree;
  tree.write("data/save.txt", "old");
  const int anew = iop::kOpenWrite | iop::kOpenCreate | iop::kOpenTruncate;
  int fd = sceOpen("host0:save.txt", anew);
  ASSERT_GE(fd, 3);
  EXPECT_EQ(sceWrite(fd, "new bytes", 9), 9);
  EXPECT_EQ(tree.read("data/save.txt"), "old");
  EXPECT_EQ(sceClose(fd), 0);
  EXPECT_EQ(tree.read("data/save.txt"), "new bytes");
  // Read and write: the copy reads back what was written.
  fd = sceOpen("host0:save.txt", iop::kOpenReadWrite | iop::kOpenTruncate);
  ASSERT_GE(fd, 3);
  EXPECT_EQ(sceWrite(fd, "abc", 3), 3);
  EXPECT_EQ(sceLseek(fd, 1, iop::kSeekSet), 1);
  char b[4] = {};
  // Three bytes are asked for from position 1 of a 3-byte file, so 2 arrive; the zeroed buffer
  // supplies the terminator for the string comparison.
  EXPECT_EQ(sceRead(fd, b, 3), 2);
  EXPECT_STREQ(b, "bc");
  EXPECT_EQ(sceClose(fd), 0);
  EXPECT_EQ(tree.read("data/save.txt"), "abc");
  struct Case {
    const char* name;
    int mode, error;
  } cases[] = {
      {"host0:none.txt", iop::kOpenWrite | iop::kOpenTruncate, iop::kErrNotFound},
      {"host0:save.txt", anew | iop::kOpenExclusive, iop::kErrExists},
      {"host0:.", anew, iop::kErrAccess},
      {"host0:no/such/dir.txt", anew, iop::kErrNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(sceOpen(c.name, c.mode), c.error) << c.name << " " << c.mode;
  // A failed open must not keep a slot in the descriptor table.
  EXPECT_EQ(iop::openPlatformFiles(), 0);
  EXPECT_EQ(tree.read("data/save.txt"), "abc");
}

TEST(FileCalls, TheDiscIsReadOnlyAndTheTableHasItsSize) {
  TempTree tree;
  tree.write("disc/DATA/X.BIN", "x");
  EXPECT_EQ(sceOpen("cdrom0:\\DATA\\X.BIN;1", iop::kOpenWrite), iop::kErrAccess);
  std::vector<int> fds;
  // Opens the same file until the table is full. Descriptors below 3 are not handed out, hence the
  // size minus 3.
  for (int fd; (fd = sceOpen("cdrom0:\\DATA\\X.BIN;1", iop::kOpenRead)) >= 0;) fds.push_back(fd);
  EXPECT_EQ(fds.size(), static_cast<size_t>(iop::kMaxPlatformFiles - 3));
  EXPECT_EQ(sceOpen("cdrom0:\\DATA\\X.BIN;1", iop::kOpenRead), iop::kErrTooMany);
  for (int fd : fds) sceClose(fd);
  EXPECT_EQ(iop::openPlatformFiles(), 0);
}

// Drives the file service directly, as a client with odd requests would.
class FileServiceCalls : public testing::Test {
 protected:
  // The order matters: the reset stops the servers and the call layer, and a bind made before
  // sceSifInitRpc would leave the client without a server.
  void SetUp() override {
    iop::resetIopForTests();
    iop::startFileService(0, nullptr);
    sceSifInitRpc(0);
    sceSifBindRpc(&client, iop::kFileServer, 0);
  }
  // Returns the first word of the reply. -100 means the remote call itself failed, and -99 that it
  // succeeded with an empty reply. A caller's own reply buffer must hold at least 4 bytes.
  int32_t call(uint32_t function, const void* send, int size, void* reply = nullptr, int replySize = 4) {
    int32_t word = -99;
    if (!reply) reply = &word;
    if (sceSifCallRpc(&client, function, 0, send, size, reply, replySize, nullptr, nullptr) < 0) return -100;
    if (reply == &word) return word;
    int32_t first;
    std::memcpy(&first, reply, 4);
    return first;
  }
  TempTree tree;
  sceSifClientData client{};
};

TEST_F(FileServiceCalls, MalformedRequestsFail) {
  // A 4-byte word comes first, then the name. Size 7 cuts off the terminator, size 4 leaves no
  // name, and size 8 is the complete request.
  char open[16] = {0, 0, 0, 0, 'a', 'b', 'c'};
  EXPECT_EQ(call(2, open, 7), -1);  // the name is not terminated inside the request
  EXPECT_EQ(call(2, open, 4), -1);
  int32_t fd = call(2, open, 8);
  ASSERT_GE(fd, 0);
  // The header says 8 bytes follow, but 12 bytes sent less the 8-byte header leave only 4.
  int32_t write[4] = {fd, 8, 0, 0};
  EXPECT_EQ(call(5, write, 12), -1);  // claims more bytes than it sends
  int32_t bad[3] = {7, 1, 0};
  EXPECT_EQ(call(3, bad, 12), -1);
  EXPECT_EQ(call(4, bad, 8), -1);
  EXPECT_EQ(call(77, nullptr, 0), -100);
  EXPECT_EQ(call(12, "../../x", 8), 0);
  int32_t close[1] = {fd};
  EXPECT_EQ(call(3, close, 4), 0);
  EXPECT_TRUE(tree.exists("state/iop/abc"));
}

TEST_F(FileServiceCalls, ReadsAreCappedAtOneChunk) {
  tree.write("state/iop/big", std::string(3000, 'b'));
  char open[16] = {1, 0, 0, 0, 'b', 'i', 'g', 0};
  int32_t fd = call(2, open, 8);
  ASSERT_GE(fd, 0);
  // The file has 3000 bytes and the reply buffer 2048, so neither limits this request for 2000;
  // the cap comes from the service.
  int32_t request[2] = {fd, 2000};
  std::vector<char> reply(2048);
  EXPECT_EQ(call(4, request, 8, reply.data(), 2048), static_cast<int32_t>(iop::kFileChunk));
}

}  // namespace

namespace {

TEST(FileCalls, LinksInsideTheRootOpen) {
  TempTree tree;
  tree.write("data/real.txt", "real");
  // The target is relative to the link's own directory, so it resolves to data/real.txt, inside
  // the host0 root.
  ASSERT_EQ(symlink("real.txt", tree.path("data/alias.txt").c_str()), 0);
  int fd = sceOpen("host0:alias.txt", iop::kOpenRead);
  ASSERT_GE(fd, 0);
  char b[8];
  EXPECT_EQ(sceRead(fd, b, 8), 4);
  sceClose(fd);
}

}  // namespace
