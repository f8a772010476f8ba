// The stand-in's poll points: the places where the program waits on the
// hardware (DMA and path waits, vertical-blank waits). There the units take
// what the program stored into their registers since the last one, as the
// console's hardware would have taken it while the program went on.
#pragma once

namespace ee {

using PollFunction = void (*)();

// Runs `f` at every poll point from now on; adding it again does nothing.
void addPollFunction(PollFunction f);
// A poll point.
void pollPoint();

}  // namespace ee
