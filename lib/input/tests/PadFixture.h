// Pads and wheels over the stand-ins: scripted host input, the pad library's
// virtual controllers and the wheel library, one vertical blank per frame on
// the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/ee/Clock.h"
#include "console/gs/Screen.h"
#include "console/input/HostInput.h"
#include "console/iop/Sif.h"
#include "console/iop/tests/TempTree.h"
#include "console/pad/PadLibrary.h"
#include "console/wheel/WheelLibrary.h"
#include "lib/input/PSXPad.h"
#include "lib/input/Wheel.h"
#include "lib/platform/IO.h"
#include "lib/platform/Iop.h"

class PadFixture : public testing::Test {
 public:
  void SetUp() override { resetDevices(); }
  // The stand-ins' pads, wheels and I/O processor as at start, on the
  // virtual clock (for fixtures of their own).
  static void resetDevices() {
    ee::setClockMode(ee::ClockMode::Virtual);
    padlib::resetForTests();
    scePadInit(0);  // the pads start the library only once per run
    lgdev::resetForTests();
    resetWheels();
    hostinput::reset();
    padMapping.clear();
    for (auto& set : padMappingSets) set.clear();
    iop::resetIopForTests();
    IOP::resetIopServicesForTests();
    Psx2::IO::setHostMode(1);
  }
  void TearDown() override {
    pads_[0].reset();
    pads_[1].reset();
    Psx2::IO::setHostMode(0);
    ee::setClockMode(ee::ClockMode::Real);
  }
  // Starts the wheel library for that many players.
  void startWheels(int32_t players) {
    loadWheelModules();
    initWheels(players);
  }
  // Makes the pad of a port, overlaying mapping set k.
  PSXPad& pad(int32_t port, int32_t k = 0) {
    pads_[port] = std::make_unique<PSXPad>(port, k);
    return *pads_[port];
  }
  // The script's stamps count from now.
  void script(const std::string& text) {
    origin_ = gs::vblankCount();
    hostinput::useScript("input.txt", text, origin_);
  }
  // Frames until the script's frame n.
  void until(uint64_t n) {
    while (gs::vblankCount() < origin_ + n) frame();
  }
  // One frame: the vertical blank, then every device's update.
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      gs::waitVblank();
      UI::updateAll();
    }
  }
  // Frames until the port's pad runs with the given mode byte and the
  // controller has settled; false after 30.
  bool runUntil(PSXPad& p, int32_t modeByte) {
    for (int i = 0; i < 30; ++i) {
      frame();
      if (p.getState() == 4 && p.getModeByte() == modeByte) {
        frame(padlib::kBusyPolls + 1);
        return true;
      }
    }
    return false;
  }
  const PortState& raw(PSXPad& p) { return *p.getPortState(); }

  TempTree tree;
  std::unique_ptr<PSXPad> pads_[2];
  uint64_t origin_ = 0;
};
