// The scene graph's tests load Lumo's and the scene graph's classes: they
// register before main, as a program's list does.
#include "lib/Lumo/Base.h"
#include "lib/scene/RegisteredClasses.h"

[[maybe_unused]] static const bool sceneClassesRegistered = (Lumo::registerClasses(), Sceno::registerClasses(), true);
