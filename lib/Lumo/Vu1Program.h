// The VU1 microprogram: every batch of vertices the painters send becomes GS
// primitives here. The program is C++ routines working on VU1 data memory, one
// registered at each entry the main processor starts; the image that MPG
// uploads stands for their code.
//
// Data memory (qword addresses):
//   0, 1        viewport scale and offset
//   2           flat colour (four int32) for entry 87
//   4 to 7      model-view-projection rows (row vectors)
//   8, 9        GIF tag templates: A strip, B fan (9 w = the fade alpha)
//   10 to 46    per-draw constants of the entry in use
//   47          fog: x 255.0, y 255 / (far - near), z fade-out distance, w far
//   48, 49      colour scale and offset
//   50, 481     the two 431-qword input buffers
//   912 to 1020 the clipper's save area and its two polygon buffers
//   1021        the empty tag the clipper kicks to wait for PATH1
//   1022        x = the entry that the dispatcher (95) goes on with
//   1023        x = triangles rejected in the clip path, y = triangles handed to
//               the clipper, z = continuation (0 = none); w belongs to others
//               and is never read or written here
//
// Batch (qwords from TOPS): 0 header {runs r, first vertex f, end of vertices
// z, w = auxiliary array or next entry}; 1 .. run words (four per qword: bits
// 0-14 vertex count, bit 15 fan); then a 4-qword save area for a fan's centre;
// f - 7 start of the output; f - 1 outcode word {AND, OR}; f .. z vertices of
// 4 qwords {position, ST, colour or normal, outcode/Q/fog}. f = 13 + (r - 1) / 4.
//
// Passes after the first: entries 59, 63, 67 and 83 run the plain transform
// again before their output stage, so every pass's batch arrives complete and
// no pass reads vertices that an earlier pass's output overwrote.
//
// A batch header whose runs or vertices fall outside the 431-qword buffer is a
// fatal error naming the entry and the header.
#pragma once

#include <cstdint>

namespace Lumo::Vu1 {

// Data memory map.
constexpr uint32_t kViewportScale = 0;
constexpr uint32_t kViewportOffset = 1;
constexpr uint32_t kFlatColor = 2;
constexpr uint32_t kMatrix = 4;
constexpr uint32_t kTemplateStrip = 8;
constexpr uint32_t kTemplateFan = 9;
constexpr uint32_t kConstants = 10;
constexpr uint32_t kFog = 47;
constexpr uint32_t kColorScale = 48;
constexpr uint32_t kColorOffset = 49;
constexpr uint32_t kBufferA = 50;
constexpr uint32_t kBufferB = 481;
constexpr uint32_t kBufferQwords = 431;
constexpr uint32_t kClipSave = 912;
constexpr uint32_t kPolygonA = 927;
constexpr uint32_t kPolygonB = 975;
constexpr uint32_t kEmptyTag = 1021;
constexpr uint32_t kDispatch = 1022;
constexpr uint32_t kCounters = 1023;

// Entries (instruction indexes from the program's start).
enum Entry : uint32_t {
  kPointLit = 0,
  kPointLit2 = 4,
  kLit = 8,
  kLit2 = 13,
  kDiffuseAlpha = 18,
  kDiffuse = 23,
  kReflectAux = 28,
  kReflectAux2 = 33,
  kReflect = 38,
  kFill = 43,
  kFadeAlpha = 47,
  kFillFade = 51,
  kFillCoplanar = 55,
  kFillPass = 59,
  kFadeAlphaPass = 63,
  kFillFadePass = 67,
  kProjected = 71,
  kProjectedCoplanar = 75,
  kTexTransform = 79,
  kTexTransformPass = 83,
  kFlatColorEntry = 87,
  kColorScaling = 91,
  kDispatcher = 95,
  kAuxCoords = 531,
  kTransformChained = 556,
  kTransform = 559,
  kCoplanar = 630,
  kCoplanarFade = 633,
  kImmediate = 689,
  kFloatQuads = 755,
  kFloatStrips = 758,
  kFloatTriangles = 761,
  kBillboards = 819,
  kBillboardNext = 822,
  kOutput = 939,
  kEnd = 1091,
};

// The program's size: 1,494 instructions.
constexpr uint32_t kProgramDoublewords = 1494;
constexpr uint32_t kProgramBytes = kProgramDoublewords * 8;

// Batch layout.
constexpr uint32_t kMaxVertices = 104;
inline constexpr int32_t firstVertex(int32_t runs) { return 13 + (runs - 1) / 4; }
inline constexpr int32_t batchQwords(int32_t runs, int32_t vertices) { return 4 * vertices + (runs - 1) / 4 + 13; }

// Vertex format.
constexpr float kFixed12 = 4096.0f;   // texture coordinates, 4.12
constexpr float kFixed15 = 32768.0f;  // normals, 1.15

// The program image in guest memory (built on first use), for MPG.
const void* imageStart();
const void* imageEnd();

// Points VU1 at the image and registers a routine at every entry the main
// processor starts. Again after the unit was reset.
void install();

// Where XGKICK goes: VU1's kick by default. A hook (benchmarks) takes the
// packet's address instead; null restores the default.
using KickHook = void (*)(uint32_t address);
void setKickHook(KickHook hook);

}  // namespace Lumo::Vu1
