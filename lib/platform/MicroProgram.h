// A vector-unit micro-program: a range of 64-bit instructions of the program
// image, uploaded once to micro-memory address 0 through a DMA packet.
#pragma once

#include <cstdint>

namespace Psx2 {
class Packet;
}

class MicroProgram {
 public:
  MicroProgram(int32_t unit, const void* start, const void* end);

  // Appends the upload to the packet the first time; returns the program's
  // micro-memory address (0).
  int32_t load(Psx2::Packet& packet);

  int32_t unit() const { return unit_; }
  const void* start() const { return start_; }
  const void* end() const { return end_; }
  bool loaded() const { return loaded_ != 0; }
  int32_t address() const { return address_; }
  uint32_t doublewords() const {
    return static_cast<uint32_t>((static_cast<const uint8_t*>(end_) - static_cast<const uint8_t*>(start_)) / 8);
  }

 private:
  int32_t unit_;
  const void* start_;
  const void* end_;
  uint32_t loaded_ = 0;
  int32_t address_ = -1;
};
