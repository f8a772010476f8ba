/*
 * Carries out the macro-mode instructions directly on unit 0 and keeps no state of its own.
 * Register numbers are range-checked first because the unit's accessors mask them, so vf32 would
 * otherwise land on vf0. Writes to vf0 and vi0 are dropped here, which keeps the constants intact
 * between routine calls.
 */
#include "console/vu/Macro.h"

#include <cstring>

#include "console/ee/Console.h"
#include "console/vu/VectorUnit.h"

namespace vu::macro {

namespace {

VectorUnit& vu0() { return unit(0); }

int checkedVf(int vf, const char* op) {
  if (vf < 0 || vf > 31) ee::fatalHostError("%s names vf%d: VU0 has vf0 to vf31", op, vf);
  return vf;
}

int checkedVi(int vi, const char* op) {
  if (vi < 0 || vi > 15) ee::fatalHostError("%s names vi%d: VU0 has vi0 to vi15", op, vi);
  return vi;
}

}  // namespace

void lqc2(int vf, const void* from) {
  // The check comes before the early return, so a bad number is fatal before the source is read.
  if (checkedVf(vf, "LQC2") == 0) return;
  std::memcpy(vu0().vf(vf), from, 16);
}

void sqc2(void* to, int vf) { std::memcpy(to, vu0().vf(checkedVf(vf, "SQC2")), 16); }

void setVf(int vf, float x, float y, float z, float w) {
  const float q[4] = {x, y, z, w};
  lqc2(vf, q);
}

void ctc2(int reg, uint32_t value) {
  if (reg == kCmsar0) {
    vu0().registers().cmsar0 = static_cast<uint16_t>(value);
    return;
  }
  if (reg < 0 || reg > 15) ee::fatalHostError("CTC2 to VU0 control register %d, which the stand-in does not hold", reg);
  if (reg != 0) vu0().vi(reg) = static_cast<uint16_t>(value);
}

uint32_t cfc2(int reg) {
  if (reg == kCmsar0) return vu0().registers().cmsar0;
  if (reg < 0 || reg > 15)
    ee::fatalHostError("CFC2 from VU0 control register %d, which the stand-in does not hold", reg);
  return vu0().vi(reg);
}

// Every call has ended when it returns: nothing to wait for.
uint32_t cfc2i(int reg) { return cfc2(reg); }

void vsqi(int vf, int vi) {
  VectorUnit& u = vu0();
  // A reference, so the increment below lands in the register. It counts in qwords and is not
  // wrapped to the memory size; dataQword does that.
  uint16_t& address = u.vi(checkedVi(vi, "VSQI"));
  std::memcpy(u.dataQword(address), u.vf(checkedVf(vf, "VSQI")), 16);
  if (vi != 0) ++address;
}

void vlqi(int vf, int vi) {
  VectorUnit& u = vu0();
  uint16_t& address = u.vi(checkedVi(vi, "VLQI"));
  // A load into vf0 is dropped, but the address still advances.
  if (checkedVf(vf, "VLQI") != 0) std::memcpy(u.vf(vf), u.dataQword(address), 16);
  if (vi != 0) ++address;
}

void vcallms(uint32_t entry) { vu0().start(entry, 0, 0); }

void vcallmsr() { vu0().start(vu0().registers().cmsar0, 0, 0); }

}  // namespace vu::macro
