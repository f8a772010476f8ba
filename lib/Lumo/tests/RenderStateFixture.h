// A test with a fresh render state and frame-globals record, restored after.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"

class WithRenderState : public testing::Test {
 protected:
  void SetUp() override {
    frameGlobals = FrameGlobals();
    ee::ConsoleCapture quiet;
    rs.reset(new Lumo::RenderState());
  }
  void TearDown() override {
    rs.reset();
    frameGlobals = FrameGlobals();
    // The next render state takes the default packet size, whatever a test set.
    Lumo::vif1PacketSize = Lumo::kDefaultVif1PacketBytes;
  }
  TransformStack& ts() { return *rs->transformStack; }

  std::unique_ptr<Lumo::RenderState> rs;
};
