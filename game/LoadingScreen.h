// The loading screen: a 512 x 512 palette image from a ".LS" file kept in GS
// memory past the window's buffers, and a bar that fills over `duration`
// seconds, redrawn from the window's swap callback while the main thread
// loads. The data reads can move the bar ahead until the next swap. It draws
// through a DMA packet of its own, straight to the GS, as the frame loop does
// not run yet.
//
// A ".LS" file is 263,168 bytes: a 16 x 16 32-bit palette (1,024 bytes), then
// 512 rows of 512 palette indexes; the screen shows row 511 at its top and
// row 64 at its bottom.
#pragma once

#include <cstdint>

#include "lib/Lumo/QzIn.h"
#include "lib/util/Containers.h"

class Transition;
namespace Lumo {
class Window;
}
namespace Psx2 {
class Packet;
}

class LoadingScreen : public QzProgressListener {
 public:
  static constexpr int32_t kFileBytes = 263168;
  static constexpr int32_t kPaletteBytes = 1024;
  static constexpr int32_t kSize = 512;

  explicit LoadingScreen(Lumo::Window* window = nullptr);
  ~LoadingScreen() override;
  LoadingScreen(const LoadingScreen&) = delete;
  LoadingScreen& operator=(const LoadingScreen&) = delete;

  // Bytes of the data files read: the bar moves ahead to their share of
  // bytesExpected (nothing while that is 0).
  virtual void addProgress(int32_t bytes);
  // A data file's reader reports its reads here.
  void bytesRead(int n) override { addProgress(n); }

  // The rectangle in pixels (y and height scaled for PAL), the colours as
  // R, G, B, A bytes; draws two frames so both buffers hold the screen.
  void show(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t barColour[4],
            const uint8_t secondColour[4], bool animate, bool showImage);
  // The named image, or a random one for an empty name, into GS memory.
  void showImage(const char* name);
  // -1 when the file cannot be opened, read whole or has another size
  // (reported by name; the screen stays black); 0 when loaded.
  int32_t loadImage(const char* name, Psx2::Packet* packet, uint8_t* buffer);
  void startAnimation();
  void ensureAnimation() { startAnimation(); }
  void stopAnimation();
  // The transition over the full screen until it ends, then the window
  // re-initialised black at the size the viewer has set on it meanwhile, or
  // else at 512 x 448 (512 x 512 in PAL) in frame mode.
  void close(Transition* transition);
  void finish();

  // One frame with the bar at time fraction t, and the transition on top.
  void draw(float t, Transition* transition);
  // The window's swap callback: the bar from the frames since the start.
  static void onSwap(int cause, void* screen);

  // "../LSCREEN/LS0x.LS" with x the n-th of "123456789ABCDE".
  static rt::string imageName(int32_t n);
  // n from the disc clock's record (byte 1, the seconds as stored) when
  // there is one, else from the time base.
  static int32_t chooseImage(const uint8_t* clockRecord, uint64_t timeBase);
  // The loading image's address (256-byte blocks): the first page past the
  // window's frame and depth buffers; its palette 1,024 blocks on.
  void imageAddresses();
  // The window opened 512 x 448 in frame mode, black, when it is not yet.
  void prepareWindow();

  int32_t bytesLoaded = 0;
  int32_t bytesExpected = 0;
  int32_t fill = -1;  // sixteenths of a pixel
  bool animate = false;
  float duration = 30.0f;
  int32_t barX = 0, barY = 0, barWidth = 0, barHeight = 0;
  uint8_t barColour[4] = {0, 0, 0, 0};
  uint8_t secondColour[4] = {0, 0, 0, 0};
  Psx2::Packet* packet = nullptr;
  bool showImageFlag = false;
  bool animating = false;
  uint32_t imageAddress = 0, paletteAddress = 0;
  int32_t startFrame = 0;
  // The last image could not be loaded: the screen is black with its bar.
  bool imageFailed = false;
  // Frames drawn.
  int32_t frameCount = 0;

 private:
  Lumo::Window& window() const;
  float framesPerSecond() const;
  void makePacket();
  void waitForSwap() const;
  Lumo::Window* window_;
  int32_t closedAfter_ = -1;  // frames from the start to the close
  int32_t screenWidth_ = 512, screenHeight_ = 448, screenX_ = 0, screenY_ = 0;
};
