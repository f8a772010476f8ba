/*
 * Wraps the platform's file calls as IO objects from a fixed table. getNew finds an idle object,
 * open gives it both a platform descriptor and one from add, and the other calls pass through to
 * the platform one. The platform keeps the position; size is tracked here so that eof can compare
 * the two.
 */
#include "lib/platform/HostIO.h"

#include "console/iop/FileCalls.h"

namespace Psx2 {

void countHostOpen();

namespace {
HostIO objects[HostIO::kObjects];
}

HostIO* HostIO::getNew() {
  for (HostIO& object : objects)
    if (!object.inUse) return &object;
  return nullptr;
}

void HostIO::closeAll() {
  for (HostIO& object : objects) object.close();
}

int32_t HostIO::open(const char* fileName, int32_t mode) {
  countHostOpen();
  inUse = 0;
  if (!setName(resolvePath(fileName).c_str())) return -1;
  int32_t fd = sceOpen(name, mode);
  if (fd < 0) return -1;
  int32_t descriptor = add(this);
  if (descriptor < 0) {
    // Without a descriptor from add the object never becomes inUse, so close would not release fd
    // later.
    sceClose(fd);
    return -1;
  }
  platformDescriptor = fd;
  inUse = 1;
  size = sceLseek(fd, 0, iop::kSeekEnd);
  if (size < 0) size = 0;
  sceLseek(fd, 0, iop::kSeekSet);
  return descriptor;
}

int32_t HostIO::close() {
  if (!inUse) return -1;
  remove(this);
  inUse = 0;
  int32_t result = sceClose(platformDescriptor);
  platformDescriptor = -1;
  return result;
}

int32_t HostIO::read(void* buffer, int32_t count) {
  if (!inUse) return -1;
  return sceRead(platformDescriptor, buffer, count);
}

int32_t HostIO::write(const void* buffer, int32_t count) {
  if (!inUse) return -1;
  int32_t written = sceWrite(platformDescriptor, buffer, count);
  if (written > 0) {
    // Writing 20 bytes at 90 in a 100-byte file moves size to 110; rewriting inside the file
    // leaves it alone.
    int32_t at = sceLseek(platformDescriptor, 0, iop::kSeekCur);
    if (at > size) size = at;
  }
  return written;
}

int32_t HostIO::eof() {
  if (!inUse) return -1;
  return sceLseek(platformDescriptor, 0, iop::kSeekCur) == size;
}

int32_t HostIO::lseek(int32_t offset, int32_t whence) {
  if (!inUse) return -1;
  int32_t at = sceLseek(platformDescriptor, offset, whence);
  return at < 0 ? -1 : at;
}

int32_t HostIO::tell() {
  if (!inUse) return -1;
  return sceLseek(platformDescriptor, 0, iop::kSeekCur);
}

}  // namespace Psx2
