/*
 * Drives the remote-call and module-loading interface from the caller's side against small servers
 * and modules defined here. Loading a module runs its registered start function, which may
 * register a server; a client then binds to the server's number and calls it. The fixture resets
 * that shared state before each test and starts the remote calls. The tests follow results, copied
 * bytes and counters through normal calls, failures, a stopped command layer and a reboot.
 */
#include "console/iop/Sif.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console/iop/tests/TempTree.h"

namespace {

constexpr uint32_t kEchoServer = 0x5150;

int echoStarts = 0;

// Replies with the request's bytes followed by the function number.
int32_t echo(void*, uint32_t function, const void* send, uint32_t sendSize, void* reply, uint32_t) {
  // Function 99 is the failing call: a negative result stands for an error, any other is the
  // reply's length in bytes.
  if (function == 99) return -1;
  std::memcpy(reply, send, sendSize);
  // The reply needs sendSize + 4 bytes: a request of 8 bytes gives 12, with the function number at
  // offset 8.
  std::memcpy(static_cast<char*>(reply) + sendSize, &function, 4);
  return static_cast<int32_t>(sendSize + 4);
}

int32_t startEcho(int32_t, const char*) {
  ++echoStarts;
  // The server appears only when the module starts, so rpcServerRunning tells whether the start
  // function ran.
  iop::registerRpcServer(kEchoServer, echo, nullptr);
  return 0;
}

int32_t refuseToStart(int32_t, const char*) { return -1; }

class Sif : public testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first, as the registrations and the start of remote calls after it build the
    // state the tests use. The tree member is constructed before SetUp, so the device roots are
    // already set.
    iop::resetIopForTests();
    iop::registerModule("echo.irx", startEcho);
    iop::registerModule("broken.irx", refuseToStart);
    echoStarts = 0;
    sceSifInitRpc(0);
  }
  TempTree tree;
};

TEST_F(Sif, ModulesLoadFromTheirDeviceAndStartOnce) {
  tree.write("data/iop/ECHO.IRX", "module");
  tree.write("data/iop/unknown.irx", "module");
  tree.write("data/iop/broken.irx", "module");
  EXPECT_LT(sceSifLoadModule("host0:./echo.irx", 0, nullptr), 0);  // no such file
  EXPECT_FALSE(iop::rpcServerRunning(kEchoServer));
  // The file is ECHO.IRX and the module was registered as echo.irx: case matters neither for the
  // file nor for the resident name.
  EXPECT_GE(sceSifLoadModule("host0:./iop/echo.irx", 0, nullptr), 0);
  EXPECT_TRUE(iop::moduleResident("ECHO.IRX"));
  EXPECT_TRUE(iop::rpcServerRunning(kEchoServer));
  // Another spelling of the same module succeeds without a second start.
  EXPECT_GE(sceSifLoadModule("host0:iop/echo.irx", 0, nullptr), 0);
  EXPECT_EQ(echoStarts, 1);
  // The file exists, but no start function is registered under its name.
  EXPECT_LT(sceSifLoadModule("host0:iop/unknown.irx", 0, nullptr), 0);
  EXPECT_LT(sceSifLoadModule("host0:iop/broken.irx", 0, nullptr), 0);
  EXPECT_FALSE(iop::moduleResident("broken.irx"));
  // Failed loads and the repeated one count too, and the paths are kept as the caller wrote them.
  ASSERT_EQ(iop::moduleLoadCount(), 5);
  EXPECT_STREQ(iop::moduleLoadPath(0), "host0:./echo.irx");
  EXPECT_STREQ(iop::moduleLoadPath(4), "host0:iop/broken.irx");
}

TEST_F(Sif, CallsCopyBackAtMostTheReceiveSize) {
  iop::registerRpcServer(kEchoServer, echo, nullptr);
  sceSifClientData client{};
  ASSERT_EQ(sceSifBindRpc(&client, kEchoServer, 0), 0);
  ASSERT_NE(client.server, nullptr);
  const char request[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char reply[16];
  std::memset(reply, 0xEE, sizeof reply);
  // The server produces 12 bytes but only 6 are asked for: reply[5] holds the request's sixth byte
  // and reply[6] keeps its filler.
  ASSERT_EQ(sceSifCallRpc(&client, 7, 0, request, 8, reply, 6, nullptr, nullptr), 0);
  EXPECT_EQ(reply[5], 6);
  EXPECT_EQ(reply[6], 0xEE);
  ASSERT_EQ(sceSifCallRpc(&client, 7, 0, request, 8, reply, 16, nullptr, nullptr), 0);
  uint32_t function;
  std::memcpy(&function, reply + 8, 4);
  EXPECT_EQ(function, 7u);
  EXPECT_EQ(iop::rpcCallCount(kEchoServer), 2u);
}

// The command layer's stop at the end of a run: nothing is answered until the
// remote calls start again.
TEST_F(Sif, StoppedCommandLayerAnswersNoCall) {
  iop::registerRpcServer(kEchoServer, echo, nullptr);
  sceSifClientData client{};
  ASSERT_EQ(sceSifBindRpc(&client, kEchoServer, 0), 0);
  const char request[1] = {5};
  unsigned char reply[8];
  std::memset(reply, 0xEE, sizeof reply);
  sceSifExitCmd();
  EXPECT_TRUE(iop::commandLayerStopped());
  EXPECT_LT(sceSifCallRpc(&client, 7, 0, request, 1, reply, 5, nullptr, nullptr), 0);
  EXPECT_EQ(reply[0], 0xEE);
  sceSifInitRpc(0);
  EXPECT_FALSE(iop::commandLayerStopped());
  // The binding made before the stop still works. The reply is the one request byte and then the
  // function number, whose low byte 7 comes first.
  EXPECT_EQ(sceSifCallRpc(&client, 7, 0, request, 1, reply, 5, nullptr, nullptr), 0);
  EXPECT_EQ(reply[0], 5);
  EXPECT_EQ(reply[1], 7);
}

TEST_F(Sif, FailedCallsReportAndCopyNothing) {
  sceSifClientData unbound{};
  unsigned char reply[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_LT(sceSifCallRpc(&unbound, 1, 0, nullptr, 0, reply, 4, nullptr, nullptr), 0);
  // Bound before the server runs: the server pointer stays null.
  sceSifClientData early{};
  // Binding succeeds even with no server, so a caller must look at the server pointer, not at the
  // result.
  ASSERT_EQ(sceSifBindRpc(&early, kEchoServer, 0), 0);
  EXPECT_EQ(early.server, nullptr);
  iop::registerRpcServer(kEchoServer, echo, nullptr);
  sceSifClientData client{};
  ASSERT_EQ(sceSifBindRpc(&client, kEchoServer, 0), 0);
  EXPECT_LT(sceSifCallRpc(&client, 99, 0, nullptr, 0, reply, 4, nullptr, nullptr), 0);
  // A null request with a size of 4 fails before anything is copied back.
  EXPECT_LT(sceSifCallRpc(&client, 1, 0, nullptr, 4, reply, 4, nullptr, nullptr), 0);
  EXPECT_EQ(reply[0], 0xEE);
  // A replaced server no longer knows the old binding.
  iop::registerRpcServer(kEchoServer, echo, nullptr);
  EXPECT_LT(sceSifCallRpc(&client, 1, 0, nullptr, 0, reply, 4, nullptr, nullptr), 0);
  EXPECT_LT(sceSifBindRpc(nullptr, kEchoServer, 0), 0);
}

TEST_F(Sif, RebootStopsModulesUntilTheProcessorIsBack) {
  tree.write("data/iop/echo.irx", "module");
  tree.write("disc/BIN/IOP/IOPRP224.IMG", "image");
  ASSERT_GE(sceSifLoadModule("host0:iop/echo.irx", 0, nullptr), 0);
  sceSifClientData client{};
  sceSifBindRpc(&client, kEchoServer, 0);
  // A missing image gives 0 and leaves the modules running; a reboot that starts gives 1.
  EXPECT_EQ(sceSifRebootIop("cdrom0:\\BIN\\IOP\\MISSING.IMG;1"), 0);
  EXPECT_TRUE(iop::moduleResident("echo.irx"));
  uint32_t boots = iop::bootCount();
  iop::setRebootPolls(3);
  ASSERT_EQ(sceSifRebootIop("cdrom0:\\BIN\\IOP\\IOPRP224.IMG;1"), 1);
  EXPECT_EQ(iop::bootCount(), boots + 1);
  EXPECT_FALSE(iop::moduleResident("echo.irx"));
  EXPECT_LT(sceSifCallRpc(&client, 1, 0, nullptr, 0, nullptr, 0, nullptr, nullptr), 0);
  int polls = 0;
  while (!sceSifSyncIop()) ++polls;
  // The sync reports false three times, as set above, and then true.
  EXPECT_EQ(polls, 3);
  sceSifInitRpc(0);
  EXPECT_EQ(sceSifInitIopHeap(), 0);
  EXPECT_GE(sceSifLoadModule("host0:iop/echo.irx", 0, nullptr), 0);
  // The reboot dropped the module, so this load runs its start function again.
  EXPECT_EQ(echoStarts, 2);
}

}  // namespace
