// A GS trace: while it lives it is the GIF's sink, records every register
// write (and counts image data and vertical blanks), and passes everything on
// to the console's GS, so drawing goes on as usual.
//
//   lumotest::GsTrace trace;
//   ... send a packet ...
//   EXPECT_EQ(trace.last(0x47), 0x50002u);   // TEST_1 as the GS took it
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/gif/GsSink.h"
#include "tools/testsupport/PacketReader.h"

namespace lumotest {

class GsTrace : public gif::GsSink {
 public:
  GsTrace();
  ~GsTrace() override;
  GsTrace(const GsTrace&) = delete;
  GsTrace& operator=(const GsTrace&) = delete;

  void writeRegister(uint8_t address, uint64_t value) override;
  void writeImage(const uint64_t* data, std::size_t doublewords) override;
  std::size_t readImage(uint64_t* out, std::size_t doublewords) override;
  void noteVblank() override { ++vblanks_; }

  const std::vector<GsRegisterWrite>& writes() const { return writes_; }
  std::vector<uint64_t> valuesOf(uint8_t address) const { return lumotest::valuesOf(writes_, address); }
  uint64_t last(uint8_t address, uint64_t fallback = ~uint64_t(0)) const {
    return lastValue(writes_, address, fallback);
  }
  std::size_t count(uint8_t address) const { return valuesOf(address).size(); }
  std::size_t imageDoublewords() const { return image_; }
  std::size_t vblanks() const { return vblanks_; }
  void clear();

 private:
  gif::GsSink* previous_;
  gif::GsSink* next_;
  std::vector<GsRegisterWrite> writes_;
  std::size_t image_ = 0;
  std::size_t vblanks_ = 0;
};

}  // namespace lumotest
