#pragma once

namespace Driving {
// Registers the driving AI's loadable classes, for what uses the libraries
// up to this one alone (their tests), after Lumo's and the scene graph's,
// and links its script classes in (below). Calling it again does nothing.
void registerClasses();
// Links the script classes of the drivers and the fuzzy logic into the
// program, so that its scripts find them.
void linkScriptClasses();
}  // namespace Driving
