#pragma once

namespace Sceno {
// Registers the scene graph's loadable classes in their order, for what uses
// Lumo and the scene graph alone (their tests), after Lumo::registerClasses.
// Calling it again does nothing.
void registerClasses();
}  // namespace Sceno
