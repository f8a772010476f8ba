/*
 * Serves files of the loaded archive through descriptors, using a fixed table of objects. getNew
 * finds an idle object, open or openEntry ties it to an archive entry, and reads then copy from
 * memory and advance position. The generation noted at open lets read notice that the archive has
 * since changed.
 */
#include "lib/platform/FastIO.h"

#include <cstring>

namespace Psx2 {

namespace {
FastIO objects[FastIO::kObjects];
}

// Does not reserve the object: inUse is set by openEntry, so a second call before that returns the
// same one.
FastIO* FastIO::getNew() {
  for (FastIO& object : objects)
    if (!object.inUse) return &object;
  return nullptr;
}

void FastIO::closeAll() {
  for (FastIO& object : objects)
    if (object.inUse) object.close();
}

int32_t FastIO::open(const char* fileName, int32_t mode) {
  if (mode & kWrite) return -1;
  const FastFileEntry* found = findFastFile(fileName, currentDirectory());
  if (!found) return -1;
  return openEntry(found);
}

int32_t FastIO::openEntry(const FastFileEntry* found) {
  if (!found) return -1;
  int32_t descriptor = add(this);
  if (descriptor < 0) return -1;
  setName(fastFileName(found));
  entry = found;
  generation = fastFileGeneration();
  position = 0;
  inUse = 1;
  return descriptor;
}

int32_t FastIO::close() {
  if (!inUse) return -1;
  remove(this);
  inUse = 0;
  entry = nullptr;
  return 0;
}

int32_t FastIO::read(void* buffer, int32_t count) {
  if (!inUse) return -1;
  if (generation != fastFileGeneration()) return 0;  // the archive is gone
  if (count <= 0) return 0;
  int32_t size = static_cast<int32_t>(entry->size);
  // With size 100 and position 90, a count of 20 gives n = 10.
  int32_t n = count < size - position ? count : size - position;
  if (n <= 0) return 0;
  std::memcpy(buffer, fastFileData(entry) + position, static_cast<size_t>(n));
  position += n;
  return n;
}

int32_t FastIO::write(const void*, int32_t) { return inUse ? 0 : -1; }

int32_t FastIO::eof() {
  if (!inUse) return -1;
  return position >= static_cast<int32_t>(entry->size);
}

int32_t FastIO::lseek(int32_t offset, int32_t whence) {
  if (!inUse) return -1;
  int64_t size = entry->size;
  // The sum is 64-bit so that it cannot overflow before the clamp.
  int64_t at = whence == 0 ? offset : whence == 1 ? int64_t{position} + offset : whence == 2 ? size - offset : -1;
  if (whence < 0 || whence > 2) return -1;
  if (at < 0) at = 0;
  if (at > size) at = size;
  position = static_cast<int32_t>(at);
  return position;
}

int32_t FastIO::tell() { return inUse ? position : -1; }

}  // namespace Psx2
