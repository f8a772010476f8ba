// The scene graph's tests load Lumo's and the scene graph's classes, and the
// racing lines of the builder's circuits: they register before main, as a
// program's list does.
#include "lib/Lumo/Base.h"
#include "lib/driving/RegisteredClasses.h"
#include "lib/scene/RegisteredClasses.h"

[[maybe_unused]] static const bool sceneClassesRegistered =
    (Lumo::registerClasses(), Sceno::registerClasses(), Driving::registerClasses(), true);
