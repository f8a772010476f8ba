// The program's classes register before main, as the game and the tools
// register them first thing.
#include "lib/program/RegisteredClasses.h"

[[maybe_unused]] static const bool programClassesRegistered = (drav::registerClasses(), true);
