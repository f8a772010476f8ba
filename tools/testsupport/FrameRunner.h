// Runs frames as the viewer framework does, on the virtual clock, so a test
// (or the scene viewer) sees exactly what a frame sends:
//   the frame globals advance; the render state opens the frame (the first
//   frame takes the opening of the render state's construction); `draw` runs;
//   the path is synchronised; the render state swaps packets; the finished
//   packet is closed with an end tag, sent on DMA channel 1 and waited for.
//
//   lumotest::FrameRunner runner;
//   lumotest::GsTrace trace;
//   runner.frame([](Lumo::RenderState& rs) { rs.setDepthTest(0); });
//   lumotest::PacketReader sent = runner.readSent();
//
// The render state is built by the runner with a packet buffer of the given
// size (the global `Lumo::vif1PacketSize` is set to it first).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lib/Lumo/RenderState.h"
#include "tools/testsupport/PacketReader.h"

namespace lumotest {

class FrameRunner {
 public:
  using Draw = std::function<void(Lumo::RenderState&)>;

  explicit FrameRunner(uint32_t packetBytes = Lumo::kDefaultVif1PacketBytes);
  ~FrameRunner();
  FrameRunner(const FrameRunner&) = delete;
  FrameRunner& operator=(const FrameRunner&) = delete;

  Lumo::RenderState& renderState() { return *rs_; }
  // One frame; false when the DMA reported a fault (see `fault`).
  bool frame(const Draw& draw = nullptr);
  int frames() const { return frames_; }
  const std::string& fault() const { return fault_; }

  // The packet the last frame sent; valid until the next frame.
  const Psx2::Packet* sent() const { return sent_; }
  PacketReader readSent() const;

 private:
  bool restoreReal_;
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
