// The I/O processor from the program's side: the one-time start of its
// services, module loading along the search paths, and the reboot at start-up.
#pragma once

#include <cstdint>

// Starts the remote-call services and the module search paths once; every
// operation on the I/O processor calls it first.
void initIopServices();

namespace IOP {

// Where host mode looks for modules, in order.
constexpr int kDefaultModulePaths = 6;
extern const char* const kModulePaths[kDefaultModulePaths];
// The disc's module directory; names there are upper case with ";1".
constexpr const char* kDiscModuleDirectory = "cdrom0:\\BIN\\IOP\\";
// The module image the disc reboots the I/O processor with.
constexpr const char* kDiscIopImage = "cdrom0:\\BIN\\IOP\\IOPRP224.IMG;1";

// Attempts of the reboot and of the wait for the I/O processor to come back.
constexpr int kRebootAttempts = 16;
constexpr int kSyncAttempts = 100000;

// Appends copies of the strings of a null-terminated list to the search paths.
void addModulePaths(const char* const* paths);
int32_t modulePathCount();
const char* modulePath(int32_t index);

// Loads a module by file name: in host mode along the search paths, in disc
// mode from the disc's module directory. 0 when loaded, 1 when not.
int32_t loadModule(const char* name, int32_t argLength, const char* args);
// Loads directory + "/" + name; 0, or -1 after printing "Loading NAME failed".
int32_t loadModuleFrom(const char* name, const char* directory, int32_t argLength, const char* args);

// Reboots the I/O processor with the disc's module image and waits until it is
// back, then restarts the remote calls, the disc library and the file client.
// 0 when done; -1 after a message when the reboot or the wait gives up.
int32_t rebootIop(const char* image = kDiscIopImage);

// The console's busy wait of `rounds` loop rounds; nothing to wait for here.
inline void idleWait(int32_t rounds) { (void)rounds; }

}  // namespace IOP

namespace IOP {
// Forgets that the services were started and empties the search paths (tests).
void resetIopServicesForTests();
}  // namespace IOP
