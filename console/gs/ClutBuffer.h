// The GS's colour-table buffer: 512 halfwords that CLUT loads fill from local
// memory and that indexed textures read.
#pragma once

#include <cstdint>

#include "console/gs/LocalMemory.h"
#include "console/gs/Registers.h"

namespace gs {

class ClutBuffer {
 public:
  // Loads the table TEX0 describes (CBP, CPSM, CSM, CSA; the entry count from
  // PSM), with TEXCLUT for CSM2.
  void load(const LocalMemory& mem, Tex0 tex0, uint64_t texclut);
  // The local memory pages that load reads.
  static void pages(Tex0 tex0, uint64_t texclut, uint32_t& first, uint32_t& count);
  // The colour of index `index` as RGBA, as TEX0's CPSM and CSA read it.
  uint32_t color(uint32_t index, Tex0 tex0, Texa texa) const;
  // Changes whenever a load changes the contents.
  uint32_t version() const { return version_; }

 private:
  uint16_t halfwords_[512] = {};
  uint32_t version_ = 0;
};

}  // namespace gs
