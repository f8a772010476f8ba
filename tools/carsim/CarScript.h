#pragma once

#include "lib/util/Containers.h"

// Runs a car script as configrun does (host mode, the current directory as
// the data root) and picks the car: the CarSimConfig object `carName`, or
// the script's first one when it is null. A script that does not open or has
// errors is reported on stderr; false then. The car is configured inside the
// script's context, which stays pushed.
bool loadCarScript(const char* script, const char* carName, rt::string& name);
