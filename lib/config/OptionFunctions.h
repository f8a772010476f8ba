// The double-dash options of the command line and the script functions
// `getopt`, `hasopt`, `setopt` and `unsetopt` that read and change them.
#pragma once

#include "lib/util/Containers.h"

class Scope;

// Option name -> option text, filled from the "--KEY[=VALUE]" arguments.
extern rt::map<rt::string, rt::string> optionMap;

// Adds the four option functions to the scope.
void registerOptionFunctions(Scope* scope);

// Referenced by the machine so that the option functions are linked wherever scripts run.
extern const int optionFunctionsLinked;
