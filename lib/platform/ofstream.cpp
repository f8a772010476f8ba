/*
 * Formats values into a small stack buffer and hands the bytes to the file device through write().
 * Operators return the stream and report no error; a short write is remembered instead and makes
 * close() return false. The caller must therefore call close() itself to learn whether the file is
 * complete, as the destructor discards the result.
 */
#include "lib/platform/ofstream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lib/platform/IO.h"

namespace Psx2 {

ofstream::ofstream(const char* name) { open(name); }

ofstream::~ofstream() {
  if (descriptor_ >= 0) Psx2::close(descriptor_);
}

void ofstream::open(const char* name) {
  if (descriptor_ >= 0) close();
  descriptor_ = Psx2::open(name, kWriteNew);
  // A short write to an earlier file must not fail the close of this one.
  shortWrite_ = false;
}

bool ofstream::close() {
  if (descriptor_ < 0) return false;
  const bool closed = Psx2::close(descriptor_) >= 0;
  descriptor_ = -1;
  return closed && !shortWrite_;
}

int32_t ofstream::tell() { return Psx2::lseek(descriptor_, 0, 1); }

int32_t ofstream::write(const void* bytes, int32_t n) {
  if (descriptor_ < 0) return -1;
  const int32_t written = Psx2::write(descriptor_, bytes, n);
  // A device error counts as short too, since its negative result differs from n.
  if (written != n) shortWrite_ = true;
  return written;
}

ofstream& ofstream::format(const char* pattern, ...) {
  char work[kWorkBuffer];
  va_list args;
  va_start(args, pattern);
  int n = std::vsnprintf(work, sizeof work, pattern, args);
  va_end(args);
  // vsnprintf returns the untruncated length, so the count is capped at the 255 characters held.
  // The longest vector of finite floats takes 145.
  if (n > 0) write(work, n < kWorkBuffer ? n : kWorkBuffer - 1);
  return *this;
}

ofstream& ofstream::operator<<(int32_t value) { return format("%d", value); }
ofstream& ofstream::operator<<(uint32_t value) { return format("%u", value); }

ofstream& ofstream::operator<<(char value) {
  write(&value, 1);
  return *this;
}

ofstream& ofstream::operator<<(float value) { return format("%f", static_cast<double>(value)); }

ofstream& ofstream::operator<<(const char* text) {
  if (text) write(text, static_cast<int32_t>(std::strlen(text)));
  return *this;
}

ofstream& ofstream::operator<<(const rt::string& text) { return *this << text.c_str(); }

ofstream& ofstream::operator<<(const void* pointer) { return format("%p", pointer); }

ofstream& ofstream::writeVector(float x, float y, float z) {
  return format("[%f,%f,%f]", static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
}

ofstream& ofstream::writeBox(bool valid, const float* minimum, const float* maximum) {
  // The corners are read only for a valid box, so null pointers are accepted here.
  if (!valid || !minimum || !maximum) return *this << "{ INVALID BBOX }";
  *this << "{";
  writeVector(minimum[0], minimum[1], minimum[2]);
  *this << ",";
  writeVector(maximum[0], maximum[1], maximum[2]);
  return *this << "}";
}

}  // namespace Psx2
