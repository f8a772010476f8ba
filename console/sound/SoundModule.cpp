// "sound.irx": loading the module starts the driver and its server.
#include <cstring>

#include "console/iop/FileCalls.h"
#include "console/iop/HostPath.h"
#include "console/iop/Sif.h"
#include "console/sound/Protocol.h"
#include "console/sound/SoundDriver.h"

namespace sounddriver {
namespace {

int32_t serve(void*, uint32_t function, const void* send, uint32_t sendSize, void* reply, uint32_t capacity) {
  int32_t word = SoundDriver::instance().call(function, send, sendSize);
  if (capacity < 4) return 0;
  std::memcpy(reply, &word, 4);
  return 4;
}

bool discFile(uint32_t sector, HostString& name) {
  char found[iop::kHostPathSize];
  if (!iop::discFileAtSector(sector, found, sizeof found)) return false;
  name = found;
  return true;
}

int32_t startModule(int32_t, const char*) {
  // A fresh start of the module (after an I/O-processor reboot too) knows nothing.
  SoundDriver& driver = SoundDriver::instance();
  driver.reset();
  driver.setDiscLookup(discFile);
  driver.start();
  iop::registerRpcServer(kServerId, serve, nullptr);
  return 0;
}

struct Registration {
  // Installed with the development kit, like the platform's own modules.
  Registration() { iop::registerModule("sound.irx", startModule, true); }
} registration;

}  // namespace
}  // namespace sounddriver
