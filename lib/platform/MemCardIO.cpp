/*
 * Runs memory-card files on a library whose requests complete later: each request is handed to
 * finish, which waits for its result before the code goes on. An open object tracks its own
 * position and size, so eof and tell ask the card nothing. Opening first tests the card, then
 * builds the path, and claims a descriptor last. The removal and size functions work from a name
 * alone and use no object.
 */
#include "lib/platform/MemCardIO.h"

#include <cstdio>
#include <cstring>

#include "console/iop/MemoryCard.h"

namespace Psx2 {

namespace {

MemCardIO objects[MemCardIO::kObjects];

// The completion of a request the library took; false when it refused it.
bool finish(int request, int* result) {
  // A negative return means no request was started, so there is nothing to wait for. Mode 0 of
  // sceMcSync blocks until the running request is done.
  if (request < 0) return false;
  int command = 0;
  return sceMcSync(0, &command, result) == 1;
}

// The port of "memN$..." (0 or 1), or -1.
int32_t portOf(const char* name) {
  if (!name || std::strncmp(name, "mem", 3) != 0) return -1;
  // The tests stop at the first mismatch, so a name that ends after "mem" is not read past its
  // terminator.
  if ((name[3] != '0' && name[3] != '1') || name[4] != '$') return -1;
  return name[3] - '0';
}

bool cardUsable(int32_t port) {
  int type = 0, freeClusters = 0, format = 0, result = 0;
  if (!finish(sceMcGetInfo(port, 0, &type, &freeClusters, &format), &result)) return false;
  // A result of -1 passes as well as 0 and above; type and format must also fit, so a card that
  // answers can still be refused.
  return result >= -1 && type == 2 && format != 0;
}

// The file's path on the card: the memory-card directory, "/", the name.
bool cardPath(const char* name, char* out, std::size_t size) {
  // The 5 skipped characters are "mem0$": with the default directory, "mem0$A" gives
  // "BASLUS-12345Temp/A". A path that would be cut counts as a failure.
  int n = std::snprintf(out, size, "%s/%s", IO::memCardDirectory(), name + 5);
  return n > 0 && static_cast<std::size_t>(n) < size;
}

// The size from the file's directory entry; false when there is none or it
// is a directory's.
bool entrySize(int32_t port, const char* path, int32_t* size) {
  sceMcTblGetDir entry{};
  int result = 0;
  if (!finish(sceMcGetDir(port, 0, path, 0, 1, &entry), &result) || result <= 0) return false;
  if (entry.attributes & 0x8000u) return false;
  *size = entry.fileSizeByte > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(entry.fileSizeByte);
  return true;
}

}  // namespace

MemCardIO* MemCardIO::getNew() {
  for (MemCardIO& object : objects)
    if (!object.inUse) return &object;
  return nullptr;
}

void MemCardIO::closeAll() {
  for (MemCardIO& object : objects)
    if (object.inUse) object.close();
}

int32_t MemCardIO::open(const char* fileName, int32_t mode) {
  port = portOf(fileName);
  if (port < 0 || !cardUsable(port)) return -1;
  char path[kNameSize];
  if (!cardPath(fileName, path, sizeof path) || !setName(fileName)) return -1;
  int result = 0;
  // The result is ignored because the directory usually exists already; if it is really missing,
  // the open below fails.
  if (mode & kWrite) finish(sceMcMkdir(port, 0, IO::memCardDirectory()), &result);
  if (!entrySize(port, path, &size)) {
    size = 0;
    // Without the create bit, a write to a file not yet on the card would find nothing to open.
    if (mode & kWrite) mode |= kCreate;
  }
  // The mask passes the read, write and create bits: 0x602 becomes 0x202.
  if (!finish(sceMcOpen(port, 0, path, mode & 0x203), &result) || result < 0) return -1;
  int32_t descriptor = add(this);
  if (descriptor < 0) {
    // The card's file is open by now and must be closed again, or its card descriptor would be
    // lost. The argument is read before finish overwrites `result`.
    finish(sceMcClose(result), &result);
    return -1;
  }
  cardDescriptor = result;
  position = 0;
  inUse = 1;
  return descriptor;
}

int32_t MemCardIO::close() {
  if (!inUse) return -1;
  // A failed close of a file opened for writing has kept the card's file as it was.
  int result = 0;
  bool closed = finish(sceMcClose(cardDescriptor), &result) && result >= 0;
  // The slot is released whatever the card answered, so a failed close cannot be repeated.
  remove(this);
  inUse = 0;
  cardDescriptor = -1;
  return closed ? 0 : -1;
}

int32_t MemCardIO::read(void* buffer, int32_t count) {
  if (!inUse) return -1;
  int result = 0;
  // An error and the end of the file both give 0, and the position then stays put.
  if (!finish(sceMcRead(cardDescriptor, buffer, count), &result) || result <= 0) return 0;
  position += result;
  return result;
}

int32_t MemCardIO::write(const void* buffer, int32_t count) {
  if (!inUse) return -1;
  int result = 0;
  if (!finish(sceMcWrite(cardDescriptor, buffer, count), &result) || result <= 0) return 0;
  position += result;
  // The size grows when a write passes the end: at position 90 of 100, writing 20 bytes makes it
  // 110, while 5 bytes leave it at 100.
  if (position > size) size = position;
  return result;
}

int32_t MemCardIO::eof() {
  if (!inUse) return -1;
  // True as soon as the position reaches the size, so an empty file is at its end from the start.
  return position >= size;
}

int32_t MemCardIO::lseek(int32_t offset, int32_t whence) {
  if (!inUse || whence < 0 || whence > 2) return -1;
  // With size 100, whence 2 and offset 10 lead to 90. The sum is made in 64 bits, so it cannot
  // overflow before the range test.
  int64_t at = whence == 0 ? offset : whence == 1 ? int64_t{position} + offset : int64_t{size} - offset;
  if (at < 0 || at > 0x7FFFFFFF) return -1;
  int result = 0;
  // The card is given the absolute position, whatever the whence was, and `position` moves after
  // it agrees, which keeps the two in step.
  if (!finish(sceMcSeek(cardDescriptor, static_cast<int>(at), 0), &result) || result < 0) return -1;
  position = static_cast<int32_t>(at);
  return position;
}

int32_t MemCardIO::tell() { return inUse ? position : -1; }

int32_t MemCardIO::removeFile(const char* fileName) {
  int32_t cardPort = portOf(fileName);
  if (cardPort < 0 || !cardUsable(cardPort)) return -1;
  char path[kNameSize];
  if (!cardPath(fileName, path, sizeof path)) return -1;
  int result = 0;
  if (!finish(sceMcDelete(cardPort, 0, path), &result)) return -1;
  return result >= -1 ? 0 : -1;
}

int32_t MemCardIO::fileSize(const char* fileName) {
  int32_t cardPort = portOf(fileName);
  if (cardPort < 0) return -1;
  if (!cardUsable(cardPort)) return 0;
  char path[kNameSize];
  int32_t bytes = 0;
  // A size is stored on this path alone; on failure the caller's value is untouched.
  if (!cardPath(fileName, path, sizeof path) || !entrySize(cardPort, path, &bytes)) return 0;
  return bytes;
}

}  // namespace Psx2
