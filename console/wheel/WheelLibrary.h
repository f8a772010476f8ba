// The wheel maker's client library for force-feedback USB wheels, as the
// game calls it, over the wheels of the host's input (console/input): a
// scripted wheel, or an SDL2 joystick of the wheel type.
//
// A wheel for port 0 sits on USB port path 2 and one for port 1 on path 1, so
// that the first player's wheel takes the first wheel slot. A wheel that
// arrives or goes sets the enumeration hint. Force effects play on the host
// wheel's haptics where it has them; every call is logged (the last 512 lines;
// the launch option "wheel-trace=FILE" also writes them to FILE, "-" for the
// standard output).
//
// Asynchronous calls end after a number of status checks (0 by default: at
// once); starting one while another is still in progress is a fault of the
// caller and fatal.
//
// The modules "usbd.irx" and "lgdev.irx" are built-in services; lgDevInit
// needs "lgdev.irx" loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kLgDevTryAgain = int32_t(0x80000006);
constexpr int32_t kLgDevNoDevice = int32_t(0x80000001);
constexpr int32_t kLgDevBadDevice = int32_t(0x80000002);
constexpr int32_t kLgDevNotStarted = int32_t(0x80000003);

// Device property 2: force feedback, 1 off, 0 on.
constexpr int32_t kLgDevPropertyForceFeedback = 2;

constexpr int32_t kLgDevDescriptionBytes = 20;
constexpr int32_t kLgDevReadBytes = 16;
constexpr int32_t kLgDevEffectBytes = 48;

int32_t lgDevInit();
// 0 and a description (word 0: device class; bytes 12 to 19: the USB port
// path) for each index below the number of wheels; kLgDevNoDevice past them.
int32_t lgDevEnumerate(int32_t index, void* description);
int32_t lgDevOpen(int32_t index, int32_t* device);
int32_t lgDevClose(int32_t device);
// Non-zero when the device is gone.
int32_t lgDevGetDeviceProperty(int32_t device, int32_t property, int32_t* value);
int32_t lgDevSetDeviceProperty(int32_t device, int32_t property, int32_t value);
// Creates the effect when *effect is 0 (writing its identifier), else replaces it.
int32_t lgDevSetForceEffect(int32_t device, int32_t* effect, const void* record);
int32_t lgDevStartForceEffect(int32_t device, int32_t effect);
int32_t lgDevASetForceEffect(int32_t device, int32_t effect, const void* record);
int32_t lgDevAStartForceEffect(int32_t device, int32_t effect);
// Fills 16 bytes: status 0, steering, pedals, hat and the button word.
int32_t lgDevARead(int32_t device, int32_t mode, void* buffer);
// The library's hint (1: the set of devices changed since the last report).
int32_t lgDevEnumHint(int32_t* hint);
int32_t lgDevAEnumHint(int32_t* hint);
// Mode 1: non-zero while an asynchronous call is in progress; mode 0: waits
// until none is.
int32_t lgDevSync(int32_t mode);

namespace lgdev {

// Status checks after which an asynchronous call has ended: 0 ends it at once;
// with n, the n-th check completes it and the next one reports it done.
void setAsyncChecks(int32_t n);
// The next n enumerations answer "try again".
void injectRetries(int32_t n);
const std::vector<std::string>& callLog();
void clearCallLog();
// Back to the state before lgDevInit.
void resetForTests();

}  // namespace lgdev
