/*
 * Turns file operations into remote calls: a request is packed into a static buffer, sent through
 * one lazily made client, and its reply is checked before the object changes. An object keeps just
 * the service's descriptor, since the file position lives at the service. The buffers and the
 * client are shared by all objects, so one call has to finish before the next request is packed.
 */
#include "lib/platform/IOPIO.h"

#include <cstring>

namespace Psx2 {

namespace {

IOPIO objects[IOPIO::kObjects];
IOP::RpcClient* rpc = nullptr;
alignas(64) uint8_t shortBuffer[IOPIO::kShortBufferSize];
// A full write fills this exactly: two header words and 1016 data bytes make 1024. A read reply
// needs 4 + 1016.
alignas(64) uint8_t dataBuffer[IOPIO::kDataBufferSize];

// Copying bytes lets a word sit at any place in a byte buffer without alignment or aliasing
// trouble.
void putWord(uint8_t* at, int32_t value) { std::memcpy(at, &value, 4); }
int32_t getWord(const uint8_t* at) {
  int32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

// Copies the name after "iop$" behind `offset` bytes of the short buffer; the
// request's length, or -1 when it does not fit.
int32_t putName(const char* name, int32_t offset) {
  if (!name || std::strncmp(name, "iop$", 4) != 0) return -1;
  std::size_t n = std::strlen(name + 4);
  // Behind the mode word of an open, 252 bytes remain, so the name may have 251 characters after
  // "iop$"; with offset 0 it may have 255.
  if (n + 1 > static_cast<std::size_t>(IOPIO::kShortBufferSize - offset)) return -1;
  std::memcpy(shortBuffer + offset, name + 4, n + 1);
  return static_cast<int32_t>(offset + n + 1);
}

}  // namespace

// The result is never null, but it may still be unbound when the bind did not succeed; the next
// use then tries again.
IOP::RpcClient* IOPIO::client() {
  if (!rpc) rpc = new IOP::RpcClient();
  if (!rpc->isBound()) rpc->bind(kServer, 0);
  return rpc;
}

void IOPIO::dropClient() {
  delete rpc;
  rpc = nullptr;
}

// Nothing is reserved here: until open sets inUse, a second request returns the same object.
IOPIO* IOPIO::getNew() {
  client();
  for (IOPIO& object : objects)
    if (!object.inUse) return &object;
  return nullptr;
}

void IOPIO::closeAll() {
  for (IOPIO& object : objects)
    if (object.inUse) object.close();
}

int32_t IOPIO::serviceCall(uint32_t function) {
  if (function == 1) {
    // The objects are freed locally, without a close call for each, before the reset goes out. A
    // later close through an old descriptor finds an empty slot and gives -1.
    for (IOPIO& object : objects) {
      if (object.inUse) remove(&object);
      object.inUse = 0;
      object.remoteDescriptor = -1;
    }
  }
  return client()->call(function, nullptr, 0);
}

// Three words are stored each time, but `words` decides how many travel: 1 sends 4 bytes, the
// seek's 3 send 12.
int32_t IOPIO::shortCall(uint32_t function, int32_t words, int32_t w1, int32_t w2) {
  putWord(shortBuffer, remoteDescriptor);
  putWord(shortBuffer + 4, w1);
  putWord(shortBuffer + 8, w2);
  return client()->call(function, shortBuffer, static_cast<uint32_t>(4 * words));
}

int32_t IOPIO::open(const char* fileName, int32_t mode) {
  if ((mode & 3) == 3) return -1;
  // The service is told 1 for reading and 0 otherwise: kWriteNew (0x602) sends 0, and its create
  // and truncate bits are not passed on.
  putWord(shortBuffer, mode & kRead ? 1 : 0);
  int32_t length = putName(fileName, 4);
  if (length < 0 || !setName(fileName)) return -1;
  int32_t reply = client()->call(2, shortBuffer, static_cast<uint32_t>(length));
  if (client()->lastCallFailed() || reply < 0) return -1;
  int32_t descriptor = add(this);
  // The service has already opened the file, so it must be closed there or it would stay open.
  // shortCall takes the descriptor from the member, hence the brief assignment.
  if (descriptor < 0) {
    remoteDescriptor = reply;
    shortCall(3, 1);
    remoteDescriptor = -1;
    return -1;
  }
  remoteDescriptor = reply;
  inUse = 1;
  return descriptor;
}

int32_t IOPIO::close() {
  if (!inUse) return -1;
  // A failed close of a file opened for writing has kept the old file.
  int32_t reply = shortCall(3, 1);
  bool failed = client()->lastCallFailed() || reply < 0;
  // The object and its slot are released even after a failed close, so a retry gives -1.
  remove(this);
  inUse = 0;
  remoteDescriptor = -1;
  return failed ? -1 : 0;
}

int32_t IOPIO::read(void* buffer, int32_t count) {
  if (!inUse) return -1;
  if (count <= 0) return 0;
  int32_t total = 0;
  while (total < count) {
    // A count of 2500 is asked for as 1016, 1016 and 468 bytes. A failed call ends the loop with
    // what has arrived so far, so a failure at the start gives 0, not -1.
    int32_t ask = count - total < kChunk ? count - total : kChunk;
    putWord(shortBuffer, remoteDescriptor);
    putWord(shortBuffer + 4, ask);
    if (client()->call(4, shortBuffer, 8, dataBuffer, kDataBufferSize) < 0) break;
    int32_t got = getWord(dataBuffer);
    // Never more than asked, whatever the reply says.
    if (got < 0) got = 0;
    if (got > ask) got = ask;
    std::memcpy(static_cast<uint8_t*>(buffer) + total, dataBuffer + 4, static_cast<size_t>(got));
    total += got;
    // A short answer means there is no more data for now, so no further call is made.
    if (got < ask) break;
  }
  return total;
}

int32_t IOPIO::write(const void* buffer, int32_t count) {
  if (!inUse) return -1;
  if (count <= 0) return 0;
  int32_t total = 0;
  while (total < count) {
    int32_t chunk = count - total < kChunk ? count - total : kChunk;
    putWord(dataBuffer, remoteDescriptor);
    putWord(dataBuffer + 4, chunk);
    std::memcpy(dataBuffer + 8, static_cast<const uint8_t*>(buffer) + total, static_cast<size_t>(chunk));
    uint8_t reply[4];
    if (client()->call(5, dataBuffer, static_cast<uint32_t>(chunk + 8), reply, 4) < 0) break;
    int32_t wrote = getWord(reply);
    if (wrote < 0) wrote = 0;
    if (wrote > chunk) wrote = chunk;
    // The total holds confirmed bytes alone; a caller detects a partial write by comparing it with
    // the count.
    total += wrote;
    if (wrote < chunk) break;
  }
  return total;
}

int32_t IOPIO::eof() {
  if (!inUse) return -1;
  int32_t reply = shortCall(8, 1);
  return client()->lastCallFailed() ? -1 : reply;
}

int32_t IOPIO::lseek(int32_t offset, int32_t whence) {
  if (!inUse) return -1;
  int32_t reply = shortCall(6, 3, offset, whence);
  return client()->lastCallFailed() || reply < 0 ? -1 : reply;
}

int32_t IOPIO::tell() {
  if (!inUse) return -1;
  int32_t reply = shortCall(7, 1);
  return client()->lastCallFailed() ? -1 : reply;
}

int32_t IOPIO::removeFile(const char* fileName) {
  int32_t length = putName(fileName, 0);
  if (length < 0) return -1;
  int32_t reply = client()->call(11, shortBuffer, static_cast<uint32_t>(length));
  return client()->lastCallFailed() ? -1 : reply;
}

// Failures give 0 here, where removeFile gives -1, so an empty file and a missing one look the
// same.
int32_t IOPIO::fileSize(const char* fileName) {
  int32_t length = putName(fileName, 0);
  if (length < 0) return 0;
  int32_t reply = client()->call(12, shortBuffer, static_cast<uint32_t>(length));
  return client()->lastCallFailed() || reply < 0 ? 0 : reply;
}

}  // namespace Psx2
