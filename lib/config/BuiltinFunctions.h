// The native functions every configuration script can call by name: text
// handling, type tests, single-precision mathematics, console output and a
// random number. They enter each new global scope on their own.
#pragma once

class Scope;

// Adds the built-in functions to the scope (replacing symbols of the same names).
void registerBuiltinFunctions(Scope* scope);

// Referenced by the machine so that the built-ins are linked wherever scripts run.
extern const int builtinFunctionsLinked;
