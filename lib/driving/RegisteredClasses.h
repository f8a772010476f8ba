#pragma once

namespace Driving {
// Registers the driving AI's loadable classes, for what uses the libraries
// up to this one alone (their tests), after Lumo's and the scene graph's.
// Calling it again does nothing.
void registerClasses();
}  // namespace Driving
