/*
 * Turns drawing state into DMA packet pieces and remembers what was set, so that most setters
 * append nothing when the value is unchanged. Texturing, blending, antialiasing and fog live in
 * the GIF tag templates, so changing them rebuilds and uploads tags through updatePrimTag; depth,
 * alpha test and blend factors go out as GS registers for both contexts. The pieces land in
 * currentPacket in call order, and a change affects what is appended after it. beginFrame writes
 * its opening to whichever packet is current, so swapPackets has to come first for the new packet
 * to hold it.
 */
#include "lib/Lumo/RenderState.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Memory.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/Packet.h"
#include "lib/util/ErrorStream.h"

namespace Lumo {

uint32_t vif1PacketSize = kDefaultVif1PacketBytes;

int32_t RenderState::fadeEntry = 47;
int32_t RenderState::colorScalingEntry = 91;
int32_t RenderState::plainEntry = 559;

namespace {

// GS register addresses the render state writes.
enum : uint8_t {
  kFogcol = 0x3D, kAlpha1 = 0x42, kAlpha2 = 0x43, kTest1 = 0x47, kTest2 = 0x48, kPabe = 0x49,
  kFrame1 = 0x4C, kFrame2 = 0x4D, kZbuf1 = 0x4E, kZbuf2 = 0x4F,
};

constexpr uint32_t kDmaCnt = 0x10000000;
constexpr uint32_t kVifDirect = 0x50000000;
constexpr uint32_t kVifDirectHl = 0x51000000;
[[maybe_unused]] constexpr uint32_t kVifStrow = 0x30000000;
constexpr uint32_t kVifBase = 0x03000000;
constexpr uint32_t kVifOffset = 0x02000000;
constexpr uint32_t kVifUnpackV4_32 = 0x6C000000;
constexpr uint64_t kGifAd = 0x1000000000008000ull;  // NLOOP 0, EOP, PACKED, NREG 1
constexpr uint64_t kGifAdRegs = 0xE;
constexpr uint64_t kTemplateBase = 0x3000400000000000ull;  // PRE, PACKED, NREG 3
constexpr uint64_t kTemplateRegs = 0x412;                  // ST, RGBAQ, XYZF2
// PRIM starts at bit 47 of the GIF tag and fog enable is bit 5 of PRIM, which gives bit 52.
constexpr int kFgeBit = 47 + 5;
// Template slots in primTags.
constexpr int kStrip = 0, kFan = 2;

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// trunc(v) limited to [0, max]; NaN gives 0.
uint32_t clampedTrunc(float v, uint32_t max) {
  // Written as a negated comparison so that NaN, which fails every ordered comparison, leaves here
  // with 0. The limit is tested before the cast because converting a float that does not fit in
  // the integer type is undefined.
  if (!(v > 0.0f)) return 0;
  if (v >= static_cast<float>(max)) return max;
  return static_cast<uint32_t>(v);
}

bool inScratchpad(const void* p) {
  uint32_t a = ee::toGuest(p);
  return a >= Memory::kScratchpadBase && a < Memory::kScratchpadBase + Memory::kScratchpadSize;
}

[[noreturn]] void packetOverflow(const Psx2::PacketBuffer& packet, std::size_t bytes) {
  std::size_t used = static_cast<std::size_t>(packet.cursor() - packet.start());
  // 64 quadwords of 16 bytes make one KB. The used figure includes the bytes that did not fit and
  // is rounded up, so 1025 bytes show as 2KB.
  FATAL_ERROR("Not Enough memory allocated for vif1Packet : %uKB used:%zuKB (%zu bytes written, %zu more asked for)",
              packet.capacityQwords() / 64, (used + bytes + 1023) / 1024, used, bytes);
}

}  // namespace

void* RenderState::operator new(std::size_t size) {
  void* p = Memory::allocScratchpad(static_cast<uint32_t>(size));
  return p ? p : ::operator new(size);
}

void RenderState::operator delete(void* p) {
  // The address tells which allocator supplied the object. A scratch pad block must not reach the
  // general operator delete, which did not allocate it.
  if (p && !inScratchpad(p)) ::operator delete(p);
}

RenderState::RenderState() {
  transformStack = new TransformStack();
  // Rounds the size down to whole quadwords: 0xE1000 bytes give 57600 quadwords, or 900KB for one
  // buffer. The two buffers lie side by side at the end of the pool, and reserveTop is told of the
  // whole 1800KB range.
  const uint32_t packetQwords = vif1PacketSize / 16;
  packetBytes_ = packetQwords * 16;
  packetBase_ = Memory::addressBelowEnd(2 * packetBytes_);
  Memory::reserveTop(packetBase_, packetBase_ + 2 * packetBytes_);
  for (int i = 0; i < 2; ++i) {
    void* place = Memory::allocScratchpad(sizeof(Psx2::Packet));
    packetInScratchpad_[i] = place != nullptr;
    if (!place) place = ::operator new(sizeof(Psx2::Packet));
    // The packet writes through an uncached accelerated view, so its data does not linger in the
    // data cache where the DMA controller would not see it.
    void* buffer = ee::fromGuest((packetBase_ + uint32_t(i) * packetBytes_) | ee::kUncachedAccelView);
    packets[i] = new (place) Psx2::Packet(buffer, 1, packetQwords, "vif1Packet");
    packets[i]->setOverflowReport(&packetOverflow);
  }
  // beginFrame appends to currentPacket and resets transformStack, so both must be set before it
  // runs.
  currentPacket = packets[0];
  vu1DoubleBufferOn = 0;
  Memory::fillStack();
  beginFrame();
}

RenderState::~RenderState() {
  for (int i = 0; i < 2; ++i) {
    // The packets were built with placement new, so their destructors are called by hand and the
    // storage goes back separately, and then only when it came from the general allocator.
    packets[i]->~Packet();
    if (!packetInScratchpad_[i]) ::operator delete(packets[i]);
  }
  delete transformStack;
}

// Packet pieces.

void RenderState::closeTag() { currentPacket->closeTag(); }

void RenderState::appendRegisters(std::initializer_list<GsWrite> writes) {
  appendRegisters(writes.begin(), static_cast<uint32_t>(writes.size()));
}

// The DMA and DIRECTHL counts are count + 1 because the GIF tag takes a quadword ahead of the
// register writes. Two writes give a count of 3, while NLOOP in the tag stays 2.
void RenderState::appendRegisters(const GsWrite* writes, uint32_t count) {
  Psx2::Packet& p = *currentPacket;
  p.closeTag();
  p.put128(kDmaCnt | (count + 1), 0, 0, kVifDirectHl | (count + 1));
  p.put64(kGifAd | count);
  p.put64(kGifAdRegs);
  for (uint32_t i = 0; i < count; ++i) p.adPair(writes[i].value, writes[i].address);
}

void RenderState::appendPrimitive(uint32_t prim, std::initializer_list<GsWrite> writes) {
  Psx2::Packet& p = *currentPacket;
  uint32_t n = static_cast<uint32_t>(writes.size());
  p.closeTag();
  p.put128(kDmaCnt | (n + 1), 0, 0, kVifDirect | (n + 1));
  // Bit 46 (PRE) makes the GIF load PRIM from bits 47 to 57 of this tag before the writes, so the
  // vertices among them use this primitive. PRIM is masked to its 11 bits to keep it out of the
  // neighbouring tag fields.
  p.put64(kGifAd | n | uint64_t(1) << 46 | uint64_t(prim & 0x7FF) << 47);
  p.put64(kGifAdRegs);
  for (const GsWrite& w : writes) p.adPair(w.value, w.address);
}

// Splits the data into pieces of at most 256 quadwords, the most one UNPACK can carry. Its NUM
// field has 8 bits and reads 0 as 256, which is why masking a full piece to 0 is right. For 300
// quadwords it writes 256 at address and then 44 at address + 256. The count must be at least 1,
// since the body runs before the test.
void RenderState::appendVu1(uint32_t address, const void* qwords, uint32_t count) {
  Psx2::Packet& p = *currentPacket;
  const uint8_t* data = static_cast<const uint8_t*>(qwords);
  do {
    uint32_t n = count < 256 ? count : 256;
    p.closeTag();
    p.put64(kDmaCnt | n);
    p.vifStcycl(1, 1);
    p.put32(kVifUnpackV4_32 | (n & 0xFF) << 16 | (address & 0x3FF));
    p.add128(data, n);
    data += 16 * n;
    address += n;
    count -= n;
  } while (count > 0);
}

// The frame.

void RenderState::heapReport() {
  // Limits the report to one for each ten units of frame time: at 25 the tick is 2, and the next
  // line appears once time reaches 30. reportTick_ starts at -1, so the first frame at time 0
  // prints as well.
  int32_t tick = static_cast<int32_t>(std::trunc(frameGlobals.time * 0.1f));
  if (tick == reportTick_) return;
  uint32_t top = Memory::getTop();
  uint32_t dma = ee::physicalAddress(packetBase_);
  char line[160];
  std::snprintf(line, sizeof line, "Heap top: %p DMA=%p avail:%d stack: %d\n",
                reinterpret_cast<void*>(static_cast<uintptr_t>(top)),
                reinterpret_cast<void*>(static_cast<uintptr_t>(dma)), static_cast<int32_t>(dma - top),
                static_cast<int32_t>(Memory::getStackUsed()));
  ee::consoleOut() << line;
  reportTick_ = tick;
}

// Splits VU1 input memory into two buffers, at 0x32 and at 0x32 + 0x1AF = 0x1E1. The first begins
// just above the colour scale and offset at 0x30 and 0x31, and the second ends at 0x390, below the
// entry word at 0x3FE. Moving either constant must keep the buffers clear of those shared words.
void RenderState::vu1DoubleBuffer() {
  if (vu1DoubleBufferOn) return;
  vu1DoubleBufferOn = 1;
  Psx2::Packet& p = *currentPacket;
  p.cnt();
  p.put32(kVifBase | kVu1Base);
  p.put32(kVifOffset | kVu1Offset);
}

void RenderState::beginFrame() {
  heapReport();

  Psx2::Packet& p = *currentPacket;
  p.cnt();
  // This zero word is a VIF NOP. It pads the quadword so that DIRECTHL is its last word and the
  // GIF tag starts on a quadword boundary, as DIRECTHL data must.
  p.put32(0);
  p.put32(kVifDirectHl | 2);
  p.put64(kGifAd | 1);
  p.put64(kGifAdRegs);
  p.adPair(0, kPabe);
  const uint32_t row[4] = {0, 0, floatBits(1.0f), floatBits(1.0f)};
  p.vifStrow(row);

  vu1DoubleBufferOn = 0;
  vu1DoubleBuffer();
  transformStack->reset();

  // Each cached value is first set to something other than its default, so the setter that follows
  // sees a change and really appends. Without that, a default left over from the last frame would
  // not be sent again. currentContext is assigned directly because the flag setters act on the
  // current context.
  for (int i = 0; i < 2; ++i) {
    currentContext = i;
    depthTest[i] = 0;
    setDepthTest(1);
    depthFunc[i] = DEPTH_NEVER;
    setDepthFunc(DEPTH_GEQUAL);
    alphaTestEnable[i] = 1;
    setAlphaTestEnable(0);
    alphaTestMethod[i] = ALPHA_NEVER;
    alphaTestRef[i] = -1.0f;
    setAlphaTest(ALPHA_ALWAYS, 0.0f);
    blending[i] = 1;
    setBlending(0);
    blendSrc[i] = BLEND_ZERO;
    blendDst[i] = BLEND_ONE;
    setBlendFunc(BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA);
    antialiasing[i] = 1;
    setAntialiasing(0);
    depthWrite[i] = 1;
  }

  fogEnabled = 1;
  setFog(0);
  // Called directly rather than through setFogRange and setFogColor, which would return early
  // because the stored range and colour are kept from the frame before.
  appendFogWords();
  appendFogColor();

  overrideLightGroup = nullptr;
  litFlag = 0;
  triangleCount = 0;
  vertexCount = 0;
  cullingDisabled = 0;
  for (int32_t i = 0; i < transparentListCount; ++i) transparentLists[i]->reset();

  // No real context equals -1, so the setContext(0) in the loop uploads its templates instead of
  // returning early.
  currentContext = -1;
  for (int i = 0; i < 2; ++i) {
    boundTexture[i] = nullptr;
    texturing[i] = 1;
    setContext(i);
    setTexturing(0);
  }
  setContext(0);

  lastPainter = nullptr;
  textureContextMode = 2;
  stripTagWord = -1.0f;
  setStripTagWord(0.0f);
  fadeAlpha = 0;
  setFadeAlpha(128);

  colorScalingEnabled = 1;
  colorScale.set(1.9f, 1.9f, 1.9f, colorScale.w);
  colorOffset.set(0.0f, 0.0f, 0.0f, colorOffset.w);
  setColorScaling(0);

  lodEnabled = 1;
  // No entry word is needed for this, because setColorScaling(0) above has already sent
  // plainEntry.
  fadeEnabled = 0;
  setColorMask(1, 1, 1, 1);
  zoom = zoomSquared = inverseZoomSquared = reflectionScale = lodScale = 1.0f;

  // Rebuilds the stored templates of both contexts from the final flags without uploading them; a
  // later setContext sends the pair of the context it selects.
  buildTemplates(0);
  buildTemplates(1);
}

void RenderState::swapPackets() {
  Psx2::Packet& p = *currentPacket;
  // The cursor counts bytes, so dividing by 4 gives words, and shifting words right by 8 gives KB:
  // 51200 words print as 200, against 900 for the default buffer size.
  uint32_t words = static_cast<uint32_t>((p.cursor() - p.start()) / 4);
  if (words > largestPacketWords_) {
    largestPacketWords_ = words;
    ee::consoleOut() << "Max Packet Size=" << (largestPacketWords_ >> 8) << "/" << (packetBytes_ >> 10) << "KB\n";
  }
  currentPacket = currentPacket == packets[0] ? packets[1] : packets[0];
  currentPacket->reset();
}

void RenderState::createTransparentDrawLists(const Array<int>& capacities) {
  transparentListCount = capacities.size();
  // At least one slot is allocated, so the pointer is valid for an empty capacity array too; the
  // count stays 0 and the loops skip it.
  transparentLists = new TransparentDrawList*[transparentListCount > 0 ? transparentListCount : 1];
  for (int32_t i = 0; i < transparentListCount; ++i) transparentLists[i] = new TransparentDrawList(i, capacities[i]);
}

// Copies the position and direction as they are now, so a camera that moves afterwards needs
// another call before the copies follow. The camera must not be null.
void RenderState::setCamera(Camera* c) {
  camera = c;
  const Math::Vector3& position = c->getPosition();
  Math::Vector3 direction = c->getDirection();
  cameraPosition.set(position.x, position.y, position.z, cameraPosition.w);
  cameraDirection.set(direction.x, direction.y, direction.z, cameraDirection.w);
}

// Tag templates.

uint64_t RenderState::stripTagLow(int c) const {
  // PRIM is a triangle strip (4) with Gouraud shading (8) plus the flag bits. Context 1 with
  // texturing and blending on and the rest off gives 4 + 8 + 16 + 64 + 512 = 0x25C.
  uint64_t prim = 4 | 8 | uint64_t(texturing[c] != 0) << 4 | uint64_t(fogEnabled != 0) << 5 |
                  uint64_t(blending[c] != 0) << 6 | uint64_t(antialiasing[c] != 0) << 7 | uint64_t(c) << 9;
  return prim << 47 | kTemplateBase;
}

void RenderState::buildTemplates(int c) {
  uint64_t low = stripTagLow(c);
  primTags[kStrip + c][0] = low;
  // With three registers the GIF reads just the low 12 bits of the register list, so the upper
  // half is free to carry a data word to the microprogram: stripTagWord in the strip tag and
  // fadeAlpha in the fan tag.
  primTags[kStrip + c][1] = kTemplateRegs | uint64_t(floatBits(stripTagWord)) << 32;
  // Adding 1 at bit 47 turns primitive type 4, a strip, into 5, a fan. Type 4 has its low bit
  // clear, so nothing carries into the flags.
  primTags[kFan + c][0] = low + (uint64_t(1) << 47);
  primTags[kFan + c][1] = kTemplateRegs | uint64_t(fadeAlpha) << 32;
}

// Both contexts upload to the same VU1 address, strip first and fan second, so VU1 holds the pair
// of one context at a time.
void RenderState::uploadTemplates(int c) {
  uint64_t q[4] = {primTags[kStrip + c][0], primTags[kStrip + c][1], primTags[kFan + c][0], primTags[kFan + c][1]};
  appendVu1(kVu1PrimTags, q, 2);
}

void RenderState::updatePrimTag(bool propagate) {
  int c = currentContext < 0 ? 0 : currentContext;
  buildTemplates(c);
  uploadTemplates(c);
  if (!propagate) return;
  // The other context keeps its own texturing, blending and antialiasing bits and takes just the
  // values that both share. It is not uploaded here, since that would overwrite the current
  // context's tags; setContext does it on the switch.
  int o = 1 - c;
  for (int slot : {kStrip + o, kFan + o}) {
    primTags[slot][0] = (primTags[slot][0] & ~(uint64_t(1) << kFgeBit)) | uint64_t(fogEnabled != 0) << kFgeBit;
  }
  primTags[kStrip + o][1] = primTags[kStrip + c][1];
  primTags[kFan + o][1] = primTags[kFan + c][1];
}

void RenderState::setContext(int context) {
  if (context == currentContext) return;
  currentContext = context;
  uploadTemplates(context);
}

namespace {
// Stores `on` (as 0 or 1) into `flag`; true when it changed.
bool changeFlag(int32_t& flag, int on) {
  int32_t v = on != 0;
  if (flag == v) return false;
  flag = v;
  return true;
}
}  // namespace

// A current context of -1, which beginFrame uses to force an upload, counts as context 0 here and
// in updatePrimTag, so the flag changed and the template rebuilt belong together.
void RenderState::setTexturing(int on) {
  if (changeFlag(texturing[currentContext < 0 ? 0 : currentContext], on)) updatePrimTag(false);
}

void RenderState::setBlending(int on) {
  if (changeFlag(blending[currentContext < 0 ? 0 : currentContext], on)) updatePrimTag(false);
}

void RenderState::setAntialiasing(int on) {
  if (changeFlag(antialiasing[currentContext < 0 ? 0 : currentContext], on)) updatePrimTag(false);
}

void RenderState::setFog(int on) {
  if (changeFlag(fogEnabled, on)) updatePrimTag(true);
}

void RenderState::setStripTagWord(float value) {
  if (value == stripTagWord) return;
  stripTagWord = value;
  updatePrimTag(true);
}

void RenderState::setFadeAlpha(uint8_t alpha) {
  if (alpha == fadeAlpha) return;
  fadeAlpha = alpha;
  updatePrimTag(true);
}

// Program entry word.

void RenderState::appendEntry(int32_t entry) {
  const int32_t q[4] = {entry, 0, 0, 0};
  appendVu1(kVu1Entry, q, 1);
}

// Fade and colour scaling write the same entry word, so the later change decides which program
// entry is in place.
void RenderState::setFade(int on) {
  if (changeFlag(fadeEnabled, on)) appendEntry(fadeEnabled ? fadeEntry : plainEntry);
}

void RenderState::setColorScaling(int on) {
  if (changeFlag(colorScalingEnabled, on)) appendEntry(colorScalingEnabled ? colorScalingEntry : plainEntry);
}

// Colour scale and offset.

void RenderState::appendColorScale() {
  const Math::Vector4 q[2] = {colorScale, colorOffset};
  appendVu1(kVu1ColorScale, q, 2);
}

void RenderState::setColorScale(const Math::Vector3& s) {
  if (s.x == colorScale.x && s.y == colorScale.y && s.z == colorScale.z) return;
  // fmin returns its other argument when one is NaN, so a NaN component becomes 1.99. Larger
  // values are also cut to 1.99, while negative ones pass through.
  colorScale.set(std::fmin(s.x, kMaxColorScale), std::fmin(s.y, kMaxColorScale), std::fmin(s.z, kMaxColorScale),
                 colorScale.w);
  appendColorScale();
}

void RenderState::setColorOffset(const Math::Vector3& o) {
  if (o.x == colorOffset.x && o.y == colorOffset.y && o.z == colorOffset.z) return;
  colorOffset.set(o.x, o.y, o.z, colorOffset.w);
  appendColorScale();
}

// Both-context registers.

uint64_t RenderState::testValue(int c) const {
  // The depth test is switched off by choosing ALWAYS, while bit 16 (ZTE) stays set, because the
  // GS does not allow it to be 0. With the frame defaults of GEQUAL and alpha test off with method
  // ALWAYS and ref 0, the value is 0x50002.
  uint64_t ztst = depthTest[c] ? uint64_t(depthFunc[c] & 3) : uint64_t(DEPTH_ALWAYS);
  return uint64_t(alphaTestEnable[c] != 0) | uint64_t(alphaTestMethod[c] & 7) << 1 |
         uint64_t(alphaRef[c] & 0xFF) << 4 | uint64_t(1) << 16 | ztst << 17;
}

void RenderState::appendTest() { appendRegisters({{kTest1, testValue(0)}, {kTest2, testValue(1)}}); }

namespace {
// Stores v into both contexts' entries; true when either differed.
template <class T>
bool changeBoth(T (&field)[2], T v) {
  if (field[0] == v && field[1] == v) return false;
  field[0] = field[1] = v;
  return true;
}
}  // namespace

void RenderState::setDepthTest(int on) {
  if (changeBoth(depthTest, int32_t(on != 0))) appendTest();
}

void RenderState::setDepthFunc(int ztst) {
  if (changeBoth(depthFunc, int32_t(ztst))) appendTest();
}

void RenderState::setAlphaTestEnable(int on) {
  if (changeBoth(alphaTestEnable, int32_t(on != 0))) appendTest();
}

void RenderState::setAlphaTest(int method, float ref) {
  // Both calls are made before the test so that each value is stored; joining them with || would
  // skip the reference when the method had changed.
  bool methodChanged = changeBoth(alphaTestMethod, int32_t(method));
  bool refChanged = changeBoth(alphaTestRef, ref);
  if (!methodChanged && !refChanged) return;
  // The GS counts alpha 128 as 1.0, so a reference of 0.5 becomes 64 and 1.0 becomes 128, rounded
  // to nearest and limited to the 8 bits of the field.
  alphaRef[0] = alphaRef[1] = static_cast<int32_t>(clampedTrunc(ref * 128.0f + 0.5f, 255));
  appendTest();
}

void RenderState::setDepthWrite(int on) {
  if (!changeBoth(depthWrite, int32_t(on != 0)) || !window) return;
  uint64_t zbuf[2];
  // Bit 32 is a mask that blocks depth writes, so it is set when depthWrite is 0.
  for (int c = 0; c < 2; ++c)
    zbuf[c] = uint64_t(window->depthPage) | uint64_t(0x31) << 24 | uint64_t(depthWrite[c] == 0) << 32;
  appendRegisters({{kZbuf1, zbuf[0]}, {kZbuf2, zbuf[1]}});
}

bool RenderState::blendValue(int src, int dst, uint64_t& value) {
  // The GS blends as (A - B) * C + D, with two selector bits for each term from bit 0 up. 0x44
  // picks source, destination, source alpha, destination: (Cs - Cd) * As + Cd. ONE with ONE needs
  // a fixed factor, so its value also carries 0x80, meaning 1.0, from bit 32. On an unknown pair
  // the output is left untouched.
  static const struct {
    int src, dst;
    uint64_t value;
  } table[] = {
      {BLEND_ZERO, BLEND_ONE, 0x4A},
      {BLEND_ONE, BLEND_ZERO, 0x0A},
      {BLEND_ONE, BLEND_ONE, 0x8000000068ull},
      {BLEND_SRC_ALPHA, BLEND_ONE, 0x48},
      {BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA, 0x44},
      {BLEND_DST_ALPHA, BLEND_ONE, 0x58},
      {BLEND_DST_ALPHA, BLEND_ONE_MINUS_DST_ALPHA, 0x54},
      {BLEND_ONE_MINUS_SRC_ALPHA, BLEND_SRC_ALPHA, 0x01},
      {BLEND_ONE_MINUS_DST_ALPHA, BLEND_DST_ALPHA, 0x11},
  };
  for (const auto& e : table) {
    if (e.src == src && e.dst == dst) {
      value = e.value;
      return true;
    }
  }
  return false;
}

void RenderState::setBlendFunc(int src, int dst) {
  uint64_t value;
  if (!blendValue(src, dst, value)) {
    LOG_MESSAGE(LOG_WARNING, "Alpha Blend not supported: src " << src << " dst " << dst);
    return;
  }
  bool srcChanged = changeBoth(blendSrc, int32_t(src));
  bool dstChanged = changeBoth(blendDst, int32_t(dst));
  if (!srcChanged && !dstChanged) return;
  appendRegisters({{kAlpha1, value}, {kAlpha2, value}});
}

void RenderState::setColorMask(int red, int green, int blue, int alpha) {
  if (!window) return;
  // A set bit in the upper half of FRAME protects that bit of the pixel, so a channel switched off
  // contributes 0xFF. No value is cached here, so each call with a window appends.
  uint64_t mask = (red ? 0 : uint64_t(0xFF) << 32) | (green ? 0 : uint64_t(0xFF) << 40) |
                  (blue ? 0 : uint64_t(0xFF) << 48) | (alpha ? 0 : uint64_t(0xFF) << 56);
  appendRegisters({{kFrame1, window->frameRegister(0) | mask}, {kFrame2, window->frameRegister(1) | mask}});
}

void RenderState::setFogColor(const float c[4]) {
  if (c[0] == fogColor.x && c[1] == fogColor.y && c[2] == fogColor.z && c[3] == fogColor.w) return;
  fogColor.set(c[0], c[1], c[2], c[3]);
  appendFogColor();
}

void RenderState::appendFogColor() {
  // Components are truncated, not rounded: 0.5 becomes 127. Values outside 0 to 1 are limited to 0
  // or 255, and the fourth component is not sent.
  appendRegisters({{kFogcol, uint64_t(clampedTrunc(fogColor.x * 255.0f, 255)) |
                                 uint64_t(clampedTrunc(fogColor.y * 255.0f, 255)) << 8 |
                                 uint64_t(clampedTrunc(fogColor.z * 255.0f, 255)) << 16}});
}

// Fog words.

void RenderState::appendFogWords() {
  float range = fogFar - fogNear;
  // The negated test also catches a NaN range. With the defaults 10 and 100 the range is 90 and
  // the second word about 2.83.
  if (!(range >= kMinFogRange)) range = kMinFogRange;
  const float q[4] = {255.0f, 255.0f / range, fadeFar, fogFar};
  appendVu1(kVu1Fog, q, 1);
}

void RenderState::setFogRange(float near, float far) {
  if (near == fogNear && far == fogFar) return;
  fogNear = near;
  fogFar = far;
  appendFogWords();
}

void RenderState::setFadeFar(float distance) {
  if (distance == fadeFar) return;
  fadeFar = distance;
  appendFogWords();
}

void RenderState::printStats(std::ostream&) {}

}  // namespace Lumo
