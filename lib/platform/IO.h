// The program's file interface: small descriptors (4096 to 4111) backed by
// device objects of four kinds, and the free functions that use them.
//
//   "host0:..." / "cdrom0:..."   files of the host's data root and of the disc
//   "host0$..." / "cdrom0$..."   the same devices, by a name without the colon
//   "mem0$..." / "mem1$..."      files on the memory cards, in their directory
//   "iop$..."                    files kept by the I/O processor's file service
//   any other name               relative to the current directory, on the host
//                                (host mode) or the disc (disc mode)
//
// A name is looked up in the loaded fast-load archive first. Failures are -1.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

namespace Psx2 {

// Open modes.
constexpr int32_t kRead = 0x0001;
constexpr int32_t kWrite = 0x0002;
constexpr int32_t kCreate = 0x0200;
constexpr int32_t kTruncate = 0x0400;
constexpr int32_t kWriteNew = kWrite | kCreate | kTruncate;  // 0x602

constexpr int32_t kFirstDescriptor = 4096;
constexpr int32_t kDescriptorSlots = 16;
// Room for a name (resolved or not); longer names fail to open.
constexpr int32_t kNameSize = 256;

class IO {
 public:
  IO() = default;
  IO(const IO&) = delete;
  IO& operator=(const IO&) = delete;

  virtual int32_t open(const char* name, int32_t mode) = 0;
  virtual int32_t close() = 0;
  virtual int32_t read(void* buffer, int32_t count) = 0;
  virtual int32_t write(const void* buffer, int32_t count) = 0;
  virtual int32_t eof() = 0;
  // Returns the new position, or -1.
  virtual int32_t lseek(int32_t offset, int32_t whence) = 0;
  virtual int32_t tell() = 0;

  int32_t inUse = 0;
  // The name the object was opened with (resolved to a device path where the
  // device resolves names).
  char name[kNameSize] = {};

  static void setHostMode(int32_t on);
  static int32_t isHostMode();
  static void setCurrentDirectory(const char* directory);
  static const char* currentDirectory();
  static void setMemCardDirectory(const char* directory);
  static const char* memCardDirectory();

  // The device path of a name (see above).
  static rt::string resolvePath(const char* name);

  // The descriptor table: add gives 4096 + the first free slot, or -1.
  static int32_t add(IO* object);
  static void remove(IO* object);
  static IO* get(int32_t descriptor);

  // Statistics: opens on the host device, look-ups of empty slots.
  static int32_t hostOpenCount();
  static int32_t emptySlotLookups();

  // The I/O processor's file service without a file: the reset at start-up
  // (which also frees the "iop$" objects), the start-up and shutdown notices.
  static int32_t resetIopFiles();
  static int32_t sendIopStartNotice();
  static int32_t sendIopShutdownNotice();

  // Back to the state at start-up: every object closed, the table empty, the
  // default directories, disc mode. For tests.
  static void resetAll();

 protected:
  // Copies a name into `name`; false when it does not fit.
  bool setName(const char* text);
  ~IO() = default;
};

int32_t open(const char* name, int32_t mode);
int32_t close(int32_t descriptor);
int32_t read(int32_t descriptor, void* buffer, int32_t count);
int32_t write(int32_t descriptor, const void* buffer, int32_t count);
int32_t eof(int32_t descriptor);
int32_t lseek(int32_t descriptor, int32_t offset, int32_t whence);
int32_t tell(int32_t descriptor);
int32_t flush(int32_t descriptor);
// Deletes an "iop$" or memory-card file; -1 for any other name.
int32_t remove(const char* name);
// The size of a file in bytes; 0 when it is not found.
int32_t fileSize(const char* name);

}  // namespace Psx2
