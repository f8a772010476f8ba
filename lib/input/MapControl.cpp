/*
 * Checks a script call's arguments and turns them into control entries for one function of a
 * mapping set. The handler validates the three leading arguments, gathers the groups into a local
 * list, and hands that list to setMapping in one go at the end. Because nothing is written before
 * that point, a rejected call leaves the set as it was.
 */
#include "lib/input/MapControl.h"

#include "lib/config/Program.h"
#include "lib/config/Value.h"
#include "lib/input/ControlMapping.h"
#include "lib/util/ErrorStream.h"

namespace {

constexpr const char* kUsage =
    "usage: mapControl( control type, function, mode, [UI_BUTTONMAP, control_nr], "
    "[UI_ANALOGMAP, axis_nr, positive_axis_bool], ...)";

Value* rejected(const char* what) { return new ErrorValue("mapControl() %s\n%s", what, kUsage); }

// The set a control type edits; null for the types without one. False for a
// value that is no control type.
bool setOf(int32_t type, ControlMapping*& set) {
  set = nullptr;
  switch (type) {
    case UI_PSXPADMAP:
      set = &padMapping;
      return true;
    case UI_PSX0MAP:
    case UI_PSX1MAP:
    case UI_PSX2MAP:
    case UI_PSX3MAP:
      set = &padMappingSets[type - UI_PSX0MAP];
      return true;
    case UI_JOYSTICKMAP:
    case UI_KEYMAP:
    case UI_MOUSEMAP:
      return true;
    default:
      return false;
  }
}

}  // namespace

Value* mapControl(Scope*, int32_t n, Value** a) {
  if (n < 3) return rejected("mapping invalid");
  int32_t type = a[0]->ToInt();
  int32_t function = a[1]->ToInt();
  int32_t mode = a[2]->ToInt();
  ControlMapping* set = nullptr;
  if (!setOf(type, set)) return rejected("control type invalid");
  if (function < 0 || function >= UI_MAPPED_FUNCTION_COUNT) return rejected("function invalid");
  if (mode < UI_MAP_AND || mode > UI_MAP_COMBO) return rejected("mapping mode invalid");

  ControlEntry entries[kMapControlEntries];
  int32_t count = 0;
  // Counts past the end of the list without storing, so the check after the loop can report how
  // many controls were asked for.
  auto append = [&](const ControlEntry& e) {
    if (count < kMapControlEntries) entries[count] = e;
    ++count;
  };
  for (int32_t i = 3; i < n;) {
    int32_t kind = a[i]->ToInt();
    if (kind == UI_ANALOGMAP) {
      if (i + 2 >= n) return rejected("mapping invalid");
      int32_t axis = a[i + 1]->ToInt();
      if (axis < 0 || axis > 255) return rejected("mapping invalid");
      // Button 255 marks an axis entry, which is why a button group stops at 254; a button entry
      // carries 255 as its axis in turn.
      append({255, uint8_t(axis), a[i + 2]->ToInt() != 0 ? 1 : 0});
      i += 3;
    } else if (kind == UI_BUTTONMAP) {
      if (i + 1 >= n) return rejected("mapping invalid");
      int32_t button = a[i + 1]->ToInt();
      if (button < 0 || button > 254) return rejected("mapping invalid");
      append({uint8_t(button), 255, 0});
      i += 2;
    } else {
      ++i;  // not a group kind: skipped
    }
  }
  if (count > kMapControlEntries) {
    const Program* caller = Program::running();
    FATAL_ERROR("%s(%d): mapControl() too many controls defined: %d controls, the list holds %d",
                caller ? caller->getFileName() : "?", caller ? caller->getLine() : 0, count, kMapControlEntries);
  }
  // Types without a set and calls with no group pass the checks, edit nothing and still return the
  // null value.
  if (set && count > 0) setMapping(*set, function, entries, count, mode);
  return nullValue();
}
