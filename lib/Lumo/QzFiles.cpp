/*
 * Serves files by name from registered memory blocks first and from the device files otherwise.
 * open picks the source, and the descriptor it returns carries that choice: numbers from the
 * memory base up lead read, close and size to a block, others go on to the devices. One shared
 * instance keeps the tables of files and open descriptors. Blocks are not copied, so their owner
 * must keep them until they are removed or replaced.
 */
#include "lib/Lumo/QzFiles.h"

#include <cstring>

#include "lib/platform/IO.h"
#include "lib/util/Containers.h"
#include "lib/util/ErrorStream.h"

namespace Qz {

namespace {

// The platform's file devices (and the open fast-load archive).
class DeviceFiles : public FileSystem {
 public:
  int open(const char* name) override { return Psx2::open(name, Psx2::kRead); }
  int read(int fd, void* buffer, int n) override { return Psx2::read(fd, buffer, n); }
  void close(int fd) override { Psx2::close(fd); }
  int64_t size(int fd) override {
    int32_t at = Psx2::tell(fd);
    // Finds the length by seeking to the end, then returns to the old position so that a read in
    // progress isn't disturbed; a failure in any step gives -1.
    int32_t end = Psx2::lseek(fd, 0, 2);
    if (at < 0 || end < 0 || Psx2::lseek(fd, at, 0) < 0) return -1;
    return end;
  }
};

struct MemoryFile {
  rt::string name;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
};

constexpr int kMemoryFiles = 64;
constexpr int kOpenFiles = 16;
// Descriptors of memory files start here; the devices' never reach it.
constexpr int kMemoryDescriptorBase = 0x40000;

class MemoryFiles : public FileSystem {
 public:
  int open(const char* name) override {
    for (int i = 0; i < kMemoryFiles; ++i) {
      if (!files_[i].data || files_[i].name != name) continue;
      for (int d = 0; d < kOpenFiles; ++d) {
        if (open_[d].file >= 0) continue;
        open_[d].file = i;
        open_[d].position = 0;
        return kMemoryDescriptorBase + d;
      }
      // The name is known but all descriptors are taken; the open fails and does not fall back to
      // a device file of the same name.
      return -1;
    }
    return devices()->open(name);
  }
  int read(int fd, void* buffer, int n) override {
    Open* o = find(fd);
    if (!o) return devices()->read(fd, buffer, n);
    if (n < 0) return -1;
    const MemoryFile& f = files_[o->file];
    std::size_t left = f.size - o->position;
    // Cuts the read at the end of the block: with 10 bytes, position 8 and n = 5 it copies 2, and
    // the next read returns 0.
    std::size_t count = static_cast<std::size_t>(n) < left ? static_cast<std::size_t>(n) : left;
    std::memcpy(buffer, f.data + o->position, count);
    o->position += count;
    return static_cast<int>(count);
  }
  void close(int fd) override {
    Open* o = find(fd);
    if (o)
      o->file = -1;
    else
      devices()->close(fd);
  }
  int64_t size(int fd) override {
    Open* o = find(fd);
    if (!o) return devices()->size(fd);
    return static_cast<int64_t>(files_[o->file].size);
  }

  void add(const char* name, const void* data, std::size_t size) {
    int slot = -1;
    for (int i = 0; i < kMemoryFiles; ++i) {
      if (files_[i].data && files_[i].name == name) {
        slot = i;
        break;
      }
      // Remembers the first free slot but searches on, since the name may stand further back and
      // must be replaced there, not entered twice.
      if (!files_[i].data && slot < 0) slot = i;
    }
    if (slot < 0) FATAL_ERROR("Qz::addMemoryFile - more than %d memory files", kMemoryFiles);
    files_[slot].name = name;
    // A null pointer marks a free slot, so an empty file needs some other address, with size 0.
    files_[slot].data = data ? static_cast<const unsigned char*>(data)
                             : reinterpret_cast<const unsigned char*>("");
    files_[slot].size = data ? size : 0;
  }
  void remove(const char* name) {
    for (int i = 0; i < kMemoryFiles; ++i)
      if (files_[i].data && (!name || files_[i].name == name)) {
        // Open descriptors hold the slot's index and would read another file once the slot is
        // reused, so they are closed with it.
        for (Open& o : open_)
          if (o.file == i) o.file = -1;
        files_[i].data = nullptr;
        files_[i].name.clear();
      }
  }

  FileSystem* devices() { return devices_ ? devices_ : &platformFiles_; }
  void setDevices(FileSystem* d) { devices_ = d; }

 private:
  struct Open {
    int file = -1;
    std::size_t position = 0;
  };
  // Null for a number outside the memory range or not open, which sends the caller on to the
  // devices.
  Open* find(int fd) {
    int d = fd - kMemoryDescriptorBase;
    if (d < 0 || d >= kOpenFiles || open_[d].file < 0) return nullptr;
    return &open_[d];
  }

  MemoryFile files_[kMemoryFiles];
  Open open_[kOpenFiles];
  FileSystem* devices_ = nullptr;
  DeviceFiles platformFiles_;
};

MemoryFiles& memoryFiles() {
  static MemoryFiles files;
  return files;
}

}  // namespace

FileSystem& deviceFiles() { return *memoryFiles().devices(); }
FileSystem& fileSystem() { return memoryFiles(); }
// Null brings the platform's files back. The object isn't owned and must outlive its use; it must
// not be fileSystem() itself, whose open would then call itself without end.
void setDeviceFiles(FileSystem* files) { memoryFiles().setDevices(files); }

void addMemoryFile(const char* name, const void* data, std::size_t size) {
  memoryFiles().add(name, data, size);
}
void removeMemoryFile(const char* name) {
  // A null name would remove every file in remove, so it is stopped here.
  if (name) memoryFiles().remove(name);
}
void removeAllMemoryFiles() { memoryFiles().remove(nullptr); }

}  // namespace Qz
