// The GS display: one window in the program (`Window::instance`, created on
// first use). It lays the two frame buffers and the depth buffer out in GS
// memory and hands the render state the register values of the buffer being
// drawn into.
//
// `Viewport` maps clip space onto a rectangle of the current render target.
//
// GS memory is counted in pages of 2048 pixels; GS coordinates are 12.4 fixed
// point around (2048, 2048).
#pragma once

#include <cstdint>

#include "console/gs/Libgraph.h"
#include "lib/math/Matrix4.h"

namespace Lumo {

class RenderState;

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
  static constexpr uint32_t kGsBlockBytes = 1024;
  static constexpr int32_t kPagePixels = 2048;

  // The program's window, created on first use.
  static Window& instance();

  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // FRAME_1 (context 0) or FRAME_2 (context 1) of the buffer being drawn into:
  // the drawing environment in use, or the off-screen target.
  uint64_t frameRegister(int context) const;

  int32_t width = 640, height = 448;
  int32_t targetWidth = 640, targetHeight = 224;
  int32_t frameMode = 0;
  int32_t offScreenActive = 0;
  volatile int32_t swapRequested = 0;
  volatile int32_t vblankSeen = 0;
  int32_t saved[7] = {};
  int32_t drawPage = 0, displayPage = 0, depthPage = 0, firstFreePage = 0;
  int32_t centerX = 2048, centerY = 2048;
  int32_t offsetX = 0, bottomY = 0, offsetY = 0;
  int32_t tickCount = 0;
  int32_t initialised = 0;
  GsBlock* gsBlock = nullptr;
};

static_assert(sizeof(Window::GsBlock) <= Window::kGsBlockBytes);

}  // namespace Lumo
