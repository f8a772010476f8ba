// The script function `mapControl`, which fills the mapping sets:
//   mapControl( control type, function, mode, group, group, ... )
// where a group is UI_BUTTONMAP, button or UI_ANALOGMAP, axis, positive flag.
#pragma once

#include <cstdint>

class Scope;
class Value;

// Entries one call can define.
constexpr int32_t kMapControlEntries = 20;

// The handler behind "mapControl". A call that the mapping sets cannot take
// (bad control type, function, mode or group, too few arguments) changes
// nothing and returns the error value with the usage line.
Value* mapControl(Scope* scope, int32_t n, Value** arguments);
