// The GS display: one window in the program (`Window::instance`, created on
// first use). It resets the GS for NTSC or PAL, lays the two frame buffers
// and the depth buffer out in GS memory, swaps the buffers at a vertical
// blank through a hand-shake with its interrupt handler, measures frame
// times, switches drawing to off-screen targets, answers pixel read-back
// queries after a frame and calls swap listeners from the interrupt.
//
// `Viewport` maps clip space onto a rectangle of the current render target:
// it gives VU1 its scale and offset, sets the scissor and clears its rectangle.
//
// GS memory is counted in pages of 2048 pixels; GS coordinates are 12.4 fixed
// point around (2048, 2048).
//
// The hand-shake: `swap` sets `swapRequested` and waits; the vertical-blank
// handler sets `vblankSeen`, and flips the buffers (clearing
// `swapRequested`) at the first vertical blank at least 0.03 s after the last
// swap ended. Each turn of the wait is a poll point of the stand-in, which
// delivers the next vertical blank there.
//
// Pixel queries are read in the swap, before its wait, or, when the frame
// that asked for them is sent after the swap, by the sender once it is
// drawn. A query whose rectangle reaches the last column or row of the
// screen (x + width >= width, y + height >= height) is skipped and stays
// unanswered (result -1): the edge bound is kept as the game's callers
// expect it.
//
// The vertical-blank interrupt is masked while the swap-listener list changes.
//
// Names across the libraries: `removeVblankHandler` keeps its name (the game
// module's shutdown calls it removeVsyncHandler). The `Viewport` defaults
// hold: a viewport is the whole target at (0, 0) with size 1 by default; code
// that reads all-zero fractions as "the whole target" sets them.
#pragma once

#include <cstdint>

#include "console/gs/Libgraph.h"
#include "lib/Lumo/Array.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector4.h"

namespace Lumo {

class RenderState;
class Window;

class Viewport {
 public:
  // Size and position as fractions of the render target; y counts from the bottom.
  float width = 1.0f, height = 1.0f;
  float x = 0.0f, y = 0.0f;
  // In pixels, from the last apply or updatePixels; -1 before.
  int32_t pixelWidth = -1, pixelHeight = -1;
  int32_t pixelX = -1, pixelY = -1;
  // Clip space to GS coordinates, from the last apply.
  Math::Matrix4 screenMatrix = Math::Matrix4::identity;
  float clearColor[4] = {0.7f, 0.7f, 0.7f, 1.0f};

  void set(float x, float y, float width, float height);
  // The pixel fields from the fractions and the window's current size.
  void updatePixels(Window& window);
  // Makes the viewport current: VU1 scale and offset, scissor, and the clear
  // of its rectangle when asked.
  void apply(RenderState& rs, int clearColor, int clearDepth, int scissorToViewport);
};

// A read-back of a rectangle after the frame, owned by the caller.
struct PixelQuery {
  // 0 the buffer shown, 1 the buffer drawn, 2 the depth buffer, 3 the first free page.
  int32_t kind = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  // Receives 32 bits per pixel.
  void* destination = nullptr;
  // -1 while pending; then the frame counter of the frame that answered it.
  int32_t result = -1;
};

class Window {
 public:
  // The timing record, the graphics library's double-buffer descriptor, the
  // window's own DISPFB1 and DISPLAY1 words of each buffer and the swap counter.
  struct GsBlock {
    uint64_t lastFrameCycles = 0;
    uint64_t swapStamp = 0;
    float vsyncWait = 0.0f;
    float busy[32] = {};
    int32_t busyCount = 0;
    sceGsDBuffDc buffers{};
    uint64_t dispfb1[2] = {};
    uint64_t display1[2] = {};
    int32_t swapCounter = 0;
  };
  struct OffScreenSlot {
    int32_t used = 0, active = 0, spare = 0, width = 0, height = 0;
  };
  using SwapListener = void (*)(int cause, void* argument);
  struct SwapListenerEntry {
    SwapListener function;
    void* argument;
  };

  static constexpr uint32_t kGsBlockBytes = 1024;
  static constexpr int32_t kPagePixels = 2048;
  static constexpr int32_t kOffScreenSlots = 10;
  static constexpr float kFlipInterval = 0.03f;
  // Vertical blanks a swap waits for its flip before it gives up (a handler
  // that is gone or masked would leave it waiting for ever).
  static constexpr int32_t kMaxSwapFields = 600;

  // The program's window, created on first use.
  static Window& instance();

  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // GS reset and buffer layout; `clear` makes each swap clear the new draw buffer.
  void init(int clear);
  int open(int clear);
  int getWidth() const;
  int getHeight() const;
  // The factors that map the 640 x 448 screen of sprites and text onto the
  // target: a unit is 16 * xScale sixteenths of a pixel across and 8 * yScale
  // down, yScale being 2 for full-height buffers and 1 for half-height ones.
  int xScale() const { return 1; }
  int yScale() const { return targetHeight >= getHeight() ? 2 : 1; }
  // Takes effect at the next init.
  void setFrameMode(int mode) { frameMode = mode; }
  // Without `answerQueries` the pixel queries stay queued for
  // processPixelQueries, which the caller runs once the frame that asked
  // for them has been drawn.
  void swap(bool answerQueries = true);
  // The vertical-blank work: flips the buffers when a swap asks for it.
  void flip(int force);
  // The sixtieths of a second a frame of `cycles` counts: up to 14 s as
  // measured; up to 100 s less one wrap of the 32-bit counter, which the
  // extension counted too many (a frame too short to hold a wrap counts as
  // measured); beyond that one tick.
  static int32_t ticksFor(uint64_t cycles);
  int getFrameCount() const { return gsBlock->swapCounter; }
  float getAverageFrameTime() const;
  float getVsyncWait() const { return gsBlock->vsyncWait; }
  void setBackgroundColor(const float rgb[3]);
  void attachRenderState(RenderState& rs);
  int isReady() const { return 1; }

  void addSwapListener(SwapListener function, void* argument);
  // Removes every pair equal to the given one.
  void removeSwapListener(SwapListener function, void* argument);
  void callSwapListeners(int cause);

  void addPixelQuery(PixelQuery& query);
  // Takes the query off the pending list (its owner is going away).
  void cancelPixelQuery(PixelQuery& query);
  void processPixelQueries();
  // The top-left corner (pixels of the render target) of a w x h rectangle
  // centred on the point, and the point's depth; x = y = -1 and 0 for a point
  // that does not project, behind the camera or nearer than the near plane.
  int worldToScreen(RenderState& rs, const Math::Vector4& point, int& x, int& y, int w, int h);

  void initOffScreen(RenderState& rs, int width, int height, int ignored, int clear, int page);
  void stopOffScreen(RenderState& rs);
  // The first unused slot, sized; -1 when all ten are used.
  int createOffScreen(int width, int height);
  void releaseOffScreen(int slot);
  void initOffScreen(RenderState& rs, int slot);
  void stopOffScreen(RenderState& rs, int slot);
  // Stops off-screen drawing and draws the off-screen image into the frame
  // buffer as one sprite with its top left at (x, y).
  void copyOffScreenToScreen(RenderState& rs, int x, int y);
  // The buffer being drawn, PSMCT32, into memory; waits for the path.
  void readPixels(void* destination);
  void removeVblankHandler();

  // FRAME_1 (context 0) or FRAME_2 (context 1) of the buffer being drawn into:
  // the drawing environment in use, or the off-screen target.
  uint64_t frameRegister(int context) const;
  // The drawing environment in use (buffer swap counter mod 2).
  const sceGsDrawEnv1& drawEnv1() const;
  const sceGsDrawEnv2& drawEnv2() const;

  int32_t width = 640, height = 448;
  int32_t targetWidth = 640, targetHeight = 224;
  int32_t frameMode = 0;
  // The viewer's full-screen flag; the host's window keeps its own size.
  int32_t fullScreen = 0;
  int32_t offScreenActive = 0;
  volatile int32_t swapRequested = 0;
  volatile int32_t vblankSeen = 0;
  // width, height, targetWidth, targetHeight, frameMode, drawPage, firstFreePage
  int32_t saved[7] = {};
  int32_t drawPage = 0, displayPage = 0, depthPage = 0, firstFreePage = 0;
  int32_t centerX = 2048, centerY = 2048;
  int32_t offsetX = 0, bottomY = 0, offsetY = 0;
  int32_t tickCount = 0;
  int32_t initialised = 0;
  GsBlock* gsBlock = nullptr;
  Array<SwapListenerEntry> swapListeners;
  OffScreenSlot offScreenSlots[kOffScreenSlots];
  int32_t currentSlot = -1;
  Array<PixelQuery*> pixelQueries;
  int32_t vblankHandlerId = -1;

 private:
  static int vblankHandler(int cause);
  void setOffsets();
  void reportSyncFailure(int line);
  int32_t offScreenPage_ = 0, offScreenWidth_ = 0, offScreenHeight_ = 0;
};

static_assert(sizeof(Window::GsBlock) <= Window::kGsBlockBytes);

}  // namespace Lumo
