/*
 * Turns vertices and arrays into DMA packet data for VU1 and the GS. Triangle types gather in a
 * shared quadword buffer until `sendBatch` uploads the matrix, a header and the stream, starts the
 * VU1 program and resets the batch; points and lines are transformed in `directVertex` and written
 * straight into the GIF packet that `begin` opens and `end` closes. Colour and texture coordinate
 * calls only mark the state dirty, and the next vertex writes it out. The array operations bypass
 * the buffer and do not flush it, so a batch still pending is drawn after them unless `flush` is
 * called first.
 */
#include "lib/Lumo/Im.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "console/ee/GuestMemory.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/LitPainterData.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/Memory.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Window.h"
#include "lib/math/Truncate.h"
#include "lib/platform/Packet.h"
#include "lib/util/ErrorStream.h"

namespace Im {

namespace {

State s;

enum : uint32_t { kV4_32 = 0xC, kV4_16 = 0xD, kV4_8 = 0xE };
enum : uint8_t { kRgbaq = 0x01, kSt = 0x02, kXyz2 = 0x05, kXyz3 = 0x0D };
// Batches of the array operations.
constexpr int kMeshTriangles = 34, kEnvironmentTriangles = 27, kQuads = 25, kStripVertices = 68;
// The lit constants: the header and the lighting rows at 10 to 27.
constexpr uint32_t kLitQwords = 1 + LitPainterData::kLightingQwords;
constexpr int32_t kLitShininessStep = 6;

// At worst a vertex takes three stream quadwords (texture coordinate, colour, position), and
// `sendBatch` leaves four more per vertex free in front of the stream. One strip of 59 vertices
// gives 413 + 1 + 0 + 13 = 427 and 60 give 434, so the 60th vertex cuts the batch at the limit of
// 432.
int estimate(int strips, int vertices) { return 3 * vertices + 4 * vertices + strips + (strips - 1) / 4 + 13; }

uint32_t* quadword(int index) { return s.buffer + 4 * index; }

// The next quadword of the buffer, counted in the batch: its index.
int reserve() {
  if (s.bufferCount >= s.bufferSize)
    FATAL_ERROR("Im: the vertex buffer of %d quadwords (imBufferSize) has no room for quadword %d", s.bufferSize,
                s.bufferCount + 1);
  // `bufferCount` runs through the whole buffer and `batchCount` through the open batch alone, so
  // the batch starts at their difference.
  ++s.batchCount;
  return s.bufferCount++;
}

// Word by word into the buffer: no quadword is built on the stack first.
int append(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  const int index = reserve();
  uint32_t* q = quadword(index);
  q[0] = x;
  q[1] = y;
  q[2] = z;
  q[3] = w;
  return index;
}

int append(const uint32_t q[4]) { return append(q[0], q[1], q[2], q[3]); }

uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

bool texturingOn(const Lumo::RenderState& rs) { return rs.texturing[rs.currentContext] != 0; }

// The model-view-projection of the transform stack to VU1 4 to 7.
void sendMatrix(Lumo::RenderState& rs) {
  Psx2::Packet& p = *rs.currentPacket;
  p.cnt();
  p.vifStcycl(1, 1);
  p.align(2, 3);
  p.beginUnpack(4, kV4_32, 1, 1, false, false, false);
  p.add128(rs.transformStack->getModelViewProjection().m, 4);
  p.endUnpack();
  p.closeTag();
}

// A cnt tag and an UNPACK V4-16 (signed, TOPS-relative) to TOPS + 0 of the
// given 16-bit values, padded to whole quadwords.
void sendHeader(Lumo::RenderState& rs, const int32_t* values, int count) {
  Psx2::Packet& p = *rs.currentPacket;
  p.cnt();
  p.vifStcycl(1, 1);
  p.align(2, 3);
  p.beginUnpack(0, kV4_16, 1, 1, false, true, false);
  for (int i = 0; i < count; i += 4) {
    // Each V4-16 element is 64 bits and expands to one VU quadword, so the values go in fours and
    // a short last group is filled with zeros.
    uint16_t h[4];
    for (int k = 0; k < 4; ++k) h[k] = uint16_t(i + k < count ? values[i + k] : 0);
    p.add64(h, 1);
  }
  p.endUnpack();
  p.closeTag();
}

// The address a DMA tag gives for memory: the scratch pad as an offset with
// the SPR bit.
uint32_t dmaAddress(const void* data) {
  const uint32_t a = ee::toGuest(data);
  // Offset 0x40 of the scratch pad becomes 0x80000040.
  if (a >= Memory::kScratchpadBase && a < Memory::kScratchpadBase + Memory::kScratchpadSize)
    return 0x80000000u | (a - Memory::kScratchpadBase);
  return a;
}

// An array to VU memory: by reference or copied behind its UNPACK.
void sendArray(Lumo::RenderState& rs, const void* data, int qwc, uint32_t address, uint32_t format, uint32_t cl,
               bool byRef, bool isUnsigned, int words) {
  // With `cl` 4 and a write length of 1, successive elements land four VU quadwords apart. Arrays
  // sent to 21, 22 and 23 therefore interleave, one quadword of each per vertex.
  Psx2::Packet& p = *rs.currentPacket;
  if (byRef) {
    p.refUnpack(dmaAddress(data), uint32_t(qwc), address, format, cl, 1, false, true, isUnsigned);
    return;
  }
  p.cnt();
  p.vifStcycl(cl, 1);
  p.align(2, 3);
  p.beginUnpack(address, format, cl, 1, false, true, isUnsigned);
  // `words` counts 32-bit words and replaces `qwc` for colours that need not fill their last
  // quadword; -1 selects whole quadwords.
  if (words >= 0)
    p.add32(data, uint32_t(words));
  else
    p.add128(data, uint32_t(qwc));
  p.endUnpack();
  p.closeTag();
}

void resetBatch() {
  // Batches sent by reference are read from the buffer by the DMA later, so their quadwords must
  // stay until the buffer's next turn. Copied batches are already in the packet, and the buffer
  // can start again at 0.
  if (!s.useRef) s.bufferCount = 0;
  s.batchCount = 0;
  if (s.restartPending && (s.primType == TRIANGLE_STRIP || s.primType == TRIANGLE_FAN)) {
    // The two vertices the strip or fan needs, copied into the new batch.
    uint32_t copies[6][4];
    // Both vertices are read out before the first append, because after the rewind to 0 an append
    // can overwrite quadwords still to be read.
    for (int e = 0; e < 2; ++e)
      for (int k = 0; k < 3; ++k) std::memcpy(copies[3 * e + k], quadword(s.retained[e][k]), 16);
    // `retained` now names the new copies, so the same strip can be cut again.
    for (int e = 0; e < 2; ++e)
      for (int k = 0; k < 3; ++k) s.retained[e][k] = append(copies[3 * e + k]);
    s.batchVertexCount = 2;
    s.stripCount = 1;
    s.primVertexCount = 2;
  } else {
    s.batchVertexCount = 0;
    s.stripCount = 0;
  }
  // The next vertex must write both again, since `lastTexCoord` and `lastColor` still name
  // quadwords of the earlier batch.
  s.colorDirty = true;
  s.texCoordDirty = true;
}

void sendBatch(Lumo::RenderState& rs) {
  if (s.batchCount == 0) {
    // Strips without vertices draw nothing.
    s.stripCount = 0;
    s.batchVertexCount = 0;
    return;
  }
  const int strips = s.stripCount, vertices = s.batchVertexCount;
  // The first four strip lengths fit the basic header and each further four push the vertex area
  // back by one quadword: 1 to 4 strips give 13, 5 give 14, 30 give 20. The stream is unpacked
  // behind the 4 * vertices quadwords that follow.
  const int h = 13 + (strips - 1) / 4;
  sendMatrix(rs);
  // The two spare entries take the padding when 30 lengths are rounded up to 32.
  int32_t header[4 + kStripTable + 2] = {strips, h, h + 4 * vertices, 1};
  for (int i = 0; i < strips && i < kStripTable; ++i) header[4 + i] = s.stripLengths[i];
  sendHeader(rs, header, 4 + (strips + 3) / 4 * 4);
  const uint32_t* first = quadword(s.bufferCount - s.batchCount);
  sendArray(rs, first, s.batchCount, uint32_t(h + 4 * vertices), kV4_32, 1, s.useRef, false, -1);
  Painter::callProgram(*rs.currentPacket, kBatchEntry);
  resetBatch();
}

// With `fixedDepth` the GS depth is `depth`, in range when 0 < depth <= 2^24.
void directVertex(Lumo::RenderState& rs, const Math::Vector4& position, bool fixedDepth, int depth) {
  Psx2::Packet& p = *rs.currentPacket;
  ++s.primVertexCount;
  Math::Vector4 q = position;
  s.mvpMatrix.transform(q);
  const float inv = 1.0f / q.w;
  // The GS divides S and T by Q, so perspective mapping needs s/w, t/w and 1/w. Without it the
  // factor 1 leaves the coordinates as given.
  const float f = s.perspective ? inv : 1.0f;
  if (s.texCoordDirty) {
    p.adPair(uint64_t(bits(s.texCoord[0] * f)) | uint64_t(bits(s.texCoord[1] * f)) << 32, kSt);
    s.texCoordDirty = false;
  }
  if (s.colorDirty) {
    uint32_t rgba = uint32_t(s.color[0] & 0xFF) | uint32_t(s.color[1] & 0xFF) << 8 | uint32_t(s.color[2] & 0xFF) << 16 |
                    uint32_t(s.color[3] & 0xFF) << 24;
    p.adPair(uint64_t(rgba) | uint64_t(bits(f)) << 32, kRgbaq);
    s.colorDirty = false;
  }
  Math::Vector4 screen(q.x * inv, q.y * inv, q.z * inv, 1.0f);
  s.screenMatrix.transform(screen);
  const float x = screen.x, y = screen.y;
  const float z = fixedDepth ? float(depth) : screen.z * 0.0625f;
  const bool depthInRange = fixedDepth ? depth > 0 && depth <= 16777216 : z >= 0.0f && z <= 16777216.0f;
  // x and y must fit the 16-bit fields of the register. A NaN in either fails the comparisons and
  // counts as out of range.
  const bool inRange = x >= 0.0f && x < 65536.0f && y >= 0.0f && y < 65536.0f && depthInRange;
  const uint64_t xyz = uint64_t(uint32_t(Math::truncToInt(x)) & 0xFFFF) |
                       uint64_t(uint32_t(Math::truncToInt(y)) & 0xFFFF) << 16 |
                       uint64_t(uint32_t(Math::truncToInt(z))) << 32;
  if (inRange) {
    // XYZ3 still enters the vertex into the GS queue but draws nothing, so the primitives after it
    // keep their vertex order.
    if (s.skipKicks > 0) {
      p.adPair(xyz, kXyz3);
      --s.skipKicks;
    } else {
      p.adPair(xyz, kXyz2);
    }
    return;
  }
  p.adPair(xyz, kXyz3);
  // n includes this vertex, and `skipKicks` is how many following vertices must not draw either.
  // In a triangle list the first vertex gives (3 - 1) % 3 = 2, the second 1 and the third 0; in a
  // triangle strip the next two vertices still complete triangles with this one.
  const int n = s.primVertexCount;
  switch (s.primType) {
    case POINTS: s.skipKicks = 0; break;
    case LINES: s.skipKicks = n % 2; break;
    case LINE_STRIP: s.skipKicks = 1; break;
    case TRIANGLES: s.skipKicks = (3 - n % 3) % 3; break;
    case TRIANGLE_STRIP: s.skipKicks = 2; break;
    case TRIANGLE_FAN: s.skipKicks = n == 1 ? 2147483647 : 2; break;
    default: break;
  }
}

void setColour(Lumo::RenderState& rs, float r, float g, float b, float a) {
  const float scale = texturingOn(rs) ? 128.0f : 255.0f;
  // Values past the range wrap: red 1.5 without texturing is 382, which is cut to 126.
  s.color[0] = Math::truncToInt(r * scale) & 0xFF;
  s.color[1] = Math::truncToInt(g * scale) & 0xFF;
  s.color[2] = Math::truncToInt(b * scale) & 0xFF;
  s.color[3] = Math::truncToInt(a * 128.0f) & 0xFF;
  s.colorDirty = true;
}

}  // namespace

// `flushAtEnd`, `vu1Enabled`, `shininessScale` and `specularEnabled` have no setter and are
// changed through this reference. A new `vu1Enabled` counts from the next `begin`.
State& state() { return s; }

void init(int bufferSize, bool useRef) {
  if (!s.buffers[0]) {
    if (bufferSize < 1) FATAL_ERROR("Im::init - imBufferSize %d is not a count of quadwords", bufferSize);
    // In the scratch pad while it has room, else from the global allocator.
    const std::size_t bytes = std::size_t(bufferSize) * 16;
    for (uint32_t*& b : s.buffers) {
      // Each buffer is placed by itself, so one can lie in the scratch pad and the other in main
      // memory.
      void* place = bytes <= Memory::kScratchpadSize ? Memory::allocScratchpad(uint32_t(bytes)) : nullptr;
      b = static_cast<uint32_t*>(place ? place : ::operator new[](bytes, std::align_val_t(16)));
    }
    s.bufferSize = bufferSize;
    s.buffer = s.buffers[0];
  }
  s.useRef = useRef;
}

void beginFrame() {
  if (!s.buffers[0]) init(kDefaultBufferSize, s.useRef);
  // The two buffers alternate, so that batches of the last frame sent by reference can still be
  // read while this frame fills the other one.
  s.buffer = s.buffers[frameGlobals.frameCounter & 1];
  s.bufferCount = 0;
  s.batchCount = 0;
  // A batch the last frame left open was not sent: none of it carries over.
  s.stripCount = 0;
  s.batchVertexCount = 0;
  s.restartPending = false;
  s.colorDirty = true;
  s.texCoordDirty = true;
}

void begin(Lumo::RenderState& rs, int type) {
  if (!s.buffer) beginFrame();
  s.primType = type;
  s.vu1Batch = s.vu1Enabled && type >= TRIANGLES && type <= TRIANGLE_FAN;
  s.primVertexCount = 0;
  s.skipKicks = 0;
  if (s.vu1Batch) {
    // A full table of strip lengths closes the batch.
    if (s.stripCount >= kStripTable) sendBatch(rs);
    ++s.stripCount;
    if (type == TRIANGLE_STRIP || type == TRIANGLE_FAN) s.restartPending = true;
    return;
  }
  Psx2::Packet& p = *rs.currentPacket;
  p.cnt();
  p.beginDirect();
  const int c = rs.currentContext;
  // Bit 3 is Gouraud shading, and bits 4, 6, 7 and 9 are texturing, blending, antialiasing and the
  // context. Bit 8 stays 0, so the GS maps textures by ST and Q rather than UV.
  const uint64_t prim = uint64_t(type) | 1u << 3 | uint64_t(rs.texturing[c] ? 1 : 0) << 4 |
                        uint64_t(rs.blending[c] ? 1 : 0) << 6 | uint64_t(rs.antialiasing[c] ? 1 : 0) << 7 |
                        uint64_t(c) << 9;
  p.gifBegin(0x8000 | uint64_t(1) << 46 | prim << 47 | uint64_t(1) << 60, 0xE);
  // Both matrices are fixed here for the whole primitive. A VU1 batch instead takes the matrix
  // current when it is sent, so with `flushAtEnd` off the transform must not change before a
  // `flush`.
  s.mvpMatrix = rs.transformStack->getModelViewProjection();
  s.screenMatrix = rs.viewport ? rs.viewport->screenMatrix : Math::Matrix4::identity;
}

void vertex(Lumo::RenderState& rs, const Math::Vector4& position) {
  if (!s.vu1Batch) {
    directVertex(rs, position, false, 0);
    return;
  }
  // Each triangle is a strip of its own with length 3. The first vertex of the next triangle
  // closes the one before it and opens a new table entry; the caller's `end` closes the last.
  if (s.primType == TRIANGLES && s.primVertexCount == 3) {
    end(rs);
    s.primVertexCount = 0;
    if (s.stripCount >= kStripTable) sendBatch(rs);
    ++s.stripCount;
  } else if (s.primType != TRIANGLES && estimate(s.stripCount, s.batchVertexCount + 1) >= kBatchLimit) {
    // `end` has not run for the cut strip, so its length so far is stored here. `resetBatch` then
    // opens the new batch with two copied vertices, and this vertex becomes its third.
    s.stripLengths[s.stripCount - 1] = s.primVertexCount;
    sendBatch(rs);
  }
  if (s.texCoordDirty) {
    // The last word tells the quadwords apart: a colour has its alpha there, at most 255, below
    // both tags.
    s.lastTexCoord = append(bits(s.texCoord[0]), bits(s.texCoord[1]), bits(1.0f), kTexCoordTag);
    s.texCoordDirty = false;
  }
  if (s.colorDirty) {
    s.lastColor = append(uint32_t(s.color[0]), uint32_t(s.color[1]), uint32_t(s.color[2]), uint32_t(s.color[3]));
    s.colorDirty = false;
  }
  s.lastPosition = append(bits(position.x), bits(position.y), bits(position.z), kPositionTag);
  if (s.primType != TRIANGLES) {
    // Word by word, as they were stored.
    const int entry = s.primVertexCount < 2 ? s.primVertexCount : 1;
    if (s.primVertexCount >= 2 && s.primType == TRIANGLE_STRIP)
      for (int k = 0; k < 3; ++k) s.retained[0][k] = s.retained[1][k];
    s.retained[entry][0] = s.lastTexCoord;
    s.retained[entry][1] = s.lastColor;
    s.retained[entry][2] = s.lastPosition;
  }
  ++s.primVertexCount;
  ++s.batchVertexCount;
}

void vertexDepth(Lumo::RenderState& rs, const Math::Vector4& position, int depth) {
  if (s.vu1Batch) {
    // `depth` is dropped here, as the VU1 stream carries only the position.
    vertex(rs, position);
    return;
  }
  directVertex(rs, position, true, depth);
}

void end(Lumo::RenderState& rs) {
  if (!s.vu1Batch) {
    Psx2::Packet& p = *rs.currentPacket;
    p.gifEnd();
    p.endDirect();
    return;
  }
  // Cleared before the batch is sent, or `resetBatch` would carry the finished strip's last
  // vertices into the next batch.
  s.restartPending = false;
  // With no strip in the batch the index below would be -1.
  if (s.stripCount == 0) return;
  s.stripLengths[s.stripCount - 1] = s.primVertexCount;
  // Asking for room for one more strip and three vertices keeps the size limit from cutting the
  // next strip before it has the two vertices a restart copies. With `flushAtEnd` off, one strip
  // of 56 vertices estimates 428 and stays open; 57 give 435 and are sent.
  if (s.flushAtEnd || estimate(s.stripCount + 1, s.batchVertexCount + 3) >= kBatchLimit ||
      s.stripCount >= kStripTable)
    sendBatch(rs);
}

// Belongs between primitives, because the length of an open strip is stored only by `end` or by a
// cut.
void flush(Lumo::RenderState& rs) { sendBatch(rs); }

void color(Lumo::RenderState& rs, const Math::Vector4& c) { setColour(rs, c.x, c.y, c.z, c.w); }
void color3f(Lumo::RenderState& rs, float r, float g, float b) { setColour(rs, r, g, b, 1.0f); }
void color4f(Lumo::RenderState& rs, float r, float g, float b, float a) { setColour(rs, r, g, b, a); }

void color4ub(Lumo::RenderState& rs, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Bytes are on the 255 scale, so texturing halves them: 255 becomes 127. Alpha is not scaled and
  // is expected with 128 as 1.0.
  const int shift = texturingOn(rs) ? 1 : 0;
  s.color[0] = r >> shift;
  s.color[1] = g >> shift;
  s.color[2] = b >> shift;
  s.color[3] = a;
  s.colorDirty = true;
}
void color3ub(Lumo::RenderState& rs, uint8_t r, uint8_t g, uint8_t b) { color4ub(rs, r, g, b, 0x80); }
void color4ubv(Lumo::RenderState& rs, const uint8_t rgba[4]) { color4ub(rs, rgba[0], rgba[1], rgba[2], rgba[3]); }
void color4iv(Lumo::RenderState& rs, const int32_t rgba[4]) {
  // The casts keep the low 8 bits, so 256 becomes 0.
  color4ub(rs, uint8_t(rgba[0]), uint8_t(rgba[1]), uint8_t(rgba[2]), uint8_t(rgba[3]));
}

void texCoord(float u, float v) {
  s.texCoord[0] = u;
  s.texCoord[1] = v;
  s.texCoordDirty = true;
  s.perspective = false;
}
void texCoordv(const Math::Vector2& st) { texCoord(st.x, st.y); }

void texCoordPerspective(float u, float v) {
  s.texCoord[0] = u;
  s.texCoord[1] = v;
  s.texCoordDirty = true;
  if (!s.vu1Batch) {
    s.perspective = true;
    // Q is written together with the colour, so the colour must go out again for the next vertex
    // to bring its 1/w.
    s.colorDirty = true;
  }
}
void texCoordPerspectivev(const Math::Vector2& st) { texCoordPerspective(st.x, st.y); }

namespace {

// The inverse-model cache of the lit arrays, and the material of those drawn
// without one, both made on first need.
LitPainterData& litData() {
  static LitPainterData data;
  return data;
}

const Material& defaultMaterial() {
  static const Material material = [] {
    Material m;
    // A zero ambient colour cancels the ambient light in `sendLitConstants`, so a mesh without a
    // material gets none.
    m.ambientColor = Math::Vector4(0, 0, 0, 0);
    m.diffuseColor = Math::Vector4(127, 127, 127, 0);
    m.specularColor = Math::Vector4(127, 127, 127, 127);
    m.emissiveColor = Math::Vector4(0, 0, 0, 0);
    m.shininess = 0.2f;
    return m;
  }();
  return material;
}

Math::Vector4 times(const Math::Vector4& a, const Math::Vector4& b) {
  return Math::Vector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

// Directions, half vectors, colour rows and ambient to VU1 10 to 27. Only the
// directional lights add their ambient; without a group only the global
// ambient lights the mesh.
void sendLitConstants(Lumo::RenderState& rs, const Material& material, LightGroup* group) {
  LitPainterData& data = litData();
  data.setLights(group, material, rs);
  // A copy, so the ambient, specular and header changes below leave the cached constants alone.
  LitPainterData::Constants c = data.constants();
  Math::Vector4 ambient = Light::globalAmbientColor;
  for (int i = 0; group && i < LightGroup::kLights; ++i)
    if (const Light* light = Light::asDirectional(group->getLight(i))) ambient += light->ambientColor;
  c.ambient = times(ambient, material.ambientColor) + material.emissiveColor;
  // The VU1 program stays the same without specular light; only its colour rows become zero.
  if (!s.specularEnabled)
    for (Math::Vector4& row : c.specular) row = row * 0.0f;
  c.header[0] = group ? group->getNumLights() : 0;
  c.header[1] = 0;
  c.header[2] = kLitShininessStep;
  c.header[3] = 128;
  rs.appendVu1(LitPainterData::kHeader, &c, kLitQwords);
}

// The reflection's grey level to 10 w, then the model matrices and the camera
// to 28 to 37. The level falls with the weight of the group given.
void sendEnvironmentConstants(Lumo::RenderState& rs, const LightGroup* given, const LightGroup* group) {
  LitPainterData& data = litData();
  data.setMatrices(rs);
  const float weight = given ? given->getWeight() : 0.0f;
  // With a scale of 1, weight 0 gives 128, 0.5 gives 96 and 1 gives 64. The weight comes only from
  // the caller's group, so a fallback group leaves the level at 128, while the light count below
  // is that of the chosen group.
  const int intensity = Math::truncToInt(s.shininessScale * ((1.0f - weight) * 64.0f + 64.0f));
  alignas(16) const int32_t header[4] = {group ? group->getNumLights() : 0, 0, 1, std::max(intensity, 0)};
  rs.appendVu1(LitPainterData::kHeader, header, 1);
  // The upload starts at `invModelT` and runs on through the members behind it, so their order in
  // `Constants` must match the VU1 layout.
  rs.appendVu1(LitPainterData::kMatrices, &data.constants().invModelT, LitPainterData::kMatrixQwords);
}

}  // namespace

void drawRawMesh(Lumo::RenderState& rs, int, int count, const Math::Vector4* positions, bool positionsByRef,
                 const Math::Vector4* texCoords, bool texCoordsByRef, const uint32_t* colours, bool coloursByRef,
                 const Math::Vector4* normals, bool normalsByRef, const Material* material, LightGroup* lightGroup,
                 const Math::Vector4* constantColour, bool useConstantColour, bool environment) {
  static const int32_t threes[kMeshTriangles] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
                                                 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  int subEntry = kUnlitSubEntry, largest = kMeshTriangles;
  if (normals) {
    litData().updateModel(rs);
    LightGroup* group = LitPainterData::chooseGroup(lightGroup, rs);
    if (environment) {
      sendEnvironmentConstants(rs, lightGroup, group);
      subEntry = kEnvironmentSubEntry;
      largest = kEnvironmentTriangles;
    } else {
      sendLitConstants(rs, material ? *material : defaultMaterial(), group);
      subEntry = kLitSubEntry;
    }
    // Normals and colours share the third quadword of each vertex, so only one of them can be
    // sent.
    colours = nullptr;
  }
  sendMatrix(rs);
  int32_t constant[4] = {normals ? 1 : 0, 0, 0, 0};
  if (useConstantColour && constantColour) {
    const float scale = texturingOn(rs) ? 128.0f : 255.0f;
    constant[0] = Math::truncToInt(constantColour->x * scale) & 0xFF;
    constant[1] = Math::truncToInt(constantColour->y * scale) & 0xFF;
    constant[2] = Math::truncToInt(constantColour->z * scale) & 0xFF;
    constant[3] = Math::truncToInt(constantColour->w * 128.0f) & 0xFF;
  }
  // One or two vertices left over after the last whole triangle are ignored.
  for (int triangles = count / 3; triangles > 0;) {
    const int n = std::min(triangles, largest), v = 3 * n;
    // 21 is 13 + (34 - 1) / 4, the start for a full batch, and smaller ones use it too. A triangle
    // takes 3 * 4 quadwords, so 34 end at 429. In an environment batch 27 end at 345, and 81 more
    // for the second coordinates reach 426.
    int32_t header[8 + kMeshTriangles] = {n, 21, 21 + 12 * n, subEntry};
    std::memcpy(header + 4, constant, sizeof constant);
    const int extra = (n - 1) / 4;
    std::memcpy(header + 8, threes, sizeof(int32_t) * std::size_t(4 * extra));
    sendHeader(rs, header, 8 + 4 * extra);
    sendArray(rs, positions, v, 21, kV4_32, 4, positionsByRef, false, -1);
    if (texCoords) sendArray(rs, texCoords, v, 22, kV4_32, 4, texCoordsByRef, false, -1);
    if (normals) {
      sendArray(rs, normals, v, 23, kV4_32, 4, normalsByRef, false, -1);
      normals += v;
    } else if (colours) {
      // A DMA reference needs a quadword-aligned address and whole quadwords, that is four colours
      // each. A full batch of 34 triangles has 102 colours and is therefore copied.
      const bool ref = coloursByRef && ee::toGuest(colours) % 16 == 0 && v % 4 == 0;
      sendArray(rs, colours, v / 4, 23, kV4_8, 4, ref, true, ref ? -1 : v);
      colours += v;
    }
    Painter::callProgram(*rs.currentPacket, kTrianglesEntry);
    positions += v;
    if (texCoords) texCoords += v;
    triangles -= n;
  }
}

void drawQuads(Lumo::RenderState& rs, int count, const Math::Vector4* positions, bool positionsByRef,
               const Math::Vector4* texCoords, bool texCoordsByRef, const uint32_t* colours, bool coloursByRef) {
  sendMatrix(rs);
  for (int quads = count / 4; quads > 0;) {
    const int q = std::min(quads, kQuads), v = 4 * q;
    // 19 is 13 + (25 - 1) / 4, and a full batch ends at 19 + 16 * 25 = 419.
    int32_t header[8 + kQuads] = {q, 19, 19 + 16 * q, kUnlitSubEntry};
    const int extra = (q - 1) / 4;
    for (int i = 0; i < 4 * extra; ++i) header[8 + i] = 4;
    sendHeader(rs, header, 8 + 4 * extra);
    sendArray(rs, positions, v, 19, kV4_32, 4, positionsByRef, false, -1);
    if (texCoords) sendArray(rs, texCoords, v, 20, kV4_32, 4, texCoordsByRef, false, -1);
    if (colours) {
      // Four colours per quad always fill a quadword, so only the address decides.
      const bool ref = coloursByRef && ee::toGuest(colours) % 16 == 0;
      sendArray(rs, colours, q, 21, kV4_8, 4, ref, true, ref ? -1 : v);
      colours += v;
    }
    Painter::callProgram(*rs.currentPacket, kQuadsEntry);
    positions += v;
    if (texCoords) texCoords += v;
    quads -= q;
  }
}

void drawStrip(Lumo::RenderState& rs, const Array<int32_t>& lengths, int f, int bufferSize,
               const Math::Vector4* positions, bool positionsByRef, const Math::Vector4* texCoords,
               bool texCoordsByRef, const uint32_t* colours, bool coloursByRef) {
  if (lengths.size() == 0 || bufferSize <= 0) return;
  sendMatrix(rs);
  int i = 0, v = lengths[0];
  while (v > 0) {
    const int h = std::min(v, kStripVertices);
    const int32_t header[8] = {1, 13, 13 + 4 * h, kUnlitSubEntry, 0, h, 0, 0};
    sendHeader(rs, header, 8);
    // Positions and texture coordinates, in two pieces across the buffer's end.
    const int first = std::min(h, bufferSize - f);
    for (int piece = 0; piece < 2; ++piece) {
      // With a buffer of 100 vertices, f = 90 and h = 30, ten vertices from 90 go to VU1 13 and
      // twenty from 0 go to 13 + 40 = 53.
      const int from = piece == 0 ? f : 0, n = piece == 0 ? first : h - first;
      if (n <= 0) continue;
      const uint32_t at = uint32_t(piece == 0 ? 0 : 4 * first);
      sendArray(rs, positions + from, n, 13 + at, kV4_32, 4, positionsByRef, false, -1);
      if (texCoords) sendArray(rs, texCoords + from, n, 14 + at, kV4_32, 4, texCoordsByRef, false, -1);
    }
    if (colours) {
      // The colours are read straight on and do not wrap with the positions.
      const bool ref = coloursByRef && ee::toGuest(colours) % 16 == 0 && h % 4 == 0;
      sendArray(rs, colours, (h + 3) / 4, 15, kV4_8, 4, ref, true, ref ? -1 : h);
    }
    Painter::callProgram(*rs.currentPacket, kStripEntry);
    // The next batch repeats the last two vertices. A strip of 100 sends 68, steps on by 66 and
    // sends the remaining 100 - 68 + 2 = 34; as 66 is even, the strip's winding is kept.
    if (v > h) {
      v = v - h + 2;
      f += h - 2;
      if (colours) colours += h - 2;
    } else {
      f += h;
      if (colours) colours += h;
      ++i;
      v = i < lengths.size() ? lengths[i] : 0;
    }
    // One subtraction is enough as long as `f` starts inside the buffer and no batch is longer
    // than the buffer.
    if (f >= bufferSize) f -= bufferSize;
  }
}

void drawCross(Lumo::RenderState& rs, const Math::Vector3& c, const Math::Vector4& colour, float h) {
  begin(rs, LINES);
  color(rs, colour);
  const Math::Vector4 points[6] = {{c.x - h, c.y, c.z, 1.0f}, {c.x + h, c.y, c.z, 1.0f}, {c.x, c.y - h, c.z, 1.0f},
                                   {c.x, c.y + h, c.z, 1.0f}, {c.x, c.y, c.z - h, 1.0f}, {c.x, c.y, c.z + h, 1.0f}};
  for (const Math::Vector4& p : points) vertex(rs, p);
  end(rs);
}

void drawBox(Lumo::RenderState& rs, const Math::Box& box, const Math::Vector4& colour) {
  // Both are set before `begin`, which fixes them in the GIF tag, and before `color`, which picks
  // its scale by texturing. They stay off afterwards.
  rs.setBlending(0);
  rs.setTexturing(0);
  begin(rs, LINES);
  color(rs, colour);
  auto corner = [&](int bitsOf) {
    return Math::Vector4(bitsOf & 1 ? box.max.x : box.min.x, bitsOf & 2 ? box.max.y : box.min.y,
                         bitsOf & 4 ? box.max.z : box.min.z, 1.0f);
  };
  // Bits 1, 2 and 4 of a corner choose max for x, y and z. Pairing a corner only with those that
  // have one more bit set gives each of the 12 edges once: corner 1 joins 3 and 5.
  for (int a = 0; a < 8; ++a)
    for (int axis = 1; axis < 8; axis <<= 1)
      if (!(a & axis)) {
        vertex(rs, corner(a));
        vertex(rs, corner(a | axis));
      }
  end(rs);
}

void drawRay(Lumo::RenderState& rs, const Math::Ray& ray, const Math::Vector4& colour) {
  begin(rs, LINES);
  color(rs, colour);
  // The direction is not normalized here, so `length` counts in multiples of it.
  const Math::Vector3 end3 = ray.origin + ray.direction * ray.length;
  vertex(rs, Math::Vector4(ray.origin.x, ray.origin.y, ray.origin.z, 1.0f));
  vertex(rs, Math::Vector4(end3.x, end3.y, end3.z, 1.0f));
  end(rs);
}

}  // namespace Im
