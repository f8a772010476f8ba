#pragma once

namespace drav {
// Registers every loadable class of the program, of every library, in the
// program's order (their class indices; the order among equal init orders).
// The game and the tools call it before they load; calling it again does nothing.
void registerClasses();
}  // namespace drav
