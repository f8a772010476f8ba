/*
 * Lays out two frame buffers and a depth buffer in GS memory, exchanges the frame buffers at a
 * vertical blank, and redirects drawing to off-screen targets. The waiting swap and the flip in
 * the interrupt handler talk through two volatile flags and share a swap counter, whose parity
 * selects the drawing environment. Viewports derive scale, offset and scissor from the target
 * size, which changes when off-screen drawing starts or stops, so a viewport has to be applied
 * again after either. init must run before a swap, since it registers the handler that ends the
 * wait.
 */
#include "lib/Lumo/Window.h"

#include <cmath>
#include <new>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/kernel/Kernel.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/platform/DmaDump.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"

namespace Lumo {

namespace {

enum : uint8_t {
  kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05, kTex0_1 = 0x06, kTex1_1 = 0x14, kXyoffset1 = 0x18, kXyoffset2 = 0x19,
  kTexflush = 0x3F, kScissor1 = 0x40, kScissor2 = 0x41, kFrame1 = 0x4C, kFrame2 = 0x4D,
};
// Privileged registers of the GS, at their console addresses.
constexpr uint32_t kDispfb1 = 0x12000070;
constexpr uint32_t kDisplay1 = 0x12000080;
constexpr uint32_t kCsr = 0x12001000;
constexpr uint64_t kCsrField = uint64_t(1) << 13;
constexpr uint32_t kPrimSprite = 6;
constexpr uint64_t kFbpMask = 0x1FF;

volatile uint64_t& privileged(uint32_t address) { return *ee::fromGuest<volatile uint64_t>(address); }

uint64_t scissor(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  return uint64_t(x0 & 0x7FF) | uint64_t(x1 & 0x7FF) << 16 | uint64_t(y0 & 0x7FF) << 32 | uint64_t(y1 & 0x7FF) << 48;
}

uint64_t xyz(int32_t x, int32_t y) { return uint64_t(uint32_t(x) & 0xFFFF) | uint64_t(uint32_t(y) & 0xFFFF) << 16; }

uint64_t withPage(uint64_t value, int32_t page) { return (value & ~kFbpMask) | (uint64_t(page) & kFbpMask); }

// The negated test sends NaN to 0 together with negatives; the fraction is dropped, so 0.7 at
// scale 255 gives 178.
uint32_t channel(float v, float scale) {
  float s = v * scale;
  if (!(s > 0.0f)) return 0;
  return s >= 255.0f ? 255u : static_cast<uint32_t>(s);
}

// trunc(v) within the int range the GS coordinates need; false for what does not fit.
bool truncated(float v, int32_t& out) {
  if (!(std::fabs(v) < 1.0e9f)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

int log2Ceil(int32_t v) {
  int n = 0;
  while ((1 << n) < v && n < 10) ++n;
  return n;
}

// With the vertical-blank cause masked while it lives.
struct VblankMasked {
  int wasEnabled = DisableIntc(INTC_VBLANK_S);
  ~VblankMasked() {
    if (wasEnabled) EnableIntc(INTC_VBLANK_S);
  }
};

}  // namespace

// Viewport.

void Viewport::set(float x_, float y_, float width_, float height_) {
  x = x_;
  y = y_;
  width = width_;
  height = height_;
}

// Uses the window's nominal or slot size, whereas apply scales by the render target: a full
// viewport reports 448 rows here while a half-height target has 224.
void Viewport::updatePixels(Window& window) {
  float w = static_cast<float>(window.getWidth()), h = static_cast<float>(window.getHeight());
  pixelWidth = static_cast<int32_t>(width * w);
  pixelHeight = static_cast<int32_t>(height * h);
  pixelX = static_cast<int32_t>(x * w);
  pixelY = static_cast<int32_t>(y * h);
}

void Viewport::apply(RenderState& rs, int doClearColor, int doClearDepth, int scissorToViewport) {
  Window& window = rs.window ? *rs.window : Window::instance();
  rs.viewport = this;
  updatePixels(window);
  float tw = static_cast<float>(window.targetWidth), th = static_cast<float>(window.targetHeight);
  int32_t px = static_cast<int32_t>(x * tw), py = static_cast<int32_t>(y * th);
  int32_t pw = static_cast<int32_t>(width * tw), ph = static_cast<int32_t>(height * th);
  // y counts up from the bottom while GS rows count down, hence the subtraction from bottomY. A
  // full 640 x 224 target has offsetX 1728 and bottomY 2160, which puts the centre at (2048,
  // 2048).
  int32_t cx = window.offsetX + px + pw / 2, cy = window.bottomY - py - ph / 2;

  const float depthScale = 67108864.0f;  // 2^26
  screenMatrix = Math::Matrix4();
  // Half the size times 16 subpixels, so x = 1 on a 640-pixel viewport lies 5120 units, or 320
  // pixels, right of the centre. Depth runs backwards: z = -1 maps to 2^27 and z = 1 to 0, which
  // is why nearer points pass DEPTH_GEQUAL.
  screenMatrix.m[0] = 8.0f * float(pw);
  screenMatrix.m[5] = -8.0f * float(ph);
  screenMatrix.m[10] = -depthScale;
  screenMatrix.m[12] = 16.0f * float(cx);
  screenMatrix.m[13] = 16.0f * float(cy);
  screenMatrix.m[14] = depthScale;
  screenMatrix.m[15] = 1.0f;
  // The same scale and offset as screenMatrix, so worldToScreen and VU1 work from one mapping;
  // change both together.
  const float vu1[8] = {8.0f * float(pw), -8.0f * float(ph), -depthScale, 0.0f,
                        16.0f * float(cx), 16.0f * float(cy), depthScale, 0.0f};
  rs.appendVu1(RenderState::kVu1Viewport, vu1, 2);

  int32_t W = window.targetWidth, H = window.targetHeight;
  uint64_t s = scissorToViewport ? scissor(px, px + pw - 1, H - py - ph, H - py - 1) : scissor(0, W - 1, 0, H - 1);
  rs.appendRegisters({{kScissor1, s}, {kScissor2, s}});

  if (!doClearColor && !doClearDepth) return;
  int context = rs.currentContext < 0 ? 0 : rs.currentContext;
  // Only the depth write is put back afterwards. The depth test stays on, the alpha test off, the
  // comparison at DEPTH_GEQUAL and, after a depth-only clear, the colour mask fully open.
  int32_t depthWrite = rs.depthWrite[context];
  rs.setDepthWrite(doClearDepth);
  rs.setDepthTest(1);
  rs.setDepthFunc(DEPTH_ALWAYS);
  rs.setAlphaTestEnable(0);
  if (!doClearColor) rs.setColorMask(0, 0, 0, 0);
  uint64_t rgbaq = 0;
  if (doClearColor)
    rgbaq = uint64_t(channel(clearColor[0], 255.0f)) | uint64_t(channel(clearColor[1], 255.0f)) << 8 |
            uint64_t(channel(clearColor[2], 255.0f)) << 16 | uint64_t(channel(clearColor[3], 128.0f)) << 24;
  uint32_t prim = kPrimSprite | uint32_t(rs.blending[context] != 0) << 6;
  // The sprite spans the whole coordinate range and relies on the scissor set above to confine it.
  // Its z of 0 is the farthest depth.
  rs.appendPrimitive(prim, {{kRgbaq, rgbaq}, {kXyz2, xyz(0, 0)}, {kXyz2, xyz(0xFFFF, 0xFFFF)}});
  if (!doClearColor) rs.setColorMask(1, 1, 1, 1);
  rs.setDepthFunc(DEPTH_GEQUAL);
  rs.setDepthWrite(depthWrite);
}

// Window.

Window& Window::instance() {
  static Window* window = new Window();
  return *window;
}

Window::Window() : gsBlock(new (::operator new(kGsBlockBytes)) GsBlock()) {}

Window::~Window() {
  // Goes first, because the handler's flip reads gsBlock.
  removeVblankHandler();
  gsBlock->~GsBlock();
  ::operator delete(gsBlock);
}

// Centres the target on (2048, 2048); it has to be called again whenever targetWidth or
// targetHeight changes.
void Window::setOffsets() {
  offsetX = 2048 - targetWidth / 2;
  bottomY = 2048 + targetHeight / 2;
  offsetY = 2048 - targetHeight / 2;
}

int Window::open(int clear) {
  initialised = 1;
  init(clear);
  return 1;
}

void Window::init(int clear) {
  GsBlock& g = *gsBlock;
  sceGsDBuffDc& db = g.buffers;
  tickCount = 0;
  g.swapStamp = TimeBase::now();
  short mode = SCE_GS_NTSC;
  if (frameGlobals.palMode) {
    mode = SCE_GS_PAL;
    // Multiples of 224 become the same multiples of 256: 448 gives 512, and a second init leaves
    // 512 as it is because 512 / 224 is 2 in whole numbers.
    height = (height / 224) * 256;
  }
  centerY = 2048;
  sceGsResetPath();
  sceDmaReset(1);
  targetWidth = width;
  targetHeight = frameMode == 1 ? height : height / 2;
  // Rounded up to whole pages. A 640 x 224 target takes 70, which puts the frame buffers at 0 and
  // 70, depth at 140 and free memory at 210.
  int32_t pages = (targetWidth * targetHeight + kPagePixels - 1) / kPagePixels;
  displayPage = 0;
  drawPage = pages;
  depthPage = 2 * pages;
  firstFreePage = 3 * pages;
  sceGsResetGraph(0, SCE_GS_INTERLACE, mode, frameMode == 1 ? SCE_GS_FIELD : SCE_GS_FRAME);
  sceGsSetDefDBuffDc(&db, 0, short(targetWidth), short(targetHeight), SCE_GS_ZGREATER, 0x31, short(clear));

  // Replaces the pages the library chose. The two sets are crossed: set 0 shows displayPage and
  // draws into drawPage, set 1 the reverse, while the four depth registers share one depth buffer.
  db.disp[0].dispfb = withPage(db.disp[0].dispfb, displayPage);
  db.draw01.frame1 = withPage(db.draw01.frame1, drawPage);
  db.draw02.frame2 = withPage(db.draw02.frame2, drawPage);
  db.disp[1].dispfb = withPage(db.disp[1].dispfb, drawPage);
  db.draw11.frame1 = withPage(db.draw11.frame1, displayPage);
  db.draw12.frame2 = withPage(db.draw12.frame2, displayPage);
  for (uint64_t* z : {&db.draw01.zbuf1, &db.draw02.zbuf2, &db.draw11.zbuf1, &db.draw12.zbuf2})
    *z = withPage(*z, depthPage);

  if (frameMode == 1) {
    for (int b = 0; b < 2; ++b) {
      sceGsDispEnv& d = db.disp[b];
      g.dispfb1[b] = d.dispfb & ~(uint64_t(0x7FF) << 43);
      g.display1[b] = d.display;
      d.dispfb = g.dispfb1[b] | uint64_t(1) << 43;
      uint64_t dh = (d.display >> 44) & 0x7FF, dx = d.display & 0xFFF;
      d.display = (d.display & ~(uint64_t(0x7FF) << 44) & ~uint64_t(0xFFF)) | ((dh - 1) & 0x7FF) << 44 |
                  ((dx + 4) & 0xFFF);
      d.pmode = (d.pmode & ~uint64_t(0xFF03)) | 0x3 | uint64_t(0x80) << 8;
    }
    sceGsSetHalfOffset(&db.draw01, 2048, 2048, 0);
    sceGsSetHalfOffset2(&db.draw02, 2048, 2048, 0);
    sceGsSetHalfOffset(&db.draw11, 2048, 2048, 0);
    sceGsSetHalfOffset2(&db.draw12, 2048, 2048, 0);
  } else {
    sceGsSetHalfOffset(&db.draw11, 2048, 2048, 0);
    sceGsSetHalfOffset2(&db.draw12, 2048, 2048, 0);
    sceGsSetHalfOffset(&db.draw01, 2048, 2048, 1);
    sceGsSetHalfOffset2(&db.draw02, 2048, 2048, 1);
  }

  setOffsets();
  // Only the y half of each corner is replaced: for 224 rows they are 2160 and 1936, times 16. The
  // colour is reset too, so setBackgroundColor has to be called after init to last.
  for (sceGsClear* c : {&db.clear0, &db.clear1}) {
    c->xyz2a = (c->xyz2a & ~(uint64_t(0xFFFF) << 16)) | uint64_t(uint32_t((2048 + targetHeight / 2) * 16)) << 16;
    c->xyz2b = (c->xyz2b & ~(uint64_t(0xFFFF) << 16)) | uint64_t(uint32_t((2048 - targetHeight / 2) * 16)) << 16;
    c->rgbaq = 0x3F80000080B4B4B4ull;
  }
  g.swapCounter = 0;
  FlushCache(0);

  // The handler is registered once; a later init keeps it and the listeners. Listeners added
  // before the first registration are dropped here.
  if (vblankHandlerId < 0) {
    DisableIntc(INTC_VBLANK_S);
    vblankSeen = 0;
    swapRequested = 0;
    vblankHandlerId = AddIntcHandler(INTC_VBLANK_S, &Window::vblankHandler, 0);
    swapListeners.clear();
    EnableIntc(INTC_VBLANK_S);
  }
}

int Window::getWidth() const { return currentSlot >= 0 ? offScreenSlots[currentSlot].width : width; }
int Window::getHeight() const { return currentSlot >= 0 ? offScreenSlots[currentSlot].height : height; }

void Window::reportSyncFailure(int line) {
  ee::consoleOut() << "sceGsSyncPath FAILED at " << __FILE__ << "," << line << "\n";
  Psx2::dumpDmaState(ee::consoleOut());
}

void Window::swap(bool answerQueries) {
  GsBlock& g = *gsBlock;
  g.busy[g.busyCount % 32] = TimeBase::seconds(TimeBase::now() - g.swapStamp);
  g.busyCount = static_cast<int32_t>(static_cast<uint32_t>(g.busyCount) + 1);
  if (sceGsSyncPath(0, 0)) reportSyncFailure(__LINE__);
  uint64_t t = TimeBase::now();
  // Cleared before the request is raised. In the other order a vertical blank between the two
  // could flip, have its vblankSeen wiped, and leave the loop below waiting for a flag that flip
  // no longer sets.
  vblankSeen = 0;
  swapRequested = 1;
  if (answerQueries) processPixelQueries();
  int32_t fields = 0;
  while (!vblankSeen) {
    if (++fields > kMaxSwapFields)
      FATAL_ERROR("Window::swap - no vertical-blank interrupt in %d fields (handler %d)", kMaxSwapFields,
                  vblankHandlerId);
    kernel::waitForInterrupt();
  }
  g.vsyncWait = TimeBase::seconds(TimeBase::now() - t);
  // A vertical blank alone is not enough: flip sets vblankSeen first and puts the exchange off
  // while the path is busy or kFlipInterval has not passed. The field count runs on from the first
  // wait.
  while (swapRequested) {
    if (++fields > kMaxSwapFields)
      FATAL_ERROR("Window::swap - the buffers did not flip in %d fields", kMaxSwapFields);
    kernel::waitForInterrupt();
  }
  if (sceGsSyncPath(0, 0)) reportSyncFailure(__LINE__);

  g.lastFrameCycles = TimeBase::now() - g.swapStamp;
  tickCount = static_cast<int32_t>(static_cast<uint32_t>(tickCount) + static_cast<uint32_t>(ticksFor(g.lastFrameCycles)));
  // Restarted last: the next busy time, frame time and flip interval are measured from here.
  g.swapStamp = TimeBase::now();
}

int32_t Window::ticksFor(uint64_t cycles) {
  float s = TimeBase::seconds(cycles);
  if (s > 100.0f) return 1;
  if (s > 14.0f && cycles >= (uint64_t(1) << 32)) s = TimeBase::seconds(cycles - (uint64_t(1) << 32));
  // Rounds to the nearest tick: 0.05 s counts 3 and 0.005 s counts 0.
  return static_cast<int32_t>(s * 60.0f + 0.5f);
}

// Listeners are called at every vertical blank, after the flip attempt, whether or not a flip took
// place.
int Window::vblankHandler(int cause) {
  Window& w = instance();
  w.flip(0);
  w.callSwapListeners(cause);
  return 0;
}

void Window::flip(int force) {
  if (!swapRequested) return;
  vblankSeen = 1;
  // Mode 1 returns the path's state at once, since an interrupt handler must not wait. Even
  // `force` does not get past a busy path.
  if (sceGsSyncPath(1, 0)) return;
  GsBlock& g = *gsBlock;
  // At 60 Hz one field after the last swap is 0.017 s, too early; two fields are 0.033 s, long
  // enough.
  if (!force && TimeBase::seconds(TimeBase::now() - g.swapStamp) < kFlipInterval) return;
  int field = (privileged(kCsr) & kCsrField) ? 1 : 0;
  int b = g.swapCounter % 2;
  sceGsDBuffDc& db = g.buffers;
  if (frameMode == 0) {
    // The half-line offset is the opposite of the current field, and must be changed before
    // sceGsSwapDBuffDc uses the environment.
    sceGsSetHalfOffset(b ? &db.draw11 : &db.draw01, 2048, 2048, short(1 - field));
    sceGsSetHalfOffset2(b ? &db.draw12 : &db.draw02, 2048, 2048, short(1 - field));
  }
  sceGsSwapDBuffDc(&db, g.swapCounter);
  if (frameMode == 1) {
    privileged(kDisplay1) = g.display1[b];
    privileged(kDispfb1) = g.dispfb1[b];
  }
  swapRequested = 0;
  g.swapCounter = static_cast<int32_t>(static_cast<uint32_t>(g.swapCounter) + 1);
  int32_t page = drawPage;
  drawPage = displayPage;
  displayPage = page;
}

float Window::getAverageFrameTime() const {
  float sum = 0.0f;
  for (float b : gsBlock->busy) sum += b;
  // Divides by 32 from the start, so zeros in entries not yet filled lower the result during the
  // first 32 swaps.
  return sum * 0.03125f;
}

void Window::setBackgroundColor(const float rgb[3]) {
  uint64_t rgbaq = uint64_t(channel(rgb[0], 255.0f)) | uint64_t(channel(rgb[1], 255.0f)) << 8 |
                   uint64_t(channel(rgb[2], 255.0f)) << 16 | uint64_t(0x80) << 24 | uint64_t(0x3F800000) << 32;
  gsBlock->buffers.clear0.rgbaq = rgbaq;
  gsBlock->buffers.clear1.rgbaq = rgbaq;
}

void Window::attachRenderState(RenderState& rs) { rs.window = this; }

void Window::addSwapListener(SwapListener function, void* argument) {
  // callSwapListeners walks this array from the interrupt, so it must not run in the middle of the
  // append.
  VblankMasked masked;
  swapListeners.append({function, argument});
}

void Window::removeSwapListener(SwapListener function, void* argument) {
  VblankMasked masked;
  int out = 0;
  for (int i = 0; i < swapListeners.size(); ++i)
    if (swapListeners[i].function != function || swapListeners[i].argument != argument)
      swapListeners[out++] = swapListeners[i];
  swapListeners.setSize(out);
}

void Window::callSwapListeners(int cause) {
  for (int i = 0; i < swapListeners.size(); ++i) swapListeners[i].function(cause, swapListeners[i].argument);
}

// Stores the address only, so the query must stay alive until it is answered or cancelled.
void Window::addPixelQuery(PixelQuery& query) {
  query.result = -1;
  pixelQueries.append(&query);
}

void Window::cancelPixelQuery(PixelQuery& query) {
  int out = 0;
  for (int i = 0; i < pixelQueries.size(); ++i)
    if (pixelQueries[i] != &query) pixelQueries[out++] = pixelQueries[i];
  pixelQueries.setSize(out);
}

// Skipped queries are removed from the list as well, by the clear at the end, and keep the result
// -1.
void Window::processPixelQueries() {
  for (PixelQuery* q : pixelQueries) {
    if (q->x < 0 || q->y < 0 || q->x + q->width >= width || q->y + q->height >= height) continue;
    if (q->kind < 0 || q->kind > 3 || q->width <= 0 || q->height <= 0 || !q->destination) continue;
    static const int32_t Window::*pages[4] = {&Window::displayPage, &Window::drawPage, &Window::depthPage,
                                              &Window::firstFreePage};
    int32_t page = this->*pages[q->kind];
    alignas(64) static sceGsStoreImage transfer;
    // Buffer addresses count in 64-word blocks, 32 to a page, so page 70 is 2240; the width is in
    // units of 64 pixels. Depth is read with its own pixel format.
    sceGsSetDefStoreImage(&transfer, short(page * 32), short(width / 64), q->kind == 2 ? 0x30 : 0, short(q->x),
                          short(q->y), short(q->width), short(q->height));
    sceGsExecStoreImage(&transfer, q->destination);
    q->result = frameGlobals.frameCounter;
  }
  pixelQueries.clear();
}

int Window::worldToScreen(RenderState& rs, const Math::Vector4& point, int& x, int& y, int w, int h) {
  const Math::Matrix4& mvp = rs.transformStack->getModelViewProjection();
  auto times = [](const Math::Vector4& p, const Math::Matrix4& m) {
    Math::Vector4 out;
    for (int c = 0; c < 4; ++c) out[c] = p.x * m.m[c] + p.y * m.m[4 + c] + p.z * m.m[8 + c] + p.w * m.m[12 + c];
    return out;
  };
  Math::Vector4 p = times(point, mvp);
  // Behind the camera (w not above 0) or nearer than the near plane: the
  // divide would mirror the point onto the screen with a depth out of range.
  if (!(p.w > 0.0f) || !(p.z >= -p.w)) {
    x = y = -1;
    return 0;
  }
  p = p / p.w;
  if (rs.viewport) p = times(p, rs.viewport->screenMatrix);
  int32_t sx, sy, sz;
  if (!truncated(p.x, sx) || !truncated(p.y, sy) || !truncated(p.z, sz)) {
    x = y = -1;
    return 0;
  }
  // Drops the four fraction bits and moves the origin to the target's corner: the centre (2048,
  // 2048) of a 640 x 224 target with a 20 x 20 rectangle gives (310, 102).
  x = (sx >> 4) - w / 2 - offsetX;
  y = (sy >> 4) - h / 2 - offsetY;
  return sz >> 4;
}

// Off-screen targets.

void Window::initOffScreen(RenderState& rs, int w, int h, int, int clear, int page) {
  saved[0] = width;
  saved[1] = height;
  saved[2] = targetWidth;
  saved[3] = targetHeight;
  saved[4] = frameMode;
  saved[5] = drawPage;
  saved[6] = firstFreePage;
  offScreenActive = 1;
  if (page >= 0) drawPage = page;
  targetWidth = w;
  targetHeight = h;
  offScreenPage_ = drawPage;
  offScreenWidth_ = w;
  offScreenHeight_ = h;
  uint64_t frame = uint64_t(drawPage) | uint64_t((w / 64) & 0x3F) << 16;
  uint64_t s = scissor(0, w - 1, 0, h - 1);
  uint64_t offset = uint64_t(uint32_t((2048 - w / 2) * 16)) | uint64_t(uint32_t((2048 - h / 2) * 16)) << 32;
  rs.appendRegisters({{kFrame1, frame}, {kFrame2, frame}, {kScissor1, s}, {kScissor2, s},
                      {kXyoffset1, offset}, {kXyoffset2, offset}});
  if (clear) {
    rs.setDepthFunc(DEPTH_ALWAYS);
    rs.appendPrimitive(kPrimSprite, {{kRgbaq, 0x80B3B3B3},
                                     {kXyz2, xyz((2048 - w / 2) * 16, (2048 - h / 2) * 16)},
                                     {kXyz2, xyz((2048 + w / 2) * 16, (2048 + h / 2) * 16)}});
    rs.setDepthFunc(DEPTH_GEQUAL);
  }
  setOffsets();
}

const sceGsDrawEnv1& Window::drawEnv1() const {
  return gsBlock->swapCounter % 2 ? gsBlock->buffers.draw11 : gsBlock->buffers.draw01;
}

const sceGsDrawEnv2& Window::drawEnv2() const {
  return gsBlock->swapCounter % 2 ? gsBlock->buffers.draw12 : gsBlock->buffers.draw02;
}

void Window::stopOffScreen(RenderState& rs) {
  offScreenActive = 0;
  width = saved[0];
  height = saved[1];
  targetWidth = saved[2];
  targetHeight = saved[3];
  frameMode = saved[4];
  setOffsets();
  setFrameMode(frameMode);
  firstFreePage = 3 * (depthPage / 2);
  const sceGsDrawEnv1& e1 = drawEnv1();
  const sceGsDrawEnv2& e2 = drawEnv2();
  // Taken from the environment of the current swap parity and not from saved[5], so a flip made
  // while off screen is accounted for.
  drawPage = static_cast<int32_t>(e1.frame1 & kFbpMask);
  rs.appendRegisters({{kFrame1, e1.frame1}, {kFrame2, e2.frame2}, {kScissor1, e1.scissor1},
                      {kScissor2, e2.scissor2}, {kXyoffset1, e1.xyoffset1}, {kXyoffset2, e2.xyoffset2}});
}

int Window::createOffScreen(int w, int h) {
  for (int i = 0; i < kOffScreenSlots; ++i) {
    OffScreenSlot& s = offScreenSlots[i];
    if (s.used) continue;
    s.used = 1;
    s.active = 0;
    s.width = w;
    s.height = h;
    return i;
  }
  return -1;
}

void Window::releaseOffScreen(int slot) {
  if (slot < 0 || slot >= kOffScreenSlots) return;
  offScreenSlots[slot].used = 0;
  offScreenSlots[slot].active = 0;
  if (currentSlot == slot) currentSlot = -1;
}

void Window::initOffScreen(RenderState& rs, int slot) {
  if (slot < 0 || slot >= kOffScreenSlots) return;
  currentSlot = slot;
  offScreenSlots[slot].active = 1;
  // Page -1 makes the target occupy the current draw page.
  initOffScreen(rs, offScreenSlots[slot].width, offScreenSlots[slot].height, 0, 0, -1);
}

void Window::stopOffScreen(RenderState& rs, int slot) {
  stopOffScreen(rs);
  currentSlot = -1;
  if (slot >= 0 && slot < kOffScreenSlots) offScreenSlots[slot].active = 0;
}

void Window::copyOffScreenToScreen(RenderState& rs, int x, int y) {
  if (offScreenActive) stopOffScreen(rs);
  // These outlive stopOffScreen, so the copy also works after the target was stopped; they are 0
  // until a first start.
  int32_t w = offScreenWidth_, h = offScreenHeight_;
  if (w <= 0 || h <= 0) return;
  // The off-screen pages as a PSMCT32 texture of context 0, drawn 1:1 with
  // texel coordinates (FST), decal.
  uint64_t tex0 = uint64_t(offScreenPage_ * 32) | uint64_t((w / 64) & 0x3F) << 14 | uint64_t(log2Ceil(w)) << 26 |
                  uint64_t(log2Ceil(h)) << 30 | uint64_t(1) << 35;
  rs.setContext(0);
  rs.boundTexture[0] = nullptr;
  int32_t x0 = (offsetX + x) * 16, y0 = (offsetY + y) * 16;
  // The flush drops texels cached from before those pages were drawn into.
  rs.appendRegisters({{kTexflush, 0}, {kTex0_1, tex0}, {kTex1_1, 0}});
  rs.appendPrimitive(kPrimSprite | 1u << 4 | 1u << 8,
                     {{kRgbaq, 0x80808080}, {kUv, 0}, {kXyz2, xyz(x0, y0)},
                      {kUv, uint64_t(uint32_t(w * 16)) | uint64_t(uint32_t(h * 16)) << 16},
                      {kXyz2, xyz(x0 + w * 16, y0 + h * 16)}});
}

// `destination` needs targetWidth x targetHeight x 4 bytes, 573440 for 640 x 224.
void Window::readPixels(void* destination) {
  alignas(64) static sceGsStoreImage transfer;
  sceGsSetDefStoreImage(&transfer, short(drawPage * 32), short(width / 64), 0, 0, 0, short(targetWidth),
                        short(targetHeight));
  sceGsExecStoreImage(&transfer, destination);
  sceGsSyncPath(0, 0);
}

// A second call returns at once. After removal a swap has nothing to set its flags until init
// registers a handler again.
void Window::removeVblankHandler() {
  if (vblankHandlerId < 0) return;
  VblankMasked masked;
  RemoveIntcHandler(INTC_VBLANK_S, vblankHandlerId);
  vblankHandlerId = -1;
}

uint64_t Window::frameRegister(int context) const {
  if (offScreenActive) return uint64_t(drawPage) | uint64_t((targetWidth / 64) & 0x3F) << 16;
  return context == 0 ? drawEnv1().frame1 : drawEnv2().frame2;
}

}  // namespace Lumo
