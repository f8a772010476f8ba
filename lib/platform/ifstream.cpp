/*
 * Reads a file through one aligned buffer that is refilled whole whenever it runs out. The end of
 * the data is judged by comparing the bytes consumed with the size measured at opening, not by
 * what the device returns. Bytes, blocks and words all draw on the same position and count, so the
 * reading calls can be mixed freely.
 */
#include "lib/platform/ifstream.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "lib/platform/IO.h"

namespace Psx2 {

ifstream::ifstream(const char* name) { open(name); }

ifstream::~ifstream() {
  if (descriptor_ >= 0) Psx2::close(descriptor_);
  delete[] raw_;
}

void ifstream::open(const char* name) {
  if (descriptor_ >= 0) close();
  descriptor_ = Psx2::open(name, kRead);
  if (descriptor_ < 0) return;
  fileSize_ = Psx2::lseek(descriptor_, 0, 2);
  // A size that cannot be measured counts as 0, so the stream is at its end at once.
  if (fileSize_ < 0) fileSize_ = 0;
  Psx2::lseek(descriptor_, 0, 0);
  if (!raw_) raw_ = new uint8_t[kBufferSize + 64];
  // Rounds up to a 64-byte boundary, skipping 1 to 64 bytes, which the extra 64 allocated bytes
  // cover. An address ending in 0x10 moves on by 0x30.
  buffer_ = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw_) + 64) & ~uintptr_t{63});
  bufferSize_ = kBufferSize;
  // Starting at the buffer's end makes the first ready() fill it.
  position_ = kBufferSize;
  consumed_ = 0;
}

void ifstream::close() {
  if (descriptor_ >= 0) Psx2::close(descriptor_);
  descriptor_ = -1;
}

// Refills an empty buffer; false when nothing is left to hand out.
bool ifstream::ready() {
  if (!buffer_ || eof()) return false;
  if (position_ >= bufferSize_) {
    // The device's count is not needed: the file size tells where the data end.
    Psx2::read(descriptor_, buffer_, bufferSize_);
    position_ = 0;
  }
  return bufferSize_ - position_ > 0;
}

int32_t ifstream::get() {
  if (!ready()) return 0;
  ++consumed_;
  return buffer_[position_++];
}

int32_t ifstream::peek() { return ready() ? buffer_[position_] : 0; }

bool ifstream::isSpace() {
  int32_t c = peek();
  return c == ' ' || c == '\n' || c == '\r';
}

void ifstream::skipSpace() {
  while (isSpace() && !eof()) get();
}

int32_t ifstream::read(void* destination, int32_t n) {
  int32_t copied = 0;
  auto* out = static_cast<uint8_t*>(destination);
  while (copied < n && ready()) {
    int32_t piece = bufferSize_ - position_;
    if (piece > n - copied) piece = n - copied;
    // The last fill holds fewer file bytes than the buffer: with 20000 bytes, the second has 3616.
    if (piece > fileSize_ - consumed_) piece = fileSize_ - consumed_;
    std::memcpy(out + copied, buffer_ + position_, static_cast<size_t>(piece));
    position_ += piece;
    consumed_ += piece;
    copied += piece;
  }
  return copied;
}

int32_t ifstream::readWord(char* word, int32_t size) {
  skipSpace();
  int32_t length = 0;
  while (!isSpace() && !eof()) {
    int32_t c = get();
    if (length + 1 < size) word[length++] = static_cast<char>(c);
  }
  if (size > 0) word[length] = 0;
  return length;
}

ifstream& ifstream::operator>>(int32_t& value) {
  char word[kNumberWord];
  readWord(word, sizeof word);
  std::sscanf(word, "%d", &value);
  return *this;
}

ifstream& ifstream::operator>>(float& value) {
  char word[kNumberWord];
  readWord(word, sizeof word);
  std::sscanf(word, "%f", &value);
  return *this;
}

ifstream& ifstream::operator>>(rt::string& value) {
  char word[kStringWord];
  readWord(word, sizeof word);
  value = word;
  return *this;
}

}  // namespace Psx2
