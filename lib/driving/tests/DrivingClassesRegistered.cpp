// The driving AI's tests load Lumo's, the scene graph's and its own classes:
// they register before main, as a program's list does.
#include "lib/Lumo/Base.h"
#include "lib/driving/RegisteredClasses.h"
#include "lib/scene/RegisteredClasses.h"

[[maybe_unused]] static const bool drivingClassesRegistered =
    (Lumo::registerClasses(), Sceno::registerClasses(), Driving::registerClasses(), true);
