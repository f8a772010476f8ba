// VU1 for tests and benchmarks: the program uploaded through MPG and VIF1 set
// up as the frame opening leaves it, and data memory written by hand.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "console/dma/Channel.h"
#include "console/gif/Gif.h"
#include "console/vif/Vif.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/platform/MicroProgram.h"
#include "lib/platform/Packet.h"

namespace vu1test {

inline uint8_t* vu1Memory(uint32_t address) { return vu::unit(1).data() + 16 * address; }
inline void setFloats(uint32_t address, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  std::memcpy(vu1Memory(address), v, 16);
}
inline void setInts(uint32_t address, int32_t x, int32_t y, int32_t z, int32_t w) {
  const int32_t v[4] = {x, y, z, w};
  std::memcpy(vu1Memory(address), v, 16);
}

// Ends the packet and sends it on channel 1; true when the chain went through.
inline bool sendPacket(Psx2::Packet& p) {
  p.end();
  p.closeTag();
  p.send(true);
  return dma::channel(1).sync() == 0;
}

// Resets VU1 and VIF1, registers and uploads the program, sets BASE 50,
// OFFSET 431 and the row register (0, 0, 1.0, 1.0).
inline bool setUpVu1() {
  vu::unit(1).reset();
  vif::vif(1).reset();
  gif::instance().reset();
  Lumo::Vu1::install();
  MicroProgram program(1, Lumo::Vu1::imageStart(), Lumo::Vu1::imageEnd());
  Psx2::Packet p(1024, 1, "vu1 set-up");
  program.load(p);
  p.cnt();
  p.put32(0x03000000 | Lumo::Vu1::kBufferA);
  p.put32(0x02000000 | Lumo::Vu1::kBufferQwords);
  const uint32_t row[4] = {0, 0, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(1.0f)};
  p.vifStrow(row);
  return sendPacket(p);
}

}  // namespace vu1test
