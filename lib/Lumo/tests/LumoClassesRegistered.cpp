// Lumo's tests load Lumo's own classes: they register before main, as a
// program's list does.
#include "lib/Lumo/Base.h"

[[maybe_unused]] static const bool lumoClassesRegistered = (Lumo::registerClasses(), true);
