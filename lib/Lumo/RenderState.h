// The one render state: everything a frame draws reaches the GS and VU1
// through it.
//
// It owns the two VIF1 packets of the frame loop (one is built while the other
// is transferred), keeps the GS drawing state of both GS contexts and appends a
// register write only when a cached value changes, and owns the VU1 data words
// that every microprogram entry shares: the GIF tag templates, the fog and
// fade qword, the colour scale and offset, and the program entry word. It also
// carries the context of the drawing in progress (transform stack, window,
// viewport, camera, light groups, bound textures, last painter, counters);
// those fields are public and other drawing code reads and writes them.
//
// GS contexts are numbered by the PRIM CTXT bit: context 0 uses the registers
// ending in _1, context 1 those ending in _2.
//
// Packet pieces. Whatever appends to the current packet first closes its open
// DMA tag, then writes a self-contained DMA cnt piece: `appendRegisters` (a
// DIRECTHL A+D block) or `appendVu1` (STCYCL 1,1 and an UNPACK V4-32 to an
// absolute VU1 address).
//
// Capacities: a frame that outgrows its packet buffer is a fatal error
// ("Not Enough memory allocated for vif1Packet : ..."), and so is the heap
// reaching the packet buffers ("OUT OF MEMORY: Heap overlaps the DMA buffer:
// ..."), in every build.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"

namespace Psx2 {
class Packet;
}
class Camera;
class LightGroup;
class Painter;
class Texture;
class TransparentDrawList;
class View;

namespace Lumo {

class Window;
class Viewport;

// Alpha-test methods (the GS's ATST codes).
enum AlphaTest : int32_t {
  ALPHA_NEVER = 0, ALPHA_ALWAYS = 1, ALPHA_LESS = 2, ALPHA_LEQUAL = 3,
  ALPHA_EQUAL = 4, ALPHA_GEQUAL = 5, ALPHA_GREATER = 6, ALPHA_NOTEQUAL = 7,
};

// Blend factors of setBlendFunc.
enum BlendFactor : int32_t {
  BLEND_ZERO = 0, BLEND_ONE = 1, BLEND_SRC_ALPHA = 2, BLEND_DST_ALPHA = 3,
  BLEND_ONE_MINUS_SRC_ALPHA = 4, BLEND_ONE_MINUS_DST_ALPHA = 5,
};

// Depth-test functions (the GS's ZTST codes).
enum DepthFunc : int32_t { DEPTH_NEVER = 0, DEPTH_ALWAYS = 1, DEPTH_GEQUAL = 2, DEPTH_GREATER = 3 };

// Size of one packet buffer in bytes, read by each render state's constructor
// (which keeps its own quadword count, so a second render state gets buffers
// of the same size). The game module may set it before the render state is
// built.
constexpr uint32_t kDefaultVif1PacketBytes = 0xE1000;
extern uint32_t vif1PacketSize;

// One GS register write of a register block.
struct GsWrite {
  uint8_t address;
  uint64_t value;
};

class RenderState {
 public:
  // VU1 data addresses (qwords) of the shared words.
  static constexpr uint32_t kVu1Viewport = 0x000;
  static constexpr uint32_t kVu1PrimTags = 0x008;
  static constexpr uint32_t kVu1Fog = 0x02F;
  static constexpr uint32_t kVu1ColorScale = 0x030;
  static constexpr uint32_t kVu1Entry = 0x3FE;
  // VIF1 double buffering of VU1 input.
  static constexpr uint32_t kVu1Base = 0x32;
  static constexpr uint32_t kVu1Offset = 0x1AF;
  // The fog word's range difference never goes below this, so a fog range
  // whose far end is at or before its near end fogs everything past the far
  // end at once instead of writing inf or NaN.
  static constexpr float kMinFogRange = 1.0e-6f;
  // Largest colour scale component.
  static constexpr float kMaxColorScale = 1.99f;

  // Program entries (doublewords from the program start) of the VU1
  // microprogram: the microprogram sets them from its labels at start-up.
  static int32_t fadeEntry;
  static int32_t colorScalingEntry;
  static int32_t plainEntry;

  // In the scratch pad when it has room, else from the general allocator.
  static void* operator new(std::size_t size);
  static void operator delete(void* p);

  // Builds the packets at the top of the memory pool, then opens a frame.
  RenderState();
  ~RenderState();
  RenderState(const RenderState&) = delete;
  RenderState& operator=(const RenderState&) = delete;

  // The frame opening: heap report, PABE, VIF1 ROW, BASE and OFFSET, every
  // cached value to its default and re-sent.
  void beginFrame();
  // Makes the other packet current and empties it; reports a new largest packet.
  void swapPackets();
  void createTransparentDrawLists(const Array<int>& capacities);
  void setCamera(Camera* camera);

  void setContext(int context);
  void setTexturing(int on);
  void setBlending(int on);
  void setAntialiasing(int on);
  void setFog(int on);
  void setStripTagWord(float value);
  void setFadeAlpha(uint8_t alpha);
  void setFade(int on);
  void setColorScaling(int on);
  void setColorScale(const Math::Vector3& scale);
  void setColorOffset(const Math::Vector3& offset);

  void setDepthTest(int on);
  void setDepthFunc(int ztst);
  void setAlphaTestEnable(int on);
  void setAlphaTest(int method, float ref);
  void setDepthWrite(int on);
  // An unsupported pair keeps the blend factors and logs
  // "Alpha Blend not supported: src <src> dst <dst>".
  void setBlendFunc(int src, int dst);
  void setColorMask(int red, int green, int blue, int alpha);
  void setFogColor(const float colour[4]);
  void setFogRange(float near, float far);
  void setFadeFar(float distance);
  void printStats(std::ostream& out);

  // Rebuilds the current context's templates and uploads them; when
  // `propagate`, the fog bit and the top words also go to the other context.
  void updatePrimTag(bool propagate);

  // Packet pieces (see the header comment).
  void appendRegisters(std::initializer_list<GsWrite> writes);
  void appendRegisters(const GsWrite* writes, uint32_t count);
  void appendVu1(uint32_t address, const void* qwords, uint32_t count);
  // A VIF DIRECT block of one GIF packet: PRIM from the tag (PRE) and the A+D
  // writes that draw it.
  void appendPrimitive(uint32_t prim, std::initializer_list<GsWrite> writes);
  // Closes the current packet's open DMA tag.
  void closeTag();

  // The GS ALPHA value of a blend pair; false when the pair is not supported.
  static bool blendValue(int src, int dst, uint64_t& value);
  // TEST_1 / TEST_2 of a context's cached values.
  uint64_t testValue(int context) const;
  // The lower 64 bits of a strip template of a context (the fan's add 1 << 47).
  uint64_t stripTagLow(int context) const;

  // Console address of packet buffer 0 (its region ends the pool).
  uint32_t packetRegion() const { return packetBase_; }
  // Words of the largest packet seen by swapPackets.
  uint32_t largestPacketWords() const { return largestPacketWords_; }

  int32_t depthTest[2] = {1, 1};
  int32_t depthWrite[2] = {1, 1};
  int32_t depthFunc[2] = {DEPTH_GEQUAL, DEPTH_GEQUAL};
  int32_t alphaTestEnable[2] = {0, 0};
  int32_t alphaTestMethod[2] = {ALPHA_ALWAYS, ALPHA_ALWAYS};
  float alphaTestRef[2] = {0.0f, 0.0f};
  int32_t blendSrc[2] = {BLEND_SRC_ALPHA, BLEND_SRC_ALPHA};
  int32_t blendDst[2] = {BLEND_ONE_MINUS_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA};
  int32_t alphaRef[2] = {0, 0};
  float stripTagWord = 0.0f;
  int32_t fadeEnabled = 0;
  uint8_t fadeAlpha = 128;
  int32_t colorScalingEnabled = 0;
  Math::Vector4 colorScale{0.0f, 0.0f, 0.0f, 0.0f};
  Math::Vector4 colorOffset{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t antialiasing[2] = {0, 0};
  int32_t texturing[2] = {0, 0};
  int32_t blending[2] = {0, 0};
  int32_t immediateDrawFlag = 1;
  int32_t lodEnabled = 1;
  int32_t currentContext = 0;
  int32_t textureContextMode = 2;
  int32_t fogEnabled = 0;
  Math::Vector4 fogColor{0.5f, 0.5f, 0.5f, 1.0f};
  float fogNear = 10.0f;
  float fogFar = 100.0f;
  // Starts at fogFar: nothing sets it before the first frame.
  float fadeFar = 100.0f;
  float zoom = 1.0f;
  float zoomSquared = 1.0f;
  float inverseZoomSquared = 1.0f;
  float reflectionScale = 1.0f;
  float lodScale = 1.0f;
  TransformStack* transformStack = nullptr;
  Psx2::Packet* packets[2] = {nullptr, nullptr};
  Psx2::Packet* currentPacket = nullptr;
  int32_t vu1DoubleBufferOn = 0;
  int32_t litFlag = 0;
  LightGroup* defaultLightGroup = nullptr;
  LightGroup* overrideLightGroup = nullptr;
  int32_t colorPolysMode = 0;
  int32_t wireframeMode = 0;
  int32_t showNormals = 0;
  int32_t cullingDisabled = 0;
  // The sky-suppressing switch: while set the views skip their backdrop and
  // lens-glare passes.
  int32_t skipWorld = 0;
  // The collision-geometry view of the draw mode, and the set it shows (1
  // drivable, 2 collidable, 3 all).
  int32_t collisionView = 0;
  static inline int32_t collisionGeometrySet = 0;
  Window* window = nullptr;
  Viewport* viewport = nullptr;
  Camera* camera = nullptr;
  Math::Vector4 cameraPosition{0.0f, 0.0f, 0.0f, 0.0f};
  Math::Vector4 cameraDirection{0.0f, 0.0f, 0.0f, 0.0f};
  Texture* boundTexture[2] = {nullptr, nullptr};
  Painter* lastPainter = nullptr;
  TransparentDrawList** transparentLists = nullptr;
  int32_t transparentListCount = 0;
  int32_t triangleCount = 0;
  int32_t vertexCount = 0;
  View* currentView = nullptr;
  // The menu-shown switch: set while the pause or debug menu is open.
  int32_t paused = 0;
  // GIF tag templates, {lower, upper} 64 bits each: strip of context 0, strip
  // of context 1, fan of context 0, fan of context 1.
  uint64_t primTags[4][2] = {};

 private:
  void heapReport();
  void vu1DoubleBuffer();
  void appendTest();
  void appendFogWords();
  void appendFogColor();
  void appendEntry(int32_t entry);
  void appendColorScale();
  void uploadTemplates(int context);
  void buildTemplates(int context);

  uint32_t packetBase_ = 0;
  uint32_t packetBytes_ = 0;
  int32_t reportTick_ = -1;
  uint32_t largestPacketWords_ = 0;
  bool packetInScratchpad_[2] = {false, false};
};

}  // namespace Lumo
