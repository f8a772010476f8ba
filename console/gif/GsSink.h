// What the GIF hands to the GS: register writes and image data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gif {

class GsSink {
 public:
  virtual ~GsSink() = default;
  // A general register write: from A+D, REGLIST, or a PACKED register after the
  // GIF's conversion (RGBAQ takes Q from the last PACKED ST; XYZF2/XYZ2 with the
  // ADC bit become XYZF3/XYZ3).
  virtual void writeRegister(uint8_t address, uint64_t value) = 0;
  // IMAGE mode data for a host-to-local transfer, in order, 64 bits at a time.
  virtual void writeImage(const uint64_t* data, std::size_t doublewords) = 0;
  // A local-to-host transfer's data, read out through the GIF: fills at most
  // `doublewords` and returns how many it wrote (0 when nothing is pending).
  virtual std::size_t readImage(uint64_t* out, std::size_t doublewords) {
    (void)out;
    (void)doublewords;
    return 0;
  }
  // The console's GS took a vertical blank: sinks that stand in front of it
  // (stream recorders, traces) note it in their record.
  virtual void noteVblank() {}
};

// The GS that paths 1, 2 and 3 deliver to; none until one is attached.
void setGsSink(GsSink* sink);
GsSink* gsSink();

}  // namespace gif
