/*
 * Implements textures that stand in for an image held elsewhere: shared images found by name,
 * crops of an image, and frame sequences. Their queries and binds are passed on to the image or to
 * the current frame, with fallback values when there is none. A crop binds its image first and
 * then loads a GS clamp register that confines sampling to its rectangle. Which crop is bound is
 * remembered per GS context, so a repeated bind can skip that work.
 */
#include "lib/Lumo/Texture.h"

#include <cmath>

#include "console/ee/Heap.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/platform/Packet.h"

int Texture::getWidth(int) const { return 0; }
int Texture::getHeight(int) const { return 0; }
uint32_t* Texture::getImagePixels(int) const { return nullptr; }
ImageTexture* Texture::getImageTexture() const { return nullptr; }
bool Texture::isTransparent() const { return false; }
void Texture::bind(Lumo::RenderState&) {}
void Texture::rebind(Lumo::RenderState&) {}
bool Texture::getCropRect(int&, int&, int&, int&) const { return false; }
bool Texture::isSameTexture(const Texture*) const { return false; }

GsMemoryManager& Texture::memoryManager() {
  // Made on first use and never deleted, so it is still there for textures destroyed while the
  // program exits.
  static GsMemoryManager* manager = new GsMemoryManager();
  return *manager;
}

void Texture::printMemory(std::ostream& out) { memoryManager().print(out, 2); }

void Texture::printStats(std::ostream& out) { out << "TEXTURE"; }

CLUT::~CLUT() { rgba.release(); }

// Shared images.

SharedImageTexture::~SharedImageTexture() { ee::heapFree(imageName); }

void SharedImageTexture::init() {
  // Does nothing once an image is found; after a failed lookup a later call tries again.
  if (imageTexture || !imageName) return;
  imageTexture = Base<ImageTexture>::find(imageName);
  if (!imageTexture) LOG_MESSAGE(LOG_WARNING, "SharedImageTexture::init() - Cannot find '" << imageName << "'");
}

int SharedImageTexture::getWidth(int level) const {
  return imageTexture ? imageTexture->getWidth(level) : noImageWidth;
}

int SharedImageTexture::getHeight(int level) const {
  return imageTexture ? imageTexture->getHeight(level) : noImageHeight;
}

bool SharedImageTexture::isTransparent() const {
  return imageTexture ? imageTexture->isTransparent() : noImageTransparent != 0;
}

void SharedImageTexture::bind(Lumo::RenderState& rs) {
  if (imageTexture) imageTexture->bind(rs);
}

void SharedImageTexture::rebind(Lumo::RenderState& rs) {
  if (imageTexture) imageTexture->rebind(rs);
}

bool SharedImageTexture::isSameTexture(const Texture* other) const {
  // Without an image the answer is false, even when this object is compared with itself.
  if (!imageTexture) return false;
  if (other == imageTexture) return true;
  return imageTexture->isSameTexture(other);
}

uint32_t* SharedImageTexture::getPixels() const {
  return imageTexture ? imageTexture->getImagePixels(0) : nullptr;
}

// Crops.

CropImageTexture::~CropImageTexture() { delete[] clampPacket; }

void CropImageTexture::validate(QzIn& in) {
  constexpr int32_t kSide = 1024;
  auto inside = [](int32_t x, int32_t lo, int32_t hi) { return x >= lo && x <= hi; };
  // Offsets stop at 1023 because the clamp register has 10-bit fields. A size may be 1024, since
  // it is stored less one: offset 0 and width 1024 give 1023.
  if (!inside(cropU, 0, kSide - 1) || !inside(cropV, 0, kSide - 1) || !inside(cropW, 0, kSide) ||
      !inside(cropH, 0, kSide))
    in.fault("crop '%s' has the rectangle U%d V%d W%d H%d, outside the %d x %d of a texture",
             getName() ? getName() : "", cropU, cropV, cropW, cropH, kSide, kSide);
}

// Gives the width of the whole image, whatever the level; the rectangle of the crop comes from
// getCropRect.
int CropImageTexture::getWidth(int) const { return imageTexture ? imageTexture->getWidth(0) : noImageWidth; }

int CropImageTexture::getHeight(int) const { return imageTexture ? imageTexture->getHeight(0) : noImageHeight; }

bool CropImageTexture::isTransparent() const {
  return imageTexture ? imageTexture->isTransparent() : transparentWithoutImage();
}

bool CropImageTexture::getCropRect(int& u, int& v, int& w, int& h) const {
  u = cropU;
  v = cropV;
  w = cropW;
  h = cropH;
  return true;
}

uint32_t* CropImageTexture::getPixels() const {
  return imageTexture ? imageTexture->getImagePixels(0) : nullptr;
}

uint64_t CropImageTexture::cropClamp(bool repeatS, bool repeatT, int u, int v, int w, int h) {
  // Sums are taken wide: a field keeps the low 10 bits of whatever it is given.
  auto field = [](int64_t value) { return uint64_t(value) & 0x3FF; };
  uint64_t wms, minu, maxu, wmt, minv, maxv;
  if (repeatS) {
    wms = 3;  // REGION_REPEAT: (u & MINU) | MAXU
    // Width less one serves as a bit mask, so tiling inside the crop relies on a power-of-two
    // width and an offset that is a multiple of it. With u 64 and w 32 the mask is 31, and texel
    // 100 becomes (100 & 31) | 64 = 68.
    minu = field(int64_t(w) - 1);
    maxu = field(u);
  } else {
    wms = 2;  // REGION_CLAMP
    minu = field(u);
    // The last texel is inclusive: u 64 and w 32 clamp to 64 through 95.
    maxu = field(int64_t(u) + w - 1);
  }
  if (repeatT) {
    wmt = 3;
    minv = field(int64_t(h) - 1);
    maxv = field(v);
  } else {
    wmt = 2;
    minv = field(v);
    maxv = field(int64_t(v) + h - 1);
  }
  return wms | wmt << 2 | minu << 4 | maxu << 14 | minv << 24 | maxv << 34;
}

// Prepares the three quadwords that bind sends. bind does not recompute them, so a change of the
// rectangle or of the image's repeat flags needs another call. Without an image no packet is made.
void CropImageTexture::buildClamp() {
  findImage();
  if (!imageTexture) return;
  if (!clampPacket) clampPacket = new uint64_t[6];
  clampPacket[0] = 0x10000002;                     // DMA cnt, 2 quadwords
  clampPacket[1] = uint64_t(0x51000002) << 32;     // VIF NOP, DIRECTHL 2
  clampPacket[2] = 0x1000000000008001ull;          // GIF tag: NLOOP 1, EOP, PACKED, one A+D
  clampPacket[3] = 0xE;
  clampPacket[4] = cropClamp(imageTexture->repeatS, imageTexture->repeatT, cropU, cropV, cropW, cropH);
  clampPacket[5] = 0x08;  // CLAMP_1
  // Matches the register written above, which belongs to context 0; bind compares against it
  // before patching.
  clampContext = 0;
}

void CropImageTexture::bind(Lumo::RenderState& rs) {
  if (!texturingEnabled || !imageTexture) return;
  int current = rs.currentContext == 1 ? 1 : 0;
  // The clamp register is still right only if this crop was the last one bound in the context, its
  // image is still the bound texture and the pixels are still in GS memory. Then just the state
  // that may differ between draws is refreshed.
  if (boundCrop[current] == this && rs.boundTexture[current] == imageTexture && imageTexture->readyInGs()) {
    if (!rs.texturing[current]) rs.setTexturing(1);
    imageTexture->setTransparencyState(rs, imageTexture->transparent);
    imageTexture->updateLodK(rs);
    return;
  }
  // Raised only around this call, so it marks an image bind made on behalf of a crop.
  cropBindInProgress = 1;
  imageTexture->bind(rs);
  cropBindInProgress = 0;
  // The context is read again, since only the one in force after the image bind counts.
  int c = rs.currentContext == 1 ? 1 : 0;
  if (rs.boundTexture[c] != imageTexture) return;  // the image could not be bound
  boundCrop[c] = this;
  if (clampPacket) {
    if (clampContext != c) {
      // The clamp registers of the two contexts are 0x08 and 0x09, so bit 0 of the address picks
      // the context. It is patched only when the context changes.
      clampPacket[5] = (clampPacket[5] & ~uint64_t(1)) | uint64_t(c);
      clampContext = c;
    }
    rs.closeTag();
    rs.currentPacket->add128(clampPacket, 3);
  } else {
    // No prepared packet exists, so the register value is worked out on each such bind.
    rs.appendRegisters({{uint8_t(0x08 + c), cropClamp(imageTexture->repeatS, imageTexture->repeatT, cropU, cropV,
                                                       cropW, cropH)}});
    clampContext = c;
  }
  cropClampLoaded[c] = 1;
}

void CropImageTexture::makeName(ImageTexture* image, int u, int v, int w, int h, bool build) {
  imageTexture = image;
  cropU = u;
  cropV = v;
  cropW = w;
  cropH = h;
  if (image) {
    char text[QzIn::kStringBuffer + 64];
    // An image "road" with 0, 64, 32, 32 gives "road(CROP: U0_V64_W32_H32)". Without an image the
    // name stays as it was.
    std::snprintf(text, sizeof text, "%s(CROP: U%d_V%d_W%d_H%d)", image->getName() ? image->getName() : "", u, v,
                  w, h);
    setName(text);
  }
  if (build) buildClamp();
}

CropSharedImageTexture::~CropSharedImageTexture() { ee::heapFree(imageName); }

void CropSharedImageTexture::findImage() {
  if (!imageTexture && imageName) imageTexture = Base<ImageTexture>::find(imageName);
}

void CropSharedImageTexture::init() {
  // buildClamp looks the image up itself, so the packet is ready as soon as the image is found.
  buildClamp();
  findImage();
  if (!imageTexture && imageName)
    LOG_MESSAGE(LOG_WARNING, "CropSharedImageTexture::init() - Cannot find '" << imageName << "'");
}

// Animated textures.

Texture* AnimatedTexture::current() const {
  int n = frames.size();
  if (n == 0) return nullptr;
  // A negative frame counts as 0 and a large one wraps: frame 7 of 5 is frame 2. The entry itself
  // may be null, which callers test.
  int k = currentFrame;
  if (k < 0) k = 0;
  return frames[k % n];
}

int AnimatedTexture::getWidth(int level) const {
  Texture* t = current();
  return t ? t->getWidth(level) : 0;
}

int AnimatedTexture::getHeight(int level) const {
  Texture* t = current();
  return t ? t->getHeight(level) : 0;
}

uint32_t* AnimatedTexture::getImagePixels(int level) const {
  Texture* t = current();
  return t ? t->getImagePixels(level) : nullptr;
}

ImageTexture* AnimatedTexture::getImageTexture() const {
  Texture* t = current();
  return t ? t->getImageTexture() : nullptr;
}

bool AnimatedTexture::isTransparent() const {
  Texture* t = current();
  return t ? t->isTransparent() : false;
}

void AnimatedTexture::bind(Lumo::RenderState& rs) {
  if (frames.empty()) return;
  // Timed animation advances only here, so size and transparency queries answer for the frame of
  // the last bind.
  if (animationMode == kFrameByTime) currentFrame = frameAt(frameGlobals.time);
  if (currentFrame < 0) currentFrame = 0;
  Texture* frame = frames[currentFrame % frames.size()];
  if (frame) frame->bind(rs);
}

int32_t AnimatedTexture::frameAt(double seconds) const {
  int n = frames.size();
  if (n == 0) return 0;
  // At 10 frames per second, 2.57 s gives 25, and with 8 frames that is frame 1. The remainder is
  // taken in double, so a long running time cannot overflow the integer cast.
  double f = std::trunc(seconds * double(frameRate));
  // NaN and infinity have no integer value, so they fall back to frame 0.
  if (!std::isfinite(f)) return 0;
  f = std::fmod(f, double(n));  // keeps the sign, as the integer remainder would
  int32_t k = static_cast<int32_t>(f);
  // A negative time leaves a negative remainder, which is held at the first frame.
  return k < 0 ? 0 : k;
}
