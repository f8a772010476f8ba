// Runs frames as the viewer framework does, on the virtual clock, so a test
// (or the scene viewer) sees exactly what a frame sends:
//   the frame globals advance; with `swapFirst` the window swaps the display
//   (as the viewer does before its views); the render state opens the frame (the first
//   frame takes the opening of the render state's construction); `draw` runs;
//   the path is synchronised; the render state swaps packets; without
//   `swapFirst` the window swaps the display (when the runner has one); the finished packet is
//   closed with an end tag, sent on DMA channel 1 and waited for.
//
//   lumotest::FrameRunner runner;
//   lumotest::GsTrace trace;
//   runner.frame([](Lumo::RenderState& rs) { rs.setDepthTest(0); });
//   lumotest::PacketReader sent = runner.readSent();
//
// The render state is built by the runner with a packet buffer of the given
// size (the global `Lumo::vif1PacketSize` is set to it first). With
// `attachWindow` the runner opens the program's window (640 x 448 before the
// standard's adjustment) in the given standard and frame mode, attaches it and
// sets up the texture area above its buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"
#include "tools/testsupport/PacketReader.h"

namespace lumotest {

struct Display {
  bool attachWindow = false;
  bool pal = false;
  // 1 full-height buffers, 0 half-height.
  int frameMode = 1;
  // Each swap clears the new draw buffer.
  int clear = 0;
  // The host's clock instead of the virtual one (a window that a person watches).
  bool realClock = false;
  uint32_t packetBytes = Lumo::kDefaultVif1PacketBytes;
  // The viewer's order: the window swap opens the frame, before `draw`, so it
  // answers the pixel queries of the last frame's drawing (sent at that
  // frame's end) in the next frame, stamped with its counter. Else the swap
  // follows `draw` and answers them before the frame's packet is sent.
  bool swapFirst = false;
};

class FrameRunner {
 public:
  using Draw = std::function<void(Lumo::RenderState&)>;

  explicit FrameRunner(const Display& display = Display());
  ~FrameRunner();
  FrameRunner(const FrameRunner&) = delete;
  FrameRunner& operator=(const FrameRunner&) = delete;

  Lumo::RenderState& renderState() { return *rs_; }
  // The program's window when the runner opened it, else null.
  Lumo::Window* window() { return window_; }
  // One frame; false when the DMA reported a fault (see `fault`).
  bool frame(const Draw& draw = nullptr);
  int frames() const { return frames_; }
  // A frame's drawing is displayed by the swap after it: in the next frame,
  // or here, a swap without a frame that shows the last frame's drawing.
  void present();
  const std::string& fault() const { return fault_; }

  // The packet the last frame sent; valid until the next frame.
  const Psx2::Packet* sent() const { return sent_; }
  PacketReader readSent() const;

 private:
  bool restoreReal_;
  bool swapFirst_;
  Lumo::Window* window_ = nullptr;
  std::unique_ptr<Lumo::RenderState> rs_;
  const Psx2::Packet* sent_ = nullptr;
  uint64_t lastFrameStart_ = 0;
  int frames_ = 0;
  std::string fault_;
};

// The end of a frame's packet: close its open tag, append an end tag (QWC 0)
// and send it on its channel with tag transfer.
void sendPacket(Psx2::Packet& packet);

}  // namespace lumotest
