/*
 * Takes over the GIF's sink for the life of a trace, notes register and image writes before
 * handing them to the console's GS, and puts the earlier sink back at the end.
 */
#include "tools/testsupport/GsTrace.h"

#include "console/gs/Gs.h"
#include "console/gs/Screen.h"

namespace lumotest {

GsTrace::GsTrace() : previous_(gif::gsSink()), next_(&gs::consoleGs()) { gif::setGsSink(this); }

// Without an earlier sink the console's GS is installed.
GsTrace::~GsTrace() { gif::setGsSink(previous_ && previous_ != this ? previous_ : next_); }

void GsTrace::writeRegister(uint8_t address, uint64_t value) {
  writes_.push_back({address, value});
  next_->writeRegister(address, value);
}

void GsTrace::writeImage(const uint64_t* data, std::size_t doublewords) {
  image_ += doublewords;
  next_->writeImage(data, doublewords);
}

std::size_t GsTrace::readImage(uint64_t* out, std::size_t doublewords) { return next_->readImage(out, doublewords); }

void GsTrace::clear() {
  writes_.clear();
  image_ = 0;
  vblanks_ = 0;
}

}  // namespace lumotest
