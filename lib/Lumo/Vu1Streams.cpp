// The VU1 programs that build a batch's vertex area from another input: the
// immediate-mode command stream, float batches and billboard instances.
#include "lib/Lumo/Vu1Internal.h"
#include "lib/util/ErrorStream.h"

namespace Lumo::Vu1 {

namespace {

constexpr int32_t kPositionCommand = 257;
constexpr int32_t kCoordinatesCommand = 258;
// Instances start at qword 15 and have to stop before the fog constants at 47, which leaves room
// for 32.
constexpr int32_t kMaxBillboards = 47 - 15;
constexpr int32_t kBillboardAreaEnd = 56;  // the two vertex areas end here

}  // namespace

// Each position command completes one vertex with the colour and coordinates set last, so those
// carry over until changed. The loop ends when the vertex area is full; the stream has no end
// mark.
uint32_t immediateStream(Context& c) {
  I4 h = loadI(c.rel(0));
  Layout l = checkLayout(c, h.y, h.z);
  // Header z is left at the end of the vertices, and the output stage takes it as its start, so
  // the packet has to fit behind them.
  if (l.end + l.runs + 3 * l.vertices > int32_t(kBufferQwords))
    badHeader(c, "leaves no room for its output in the 431-qword buffer");
  Rows m = loadRows(c, kMatrix);
  F4 fog = loadF(c.at(kFog));
  I4 colour{0, 0, 0, 0};
  I4 coordinates{0, 0, kOneBits, 0};
  uint32_t andOc = 0x3F, orOc = 0;
  int32_t command = l.end;
  for (int32_t slot = l.first; slot < l.end;) {
    if (command >= int32_t(kBufferQwords)) badHeader(c, "has a command stream that runs past the 431-qword buffer");
    const uint8_t* q = c.rel(command++);
    int32_t kind = loadWord(q, 3);
    if (kind == kPositionCommand) {
      F4 p = loadF(q);
      F4 cp = times(p.x, p.y, p.z, 1.0f, m);
      uint32_t oc = clipCode(cp);
      uint8_t* v = c.rel(slot);
      store(v, cp);
      store(v + 16, coordinates);
      store(v + 32, colour);
      store(v + 48, I4{0, static_cast<int32_t>(oc), asInt(vuDivide(1.0f, cp.w)), ftoi4(fogOf(cp.z, fog))});
      andOc &= oc;
      orOc |= oc;
      slot += 4;
    } else if (kind == kCoordinatesCommand) {
      F4 st = loadF(q);
      coordinates.x = ftoi12(st.x);
      coordinates.y = ftoi12(st.y);
    } else {
      // Any other w value makes the whole qword a colour, with w as its alpha.
      colour = loadI(q);
    }
  }
  // The output goes over the consumed commands, from header z on.
  uint8_t* word = c.rel(l.first - 1);
  storeWord(word, 0, static_cast<int32_t>(andOc));
  storeWord(word, 1, static_cast<int32_t>(orOc));
  return andOc == 0 ? kOutput : kEnd;
}

uint32_t floatBatch(Context& c, uint32_t entry) {
  I4 h = loadI(c.rel(0));
  // The dispatcher is allowed as well, because it checks its own target when it runs.
  if (h.w != int32_t(kDispatcher) && !preparesPlainBatch(h.w)) badHeader(c, "names in w no entry that a float batch can go on with");
  // Copied first, because the run lengths stored below overwrite this qword.
  I4 flags = loadI(c.rel(1));
  int32_t length = entry == kFloatQuads ? 4 : entry == kFloatTriangles ? 3 : flags.y;
  // A run word has 15 bits for the count; a larger length would set the fan bit.
  if (length < 1 || length > 0x7FFF) badHeader(c, "is a float batch of strips with no valid length");
  // The first four runs take the length; the data carries the words of any further ones.
  store(c.rel(1), I4{length, length, length, length});
  Layout l = checkLayout(c, h.y, h.z);
  uint8_t* v = c.rel(l.first);
  for (int32_t i = 0; i < l.vertices; ++i, v += 64) {
    // A nonzero w makes the flags qword the colour of every vertex. Otherwise a nonzero x marks
    // float normals to convert, and with both zero the third qword stays as it came.
    if (flags.w != 0) {
      store(v + 32, flags);
    } else if (flags.x != 0) {
      F4 n = loadF(v + 32);
      storeWord(v + 32, 0, ftoi15(n.x));
      storeWord(v + 32, 1, ftoi15(n.y));
      storeWord(v + 32, 2, ftoi15(n.z));
    }
    F4 p = loadF(v), st = loadF(v + 16);
    store(v, I4{ftoi0(p.x), ftoi0(p.y), ftoi0(p.z), kOneBits});
    storeWord(v + 16, 0, ftoi12(st.x));
    storeWord(v + 16, 1, ftoi12(st.y));
    storeWord(v + 16, 2, kOneBits);
  }
  // The next stage finds in w where the data after the vertices starts; the entry to go on with
  // survives in the local h.
  storeWord(c.rel(0), 3, l.end);
  return static_cast<uint32_t>(h.w);
}

// Prepares one instance per call. The output stage comes back here through the continuation word,
// and the index in the constants moves on each time.
uint32_t billboards(Context& c) {
  uint8_t* constants = c.at(kConstants);
  int32_t count = loadWord(constants, 0), next = loadWord(constants, 1);
  if (count > kMaxBillboards)
    FATAL_ERROR("VU1 entry %u: %d billboard instances at %u x, more than the %d that fit", c.entry, count,
                kConstants, kMaxBillboards);
  // Also ends a batch with no instances, and clears the continuation so that no later output
  // returns here.
  if (next < 0 || next >= count) {
    storeWord(c.at(kCounters), 2, 0);
    return kEnd;
  }
  F4 instance = loadF(c.at(15 + next));
  int32_t source = asInt(instance.w);
  // A template is four vertices of 3 qwords, so it can start at 419 at the latest.
  if (source < kBillboardAreaEnd || source + 12 > int32_t(kBufferQwords))
    FATAL_ERROR("VU1 entry %u: billboard instance %d takes its template from %d, outside %d to %u", c.entry, next,
                source, kBillboardAreaEnd, kBufferQwords - 12);
  // Only the translation row changes: the instance's position goes through the matrix at 11, and
  // the template's corners are added by the other rows.
  store(c.at(kMatrix + 3), times(instance.x, instance.y, instance.z, 1.0f, loadRows(c, 11)));
  // Even and odd instances use two areas, so a kick overlaps the next transform.
  int32_t area = next % 2 ? 40 : 14;
  // Header y and z are set anew for each instance, because the transform and output stages
  // overwrite them.
  storeWord(c.rel(0), 1, area);
  storeWord(c.rel(0), 2, area + 16);
  for (int32_t k = 0; k < 4; ++k)
    std::memcpy(c.rel(area + 4 * k), c.rel(source + 3 * k), 48);
  storeWord(constants, 1, next + 1);
  storeWord(c.at(kCounters), 2, static_cast<int32_t>(kBillboardNext));
  return kTransformChained;
}

}  // namespace Lumo::Vu1
