/*
 * Tests loading I/O processor modules, starting the services, calling RPC servers and rebooting
 * the processor. A load walks a list of search paths for the module's file; a module that is found
 * runs its registered start routine, which registers an RPC server that a client can then bind and
 * call. The module log, resident modules, servers and path list are shared state, so the fixture
 * resets them before each test. Files come from the same kind of temporary tree, with data/ behind
 * host0: and disc/ behind cdrom0:.
 */
#include "lib/platform/Iop.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/ee/Console.h"
#include "console/iop/Sif.h"
#include "lib/platform/IO.h"
#include "lib/platform/RpcClient.h"
#include "console/iop/tests/TempTree.h"

namespace {

constexpr uint32_t kServer = 0x7001;
int32_t lastFunction = 0;

// Replies with the first request word plus the function number; function 9 fails.
int32_t adder(void*, uint32_t function, const void* send, uint32_t sendSize, void* reply, uint32_t) {
  // Fails before the reply is touched, so a caller's buffer keeps whatever an earlier call left
  // there.
  if (function == 9) return -1;
  lastFunction = static_cast<int32_t>(function);
  int32_t value = 0;
  // A request shorter than a word counts as 0, and the reply is then just the function number.
  if (sendSize >= 4) std::memcpy(&value, send, 4);
  value += static_cast<int32_t>(function);
  std::memcpy(reply, &value, 4);
  return 4;
}

// Start routine of the test module. The server exists only once this has run, so a successful bind
// after loading shows that the module really started.
int32_t startAdder(int32_t, const char*) {
  iop::registerRpcServer(kServer, adder, nullptr);
  return 0;
}

class Iop : public testing::Test {
 protected:
  void SetUp() override {
    iop::resetIopForTests();
    IOP::resetIopServicesForTests();
    // This ties a start routine to the name but does not make the module loadable: its file must
    // still turn up on a search path.
    iop::registerModule("adder.irx", startAdder);
    Psx2::IO::setHostMode(1);
  }
  // Host mode outlives the fixture, so it is put back for the tests that follow.
  void TearDown() override { Psx2::IO::setHostMode(0); }
  TempTree tree;
};

TEST_F(Iop, HostModeSearchesThePathsInOrder) {
  ee::ConsoleCapture capture;
  // The routine is registered but no file exists, so all six paths are tried and logged. The
  // result is 1 and nothing is printed, unlike with loadModuleFrom.
  EXPECT_EQ(IOP::loadModule("adder.irx", 0, nullptr), 1);
  ASSERT_EQ(iop::moduleLoadCount(), 6);
  const char* expected[] = {"host0:./adder.irx",
                            "host0:./iop/adder.irx",
                            "host0:../../../bin/adder.irx",
                            "host0:../../../bin/iop/adder.irx",
                            "host0:/usr/local/sce/iop/modules/adder.irx",
                            "host0:./bin/iop/adder.irx"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(iop::moduleLoadPath(i), expected[i]);
  EXPECT_FALSE(iop::moduleResident("adder.irx"));
  EXPECT_EQ(capture.out(), "");
  // The development kit's module directory holds the system's modules.
  iop::clearModuleLoadLog();
  EXPECT_EQ(IOP::loadModule("padman.irx", 0, nullptr), 0);
  // The search stops at the first hit, here the fifth path, /usr/local/sce/iop/modules.
  EXPECT_EQ(iop::moduleLoadCount(), 5);
  EXPECT_TRUE(iop::moduleResident("padman.irx"));
}

TEST_F(Iop, ModuleFilesAreFoundAlongThePaths) {
  tree.write("data/iop/adder.irx", "module");
  EXPECT_EQ(IOP::loadModule("adder.irx", 0, nullptr), 0);
  // Found as ./iop/adder.irx, the second path, after one miss.
  EXPECT_EQ(iop::moduleLoadCount(), 2);
  // "../../../bin/iop" is the root's bin/iop, so the fourth path finds what
  // the sixth names; nothing outside the data root is reached.
  iop::resetIopForTests();
  tree.write("data/bin/iop/adder.irx", "module");
  tree.write("data/iop/adder.irx", "");
  // The copy in data/iop would be found at the second path and hide the one in bin/iop that this
  // part is about.
  std::filesystem::remove(tree.path("data/iop/adder.irx"));
  EXPECT_EQ(IOP::loadModule("adder.irx", 0, nullptr), 0);
  EXPECT_EQ(iop::moduleLoadCount(), 4);
  iop::resetIopForTests();
  iop::registerModule("outside.irx", startAdder);
  tree.write("bin/outside.irx", "outside the data root");
  tree.write("bin/iop/outside.irx", "outside the data root");
  // Both files lie beside data/, not in it, so the paths that climb with ".." must miss them.
  EXPECT_EQ(IOP::loadModule("outside.irx", 0, nullptr), 1);
}

TEST_F(Iop, DiscModeAsksForTheUpperCaseVersionedName) {
  Psx2::IO::setHostMode(0);
  tree.write("disc/BIN/IOP/MCSERV.IRX", "module");
  EXPECT_EQ(IOP::loadModule("mcserv.irx", 0, nullptr), 0);
  // Disc mode tries a single path, where host mode goes through a list.
  ASSERT_EQ(iop::moduleLoadCount(), 1);
  EXPECT_STREQ(iop::moduleLoadPath(0), "cdrom0:\\BIN\\IOP\\MCSERV.IRX;1");
  EXPECT_EQ(IOP::loadModule("sio2man.irx", 0, nullptr), 1);
}

TEST_F(Iop, ServicesStartOnce) {
  EXPECT_EQ(IOP::modulePathCount(), 0);
  // The path list stays empty until the first load starts the services. The load itself fails, but
  // its six paths remain, and the explicit start below must not add them again.
  IOP::loadModule("none.irx", 0, nullptr);
  EXPECT_EQ(IOP::modulePathCount(), 6);
  initIopServices();
  EXPECT_EQ(IOP::modulePathCount(), 6);
  const char* more[] = {"host0:extra", nullptr};
  IOP::addModulePaths(more);
  // Added paths go behind the six standard ones, so the first has index 6. The list passed in ends
  // with a null pointer.
  EXPECT_STREQ(IOP::modulePath(6), "host0:extra");
}

TEST_F(Iop, LoadModuleFromPrintsItsFailure) {
  ee::ConsoleCapture capture;
  EXPECT_EQ(IOP::loadModuleFrom("adder.irx", "host0:nowhere", 0, nullptr), -1);
  EXPECT_EQ(capture.out(), "Loading adder.irx failed\n");
  tree.write("data/mods/adder.irx", "module");
  EXPECT_EQ(IOP::loadModuleFrom("adder.irx", "host0:mods", 0, nullptr), 0);
}

TEST_F(Iop, ClientBindsOnceAndCallsReturnTheReplyWord) {
  tree.write("data/iop/adder.irx", "module");
  ASSERT_EQ(IOP::loadModule("adder.irx", 0, nullptr), 0);
  IOP::RpcClient client;
  ASSERT_EQ(client.bind(kServer, 0), 0);
  EXPECT_TRUE(client.isBound());
  int32_t request = 40;
  // The server adds the function number to the request word: 40 + 2 = 42.
  EXPECT_EQ(client.call(2, &request, 4), 42);
  EXPECT_FALSE(client.lastCallFailed());
  // A second bind makes no platform call: even a server that went away keeps
  // the client bound, and the call then fails instead of returning 42 again.
  iop::unregisterRpcServer(kServer);
  EXPECT_EQ(client.bind(kServer, 0), 0);
  EXPECT_EQ(client.call(2, &request, 4), -1);
  EXPECT_TRUE(client.lastCallFailed());
}

TEST_F(Iop, FailedCallsNeverReturnAnEarlierReply) {
  iop::registerRpcServer(kServer, adder, nullptr);
  IOP::RpcClient unbound;
  EXPECT_EQ(unbound.call(1, nullptr, 0), -1);
  EXPECT_TRUE(unbound.lastCallFailed());
  IOP::RpcClient client;
  ASSERT_EQ(client.bind(kServer), 0);
  int32_t request = 100;
  EXPECT_EQ(client.call(5, &request, 4), 105);
  // The previous call left 105 as its reply; a failed call has to give -1, not that stale word.
  EXPECT_EQ(client.call(9, &request, 4), -1);
  EXPECT_TRUE(client.lastCallFailed());
  unsigned char big[8];
  std::memset(big, 0xEE, sizeof big);
  // With a buffer of the caller's own the result is 0, not the reply word. The server replies with
  // four bytes, but the limit is 2, so the third byte of the buffer must keep its 0xEE.
  EXPECT_EQ(client.call(1, &request, 4, big, 2), 0);
  EXPECT_EQ(big[2], 0xEE);
}

TEST_F(Iop, BindGivesUpOnAServerThatNeverAnswers) {
  IOP::RpcClient client;
  ee::ConsoleCapture capture;
  EXPECT_EQ(client.bind(0x4444), -1);
  EXPECT_FALSE(client.isBound());
  EXPECT_EQ(capture.out(), "Cannot bind RPC: server 0x4444 does not answer\n");
}

TEST_F(Iop, RebootWaitsForTheProcessorAndGivesUpWithAMessage) {
  ee::ConsoleCapture capture;
  EXPECT_EQ(IOP::rebootIop(), -1);
  EXPECT_NE(capture.err().find("Cannot reboot the I/O processor with cdrom0:\\BIN\\IOP\\IOPRP224.IMG;1"),
            std::string::npos);
  tree.write("disc/BIN/IOP/IOPRP224.IMG", "image");
  // The processor needs five polls to come back, which is within the attempts that the reboot
  // allows.
  iop::setRebootPolls(5);
  EXPECT_EQ(IOP::rebootIop(), 0);
  EXPECT_TRUE(sceSifSyncIop());
  // One poll more than the attempts allowed. The image is still there, so this failure comes from
  // the waiting alone.
  iop::setRebootPolls(IOP::kSyncAttempts + 1);
  EXPECT_EQ(IOP::rebootIop(), -1);
  EXPECT_NE(capture.err().find("did not come back"), std::string::npos);
}

}  // namespace
