/*
 * Runs the VU1 program as a chain of C++ stages: install registers run at the entry addresses, and
 * run calls step with one address after another until kEnd comes back. The stages hand a batch on
 * through VU1 data memory, so each has to leave the header, vertices and counters as the next one
 * reads them. Lighting, colour and texture stages lead to a transform, which goes on to the output
 * stage or skips it when nothing can be visible. The layout checks bound the run words and
 * vertices before a stage walks them, and the packet leaves through kick.
 */
#include "lib/Lumo/Vu1Program.h"

#include <new>

#include "lib/Lumo/Vu1Internal.h"
#include "lib/util/ErrorStream.h"

namespace Lumo::Vu1 {

namespace {

KickHook kickHook = nullptr;

// The image carries no code of its own: each doubleword holds its index in
// the lower word and an upper NOP, the last one the E bit, so that a piece of
// the upload landing in the wrong place fails the unit's residency check.
uint8_t* buildImage() {
  auto* image = new (std::align_val_t(16)) uint8_t[kProgramBytes];
  for (uint32_t i = 0; i < kProgramDoublewords; ++i) {
    // The upper word is 0x000002FF up to index 1492 and 0x400002FF at index 1493, the last.
    uint32_t upper = 0x000002FF | (i + 1 == kProgramDoublewords ? 0x40000000u : 0);
    std::memcpy(image + 8 * i, &i, 4);
    std::memcpy(image + 8 * i + 4, &upper, 4);
  }
  return image;
}

const uint8_t* image() {
  // Built once and kept for the life of the process, so that imageStart, imageEnd and install all
  // refer to the same address.
  static const uint8_t* built = buildImage();
  return built;
}

// kTransformChained, kBillboardNext and kOutput are left out because other stages reach them
// through step. kEnd is listed although step has no case for it: run returns at once.
constexpr uint32_t kEntries[] = {
    kPointLit,     kPointLit2,     kLit,         kLit2,          kDiffuseAlpha,     kDiffuse,       kReflectAux,
    kReflectAux2,  kReflect,       kFill,        kFadeAlpha,     kFillFade,         kFillCoplanar,  kFillPass,
    kFadeAlphaPass, kFillFadePass, kProjected,   kProjectedCoplanar, kTexTransform, kTexTransformPass,
    kFlatColorEntry, kColorScaling, kDispatcher, kAuxCoords,   kTransform,        kCoplanar,      kCoplanarFade,
    kImmediate,    kFloatQuads,    kFloatStrips, kFloatTriangles, kBillboards,      kEnd,
};

int32_t fadeAlpha(const Context& c) { return loadWord(c.at(kTemplateFan), 3); }
int32_t constantAlpha(const Context& c) { return loadWord(c.at(kConstants), 3); }

// The entry the dispatcher goes on with.
uint32_t dispatchTarget(const Context& c) {
  int32_t target = loadWord(c.at(kDispatch), 0);
  // The dispatcher's own address is not accepted here, so a dispatch word of 95 is an error and
  // not an endless loop.
  if (!preparesPlainBatch(target))
    FATAL_ERROR("VU1 entry %u: address %u holds %d, not an entry the dispatcher can go on with", c.entry,
                kDispatch, target);
  return static_cast<uint32_t>(target);
}

uint32_t step(Context& c, uint32_t address) {
  switch (address) {
    case kPointLit:
    case kPointLit2:
      pointLights(c);
      directionalLighting(c, true);
      return kTransform;
    case kLit:
    case kLit2:
      directionalLighting(c, false);
      return kTransform;
    case kDiffuseAlpha:
      diffuseLighting(c, constantAlpha(c));
      return kTransform;
    case kDiffuse:
      diffuseLighting(c, 0);
      return kTransform;
    case kReflectAux:
    case kReflectAux2:
      reflectionWithAux(c);
      return kTransform;
    case kReflect:
      reflection(c);
      return kTransform;
    case kFill:
    case kFillPass:
      fill(c, 128);
      return kTransform;
    case kFadeAlpha:
    case kFadeAlphaPass:
      setAlpha(c, fadeAlpha(c));
      return kTransform;
    case kFillFade:
    case kFillFadePass:
      fill(c, fadeAlpha(c));
      return kTransform;
    case kFillCoplanar:
      fill(c, 128);
      return kCoplanar;
    case kProjected:
      projectCoordinates(c);
      return kTransform;
    case kProjectedCoplanar:
      projectCoordinates(c);
      return kCoplanar;
    case kTexTransform:
    case kTexTransformPass:
      transformCoordinates(c);
      return kTransform;
    case kFlatColorEntry:
      flatColour(c);
      return kTransform;
    case kColorScaling:
      scaleColours(c);
      return kTransform;
    case kDispatcher:
      return dispatchTarget(c);
    case kAuxCoords:
      auxiliaryCoordinates(c);
      return kTransform;
    case kTransform:
      // Clears the continuation word so that the output stage ends the program after this batch.
      // Billboards enter at kTransformChained instead, which keeps the continuation they have just
      // stored.
      storeWord(c.at(kCounters), 2, 0);
      return transform(c);
    case kTransformChained:
      return transform(c);
    case kCoplanar:
      return coplanarTransform(c, false);
    case kCoplanarFade:
      return coplanarTransform(c, true);
    case kImmediate:
      return immediateStream(c);
    case kFloatQuads:
    case kFloatStrips:
    case kFloatTriangles:
      return floatBatch(c, address);
    case kBillboards:
    // Both addresses run the same code, because the index of the next instance is kept in data
    // memory.
    case kBillboardNext:
      return billboards(c);
    case kOutput:
      return output(c);
    default:
      FATAL_ERROR("VU1 entry %u: the program went on at %u, where it has no code", c.entry, address);
  }
}

void run(const vu::Call& call) {
  Context c{call.unit, call.unit.data(), call.top, call.entry};
  // Tested before TOPS, so a start at kEnd needs no valid input buffer.
  if (call.entry == kEnd) return;
  // The whole buffer has to end at or before the clipper's save area: TOPS 481 passes with 481 +
  // 431 = 912, and 482 fails.
  if (call.top < kBufferA || call.top + kBufferQwords > kClipSave)
    FATAL_ERROR("VU1 entry %u: the input buffer at TOPS %u does not lie in %u to %u", call.entry, call.top,
                kBufferA, kClipSave - 1);
  uint32_t address = call.entry;
  while (address != kEnd) address = step(c, address);
}

}  // namespace

// Tells whether an address taken from data memory is a stage that leads straight into a plain or
// coplanar transform. The parameter is signed so that a negative word falls to the default case
// and is refused.
bool preparesPlainBatch(int32_t entry) {
  switch (entry) {
    case kPointLit: case kPointLit2: case kLit: case kLit2: case kDiffuseAlpha: case kDiffuse:
    case kReflectAux: case kReflectAux2: case kReflect: case kFill: case kFadeAlpha: case kFillFade:
    case kFillCoplanar: case kFillPass: case kFadeAlphaPass: case kFillFadePass: case kProjected:
    case kProjectedCoplanar: case kTexTransform: case kTexTransformPass: case kFlatColorEntry:
    case kColorScaling: case kAuxCoords: case kTransform: case kCoplanar: case kCoplanarFade:
      return true;
    default:
      return false;
  }
}

const void* imageStart() { return image(); }
const void* imageEnd() { return image() + kProgramBytes; }

void install() {
  vu::VectorUnit& unit = vu::unit(1);
  unit.setProgram(image(), kProgramDoublewords);
  for (uint32_t entry : kEntries) unit.registerEntry(entry, run);
}

void setKickHook(KickHook hook) { kickHook = hook; }

void kick(const Context& c, uint32_t address) {
  if (kickHook)
    kickHook(address);
  else
    c.unit.xgkick(address);
}

void badHeader(const Context& c, const char* fault) {
  // The header is read at the time of the error, so after a transform z shows the output start and
  // not the end of the vertices.
  I4 h = loadI(c.rel(0));
  FATAL_ERROR("VU1 entry %u: batch header {%d, %d, %d, %d} at TOPS %u %s", c.entry, h.x, h.y, h.z, h.w, c.top,
              fault);
}

Layout checkLayout(const Context& c, int32_t first, int32_t end) {
  int32_t runs = loadWord(c.rel(0), 0);
  if (runs < 1) badHeader(c, "has no runs");
  // This has to come before the run words are read: since first is at most 431, it also limits the
  // run count, and with it how far the loop below reads. Up to four runs need first >= 13, five
  // need 14.
  if (first < firstVertex(runs) || first > int32_t(kBufferQwords))
    badHeader(c, "puts its first vertex over its run words or past the 431-qword buffer");
  if (end < first || end > int32_t(kBufferQwords))
    badHeader(c, "puts its vertices outside the 431-qword input buffer");
  if ((end - first) % 4) badHeader(c, "does not end on a whole vertex");
  int32_t vertices = (end - first) / 4, sum = 0;
  for (int32_t i = 0; i < runs; ++i) {
    uint32_t n = runWord(c, i) & 0x7FFF;
    if (n == 0) badHeader(c, "has a run of no vertices");
    sum += static_cast<int32_t>(n);
  }
  // With runs of 3 and 4 vertices and first = 13, end has to be 13 + 4 * 7 = 41. An empty vertex
  // area fails here too, as each run counts at least one vertex.
  if (sum != vertices) badHeader(c, "has runs whose vertex counts do not add up to its vertices");
  return {runs, first, end, vertices};
}

// Valid only while header z still holds the end of the vertices; finishTransform replaces it.
Layout batchLayout(const Context& c) {
  I4 h = loadI(c.rel(0));
  return checkLayout(c, h.y, h.z);
}

}  // namespace Lumo::Vu1
