// Where the QZ reader takes its files from.
//
// The reader opens files by name through a `Qz::FileSystem`. Files can also be
// kept in memory under a name (tests and tools hand the reader generated data
// that way); a name found among the memory files is served from memory first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Qz {

class FileSystem {
 public:
  virtual ~FileSystem() {}
  // A descriptor, or -1.
  virtual int open(const char* name) = 0;
  // Bytes read (0 at the end), or -1.
  virtual int read(int fd, void* buffer, int n) = 0;
  virtual void close(int fd) = 0;
  // The file's size in bytes, or -1.
  virtual int64_t size(int fd) = 0;
};

// The file system behind the memory files: the platform's file devices.
FileSystem& deviceFiles();
// The file system the reader uses: the memory files, then the devices.
FileSystem& fileSystem();
// Replaces the devices behind the memory files (null: the platform's again).
void setDeviceFiles(FileSystem* files);

// Registers `size` bytes at `data` under `name` (the caller keeps them alive);
// a second registration of a name replaces the first. At most 64 names.
void addMemoryFile(const char* name, const void* data, std::size_t size);
void removeMemoryFile(const char* name);
void removeAllMemoryFiles();

}  // namespace Qz
