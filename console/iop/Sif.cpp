/*
 * Answers remote calls, module loads and reboots in-process from one state block that holds a
 * server table, a module table and a load log. A call goes from a client's binding to a server
 * slot, runs the handler there and brings the result back through a shared reply buffer. Binding
 * needs sceSifInitRpc first and a registered server, often registered by the start function of a
 * loaded module. A reboot clears the servers and unloads the modules but keeps their
 * registrations, so loading, sceSifInitRpc and binding must be repeated once sceSifSyncIop returns
 * 1.
 */
#include "console/iop/Sif.h"

#include <cstdlib>
#include <cstring>

#include "console/ee/Console.h"
#include "console/iop/FileCalls.h"
#include "console/iop/FileService.h"
#include "console/iop/HostPath.h"

namespace {

constexpr int kMaxServers = 16;
constexpr int kMaxModules = 32;
constexpr int kModuleNameSize = 32;
constexpr int kLoadLogSize = 64;
constexpr int kLoadPathSize = 256;

// One entry of the fixed server table. Clients keep a raw pointer to it, which stays valid because
// a slot is only marked inactive, never freed.
struct Server {
  uint32_t id;
  iop::RpcHandler handler;
  void* context;
  uint32_t calls;
  uint32_t serial;  // changes whenever the slot is taken anew
  bool active;
};

struct Module {
  char name[kModuleNameSize];
  iop::ModuleStart start;
  bool resident;
  bool inKit;
};

struct SifState {
  Server servers[kMaxServers];
  Module modules[kMaxModules];
  int moduleCount;
  bool builtinsRegistered;
  bool rpcStarted;
  bool commandStopped;
  uint32_t boot;
  int rebootPolls = 2;
  int pollsLeft;
  uint32_t serial;
  char loadLog[kLoadLogSize][kLoadPathSize];
  int loadCount;
  unsigned char reply[iop::kMaxReply];
};

SifState& sif() {
  static SifState* state = [] {
    void* p = std::calloc(1, sizeof(SifState));
    if (!p) ee::fatalHostError("SIF state: out of host memory");
    auto* s = static_cast<SifState*>(p);
    // calloc runs no member initialisers, so the default of 2 has to be set by hand; the other
    // fields start as zero.
    s->rebootPolls = 2;
    return s;
  }();
  return *state;
}

char lowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The module's file name from a path: after the last separator or ':', lower
// case, a ";N" version suffix dropped. False when it does not fit.
bool moduleNameOf(const char* path, char* out) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  // "cdrom0:\IOP\SOUND.IRX;1" gives "sound.irx"; the longest name that fits is 31 characters plus
  // the terminator.
  int n = 0;
  for (const char* p = base; *p && *p != ';'; ++p) {
    if (n + 1 >= kModuleNameSize) return false;
    out[n++] = lowerChar(*p);
  }
  out[n] = 0;
  return n > 0;
}

Module* findModule(const char* lowerName) {
  SifState& s = sif();
  for (int i = 0; i < s.moduleCount; ++i)
    if (std::strcmp(s.modules[i].name, lowerName) == 0) return &s.modules[i];
  return nullptr;
}

Server* findServer(uint32_t id) {
  for (Server& server : sif().servers)
    if (server.active && server.id == id) return &server;
  return nullptr;
}

// The system's own services answer every call with an empty reply.
int32_t systemService(void*, uint32_t, const void*, uint32_t, void*, uint32_t) { return 0; }

int32_t residentOnly(int32_t, const char*) { return 0; }

void startSystemServices() { iop::registerRpcServer(iop::kIopHeapServer, systemService, nullptr); }

void registerBuiltins() {
  SifState& s = sif();
  if (s.builtinsRegistered) return;
  // Set before the registrations below, because registerModule calls this function again and would
  // otherwise recurse without end.
  s.builtinsRegistered = true;
  for (const char* name : {"sio2man.irx", "padman.irx", "mcman.irx", "mcserv.irx", "libsd.irx"})
    iop::registerModule(name, residentOnly, true);
  iop::registerModule("iopfs.irx", iop::startFileService, true);
  startSystemServices();
}

// The development kit's module directory on the host holds every built-in
// module, as the kit's installation does.
bool inSdkModules(const char* path) {
  std::size_t n = std::strlen(iop::kSdkModuleDirectory);
  if (std::strncmp(path, iop::kSdkModuleDirectory, n) != 0) return false;
  const char* rest = path + n;
  // Only a bare file name directly in the directory counts; a path into a subdirectory, or the
  // directory itself, does not.
  return *rest && !std::strchr(rest, '/') && !std::strchr(rest, '\\');
}

void logLoad(const char* path) {
  SifState& s = sif();
  char* slot = s.loadLog[s.loadCount % kLoadLogSize];
  std::strncpy(slot, path, kLoadPathSize - 1);
  slot[kLoadPathSize - 1] = 0;
  ++s.loadCount;
}

}  // namespace

namespace iop {

// Reuses the slot already active under this id, or else takes the first inactive one. The fresh
// serial makes clients of a replaced server stale: sceSifCallRpc compares it with the one stored
// at binding and returns -3 until they bind again.
void registerRpcServer(uint32_t serverId, RpcHandler handler, void* context) {
  if (!handler) ee::fatalHostError("registerRpcServer(0x%x): no handler", serverId);
  SifState& s = sif();
  Server* slot = findServer(serverId);
  if (!slot) {
    for (Server& server : s.servers)
      if (!server.active) {
        slot = &server;
        break;
      }
  }
  if (!slot) ee::fatalHostError("registerRpcServer(0x%x): all %d server slots taken", serverId, kMaxServers);
  slot->id = serverId;
  slot->handler = handler;
  slot->context = context;
  slot->calls = 0;
  slot->serial = ++s.serial;
  slot->active = true;
}

void unregisterRpcServer(uint32_t serverId) {
  if (Server* server = findServer(serverId)) server->active = false;
}

bool rpcServerRunning(uint32_t serverId) {
  registerBuiltins();
  return findServer(serverId) != nullptr;
}

uint32_t rpcCallCount(uint32_t serverId) {
  Server* server = findServer(serverId);
  return server ? server->calls : 0;
}

void registerModule(const char* name, ModuleStart start, bool inKitDirectory) {
  // Built-ins go in first, so a caller's module of the same name replaces the built-in instead of
  // being overwritten by it later.
  registerBuiltins();
  char lower[kModuleNameSize];
  if (!name || !start || !moduleNameOf(name, lower))
    ee::fatalHostError("registerModule: bad module name or start function");
  SifState& s = sif();
  Module* module = findModule(lower);
  if (!module) {
    if (s.moduleCount == kMaxModules)
      ee::fatalHostError("registerModule(%s): all %d module slots taken", lower, kMaxModules);
    module = &s.modules[s.moduleCount++];
    std::memcpy(module->name, lower, sizeof lower);
    module->resident = false;
  }
  module->start = start;
  module->inKit = inKitDirectory;
}

bool commandLayerStopped() { return sif().commandStopped; }

bool moduleResident(const char* name) {
  registerBuiltins();
  char lower[kModuleNameSize];
  if (!name || !moduleNameOf(name, lower)) return false;
  Module* module = findModule(lower);
  return module && module->resident;
}

int moduleLoadCount() { return sif().loadCount < kLoadLogSize ? sif().loadCount : kLoadLogSize; }

const char* moduleLoadPath(int index) {
  SifState& s = sif();
  int count = moduleLoadCount();
  if (index < 0 || index >= count) return nullptr;
  // With 70 loads logged, count is 64 and first is 6: index 0 reads slot 6, the oldest path kept,
  // and index 63 reads slot 5, the newest.
  int first = s.loadCount - count;
  return s.loadLog[(first + index) % kLoadLogSize];
}

void clearModuleLoadLog() { sif().loadCount = 0; }

uint32_t bootCount() { return sif().boot; }

void setRebootPolls(int polls) { sif().rebootPolls = polls < 0 ? 0 : polls; }

// The serial counter is not reset, so a client bound before the reset cannot match a server
// registered after it. The system services start last because the server loop stops every slot.
void resetIopForTests() {
  registerBuiltins();
  SifState& s = sif();
  for (Server& server : s.servers) server.active = false;
  for (int i = 0; i < s.moduleCount; ++i) s.modules[i].resident = false;
  s.rpcStarted = false;
  s.commandStopped = false;
  s.pollsLeft = 0;
  s.rebootPolls = 2;
  s.loadCount = 0;
  ++s.boot;
  resetFileService();
  startSystemServices();
}

}  // namespace iop

void sceSifInitRpc(int) {
  registerBuiltins();
  sif().rpcStarted = true;
  sif().commandStopped = false;
}

void sceSifExitCmd() { sif().commandStopped = true; }

// Clears the old binding first, so a client that finds no server has its calls refused with -1. A
// return of 0 does not mean bound; the caller has to look at client->server.
int sceSifBindRpc(sceSifClientData* client, uint32_t serverId, uint32_t mode) {
  if (!client) return -1;
  registerBuiltins();
  SifState& s = sif();
  client->serverId = serverId;
  client->mode = mode;
  client->server = nullptr;
  client->generation = 0;
  if (!s.rpcStarted || s.pollsLeft > 0) return 0;  // nobody answers yet
  if (Server* server = findServer(serverId)) {
    client->server = server;
    // This is the slot's serial, not the boot count, so replacing one server makes its clients
    // stale without a reboot.
    client->generation = server->serial;
  }
  return 0;
}

int sceSifCallRpc(sceSifClientData* client, uint32_t function, uint32_t, const void* send, int sendSize,
                  void* receive, int receiveSize, void (*done)(void*), void* doneArg) {
  if (!client || !client->server || sif().commandStopped) return -1;
  if (sendSize < 0 || receiveSize < 0 || (sendSize > 0 && !send) || (receiveSize > 0 && !receive)) return -2;
  auto* server = static_cast<Server*>(client->server);
  // A server that was replaced or stopped (a reboot) no longer knows this client.
  if (!server->active || server->serial != client->generation || server->id != client->serverId) return -3;
  SifState& s = sif();
  ++server->calls;
  int32_t length = server->handler(server->context, function, send, static_cast<uint32_t>(sendSize), s.reply,
                                   iop::kMaxReply);
  // Must come before the cast below, which would turn a negative length into a huge unsigned one.
  if (length < 0) return -4;
  if (static_cast<uint32_t>(length) > iop::kMaxReply)
    ee::fatalHostError("server 0x%x: reply of %d bytes overflows the %u-byte reply buffer", client->serverId,
                       length, iop::kMaxReply);
  int copy = length < receiveSize ? length : receiveSize;
  if (copy > 0) std::memcpy(receive, s.reply, static_cast<size_t>(copy));
  // Runs after the copy, so a callback that makes another remote call can reuse the shared reply
  // buffer without changing this result.
  if (done) done(doneArg);
  return 0;
}

int sceSifLoadModule(const char* path, int argLength, const char* args) {
  registerBuiltins();
  if (!path) return -1;
  // Logged before the other checks, so refused loads appear in the log too.
  logLoad(path);
  if (argLength < 0 || (argLength > 0 && !args)) return -2;
  SifState& s = sif();
  if (s.pollsLeft > 0) return -3;  // still rebooting
  char lower[kModuleNameSize];
  if (!moduleNameOf(path, lower)) return -4;
  Module* module = findModule(lower);
  if (!module) return -6;  // no built-in module of that name: foreign I/O-processor code cannot run
  if (!iop::deviceFileExists(path) && !(module->inKit && inSdkModules(path))) return -5;
  // Loading a resident module again skips its start and returns the same id. The flag is set only
  // after a successful start, so a load that failed with -7 can be tried again.
  if (!module->resident) {
    if (module->start(argLength, args) < 0) return -7;
    module->resident = true;
  }
  return static_cast<int>(module - s.modules) + 1;
}

int sceSifInitIopHeap() {
  sceSifClientData client{};
  if (sceSifBindRpc(&client, iop::kIopHeapServer, 0) < 0 || !client.server) return -1;
  return 0;
}

// A missing image returns 0 before anything is touched, so running servers and modules stay. The
// system services start after the loop that stops all servers; the heap service gets a new serial
// there, so its old clients must bind again too.
int sceSifRebootIop(const char* imagePath) {
  registerBuiltins();
  if (!imagePath || !iop::deviceFileExists(imagePath)) return 0;
  SifState& s = sif();
  for (Server& server : s.servers) server.active = false;
  for (int i = 0; i < s.moduleCount; ++i) s.modules[i].resident = false;
  iop::resetFileService();
  ++s.boot;
  s.rpcStarted = false;
  s.pollsLeft = s.rebootPolls;
  startSystemServices();
  return 1;
}

// Each call uses up one poll: with the default of 2, a reboot is followed by 0, 0 and then 1.
// Until then binds find no server and sceSifLoadModule returns -3.
int sceSifSyncIop() {
  SifState& s = sif();
  if (s.pollsLeft > 0) {
    --s.pollsLeft;
    return 0;
  }
  return 1;
}

int sceFsReset() { return 0; }
