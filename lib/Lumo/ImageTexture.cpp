/*
 * Loads textures with their mip levels from a data stream, keeps their pixels and GS register
 * values, and binds them for drawing. Level offsets count from the texture's own start until a
 * bind adds the address of its block in GS memory. bind takes a short path while a context still
 * holds the texture and its memory; otherwise fullBind claims room, appends uploads for what was
 * lost and copies a prepared register packet behind them. Ownership of the block is checked each
 * time, because other textures compete for the same memory. Drawing into level 0 goes between
 * beginRenderTarget and endRenderTarget.
 */
#include <cstdio>
#include <cstring>
#include <new>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/Packet.h"

namespace {

constexpr int kRegisterPacketQwords = 10;
// Levels of at least this many quadwords start on a 128-byte boundary.
constexpr int kAlignedLevelQwords = 32;

// Allocation and deallocation must pass the same alignment, so both derive it from the level's
// qwc: 31 quadwords give 16 bytes, 32 give 128.
std::align_val_t levelAlignment(int qwc) {
  return std::align_val_t(qwc >= kAlignedLevelQwords ? 128 : 16);
}

const char* const kImageFieldNames[ImageTexture::kLevels] = {"image[0]", "image[1]", "image[2]", "image[3]",
                                                             "image[4]", "image[5]", "image[6]", "image[7]",
                                                             "image[8]", "image[9]"};

// One level: six int32 values (width, height, gsOffset, qwc, tbw, swappable),
// then the byte offset into the swappable-textures buffer, or qwc x 16 bytes of
// pixel data.
class ImageReader : public Qz::FieldHandler {
 public:
  ImageReader(const char* name, ImageTexture::Image* level, ImageTexture* owner)
      : FieldHandler(name, level), owner_(owner) {}
  const char* typeName() const override { return "ImageTexture::Image"; }

  int read(QzIn& in) override {
    ImageTexture::Image& level = *static_cast<ImageTexture::Image*>(address);
    int32_t v[6];
    for (int32_t& value : v)
      if (!in.readInt(value, "a texture level")) return 0;
    if (v[3] < 0) {
      in.fault("texture '%s' %s has %d quadwords of pixels", textureName(), name, v[3]);
      return 0;
    }
    level.width = v[0];
    level.height = v[1];
    level.gsOffset = v[2];
    level.qwc = v[3];
    level.tbw = v[4];
    level.swappable = v[5] != 0;
    level.pixels = nullptr;
    // Widened before multiplying: 0x08000000 quadwords times 16 is 2^31, one more than an int32
    // holds.
    int64_t bytes = int64_t(level.qwc) * 16;
    if (level.swappable) {
      int32_t offset = 0;
      if (!in.readInt(offset, "a swappable level's offset")) return 0;
      if (offset < 0 || offset + bytes > ImageTexture::swapBufferSize) {
        in.fault("texture '%s' %s: %lld bytes at offset %d lie outside the swappable-textures buffer of %d bytes",
                 textureName(), name, static_cast<long long>(bytes), offset, ImageTexture::swapBufferSize);
        return 0;
      }
      // Points into the shared buffer, so the level doesn't own this memory and the destructor
      // passes it over.
      level.data = ImageTexture::swapBuffer + offset;
      return 1;
    }
    if (level.qwc == 0) return 1;
    if (bytes > in.remainingBound()) {
      in.fault("texture '%s' %s announces %lld bytes of pixels, more than the data holds", textureName(), name,
               static_cast<long long>(bytes));
      return 0;
    }
    if (bytes > Qz::memoryLeft()) {
      in.fault("texture '%s' %s needs %lld bytes, more than the memory has left", textureName(), name,
               static_cast<long long>(bytes));
      return 0;
    }
    auto* data = static_cast<uint8_t*>(::operator new[](std::size_t(bytes), levelAlignment(level.qwc)));
    // The level doesn't hold the pointer yet, so after a short read the block has to be freed
    // here.
    if (!in.readExact(data, static_cast<int>(bytes), "a texture level's pixels")) {
      ::operator delete[](data, levelAlignment(level.qwc));
      return 0;
    }
    level.data = data;
    return 1;
  }
  // "WxH gsOffset G tbw T qwc Q", and " swappable at OFFSET" for a level in the swappable-textures buffer.
  void describe(Qz::FieldValue& out) const override {
    const ImageTexture::Image& level = *static_cast<const ImageTexture::Image*>(address);
    out.text = std::to_string(level.width) + "x" + std::to_string(level.height) + " gsOffset " +
               std::to_string(level.gsOffset) + " tbw " + std::to_string(level.tbw) + " qwc " + std::to_string(level.qwc);
    if (level.swappable) out.text += " swappable at " + std::to_string(level.data - ImageTexture::swapBuffer);
  }

 private:
  const char* textureName() const { return owner_->getName() ? owner_->getName() : ""; }
  ImageTexture* owner_;
};

// An int field that must lie in [lo, hi].
class BoundedInt : public Qz::SimpleWriter<int32_t> {
 public:
  BoundedInt(const char* name, int32_t* field, int16_t lo, int16_t hi)
      : SimpleWriter(name, field), lo_(lo), hi_(hi) {}
  int read(QzIn& in) override {
    int32_t value = 0;
    if (!in.readInt(value, "a field value")) return 0;
    // Both ends are allowed, and a refused value leaves the field as it was. For nPsxImages the
    // limits keep init's loop inside the image array.
    if (value < lo_ || value > hi_) {
      in.fault("field '%s' is %d, outside %d to %d", name, value, lo_, hi_);
      return 0;
    }
    *static_cast<int32_t*>(address) = value;
    return 1;
  }

 private:
  int16_t lo_, hi_;
};

// The psm field: one of the GS's pixel storage formats.
class PsmField : public Qz::SimpleWriter<int32_t> {
 public:
  PsmField(const char* name, int32_t* field) : SimpleWriter(name, field) {}
  int read(QzIn& in) override {
    int32_t value = 0;
    if (!in.readInt(value, "a field value")) return 0;
    static const int32_t kFormats[] = {0x00, 0x01, 0x02, 0x0A, 0x13, 0x14, 0x1B, 0x24, 0x2C, 0x30, 0x31, 0x32, 0x3A};
    for (int32_t f : kFormats)
      if (value == f) {
        *static_cast<int32_t*>(address) = value;
        return 1;
      }
    in.fault("field '%s' is 0x%X, not a GS pixel storage format", name, static_cast<unsigned>(value));
    return 0;
  }
};

}  // namespace

Qz::FieldList ImageTexture::fields() {
  auto level = [this](int k) { return Qz::make<ImageReader>(kImageFieldNames[k], &image[k], this); };
  return {Qz::field("format", &format),
          Qz::field("mode", &mode),
          Qz::field("clut", &clut),
          Qz::field("repeatS", &repeatS),
          Qz::field("repeatT", &repeatT),
          Qz::field("transparent", &transparent),
          level(0),
          level(1),
          level(2),
          level(3),
          level(4),
          level(5),
          level(6),
          level(7),
          level(8),
          level(9),
          Qz::field("gsSize", &gsSize),
          Qz::make<BoundedInt>("nPsxImages", &nPsxImages, int16_t(0), int16_t(kLevels)),
          Qz::field("tw", &tw),
          Qz::field("th", &th),
          Qz::field("mipWidth", &mipWidth),
          Qz::field("mipHeight", &mipHeight),
          Qz::make<PsmField>("psm", &psm)};
}

ImageTexture::~ImageTexture() {
  for (int k = 0; k < 7 && image[k].data; ++k)
    if (!image[k].swappable) ::operator delete[](image[k].data, levelAlignment(image[k].qwc));
  delete registerPacket;
}

void ImageTexture::makeRegisterPacket() {
  if (!registerPacket) registerPacket = new Psx2::Packet(kRegisterPacketQwords, 1, "ImageTexture registers");
}

// Needs the levels filled in first. The MIPTBP values are computed as if the texture began at
// block 0; writeRegisterPacket adds the real base.
void ImageTexture::init() {
  dataBytes = 0;
  for (int k = 0; k < nPsxImages; ++k) dataBytes += image[k].qwc * 16;
  auto pointers = [this](int first) {
    uint64_t value = 0;
    for (int k = 0; k < 3; ++k) {
      const Image& level = image[first + k];
      // Each level takes 20 bits: 14 for its block offset, 6 for its buffer width. Offset 64 with
      // tbw 1 gives 64 + 16384 = 16448, shifted by 0, 20 or 40.
      value |= (uint64_t(uint32_t(level.gsOffset) & 0x3FFF) | uint64_t(uint32_t(level.tbw) & 0x3F) << 14)
               << (20 * k);
    }
    return value;
  };
  MIPTBP1 = pointers(1);
  MIPTBP2 = pointers(4);
  CLAMP = clampValue(repeatS, repeatT);
  makeRegisterPacket();
}

// Per axis, 0 repeats and 1 clamps, with S in the low two bits and T in the next two. Repeating S
// and clamping T gives 4.
uint64_t ImageTexture::clampValue(bool s, bool t) { return (s ? 0 : 1) | (t ? 0 : 1) << 2; }

void ImageTexture::setRepeat(bool s, bool t) {
  repeatS = s;
  repeatT = t;
  CLAMP = clampValue(s, t);
}

int ImageTexture::getWidth(int level) const {
  return level >= 0 && level < kLevels ? image[level].width : 0;
}

int ImageTexture::getHeight(int level) const {
  return level >= 0 && level < kLevels ? image[level].height : 0;
}

uint32_t* ImageTexture::getImagePixels(int level) const {
  return level >= 0 && level < kLevels ? image[level].pixels : nullptr;
}

int ImageTexture::bitsPerPixel() const {
  switch (format) {
    case RGBA_8888: return 32;
    case RGB_888: return 24;
    case RGBA_1555:
    case RGB_565: return 16;
    case CLUT_8: return 8;
    case CLUT_4: return 4;
    default: return 0;
  }
}

bool ImageTexture::isSameTexture(const Texture* other) const {
  if (!other) return false;
  if (other == this) return true;
  if (auto* shared = dynamic_cast<const SharedImageTexture*>(other)) return shared->imageTexture == this;
  return false;
}

// Set format first, then each level once and in ascending order: an offset is computed from the
// level before, and gsSize adds up over the calls.
void ImageTexture::setImage(int level, int width, int height, void* data, int swappable) {
  if (level < 0 || level >= kLevels) {
    ee::consoleErrPrintf("ImageTexture::setImage - level %d outside 0 to %d\n", level, kLevels - 1);
    return;
  }
  if (format == INVALID_FORMAT) {
    ee::consoleErr() << "ImageTexture::setImage - Unknown format\n";
    ee::consoleErrPrintf("  level,width,height=%d,%d,%d\n", level, width, height);
  } else {
    Image& l = image[level];
    l.width = width;
    l.height = height;
    l.data = static_cast<uint8_t*>(data);
    l.swappable = swappable;
    const Image* previous = level > 0 ? &image[level - 1] : nullptr;
    if (format == RGBA_8888) {
      psm = 0x00;  // PSMCT32
      // Buffer width counts units of 64 pixels, rounded up: width 65 gives 2. A block holds 64
      // pixels of 32 bits, so tbw * height is already the size in blocks.
      l.tbw = (width - 1) / 64 + 1;
      l.gsOffset = previous ? previous->gsOffset + previous->tbw * previous->height : 0;
      gsSize += l.tbw * height;
      l.qwc = (width * height - 1) / 4 + 1;
    } else if (format == CLUT_8) {
      psm = 0x13;  // PSMT8
      // Pages of 8-bit texels are 128 wide, so tbw is kept even. A block holds 256 texels, hence
      // the division by 4: 128x128 gives tbw 2, 64 blocks and 1024 quadwords.
      l.tbw = ((width - 1) / 128 + 1) * 2;
      l.gsOffset = previous ? previous->gsOffset + (previous->tbw * previous->height - 1) / 4 + 1 : 0;
      gsSize += (l.tbw * height - 1) / 4 + 1;
      l.qwc = (width * height - 1) / 16 + 1;
    }
  }
  if (level == 0) {
    // Finds exact powers of two from 1 to 512, so 256 gives 8; every other number, 1024 included,
    // gives 10.
    auto log2 = [](int n) {
      for (int i = 0; i < 10; ++i)
        if (n == 1 << i) return i;
      return 10;
    };
    tw = log2(width);
    th = log2(height);
  }
  if (nPsxImages == 0 && format != INVALID_FORMAT) nPsxImages = 1;
  makeRegisterPacket();
}

// The texture's own K wins unless it is unset or the global one is forced; the bias is added
// either way. The sum wraps to 16 bits: 32767 with bias 1 gives -32768.
int16_t ImageTexture::selectK() const {
  int16_t k = lodK != kNoLodK && forceGlobalLodK == 0 ? lodK : globalLodK;
  return static_cast<int16_t>(static_cast<uint16_t>(k) + static_cast<uint16_t>(lodKBias));
}

uint16_t ImageTexture::selectL() const { return lodL != kNoLodL ? lodL : globalLodL; }

uint64_t ImageTexture::buildTex0(uint32_t base, uint32_t cbp) const {
  uint64_t value = uint64_t(base & 0x3FFF) | uint64_t(uint32_t(image[0].tbw) & 0x3F) << 14 |
                   uint64_t(uint32_t(psm) & 0x3F) << 20 | uint64_t(uint32_t(tw) & 0xF) << 26 |
                   uint64_t(uint32_t(th) & 0xF) << 30 | uint64_t(uint32_t(tcc) & 1) << 34 |
                   uint64_t(uint32_t(mode) & 3) << 35;
  // CLD 4 makes the GS load the table when CBP differs from the address it remembers. fullBind
  // overrides this for a freshly sent table.
  if (isClut()) value |= uint64_t(cbp & 0x3FFF) << 37 | uint64_t(4) << 61;
  return value;
}

uint64_t ImageTexture::buildTex1(int16_t k, uint16_t l) const {
  // MXL counts the levels beyond level 0; the GS has at most seven.
  int32_t mxl = nPsxImages - 1;
  if (mxl < 0) mxl = 0;
  if (mxl > 6) mxl = 6;
  return uint64_t(mxl) << 2 | 0x160 | uint64_t(l & 3) << 19 | uint64_t(uint32_t(int32_t(k))) << 32;
}

// One addition moves all three 14-bit pointers. Offset plus base must stay below 0x4000 in each,
// or the carry reaches that level's width bits. Offset 0x40 with base 0x100 becomes 0x140.
uint64_t ImageTexture::addBase(uint64_t miptbp, uint32_t base) {
  uint64_t b = base & 0x3FFF;
  return miptbp + (b | b << 20 | b << 40);
}

// A gsBlock pointer can outlast the claim on the block, so the block must also be in use and still
// name this texture as its owner.
bool ImageTexture::isResident() const {
  return gsBlock && !gsBlock->free && gsBlock->owner == ee::toGuest(this);
}

bool ImageTexture::isClutResident() const {
  return clut && clut->gsBlock && !clut->gsBlock->free && clut->gsBlock->owner == ee::toGuest(clut);
}

// Binding.

namespace {

// GS registers of context 0; those of context 1 are one address higher.
constexpr uint8_t kTex0 = 0x06, kClamp = 0x08, kTex1 = 0x14, kMiptbp1 = 0x34, kMiptbp2 = 0x36, kTexflush = 0x3F;
constexpr uint32_t kPsmct32 = 0x00;
// The register packet: a DMA tag with its VIF codes, the GIF tag, six A+D
// quadwords; entries 3 to 7 (A+D data 1 to 5) carry a context.
constexpr uint32_t kRegisterQwords = 8;
// Positions among the A+D quadwords, where TEXFLUSH is 0 and CLAMP is 1. They must match the order
// in writeRegisterPacket, because later patches go by index.
constexpr uint32_t kTex1Data = 2, kTex0Data = 3;

int currentOf(const Lumo::RenderState& rs) { return rs.currentContext == 1 ? 1 : 0; }

// The context a texture not bound yet goes to, by the render state's mode.
int contextOfMode(const Lumo::RenderState& rs) {
  int current = currentOf(rs);
  switch (rs.textureContextMode) {
    case 1: return 1 - current;
    case 2: return 0;
    case 3: return 1;
    default: return current;
  }
}

// Keeps the lower half of TEX1 and puts the sign-extended K in the upper: -16 becomes 0xFFFFFFF0
// there.
uint64_t withK(uint64_t tex1, int16_t k) { return (tex1 & 0xFFFFFFFFull) | uint64_t(uint32_t(int32_t(k))) << 32; }

}  // namespace

// A page is 32 blocks, so a first free page of 300 means block 9600. 0x4000 is the number of
// 256-byte blocks in the GS's 4 MB.
void Texture::resetTextureMemory(Lumo::RenderState& rs) {
  Lumo::Window& window = rs.window ? *rs.window : Lumo::Window::instance();
  memoryManager().reset(uint32_t(window.firstFreePage) * 32, 0x4000);
}

void ImageTexture::setTransparencyState(Lumo::RenderState& rs, bool isTransparentNow) {
  if (isTransparentNow) {
    rs.setBlending(1);
    rs.setAlphaTest(alphaTestFunc, alphaTestRef);
    rs.setAlphaTestEnable(1);
  } else {
    rs.setBlending(0);
    rs.setAlphaTestEnable(0);
  }
}

// The table must also still lie at clutAddress, since TEX0 carries that address; a table that
// moved calls for a full bind.
bool ImageTexture::readyInGs() const {
  if (!isResident()) return false;
  return !isClut() || (isClutResident() && clut->gsBlock->start == uint32_t(clutAddress));
}

void ImageTexture::reportFault(const char* what) {
  if (faultReported) return;
  faultReported = 1;
  char text[256];
  std::snprintf(text, sizeof text, "%s", what);
  LOG_MESSAGE(LOG_WARNING, "ImageTexture::bind - '" << (getName() ? getName() : "") << "' " << text);
}

void ImageTexture::bind(Lumo::RenderState& rs) {
  if (!texturingEnabled) return;
  if (isClut() && !clut) return;  // a palette texture without its table binds nothing
  int current = currentOf(rs);
  int other = 1 - current;
  // A texture whose memory another one took since takes the full bind.
  if (rs.boundTexture[current] == this) {
    if (forceRebuild == 0 && readyInGs()) {
      shortcut(rs);
      return;
    }
  } else if (rs.boundTexture[other] == this) {
    bool ready = readyInGs();
    // Writing TEX0 again makes the GS compare the table address: both contexts share one table
    // buffer, which another palette may have filled since.
    if (ready) rs.appendRegisters({{uint8_t(kTex0 + other), TEX0}});
    if (ready && forceRebuild == 0) {
      rs.setContext(other);
      shortcut(rs);
      return;
    }
  }
  fullBind(rs);
}

void ImageTexture::shortcut(Lumo::RenderState& rs) {
  rs.setTexturing(1);
  setTransparencyState(rs, transparent);
  int c = currentOf(rs);
  // While cropClampLoaded is set, the context's CLAMP isn't the texture's own, so it is sent again
  // here unless a crop bind is under way.
  if (cropBindInProgress == 0 && cropClampLoaded[c]) {
    rs.appendRegisters({{uint8_t(kClamp + c), CLAMP}});
    boundCrop[c] = nullptr;
    cropClampLoaded[c] = 0;
  }
  updateLodK(rs);
}

// Makes the pixels and, for palette formats, the table resident together. The flags are raised for
// what got a new block and must be sent; a block still held is just touched.
bool ImageTexture::claimMemory(bool& uploadLevels, bool& uploadTable) {
  GsMemoryManager& manager = memoryManager();
  int32_t entries = format == CLUT_8 ? 256 : 16;
  // appendTable sends a fixed 256 or 16 entries, so a shorter table would be read past its end.
  if (isClut() && clut->rgba.size() < entries) {
    reportFault(formatString("has a colour table of %d entries, fewer than its format's %d", clut->rgba.size(),
                             entries));
    return false;
  }
  uint32_t self = ee::toGuest(this);
  auto claimLevels = [&]() {
    if (isResident()) {
      manager.touch(gsBlock);
      return true;
    }
    gsBlock = manager.allocate(self, uint32_t(gsSize), memoryPriority);
    // The offset set by beginRenderTarget belonged to the old block.
    renderTargetOffset = 0;
    uploadLevels = true;
    return isResident();
  };
  if (!claimLevels()) {
    reportFault(formatString("needs %d blocks of GS memory, more than the texture area can give", gsSize));
    return false;
  }
  if (!isClut()) return true;
  if (isClutResident()) {
    manager.touch(clut->gsBlock);
    return true;
  }
  // 256 entries of 4 bytes fill four blocks; 16 entries fit in one. This may evict the pixels, and
  // claiming those again may evict the table, so the table is checked on both sides of the second
  // claim.
  clut->gsBlock = manager.allocate(ee::toGuest(clut), format == CLUT_8 ? 4 : 1, memoryPriority);
  uploadTable = true;
  // The table may have taken the pixels' room: claim it once more.
  if (isClutResident() && claimLevels() && isClutResident()) return true;
  // Pixels given room but not sent must not count as resident.
  if (uploadLevels && isResident()) manager.release(gsBlock);
  reportFault("and its colour table do not fit in the texture area together");
  return false;
}

uint32_t ImageTexture::gsBase() const { return gsBlock->start + uint32_t(renderTargetOffset); }

void ImageTexture::appendLevels(Lumo::RenderState& rs) const {
  Psx2::Packet& packet = *rs.currentPacket;
  uint32_t base = gsBase();
  // With mipWidth set, level 0's data goes up as one mipWidth x mipHeight rectangle at the base,
  // and no other level is sent.
  if (mipWidth > 0) {
    if (image[0].data && image[0].qwc > 0)
      packet.addImage(base, uint32_t(psm), uint32_t(image[0].tbw), ee::toGuest(image[0].data),
                      uint32_t(image[0].qwc), uint32_t(mipWidth), uint32_t(mipHeight));
    return;
  }
  int levels = nPsxImages < kLevels ? nPsxImages : kLevels;
  for (int k = 0; k < levels; ++k) {
    const Image& l = image[k];
    if (!l.data || l.qwc <= 0) continue;
    packet.addImage(base + uint32_t(l.gsOffset), uint32_t(psm), uint32_t(l.tbw), ee::toGuest(l.data),
                    uint32_t(l.qwc), uint32_t(l.width), uint32_t(l.height));
  }
}

void ImageTexture::appendTable(Lumo::RenderState& rs) const {
  // The table travels as 32-bit pixels: 16x16 makes 256 entries in 64 quadwords, 8x2 makes 16
  // entries in 4.
  bool eight = format == CLUT_8;
  rs.currentPacket->addImage(clut->gsBlock->start, kPsmct32, 1, ee::toGuest(clut->rgba.begin()), eight ? 64 : 4,
                             eight ? 16 : 8, eight ? 16 : 2);
}

void ImageTexture::writeRegisterPacket(int c) {
  Psx2::Packet& p = *registerPacket;
  uint32_t base = gsBase();
  p.reset();
  // The 7 in the DMA tag and the VIF code counts the quadwords that follow: the GIF tag and six
  // A+D pairs. Another register would change both, the GIF tag's count and kRegisterQwords.
  p.put128(0x10000007, 0, 0, 0x51000007);
  p.put64(0x1000000000008006ull);
  p.put64(0xE);
  p.adPair(0, kTexflush);
  p.adPair(CLAMP, kClamp + c);
  p.adPair(TEX1, kTex1 + c);
  p.adPair(TEX0, kTex0 + c);
  p.adPair(addBase(MIPTBP1, base), kMiptbp1 + c);
  p.adPair(addBase(MIPTBP2, base), kMiptbp2 + c);
  registerContext = c;
  registersBuilt = 1;
}

// The order matters: memory is claimed first, as that can fail before any state is touched, and
// registers go last, so that the new pixels and table are there when TEX0 arrives.
void ImageTexture::fullBind(Lumo::RenderState& rs) {
  int c = contextOfMode(rs);
  bool uploadLevels = false, uploadTable = false;
  // Without room the context keeps what it had.
  if (!claimMemory(uploadLevels, uploadTable)) return;
  bool changed = uploadLevels || uploadTable || !registersBuilt;

  rs.setContext(c);
  rs.setTexturing(1);
  boundCrop[c] = nullptr;
  rs.boundTexture[c] = this;
  setTransparencyState(rs, transparent);

  if (uploadLevels) appendLevels(rs);
  uint32_t cbp = 0;
  if (isClut()) {
    if (uploadTable) appendTable(rs);
    cbp = clut->gsBlock->start;
    // Another texture sharing this table may have moved it, with uploadTable false here; the CBP
    // in TEX0 must follow.
    if (uint32_t(clutAddress) != cbp) {
      clutAddress = int32_t(cbp);
      changed = true;
    }
  }

  makeRegisterPacket();
  int16_t k = selectK();
  if (changed || forceRebuild) {
    TEX0 = buildTex0(gsBase(), cbp);
    TEX1 = buildTex1(k, selectL());
    appliedK = k;
    writeRegisterPacket(c);
  } else if (registerContext != c) {
    // The values still hold, so just entries 1 to 5 are switched to the other context's registers;
    // TEXFLUSH at 0 has no context.
    registerPacket->setAdContext(1, 5, c == 1);
    registerContext = c;
  }
  if (k != appliedK) {
    appliedK = k;
    TEX1 = withK(TEX1, k);
    registerPacket->setAdData(kTex1Data, TEX1);
  }
  // The register packet brings its own DMA tag, so the open one has to end first.
  rs.closeTag();
  Psx2::Packet& packet = *rs.currentPacket;
  uint8_t* copy = packet.cursor();
  packet.add128(registerPacket->start(), kRegisterQwords);
  if (uploadTable) {
    // The GS keeps the table it loaded last by address: a new table at that
    // address is loaded however CBP0 compares (CLD 2: load, CBP0 = CBP).
    uint64_t tex0;
    // The TEX0 data is past the DMA tag and GIF tag, at quadword 5 or byte 80. Only the copy is
    // changed, so the stored packet keeps CLD 4 for later binds.
    std::memcpy(&tex0, copy + 16 * (2 + kTex0Data), 8);
    tex0 = (tex0 & ~(uint64_t(7) << 61)) | uint64_t(2) << 61;
    std::memcpy(copy + 16 * (2 + kTex0Data), &tex0, 8);
  }
  cropClampLoaded[c] = 0;
}

// Follows a change of the texture's own K or its bias without a full bind; a texture on the global
// K gets no update here.
void ImageTexture::updateLodK(Lumo::RenderState& rs) {
  if (lodK == kNoLodK || forceGlobalLodK != 0) return;
  int16_t k = static_cast<int16_t>(static_cast<uint16_t>(lodK) + static_cast<uint16_t>(lodKBias));
  if (k == appliedK) return;
  appliedK = k;
  TEX1 = withK(TEX1, k);
  rs.appendRegisters({{uint8_t(kTex1 + currentOf(rs)), TEX1}});
  // Without this the next full bind would find appliedK equal to k and send the packet with the
  // old K.
  if (registerPacket && registersBuilt) registerPacket->setAdData(kTex1Data, TEX1);
}

// A resident texture already current needs nothing, or with a palette just TEX0 again, so the GS
// checks its table. Otherwise bind starts from the other context.
void ImageTexture::rebind(Lumo::RenderState& rs) {
  if (!texturingEnabled) return;
  int current = currentOf(rs);
  if (rs.boundTexture[current] == this && isResident()) {
    if (!isClut()) return;
    if (readyInGs()) {
      rs.appendRegisters({{uint8_t(kTex0 + current), TEX0}});
      return;
    }
  }
  rs.setContext(1 - current);
  bind(rs);
}

// Render targets.

void ImageTexture::beginRenderTarget(Lumo::RenderState& rs) {
  // Stays -1 if no room is found, which makes endRenderTarget do nothing.
  renderTargetPage = -1;
  uint32_t need = uint32_t(image[0].width) * uint32_t(image[0].height) / 64;
  GsMemoryManager& manager = memoryManager();
  // A block without the room for a page-aligned target (one a bind took)
  // gives way to one with it.
  if (isResident() && (gsBlock->start + 31) / 32 * 32 + need > gsBlock->start + gsBlock->size)
    manager.release(gsBlock);
  if (isResident()) {
    manager.touch(gsBlock);
  } else {
    // The extra 32 blocks leave room to round the start up to a whole page, which takes 31 at
    // most.
    gsBlock = manager.allocate(ee::toGuest(this), need + 32, memoryPriority);
    registersBuilt = 0;
    if (!isResident()) {
      reportFault(formatString("needs %u blocks of GS memory as a render target, more than the texture area can give",
                               need + 32));
      return;
    }
  }
  uint32_t page = (gsBlock->start + 31) / 32;  // the first whole page
  renderTargetPage = int32_t(page);
  // A block starting at 100 gives page 131 / 32 = 4, so the target begins at block 128 and the
  // offset is 28. Through gsBase later binds read from there.
  renderTargetOffset = int32_t(page * 32 - gsBlock->start);
  Lumo::Window& window = rs.window ? *rs.window : Lumo::Window::instance();
  window.initOffScreen(rs, image[0].width, image[0].height, 0, 0, int(page));
}

void ImageTexture::endRenderTarget(Lumo::RenderState& rs) {
  if (renderTargetPage < 0) return;  // nothing was begun
  Lumo::Window& window = rs.window ? *rs.window : Lumo::Window::instance();
  window.stopOffScreen(rs);
  // The psm and mode bits stay 0 here, unlike in buildTex0, so the target is read as 32-bit pixels
  // whatever psm holds.
  TEX0 = uint64_t(uint32_t(renderTargetPage) * 32) | uint64_t(uint32_t(image[0].tbw) & 0x3F) << 14 |
         uint64_t(uint32_t(tw) & 0xF) << 26 | uint64_t(uint32_t(th) & 0xF) << 30 | uint64_t(uint32_t(tcc) & 1) << 34;
  int c = currentOf(rs);
  // The flush comes first because the texels were just drawn and older ones may still be cached.
  rs.appendRegisters({{kTexflush, 0},
                      {uint8_t(kClamp + c), CLAMP},
                      {uint8_t(kTex1 + c), 0x61},  // fixed LOD, level 0, linear
                      {uint8_t(kTex0 + c), TEX0}});
  rs.setTexturing(1);
  transparent = true;
  setTransparencyState(rs, true);
  // The context holds the target now: a later bind of the texture it held
  // before sends that texture again.
  rs.boundTexture[c] = this;
  // The next bind sends registers for the target, wherever the packet stood.
  registersBuilt = 0;
}
