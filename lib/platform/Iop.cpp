/*
 * Brings up the I/O processor's services once, loads modules through them and reboots the
 * processor when asked. Both module loaders call the start-up first, which fills the search paths
 * that host mode walks. A flag and the path list are the shared state; the reboot leaves both as
 * they are and restarts the remote calls itself.
 */
#include "lib/platform/Iop.h"

#include "console/ee/Console.h"
#include "console/iop/FileCalls.h"
#include "console/iop/Sif.h"
#include "lib/platform/IO.h"
#include "lib/util/Containers.h"
#include "lib/util/StringUtil.h"

namespace {

int32_t servicesStarted = 0;

rt::vector<rt::string>& searchPaths() {
  // Made on first use and never freed, so the list is usable whatever the order of static
  // construction and destruction.
  static rt::vector<rt::string>* paths = new rt::vector<rt::string>();
  return *paths;
}

}  // namespace

void initIopServices() {
  if (servicesStarted) return;
  sceSifInitRpc(0);
  const char* paths[IOP::kDefaultModulePaths + 1];
  for (int i = 0; i < IOP::kDefaultModulePaths; ++i) paths[i] = IOP::kModulePaths[i];
  paths[IOP::kDefaultModulePaths] = nullptr;
  IOP::addModulePaths(paths);
  // Set before the heap loop, so a start that gives up on the heap is not repeated by later calls,
  // and the default paths are not added twice.
  servicesStarted = 1;
  // At most 16 tries with 15 waits between them; giving up prints a message and the program goes
  // on.
  for (int attempt = 0; sceSifInitIopHeap() < 0; ++attempt) {
    if (attempt + 1 == IOP::kRebootAttempts) {
      ee::consoleErrPrintf("Cannot bind the I/O-processor heap service: gave up after %d attempts\n",
                           IOP::kRebootAttempts);
      break;
    }
    IOP::idleWait(0x100000);
  }
}

namespace IOP {

const char* const kModulePaths[kDefaultModulePaths] = {
    "host0:.",
    "host0:./iop",
    "host0:../../../bin",
    "host0:../../../bin/iop",
    "host0:/usr/local/sce/iop/modules",
    "host0:./bin/iop",
};

// A null list adds nothing, and duplicates are kept.
void addModulePaths(const char* const* paths) {
  for (; paths && *paths; ++paths) searchPaths().emplace_back(*paths);
}

int32_t modulePathCount() { return static_cast<int32_t>(searchPaths().size()); }

const char* modulePath(int32_t index) {
  if (index < 0 || index >= modulePathCount()) return nullptr;
  return searchPaths()[static_cast<size_t>(index)].c_str();
}

int32_t loadModule(const char* name, int32_t argLength, const char* args) {
  initIopServices();
  if (!name) return 1;
  if (Psx2::IO::isHostMode()) {
    // The first path that loads the module wins, so the order of the list matters.
    for (const rt::string& path : searchPaths()) {
      rt::string full = path + "/" + name;
      if (sceSifLoadModule(full.c_str(), argLength, args) >= 0) return 0;
    }
    return 1;
  }
  // "abc.irx" becomes "cdrom0:\BIN\IOP\ABC.IRX;1".
  rt::string full = rt::string(kDiscModuleDirectory) + toUpper(name) + ";1";
  return sceSifLoadModule(full.c_str(), argLength, args) >= 0 ? 0 : 1;
}

int32_t loadModuleFrom(const char* name, const char* directory, int32_t argLength, const char* args) {
  initIopServices();
  if (!name || !directory) return -1;
  rt::string full = rt::string(directory) + "/" + name;
  if (sceSifLoadModule(full.c_str(), argLength, args) < 0) {
    ee::consolePrintf("Loading %s failed\n", name);
    return -1;
  }
  return 0;
}

int32_t rebootIop(const char* image) {
  int attempt = 0;
  while (!sceSifRebootIop(image)) {
    if (++attempt == kRebootAttempts) {
      ee::consoleErrPrintf("Cannot reboot the I/O processor with %s: gave up after %d attempts\n",
                           image ? image : "(none)", kRebootAttempts);
      return -1;
    }
  }
  // The wait has its own, far larger limit, since the processor needs time to start again.
  attempt = 0;
  while (!sceSifSyncIop()) {
    if (++attempt == kSyncAttempts) {
      ee::consoleErrPrintf("The I/O processor did not come back after its reboot\n");
      return -1;
    }
  }
  // The reboot ends the old remote-call connection. It is set up again first because the disc
  // library and the file client work over it.
  sceSifInitRpc(0);
  sceCdInit(0);
  sceCdMmode(2);
  sceFsReset();
  return 0;
}

void resetIopServicesForTests() {
  servicesStarted = 0;
  searchPaths().clear();
}

}  // namespace IOP
