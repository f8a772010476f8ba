// The render state a test (or a probe) draws with: made over fresh frame
// globals and the default packet size, its start-up output kept off the
// console, with `layers` transparent draw lists of `capacity` entries each
// when asked. Dropping it puts both globals back for the next test.
#pragma once

#include <memory>

#include "console/ee/Console.h"
#include "lib/Lumo/Array.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"

namespace lumotest {

inline std::unique_ptr<Lumo::RenderState> freshRenderState(int layers = 0, int capacity = 0) {
  frameGlobals = FrameGlobals();
  Lumo::vif1PacketSize = Lumo::kDefaultVif1PacketBytes;
  std::unique_ptr<Lumo::RenderState> rs;
  {
    ee::ConsoleCapture quiet;
    rs = std::make_unique<Lumo::RenderState>();
  }
  if (layers > 0) {
    Array<int> capacities;
    for (int i = 0; i < layers; ++i) capacities.append(capacity);
    rs->createTransparentDrawLists(capacities);
    capacities.release();
  }
  return rs;
}

inline void dropRenderState(std::unique_ptr<Lumo::RenderState>& rs) {
  rs.reset();
  frameGlobals = FrameGlobals();
  Lumo::vif1PacketSize = Lumo::kDefaultVif1PacketBytes;
}

}  // namespace lumotest
