// VU0 macro mode: the main processor's coprocessor instructions on VU0.
//
// The register moves (LQC2/SQC2 between memory and vf registers, CTC2/CFC2 for
// vi0 to vi15 and CMSAR0), the stores and loads of VU0 data memory through an
// integer register that then advances (VSQI/VLQI), and the calls of the unit's
// micro-program routines (VCALLMS with the entry in the instruction,
// VCALLMSR with the entry in CMSAR0). Entries are instruction indexes, as the
// routines are registered. A call runs its routine to the end before it
// returns, so the interlocked read (CFC2.I) never has to wait.
#pragma once

#include <cstdint>

namespace vu::macro {

// Control register numbers of CTC2/CFC2 beyond vi0 to vi15.
constexpr int kCmsar0 = 27;

// vf registers from and to 16 bytes of memory (x, y, z, w); vf0 keeps
// (0, 0, 0, 1).
void lqc2(int vf, const void* from);
void sqc2(void* to, int vf);
// vf registers as four floats.
void setVf(int vf, float x, float y, float z, float w);

// vi0 to vi15 (16 bits; vi0 keeps 0) and CMSAR0; any other control register
// is a fatal error of the stand-in.
void ctc2(int reg, uint32_t value);
uint32_t cfc2(int reg);
// The interlocked form: waits for the running micro-program to end.
uint32_t cfc2i(int reg);

// VSQI vf, (vi++): stores vf at the data-memory qword that vi names, then
// increments vi. VLQI vf, (vi++) loads.
void vsqi(int vf, int vi);
void vlqi(int vf, int vi);

void vcallms(uint32_t entry);
void vcallmsr();

}  // namespace vu::macro
