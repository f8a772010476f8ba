/*
 * Shows a loading screen with a progress bar and an optional picture while the race is prepared.
 * show() paints both buffers black and registers onSwap(), which then redraws at each swap with a
 * bar length taken from the elapsed frames. draw() builds one graphics packet and requests the
 * next swap, so the drawing keeps itself going until stopAnimation() removes the listener.
 * loadImage() puts the picture into video memory, and close() plays the transition and
 * re-initialises the window for the race.
 */
#include "game/LoadingScreen.h"

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/gs/Libgraph.h"
#include "console/kernel/Kernel.h"
#include "game/Launch.h"
#include "lib/Lumo/Window.h"
#include "lib/platform/IO.h"
#include "lib/platform/Packet.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"
#include "lib/viewer/Transition.h"

namespace {

// GS registers.
constexpr uint64_t kPrim = 0x00, kRgbaq = 0x01, kUv = 0x03, kXyz2 = 0x05, kTex0 = 0x06, kClamp = 0x08,
                   kTex1 = 0x14, kXyOffset = 0x18, kPrmodeCont = 0x1A, kScissor = 0x40, kAlpha = 0x42, kTest = 0x47, kFrame = 0x4C,
                   kZbuf = 0x4E, kTexflush = 0x3F;
// PACKED, one register (A+D), EOP; the count is patched at the end.
constexpr uint64_t kGifAd = uint64_t(1) << 15 | uint64_t(1) << 60;
// The register descriptor for address-and-data pairs, in which each quadword names the register it
// writes.
constexpr uint64_t kAdRegs = 0xE;
constexpr uint64_t kSprite = 6, kTextured = 1 << 4, kUvCoordinates = 1 << 8;
// (Cs - Cd) x As / 128 + Cd; the depth test always passes, no alpha test.
constexpr uint64_t kAlphaOver = 0x44;
constexpr uint64_t kTestAlways = uint64_t(1) << 16 | uint64_t(1) << 17;
constexpr uint64_t kPsmT8 = 0x13, kPsmct32 = 0;
constexpr uint64_t kQOne = uint64_t(0x3F800000) << 32;
// draw() writes at most 21 register pairs plus its tags into this space; check the total when
// adding registers.
constexpr uint32_t kPacketQwords = 64;
// The 64 spare bytes let loadImage() move the start up to a 64-byte boundary.
constexpr int32_t kBufferBytes = LoadingScreen::kFileBytes + 64;

// Positions are in sixteenths of a pixel, 16 bits each: x 512 is passed as 8192. The mask keeps a
// negative x from spilling into y.
uint64_t xyz(int32_t x, int32_t y) { return uint64_t(uint32_t(x) & 0xFFFF) | uint64_t(uint32_t(y) & 0xFFFF) << 16; }

uint64_t rgba(const uint8_t c[4]) {
  return uint64_t(c[0]) | uint64_t(c[1]) << 8 | uint64_t(c[2]) << 16 | uint64_t(c[3]) << 24 | kQOne;
}

}  // namespace

LoadingScreen::LoadingScreen(Lumo::Window* window) : window_(window) {}

// The listener has to go first, because onSwap() draws with the packet that finish() deletes.
LoadingScreen::~LoadingScreen() {
  stopAnimation();
  finish();
}

Lumo::Window& LoadingScreen::window() const { return window_ ? *window_ : Lumo::Window::instance(); }

// Turns seconds into frames for onSwap() and back for finish(), so palMode must be settled before
// the screen is shown.
float LoadingScreen::framesPerSecond() const { return palMode ? 50.0f : 60.0f; }

void LoadingScreen::makePacket() {
  if (!packet) packet = new Psx2::Packet(kPacketQwords, 1, "LoadingScreen");
}

void LoadingScreen::waitForSwap() const {
  // Bounded as the window's own swap is: with its vertical-blank handler
  // gone (the hand-over) no flip comes.
  for (int32_t fields = 0; window().swapRequested && fields < Lumo::Window::kMaxSwapFields; ++fields)
    kernel::waitForInterrupt();
}

// A window that is already open keeps its size and mode.
void LoadingScreen::prepareWindow() {
  Lumo::Window& w = window();
  if (w.initialised) return;
  w.width = 512;
  w.height = 448;
  w.setFrameMode(1);
  w.open(0);
  const float black[3] = {0, 0, 0};
  w.setBackgroundColor(black);
}

// Addresses count blocks of 256 bytes, 32 to a page. The 512 x 512 picture of one byte per pixel
// takes 1024 of them, so the palette follows directly: with free page 100 they start at 3200 and
// 4224.
void LoadingScreen::imageAddresses() {
  imageAddress = static_cast<uint32_t>(window().firstFreePage) * 32;
  paletteAddress = imageAddress + 1024;
}

// With no expected size only the byte count is kept. Otherwise the share loaded sets the bar: half
// the bytes of a bar 200 wide give 100 pixels, stored as a fill of 1600 sixteenths. A smaller
// width than the present one is ignored here.
void LoadingScreen::addProgress(int32_t bytes) {
  bytesLoaded += bytes;
  if (bytesExpected == 0) return;
  float fraction = static_cast<float>(bytesLoaded) / static_cast<float>(bytesExpected);
  fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
  const auto width = static_cast<int32_t>(static_cast<float>(barWidth) * fraction);
  if (width > fill / 16) {
    fill = width * 16;
    ensureAnimation();
  }
}

void LoadingScreen::show(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t bar[4],
                         const uint8_t second[4], bool animateOn, bool showImageOn) {
  prepareWindow();
  Lumo::Window& w0 = window();
  if (palMode) {
    // The factor is 512 / 448, the ratio of the PAL height to the other one: y 400 becomes 457.
    y = static_cast<int32_t>(static_cast<float>(y) * 1.1428572f);
    height = static_cast<int32_t>(static_cast<float>(height) * 1.1428572f);
  }
  barX = x;
  barY = y;
  barWidth = width;
  barHeight = height;
  for (int i = 0; i < 4; ++i) {
    barColour[i] = bar[i];
    secondColour[i] = second[i];
  }
  makePacket();
  // The screen as shown now: the viewer may give the window another size
  // before the next re-initialisation, which the buffers follow only then.
  screenWidth_ = w0.getWidth();
  screenHeight_ = w0.getHeight();
  screenX_ = w0.offsetX;
  screenY_ = w0.offsetY;
  // The two frames below must be black, so the picture's flag is set only after them.
  showImageFlag = false;
  imageAddresses();
  animate = animateOn;
  Lumo::Window& w = window();
  // One pass for each of the two display buffers, so that no old content shows after a swap.
  for (int frame = 0; frame < 2; ++frame) {
    sceGsResetPath();
    waitForSwap();
    // The vertical-blank interrupt is masked from the drawing to the flip, since draw() requests a
    // swap and this loop flips by itself. sceGsSyncPath() waits for the drawing to end before the
    // buffer is shown.
    DisableIntc(INTC_VBLANK_S);
    draw(0.0f, nullptr);
    sceGsSyncPath(0, 0);
    w.flip(1);
    EnableIntc(INTC_VBLANK_S);
  }
  waitForSwap();
  if (animate) startAnimation();
  showImageFlag = showImageOn;
}

void LoadingScreen::showImage(const char* name) {
  makePacket();
  loadImage(name, packet, nullptr);
}

rt::string LoadingScreen::imageName(int32_t n) {
  rt::string name = "../LSCREEN/LS0x.LS";
  // Index 14 is the 'x'. Adding 14 before the second remainder makes negative numbers valid too: 0
  // gives '1' and -1 gives 'E'.
  name[14] = "123456789ABCDE"[((n % 14) + 14) % 14];
  return name;
}

// The result is 0 to 13 from either source: a record whose byte 1 is 37 gives 9, which imageName()
// turns into 'A'.
int32_t LoadingScreen::chooseImage(const uint8_t* clockRecord, uint64_t timeBase) {
  return clockRecord ? clockRecord[1] % 14 : static_cast<int32_t>(timeBase % 14);
}

// Returns 0 once the picture is in video memory, or -1 with imageFailed set, after which draw()
// paints black instead. A buffer passed in must hold kBufferBytes, because the start is moved
// inside it.
int32_t LoadingScreen::loadImage(const char* name, Psx2::Packet* target, uint8_t* buffer) {
  prepareWindow();
  // The stand-in's disc library has no clock: the time base chooses.
  const rt::string file = name && *name ? rt::string(name) : imageName(chooseImage(nullptr, TimeBase::now()));
  const int32_t fd = Psx2::open(file.c_str(), Psx2::kRead);
  if (fd < 0) {
    LOG_MESSAGE(LOG_WARNING, "LoadingScreen: " << file.c_str() << " cannot be opened; the screen stays black");
    imageFailed = true;
    return -1;
  }
  rt::vector<uint8_t> own;
  if (!buffer) {
    own.resize(kBufferBytes);
    buffer = own.data();
  }
  // The start moves forward by 1 to 64 bytes, which the spare bytes cover.
  auto* data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(buffer) + 64) & ~uintptr_t(63));
  const int32_t got = Psx2::read(fd, data, kFileBytes);
  uint8_t extra = 0;
  // One byte more is tried only after a full read: if it arrives, the file is too long and is
  // refused like a short one.
  const int32_t more = got == kFileBytes ? Psx2::read(fd, &extra, 1) : 0;
  Psx2::close(fd);
  if (got != kFileBytes || more > 0) {
    LOG_MESSAGE(LOG_WARNING, "LoadingScreen: " << file.c_str() << " is not a loading image of " << kFileBytes
                                               << " bytes; the screen stays black");
    imageFailed = true;
    return -1;
  }
  imageFailed = false;
  imageAddresses();
  if (!target) {
    makePacket();
    target = packet;
  }
  Psx2::Packet& p = *target;
  p.reset();
  p.closeTag();
  p.cnt();
  p.beginDirect();
  p.gifBegin(kGifAd, kAdRegs);
  p.adPair(0, kTexflush);
  p.gifEnd();
  p.endDirect();
  // The file holds the palette first and the pixels after it. Transfer sizes are counted in
  // quadwords of 16 bytes.
  p.addImage(paletteAddress, kPsmct32, 1, static_cast<uint32_t>(ee::toGuest(data)), kPaletteBytes / 16, 16, 16);
  p.addImage(imageAddress, kPsmT8, kSize / 64, static_cast<uint32_t>(ee::toGuest(data + kPaletteBytes)),
             kSize * kSize / 16, kSize, kSize);
  p.closeTag();
  p.end();
  p.closeTag();
  p.sendInterrupt(true);
  // The packet refers to the file data in memory, which may be the local vector, so the function
  // must not return before the transfer has ended.
  p.wait();
  return 0;
}

// A second call is ignored, so the listener is registered once and the start frame stays.
void LoadingScreen::startAnimation() {
  if (animating) return;
  window().addSwapListener(&LoadingScreen::onSwap, this);
  animating = true;
  startFrame = window().getFrameCount();
}

void LoadingScreen::stopAnimation() {
  if (!animating) return;
  // The listener is removed before the wait; otherwise the awaited swap would call onSwap() and
  // request another.
  window().removeSwapListener(&LoadingScreen::onSwap, this);
  waitForSwap();
  animating = false;
}

void LoadingScreen::onSwap(int, void* screen) {
  auto* self = static_cast<LoadingScreen*>(screen);
  const float frames = static_cast<float>(self->window().getFrameCount() - self->startFrame);
  // A duration of 20 seconds at 60 frames per second spans 1200 frames. At frame 300 t is 0.25, so
  // a bar 400 wide gets a fill of 1600, or 100 pixels.
  const float span = self->duration * self->framesPerSecond();
  // No duration: full at once.
  float t = span > 0.0f ? frames / span : 1.0f;
  if (t > 1.0f) t = 1.0f;
  self->fill = static_cast<int32_t>(static_cast<float>(self->barWidth * 16) * t);
  self->draw(t, nullptr);
}

// The bar's length comes from fill, not from the unnamed time argument. Without a packet, as after
// finish(), nothing is drawn and no swap is requested.
void LoadingScreen::draw(float, Transition* transition) {
  if (!packet) return;
  Lumo::Window& w = window();
  const int32_t ox = screenX_ * 16, oy = screenY_ * 16;
  Psx2::Packet& p = *packet;
  p.reset();
  p.cnt();
  p.beginDirect();
  p.gifBegin(kGifAd, kAdRegs);
  p.adPair(0, kTexflush);
  // The buffer being drawn, depth writes masked.
  p.adPair(w.frameRegister(0), kFrame);
  p.adPair(uint64_t(w.depthPage) | uint64_t(1) << 32, kZbuf);
  p.adPair(uint64_t(ox) | uint64_t(oy) << 32, kXyOffset);
  // The scissor's limits are inclusive, hence the last column and row.
  p.adPair(uint64_t(screenWidth_ - 1) << 16 | uint64_t(screenHeight_ - 1) << 48, kScissor);
  p.adPair(1, kPrmodeCont);  // the primitives' own attributes
  p.adPair(kTestAlways, kTest);
  p.adPair(kAlphaOver, kAlpha);
  const bool image = showImageFlag && !imageFailed;
  if (image) {
    // 512 x 512 (2^9), 8-bit indexes into the 32-bit palette, loaded with it.
    const uint64_t tex0 = uint64_t(imageAddress) | uint64_t(kSize / 64) << 14 | kPsmT8 << 20 | uint64_t(9) << 26 |
                          uint64_t(9) << 30 | uint64_t(1) << 34 | uint64_t(0) << 35 | uint64_t(paletteAddress) << 37 |
                          kPsmct32 << 51 | uint64_t(1) << 61;
    p.adPair(tex0, kTex0);
    p.adPair(uint64_t(1) | uint64_t(1) << 2, kClamp);
    p.adPair(0, kTex1);
    p.adPair(kSprite | kTextured | kUvCoordinates, kPrim);
    // Modulating by 128 leaves the texture's colours unchanged.
    const uint8_t grey[4] = {128, 128, 128, 128};
    p.adPair(rgba(grey), kRgbaq);
    // Texel centres: row 511 at the top, row 64 at the bottom.
    p.adPair(uint64_t(8) | uint64_t(kSize * 16 - 8) << 16, kUv);
    p.adPair(xyz(ox, oy), kXyz2);
    // V falls from 8184 to 1016, which is 448 rows, one for each line of a 448-line screen, and
    // turns the picture upside down as it is drawn.
    p.adPair(uint64_t(kSize * 16 + 8) | uint64_t(64 * 16 - 8) << 16, kUv);
  } else {
    p.adPair(kSprite, kPrim);
    const uint8_t black[4] = {0, 0, 0, 128};
    p.adPair(rgba(black), kRgbaq);
    p.adPair(xyz(ox, oy), kXyz2);
  }
  // This lower right corner completes either sprite, the picture or the black one.
  p.adPair(xyz(ox + screenWidth_ * 16, oy + screenHeight_ * 16), kXyz2);
  if (barWidth != 0 && barHeight != 0 && fill > 0) {
    p.adPair(kSprite, kPrim);
    p.adPair(rgba(barColour), kRgbaq);
    p.adPair(xyz(ox + barX * 16, oy + barY * 16), kXyz2);
    // fill is already in sixteenths, so it is added without the factor 16 and the bar can grow by
    // less than a pixel.
    p.adPair(xyz(ox + barX * 16 + fill, oy + (barY + barHeight - 1) * 16), kXyz2);
  }
  p.gifEnd();
  p.endDirect();
  p.closeTag();
  p.end();
  p.closeTag();
  p.sendInterrupt(true);
  // The transition is drawn after the screen's packet has been sent, so that it comes on top.
  if (transition) transition->drawDirect();
  w.swapRequested = 1;
  ++frameCount;
}

void LoadingScreen::close(Transition* transition) {
  stopAnimation();
  Lumo::Window& w = window();
  if (transition) {
    const int32_t frames = barWidth * 16;
    // The bar is shown full during the transition, whatever the loading had reached.
    fill = frames;
    while (transition->isActive()) {
      waitForSwap();
      draw(1.0f, transition);
    }
  }
  waitForSwap();
  // The window's frame count starts again with its re-initialisation.
  closedAfter_ = w.getFrameCount() - startFrame;
  // The race's screen: the size the viewer has set on the window since it
  // was shown, else 512 x 448 (512 x 512 in PAL) in frame mode.
  if (w.width == screenWidth_ && w.height == screenHeight_) {
    w.width = 512;
    w.height = palMode ? 512 : 448;
    w.setFrameMode(1);
  }
  // The size and mode set above take effect with this call, so they must come before it.
  w.init(0);
  const float black[3] = {0, 0, 0};
  w.setBackgroundColor(black);
}

void LoadingScreen::finish() {
  // Reports only if the screen was drawn. 900 frames at 60 per second print 15 seconds; the count
  // saved by close() is preferred over the running one.
  if (animating || frameCount > 0) {
    const int32_t frames = closedAfter_ >= 0 ? closedAfter_ : window().getFrameCount() - startFrame;
    const float seconds = static_cast<float>(frames) / framesPerSecond();
    ee::consoleOut() << "LoadingScreen::finish() @ " << seconds << " sec\n";
  }
  delete packet;
  // The null makes a second finish() harmless and lets makePacket() allocate again.
  packet = nullptr;
}
