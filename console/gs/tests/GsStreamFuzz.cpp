#include "console/gs/tests/GsStreamFuzz.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/tests/FuzzCorpus.h"
#include "console/gs/Display.h"
#include "console/gs/Gs.h"
#include "console/gs/GsStream.h"
#include "console/gs/Registers.h"

namespace {

uint64_t field(uint64_t v, int at, int bits) { return (v >> at) & ((uint64_t(1) << bits) - 1); }
uint64_t withField(uint64_t v, int at, int bits, uint64_t x) {
  uint64_t mask = ((uint64_t(1) << bits) - 1) << at;
  return (v & ~mask) | (x << at & mask);
}

// Keeps each input's drawing small, so that an input costs milliseconds, not
// seconds: scissor windows and transfer rectangles of at most 64 x 64 pixels,
// textures of at most 64 x 64 texels. Everything else is replayed as it is.
void shrink(std::vector<uint8_t>& stream) {
  std::size_t at = 8;
  while (at < stream.size()) {
    uint8_t type = stream[at];
    if (type == 'R' && at + 10 <= stream.size()) {
      uint8_t address = stream[at + 1];
      uint64_t v;
      std::memcpy(&v, &stream[at + 2], 8);
      if (address == gs::SCISSOR_1 || address == gs::SCISSOR_2) {
        v = withField(v, 16, 11, std::min(field(v, 16, 11), field(v, 0, 11) + 63));
        v = withField(v, 48, 11, std::min(field(v, 48, 11), field(v, 32, 11) + 63));
      } else if (address == gs::TRXREG) {
        v = withField(withField(v, 0, 12, std::min<uint64_t>(field(v, 0, 12), 64)), 32, 12,
                      std::min<uint64_t>(field(v, 32, 12), 64));
      } else if (address == gs::TEX0_1 || address == gs::TEX0_2) {
        v = withField(withField(v, 26, 4, std::min<uint64_t>(field(v, 26, 4), 6)), 30, 4,
                      std::min<uint64_t>(field(v, 30, 4), 6));
      }
      std::memcpy(&stream[at + 2], &v, 8);
      at += 10;
    } else if (type == 'I' && at + 5 <= stream.size()) {
      uint32_t count;
      std::memcpy(&count, &stream[at + 1], 4);
      at += 5 + uint64_t(count) * 8;
    } else if (type == 'P') {
      at += 13;
    } else if (type == 'V') {
      at += 1;
    } else {
      break;  // a broken record: the replay reports it
    }
  }
}

}  // namespace

int gsStreamFuzzOne(const uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/drav-gs-fuzz-" + std::to_string(::getpid()) + ".gsstream";
  std::vector<uint8_t> stream(data, data + size);
  shrink(stream);
  fuzzcorpus::writeFile(path, stream.data(), stream.size());
  ee::ConsoleCapture quiet;
  gs::Gs gs;
  gs::ReplayStats stats;
  std::string error;
  gs::replayStream(path, gs, stats, error);
  // Gone at once: a fuzz run that is stopped runs no exit handlers.
  std::remove(path.c_str());
  gs::Picture picture;
  gs::readDisplay(gs, picture);
  return 0;
}

#ifdef DRAV_FUZZ_TARGET
#include "console/ee/FuzzMain.h"

int fuzzTarget(const uint8_t* data, std::size_t size) { return gsStreamFuzzOne(data, size); }
#endif
