// Writing text files through the file devices: every operator is one device
// write, so the file is complete between calls.
#pragma once

#include <cstdint>

#include "lib/math/Box.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

namespace Psx2 {

class ofstream {
 public:
  static constexpr int32_t kWorkBuffer = 256;

  explicit ofstream(const char* name);
  ~ofstream();
  ofstream(const ofstream&) = delete;
  ofstream& operator=(const ofstream&) = delete;

  // Opens for writing, creating or truncating the file.
  void open(const char* name);
  // False when the stream was not open, a write fell short or the device
  // could not close the file (a replaced file then keeps its old bytes).
  bool close();
  bool fail() const { return descriptor_ < 0; }
  int32_t tell();
  // Returns what the device wrote (-1 when the stream is not open).
  int32_t write(const void* bytes, int32_t n);

  ofstream& operator<<(int32_t value);
  ofstream& operator<<(uint32_t value);
  ofstream& operator<<(char value);
  ofstream& operator<<(float value);
  ofstream& operator<<(const char* text);
  ofstream& operator<<(const rt::string& text);
  ofstream& operator<<(const void* pointer);
  ofstream& operator<<(const Math::Vector3& v) { return writeVector(v.x, v.y, v.z); }
  ofstream& operator<<(const Math::Box& box) {
    const float lo[3] = {box.min.x, box.min.y, box.min.z}, hi[3] = {box.max.x, box.max.y, box.max.z};
    return writeBox(box.isValid(), lo, hi);
  }
  // "[x,y,z]", each "%f".
  ofstream& writeVector(float x, float y, float z);
  // "{[min],[max]}", or "{ INVALID BBOX }".
  ofstream& writeBox(bool valid, const float* minimum, const float* maximum);

 private:
  ofstream& format(const char* pattern, ...) __attribute__((format(printf, 2, 3)));
  int32_t descriptor_ = -1;
  bool shortWrite_ = false;
};

}  // namespace Psx2
