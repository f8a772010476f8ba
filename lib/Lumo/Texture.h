// Textures: the interface every painter binds (`Texture`), the image with its
// levels, format and GS register values (`ImageTexture`), its colour table
// (`CLUT`), and the textures that stand for an image: a rectangle of it
// (`CropImageTexture`, `CropSharedImageTexture`), another name for it
// (`SharedImageTexture`) and a list of frames chosen by time (`AnimatedTexture`).
//
// Binding a texture makes it the texture of one of the GS's two drawing
// contexts. Pixels are uploaded on demand into the texture area of GS memory
// (the blocks above the window's frame and depth buffers) and stay there until
// another texture needs the room; the least recently bound give way first.
//
// How a painter binds: write the render state's `textureContextMode` (0 the
// current context, 1 the other, 2 context 0, 3 context 1), call `bind`, draw. A
// painter that changes `mode` or `tcc` of an image sets `forceRebuild`.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Registered.h"
#include "lib/platform/GsMemoryManager.h"

namespace Lumo {
class RenderState;
}
namespace Psx2 {
class Packet;
}

class ImageTexture;
class CropImageTexture;

class Texture : public Registered<Texture> {
 public:
  static constexpr const char* qzName = "Texture";

  // The queries of level `level`; a plain texture answers 0 and binds nothing.
  virtual int getWidth(int level) const;
  virtual int getHeight(int level) const;
  virtual uint32_t* getImagePixels(int level) const;
  virtual ImageTexture* getImageTexture() const;
  virtual bool isTransparent() const;
  virtual void bind(Lumo::RenderState& rs);
  virtual void rebind(Lumo::RenderState& rs);
  // A crop's rectangle in texels of level 0; false for every other texture.
  virtual bool getCropRect(int& u, int& v, int& w, int& h) const;
  virtual bool isSameTexture(const Texture* other) const;

  // Sets up the texture area from the first free page of the render state's
  // window to the end of GS memory; every texture uploads again at its next bind.
  static void resetTextureMemory(Lumo::RenderState& rs);
  // The memory manager's report.
  static void printMemory(std::ostream& out);
  static void printStats(std::ostream& out);
  // The manager of the texture area.
  static GsMemoryManager& memoryManager();

  // Module-wide settings. While texturingEnabled is 0 every bind and rebind does
  // nothing. K values carry four fraction bits (-75 is -4.6875).
  static inline int32_t texturingEnabled = 1;
  static inline int16_t globalLodK = -75;
  static inline uint16_t globalLodL = 0;
  static inline int16_t lodKBias = 0;
  static inline int32_t forceGlobalLodK = 0;

  // The crop state of the two contexts: while a crop binds its image, the
  // image leaves the context's CLAMP alone; cropClampLoaded says that a
  // context's CLAMP holds a crop's region, boundCrop which crop's.
  static inline int32_t cropBindInProgress = 0;
  static inline int32_t cropClampLoaded[2] = {0, 0};
  static inline CropImageTexture* boundCrop[2] = {nullptr, nullptr};
};

class CLUT : public Registered<CLUT> {
 public:
  static constexpr const char* qzName = "CLUT";
  ~CLUT() override;
  Qz::FieldList fields() { return {Qz::field("rgba", &rgba)}; }

  // The entries in the order GS memory keeps them (CSM1).
  QzArray<uint32_t> rgba;
  GsMemoryManager::Block* gsBlock = nullptr;
};

class ImageTexture : public Registered<ImageTexture, Texture> {
 public:
  static constexpr const char* qzName = "ImageTexture";
  static constexpr int qzInitOrder = 5;
  static constexpr int kLevels = 10;

  enum Format : int32_t {
    INVALID_FORMAT = 0,
    RGBA_8888 = 1,
    RGB_888 = 2,
    RGBA_1555 = 3,
    RGB_565 = 4,
    CLUT_8 = 5,
    CLUT_4 = 6,
  };
  // Texture functions (TEX0 TFX).
  enum Function : int32_t { TEXTURE_MODULATE = 0, TEXTURE_DECAL = 1, TEXTURE_HIGHLIGHT = 2, TEXTURE_HIGHLIGHT2 = 3 };
  // No texture-specific LOD: the global value holds.
  static constexpr int16_t kNoLodK = 32767;
  static constexpr uint16_t kNoLodL = 65535;

  // One level.
  struct Image {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* pixels = nullptr;  // never filled
    uint8_t* data = nullptr;     // the pixels in the GS transfer layout of the psm
    int32_t gsOffset = 0;        // blocks from the texture's GS base
    int32_t qwc = 0;             // size of data in quadwords
    int32_t tbw = 0;             // buffer width in units of 64 pixels
    int32_t swappable = 0;       // data lies in the swappable-textures buffer
  };

  ImageTexture() = default;
  // Releases the data of levels 0 to 6, up to the first level without data,
  // except data in the swappable-textures buffer.
  ~ImageTexture() override;

  Qz::FieldList fields();
  // After loading: data size, the relative MIPTBP values, CLAMP, the packet.
  void init();

  int getWidth(int level) const override;
  int getHeight(int level) const override;
  uint32_t* getImagePixels(int level) const override;
  ImageTexture* getImageTexture() const override { return const_cast<ImageTexture*>(this); }
  bool isTransparent() const override { return transparent; }
  void bind(Lumo::RenderState& rs) override;
  void rebind(Lumo::RenderState& rs) override;
  bool isSameTexture(const Texture* other) const override;
  virtual int bitsPerPixel() const;
  virtual int getFormat() const { return format; }
  virtual bool isClut() const { return format == CLUT_8 || format == CLUT_4; }

  // Sets level `level` and derives its GS layout (for RGBA_8888 and CLUT_8).
  // The texture owns `data` from then on. A texture without levels gets one.
  void setImage(int level, int width, int height, void* data, int swappable);
  void setRepeat(bool s, bool t);
  // Blending and alpha test on for a transparent texture, off for an opaque one.
  void setTransparencyState(Lumo::RenderState& rs, bool isTransparentNow);
  // Re-sends TEX1 when the texture's own K has changed.
  void updateLodK(Lumo::RenderState& rs);
  // Drawing goes into the texture's memory (level 0's size, PSMCT32, at a GS
  // page) until endRenderTarget, which makes the result the texture of the
  // current context.
  void beginRenderTarget(Lumo::RenderState& rs);
  void endRenderTarget(Lumo::RenderState& rs);

  // Reads the swappable-textures file: the header pass (headerPass 1) makes the
  // buffer, the data pass (0) inflates the file into it.
  static void loadSwappable(const char* name, int headerPass);
  static inline uint8_t* swapBuffer = nullptr;
  static inline int32_t swapBufferSize = 0;

  // The register values.
  static uint64_t clampValue(bool repeatS, bool repeatT);
  // K and L of this texture under the module-wide settings.
  int16_t selectK() const;
  uint16_t selectL() const;
  // TEX0 for a texture at GS block `base` with its colour table at `cbp`
  // (palette formats; CLD 4 with it).
  uint64_t buildTex0(uint32_t base, uint32_t cbp) const;
  uint64_t buildTex1(int16_t k, uint16_t l) const;
  // MIPTBP1 or MIPTBP2 with the base block added to its three pointers.
  static uint64_t addBase(uint64_t miptbp, uint32_t base);
  // Whether the pixels (and, for a palette format, the colour table) are in
  // GS memory.
  bool isResident() const;
  bool isClutResident() const;
  // Resident, with the colour table (palette formats) where TEX0 says.
  bool readyInGs() const;

  int32_t format = INVALID_FORMAT;
  int32_t mode = TEXTURE_MODULATE;
  int32_t tcc = 1;
  Image image[kLevels];
  CLUT* clut = nullptr;
  bool repeatS = true;
  bool repeatT = true;
  bool transparent = false;
  int32_t alphaTestFunc = 5;  // ALPHA_GEQUAL
  float alphaTestRef = 0.05f;
  int32_t memoryPriority = 4;
  int32_t nPsxImages = 0;
  int32_t gsSize = 0;
  int32_t dataBytes = 0;
  int32_t tw = 0;
  int32_t th = 0;
  int32_t mipWidth = 0;
  int32_t mipHeight = 0;
  int32_t psm = 0;
  int32_t forceRebuild = 0;
  GsMemoryManager::Block* gsBlock = nullptr;
  Psx2::Packet* registerPacket = nullptr;
  int32_t registerContext = 0;
  int32_t clutAddress = 0;
  uint64_t MIPTBP1 = 0;
  uint64_t MIPTBP2 = 0;
  uint64_t CLAMP = 0;
  uint64_t TEX0 = 0;
  uint64_t TEX1 = 0;
  int16_t lodK = kNoLodK;
  uint16_t lodL = kNoLodL;
  int16_t appliedK = 0;
  // The register packet holds this texture's registers.
  int32_t registersBuilt = 0;
  // A render target lies at a page inside its block: the blocks before it,
  // and the page (-1 while none was begun).
  int32_t renderTargetOffset = 0;
  int32_t renderTargetPage = -1;
  // A level, a colour table or an allocation was refused; reported once.
  int32_t faultReported = 0;

 private:
  void makeRegisterPacket();
  void shortcut(Lumo::RenderState& rs);
  void fullBind(Lumo::RenderState& rs);
  // Makes the pixels and the colour table resident; false when the area has
  // no room (reported once).
  bool claimMemory(bool& uploadLevels, bool& uploadTable);
  // The block address of level 0.
  uint32_t gsBase() const;
  void appendLevels(Lumo::RenderState& rs) const;
  void appendTable(Lumo::RenderState& rs) const;
  void writeRegisterPacket(int context);
  void reportFault(const char* what);
};

class CropImageTexture : public Registered<CropImageTexture, Texture> {
 public:
  static constexpr const char* qzName = "CropImageTexture";
  ~CropImageTexture() override;
  Qz::FieldList fields() {
    return {Qz::field("imageTexture", &imageTexture), Qz::field("cropU", &cropU), Qz::field("cropV", &cropV),
            Qz::field("cropW", &cropW), Qz::field("cropH", &cropH)};
  }
  // A fault for a rectangle outside the largest texture.
  void validate(QzIn& in);
  void init() { buildClamp(); }

  int getWidth(int level) const override;
  int getHeight(int level) const override;
  uint32_t* getImagePixels(int) const override { return nullptr; }
  ImageTexture* getImageTexture() const override { return imageTexture; }
  bool isTransparent() const override;
  void bind(Lumo::RenderState& rs) override;
  void rebind(Lumo::RenderState& rs) override { bind(rs); }
  bool getCropRect(int& u, int& v, int& w, int& h) const override;
  bool isSameTexture(const Texture* other) const override { return other && other == this; }
  virtual uint32_t* getPixels() const;

  // Sets the image and the rectangle; names the crop "image(CROP: U.._V.._W.._H..)"
  // when there is an image, and builds the clamp packet when asked.
  void makeName(ImageTexture* image, int u, int v, int w, int h, bool build);
  // The CLAMP write of the rectangle, for context 0; built once.
  void buildClamp();
  // CLAMP with the region modes of a rectangle of an image with these wrap flags.
  static uint64_t cropClamp(bool repeatS, bool repeatT, int u, int v, int w, int h);

  ImageTexture* imageTexture = nullptr;
  int32_t cropU = 0;
  int32_t cropV = 0;
  int32_t cropW = 0;
  int32_t cropH = 0;
  // DMA tag, GIF tag and the A+D of CLAMP_1 or CLAMP_2: three quadwords.
  uint64_t* clampPacket = nullptr;
  int32_t clampContext = 0;
  int32_t noImageWidth = -1;
  int32_t noImageHeight = -1;

 protected:
  // Finds the image by name where a class gives one.
  virtual void findImage() {}
  virtual bool transparentWithoutImage() const { return false; }
};

class CropSharedImageTexture : public Registered<CropSharedImageTexture, CropImageTexture> {
 public:
  static constexpr const char* qzName = "CropSharedImageTexture";
  static constexpr int qzInitOrder = 3;
  ~CropSharedImageTexture() override;
  Qz::FieldList fields() { return {Qz::field("imageName", &imageName)}; }
  void init();

  char* imageName = nullptr;
  int32_t noImageTransparent = 0;

 protected:
  void findImage() override;
  bool transparentWithoutImage() const override { return noImageTransparent != 0; }
};

class SharedImageTexture : public Registered<SharedImageTexture, Texture> {
 public:
  static constexpr const char* qzName = "SharedImageTexture";
  static constexpr int qzInitOrder = 4;
  ~SharedImageTexture() override;
  Qz::FieldList fields() { return {Qz::field("imageName", &imageName), Qz::field("imageTexture", &imageTexture)}; }
  void init();

  int getWidth(int level) const override;
  int getHeight(int level) const override;
  uint32_t* getImagePixels(int) const override { return nullptr; }
  ImageTexture* getImageTexture() const override { return imageTexture; }
  bool isTransparent() const override;
  void bind(Lumo::RenderState& rs) override;
  void rebind(Lumo::RenderState& rs) override;
  bool isSameTexture(const Texture* other) const override;
  virtual uint32_t* getPixels() const;

  char* imageName = nullptr;
  ImageTexture* imageTexture = nullptr;
  int32_t noImageWidth = 0;
  int32_t noImageHeight = 0;
  int32_t noImageTransparent = 0;
};

class AnimatedTexture : public Registered<AnimatedTexture, Texture> {
 public:
  static constexpr const char* qzName = "AnimatedTexture";
  // The frame follows the frame-globals time; or it is set from outside.
  static constexpr int32_t kFrameSetFromOutside = 1;
  static constexpr int32_t kFrameByTime = 8;

  ~AnimatedTexture() override { frames.release(); }

  int getWidth(int level) const override;
  int getHeight(int level) const override;
  uint32_t* getImagePixels(int level) const override;
  ImageTexture* getImageTexture() const override;
  bool isTransparent() const override;
  void bind(Lumo::RenderState& rs) override;
  void rebind(Lumo::RenderState& rs) override { bind(rs); }
  bool isSameTexture(const Texture*) const override { return false; }

  void addFrame(Texture* frame) { frames.append(frame); }
  void clearFrames() { frames.clear(); }
  void setAnimationMode(int32_t m) { animationMode = m; }
  void setFrameRate(float rate) { frameRate = rate; }
  void setCurrentFrame(int32_t frame) { currentFrame = frame; }
  // The frame shown at `seconds` when the mode is kFrameByTime.
  int32_t frameAt(double seconds) const;

  int32_t animationMode = kFrameByTime;
  float frameRate = 10.0f;
  int32_t currentFrame = 0;
  Array<Texture*> frames;

 private:
  // The frame the queries forward to: null without frames.
  Texture* current() const;
};
