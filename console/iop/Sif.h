// The SIF link to the I/O processor: remote calls, module loading, reboot.
//
// The I/O processor is not emulated. Its servers are in-process services: a
// handler function registered behind a server number. "Loading" a module by
// path finds the file on its device and starts the built-in module of that
// file name, which usually registers its server. A remote call runs the
// handler at once on the calling thread and copies back at most the caller's
// receive size.
//
// A driver stand-in plugs in like this:
//
//   int32_t soundCall(void* ctx, uint32_t fn, const void* send, uint32_t sendSize,
//                     void* reply, uint32_t replyCapacity);     // returns reply bytes
//   int32_t startSound(int32_t, const char*) {
//     iop::registerRpcServer(0x12346, soundCall, nullptr);
//     return 0;
//   }
//   iop::registerModule("sound.irx", startSound);   // before the game loads it
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

// The client side of one binding, filled by sceSifBindRpc. `server` stays null
// until the server has answered (it is not running yet, or not at all).
struct sceSifClientData {
  uint32_t serverId;
  uint32_t mode;
  void* server;
  uint32_t generation;  // the I/O processor's boot count at binding time
};

// Starts the remote-call layer; the argument is ignored. Idempotent.
void sceSifInitRpc(int mode);
// Binds the client to a server. 0 when the request went out (the server
// pointer is set when the server is running); negative for a bad client.
int sceSifBindRpc(sceSifClientData* client, uint32_t serverId, uint32_t mode);
// A blocking remote call. Returns 0 when the server handled it, negative when
// the client is unbound or stale, the arguments are bad or the server failed.
// On success min(reply length, receiveSize) bytes are copied to `receive`;
// on failure nothing is copied. `done` (when given) is called after the call.
int sceSifCallRpc(sceSifClientData* client, uint32_t function, uint32_t mode, const void* send,
                  int sendSize, void* receive, int receiveSize, void (*done)(void*), void* doneArg);
// Loads a module from a device path ("host0:...", "cdrom0:..."): its name
// (case-insensitive, version suffix dropped) must be a built-in module, and
// the file must exist, except in the development kit's module directory
// "host0:/usr/local/sce/iop/modules/", which holds the built-in modules
// registered as installed there.
// Returns a module id >= 0, or a negative error.
int sceSifLoadModule(const char* path, int argLength, const char* args);
// Stops the command layer (the SIF channel's interrupt and its handler): no
// remote call is answered until sceSifInitRpc starts it again.
void sceSifExitCmd();
// Binds the I/O-processor heap service; 0 when bound, negative when it is not there.
int sceSifInitIopHeap();
// Restarts the I/O processor with a module image: every module and server is
// gone, then only the system services run. 1 when the reboot started (the image
// exists), 0 when it failed.
int sceSifRebootIop(const char* imagePath);
// 1 once the I/O processor is back after a reboot, 0 while it is still starting.
int sceSifSyncIop();
// The file client's reset after a reboot; always 0.
int sceFsReset();

namespace iop {

// The server id of the I/O-processor heap service (a system service).
constexpr uint32_t kIopHeapServer = 0x80000003;

constexpr const char* kSdkModuleDirectory = "host0:/usr/local/sce/iop/modules/";

// Room for one reply; a handler writing more is a fault of the stand-in.
constexpr uint32_t kMaxReply = 64 * 1024;

// One remote call: `send` holds sendSize bytes (null when 0). The handler
// writes its reply into `reply` (at most replyCapacity bytes) and returns the
// reply's length, or a negative value when it refuses the call.
using RpcHandler = int32_t (*)(void* context, uint32_t function, const void* send,
                               uint32_t sendSize, void* reply, uint32_t replyCapacity);

// Registers (or replaces) the server behind a server number; clients bound to a
// replaced server must bind again. At most 16 servers.
void registerRpcServer(uint32_t serverId, RpcHandler handler, void* context);
void unregisterRpcServer(uint32_t serverId);
bool rpcServerRunning(uint32_t serverId);
// Remote calls handled so far by a server (tests).
uint32_t rpcCallCount(uint32_t serverId);

// A built-in module's start: returns >= 0 when it is resident, negative when
// it refuses to start (the load then fails).
using ModuleStart = int32_t (*)(int32_t argLength, const char* args);
// Registers a built-in module by file name ("sound.irx", any case). With
// inKitDirectory it is also found in the kit's module directory without a file
// (see sceSifLoadModule). Modules the system needs ("sio2man.irx",
// "padman.irx", "mcman.irx", "mcserv.irx", "iopfs.irx", "libsd.irx") are built
// in already, installed in the kit's directory. At most 32 modules.
void registerModule(const char* name, ModuleStart start, bool inKitDirectory = false);
// Whether the module of that file name is loaded and resident.
bool moduleResident(const char* name);

// Every path that sceSifLoadModule was asked for since the last clear, in
// order (the last 64).
int moduleLoadCount();
const char* moduleLoadPath(int index);
void clearModuleLoadLog();

// Whether sceSifExitCmd stopped the command layer.
bool commandLayerStopped();

// Number of reboots so far.
uint32_t bootCount();
// The polls of sceSifSyncIop that report "still starting" after a reboot.
void setRebootPolls(int polls);
// Back to the state at program start: no servers but the system ones, no
// modules resident, the remote-call layer not started. Registered modules stay
// registered. For tests.
void resetIopForTests();

}  // namespace iop
