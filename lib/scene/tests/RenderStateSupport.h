// The render state a scene test draws with: made over fresh frame globals and
// the default packet size, its start-up output kept off the console; dropping
// it puts both back for the next test.
#pragma once

#include <memory>

#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"

namespace scenetest {

inline std::unique_ptr<Lumo::RenderState> freshRenderState() {
  frameGlobals = FrameGlobals();
  Lumo::vif1PacketSize = Lumo::kDefaultVif1PacketBytes;
  ee::ConsoleCapture quiet;
  return std::make_unique<Lumo::RenderState>();
}

inline void dropRenderState(std::unique_ptr<Lumo::RenderState>& rs) {
  rs.reset();
  frameGlobals = FrameGlobals();
  Lumo::vif1PacketSize = Lumo::kDefaultVif1PacketBytes;
}

}  // namespace scenetest
