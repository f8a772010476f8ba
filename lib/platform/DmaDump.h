// Text dumps of the graphics path: the DMA, VIF1 and GIF registers, DMA chains
// with the VIF codes and GIF tags they carry, qword listings of memory and of
// the vector units' memories, and a model of VIF unpacking that replays a
// chain into an image of VU memory.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/platform/Packet.h"

namespace Psx2 {

void dumpDmaState(std::ostream& out);
void printQword(std::ostream& out, const void* qword);

void dumpDmaChain(std::ostream& out, const void* tags, uint32_t length);
// The chain of a packet's record; a null record (or one with no start) prints
// that there is nothing to show.
void dumpPacketChain(const ChainRecord* record, std::ostream& out);
void dumpVifCodes(std::ostream& out, const uint32_t* words, uint32_t length);
void dumpGifData(std::ostream& out, const void* data, uint32_t qwords);
void dumpGifTag(std::ostream& out, const void* tag);

void dumpQwords(std::ostream& out, const void* qwords, uint32_t count, bool withFloats);
void dumpVu0Code(std::ostream& out, uint32_t first, uint32_t count);
void dumpVu0Data(std::ostream& out, uint32_t first, uint32_t count);
void dumpVu1Code(std::ostream& out, uint32_t first, uint32_t count);
void dumpVu1Data(std::ostream& out, uint32_t first, uint32_t count, bool withFloats);
inline void dumpVU1Memory(std::ostream& out, uint32_t first, uint32_t count, bool withFloats) {
  dumpVu1Data(out, first, count, withFloats);
}

// VIF replay into `image`, 1024 qwords of four words (addresses wrap there).
void unpackDmaChain(uint32_t* image, const void* tags, uint32_t length);
void unpackVifCodes(uint32_t* image, const uint32_t* codes, uint32_t length);

// Writes a dump text to a "host0:" file (a plain name under the data root),
// created or truncated; returns a descriptor-like result: 0 when written, -1
// when the file could not be written.
int writeDumpFile(const char* name, const char* text, std::size_t size);

}  // namespace Psx2
