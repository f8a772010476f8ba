/*
 * Runs single frames for tests: the constructor prepares the clock, an optional window and the
 * render state, then each frame() call records a packet through the caller's draw function, sends
 * it and waits for DMA channel 1. The window swaps before the send, so a picture is displayed one
 * swap after its frame. Clock mode and packet size are global, and the destructor sets them again.
 */
#include "tools/testsupport/FrameRunner.h"

#include "console/dma/Channel.h"
#include "console/ee/Clock.h"
#include "console/gs/Libgraph.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Texture.h"
#include "lib/platform/Packet.h"
#include "lib/util/TimeBase.h"

namespace lumotest {

void sendPacket(Psx2::Packet& packet) {
  packet.closeTag();
  packet.put128(0x70000000, 0, 0, 0);
  packet.send(true);
}

FrameRunner::FrameRunner(const Display& display)
    : restoreReal_(ee::clockMode() == ee::ClockMode::Real), swapFirst_(display.swapFirst) {
  ee::setClockMode(display.realClock ? ee::ClockMode::Real : ee::ClockMode::Virtual);
  if (display.attachWindow) {
    frameGlobals.palMode = display.pal ? 1 : 0;
    window_ = &Lumo::Window::instance();
    window_->width = 640;
    window_->height = 448;
    window_->setFrameMode(display.frameMode);
    window_->open(display.clear);
  }
  Lumo::vif1PacketSize = display.packetBytes;
  rs_.reset(new Lumo::RenderState());
  if (window_) {
    window_->attachRenderState(*rs_);
    // The opening's colour mask went out before the window was attached.
    rs_->setColorMask(1, 1, 1, 1);
    // Textures live above the window's buffers.
    Texture::resetTextureMemory(*rs_);
  }
  // Read last, so that the time spent on setting up does not count in the first frame's step.
  lastFrameStart_ = TimeBase::now();
}

FrameRunner::~FrameRunner() {
  rs_.reset();
  Lumo::vif1PacketSize = Lumo::kDefaultVif1PacketBytes;
  ee::setClockMode(restoreReal_ ? ee::ClockMode::Real : ee::ClockMode::Virtual);
}

bool FrameRunner::frame(const Draw& draw) {
  uint64_t now = TimeBase::now();
  frameGlobals.advanceFrame(TimeBase::seconds(now - lastFrameStart_));
  lastFrameStart_ = now;
  // Added as unsigned, so the step past 2147483647 wraps instead of overflowing a signed int.
  frameGlobals.passCounter = static_cast<int32_t>(static_cast<uint32_t>(frameGlobals.passCounter) + 1);
  Lumo::RenderState& rs = *rs_;
  if (window_ && swapFirst_) window_->swap();
  if (frames_ > 0) rs.beginFrame();
  if (draw) draw(rs);
  sceGsSyncPath(0, 0);
  Psx2::Packet* finished = rs.currentPacket;
  rs.swapPackets();
  if (window_ && !swapFirst_) window_->swap();
  sendPacket(*finished);
  sent_ = finished;
  ++frames_;
  // Fetched before sync(), but used only if sync() returns non-zero. By then sent_ and frames_ are
  // updated, so readSent() also gives a failed frame's packet.
  const char* e = dma::channel(1).error();
  std::string error = e ? e : "DMA channel 1 reported a fault";
  if (dma::channel(1).sync() != 0) {
    fault_ = error;
    return false;
  }
  return true;
}

// Shows the last frame's picture, which frame() sent only after its own swap.
void FrameRunner::present() {
  if (window_) window_->swap();
}

PacketReader FrameRunner::readSent() const {
  if (!sent_) return PacketReader(nullptr, 0);
  return PacketReader(*sent_);
}

}  // namespace lumotest
