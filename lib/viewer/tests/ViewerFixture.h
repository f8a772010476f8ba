// The viewer made from a script on the virtual clock, headless, with its
// VIF1 handler installed on request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/kernel/Kernel.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Window.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/util/TimeBase.h"
#include "lib/viewer/Viewer.h"

class ViewerTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    ee::setClockMode(ee::ClockMode::Virtual);
    // Every test starts as a fresh program does: the time base at 0 on a
    // counter wrap, the window's frame times and swap counts cleared.
    ee::advanceCycles((uint64_t(1) << 32) - (ee::cycleCount() & 0xFFFFFFFFu));
    TimeBase::reset();
    *Lumo::Window::instance().gsBlock = Lumo::Window::GsBlock();
    frameGlobals = FrameGlobals();
    // The statistics every viewer shares, as at start-up.
    Viewer::vu1InterruptCount = 0;
    Viewer::vu1Cycles = 0;
    Viewer::vu1Start = 0;
    Viewer::vu1Rejected = 0;
    Viewer::vu1Clipped = 0;
    Viewer::vu1Profile = Viewer::Vu1Profile();
    Viewer::gfxStatsFrame = -1;
  }
  void TearDown() override {
    viewer.reset();
    if (handler > 0) RemoveIntcHandler(INTC_VIF1, handler);
    DisableIntc(INTC_VIF1);
    ee::clearLaunchOptions();
    frameGlobals = FrameGlobals();
    ee::setClockMode(ee::ClockMode::Real);
    ConfigFileTest::TearDown();
  }
  // The viewer of the script (none: every default), its console lines kept.
  Viewer& make(const std::string& script = "") {
    if (!script.empty()) reports = runScript(script, "viewer.drv");
    ee::ConsoleCapture capture;
    viewer = std::make_unique<Viewer>(nullptr, 3);
    console = capture.out();
    return *viewer;
  }
  // The handler on INTC_VIF1, as the set-up installs it.
  void installHandler() {
    handler = AddIntcHandler(INTC_VIF1, &Viewer::vif1Handler, 0);
    EnableIntc(INTC_VIF1);
  }
  // The window opened as the start-up opens it.
  void openWindow() {
    viewer->window->open(0);
    viewer->window->attachRenderState(*viewer->renderState);
  }
  // A hook that runs a function of the test.
  template <class F>
  static Viewer::Hook hook(F& f) {
    return {[](void* user) { return (*static_cast<F*>(user))(); }, &f};
  }

  std::unique_ptr<Viewer> viewer;
  std::vector<std::string> reports;
  std::string console;
  int handler = -1;
};
