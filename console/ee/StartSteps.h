// Work a unit of the stand-in does once the guest memory is mapped and before
// the game's main runs: what the program that ran before left behind (on the
// console a hand-over keeps, for one, the GS's local memory). A unit adds its
// step from a file the game links anyway; the host's main runs them in order.
#pragma once

namespace ee {

using StartStep = void (*)();

// Returns true, so that a unit can add its step from a static initialiser.
bool addStartStep(StartStep step);
void runStartSteps();

}  // namespace ee
