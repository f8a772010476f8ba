// Control mappings: for each mapped function, the buttons and axis halves of
// the raw record that make up its value, and how they combine.
#pragma once

#include <cstdint>

#include "lib/input/InputFunctions.h"
#include "lib/util/Containers.h"

// One source of a function's value: a raw button (axis 255), or a half of a
// raw axis (button 255).
struct ControlEntry {
  uint8_t button;
  uint8_t axis;
  int32_t positive;
};

// Ends an entry list handed to setMapping with a count of 0.
constexpr ControlEntry kControlEntryEnd = {255, 255, 0};

// The mapping of one function: its mode and its owned entries.
struct FunctionMapping {
  int32_t mode = UI_MAP_AND;
  int32_t count = 0;
  ControlEntry* entries = nullptr;

  FunctionMapping() = default;
  FunctionMapping(const FunctionMapping&) = delete;
  FunctionMapping& operator=(const FunctionMapping&) = delete;
  ~FunctionMapping() { delete[] entries; }

  // Releases the entries and takes copies of the n given ones (none when n is 0).
  void replaceEntries(const ControlEntry* list, int32_t n);
};

// Function number -> mapping, walked in increasing function number.
class ControlMapping {
 public:
  using Functions = rt::map<int32_t, FunctionMapping>;

  // The function's mapping, created (UI_MAP_AND, no entries) when it has none.
  FunctionMapping& lookupForWriting(int32_t function) { return functions_[function]; }
  // The function's mapping, or null.
  const FunctionMapping* find(int32_t function) const;
  FunctionMapping* find(int32_t function);
  const Functions& functions() const { return functions_; }
  bool empty() const { return functions_.empty(); }
  void clear() { functions_.clear(); }

 private:
  Functions functions_;
};

// Replaces the function's entries by copies of the first `count` entries of the
// list and sets count and mode. A count of 0 takes the entries up to the
// terminator; a null or empty list changes nothing.
void setMapping(ControlMapping& mapping, int32_t function, const ControlEntry* list, int32_t count,
                int32_t mode);
// One button entry {button, 255, 0}; the mode stays.
void setButtonMapping(ControlMapping& mapping, int32_t function, int32_t button);
// One axis entry {255, axis, positive}; the mode stays.
void setAxisMapping(ControlMapping& mapping, int32_t function, int32_t axis, int32_t positive);
// Releases the function's entries (count 0, the mode stays).
void removeMapping(ControlMapping& mapping, int32_t function);
// Every function of the source replaces the destination's mapping of that
// function by a copy; functions only in the destination keep theirs.
void copyMapping(ControlMapping& destination, const ControlMapping& source);

// The mapping sets the scripts fill: `padMapping` goes into every device, and
// a pad overlays one of the four `padMappingSets`.
constexpr int32_t kPadMappingSetCount = 4;
extern ControlMapping padMapping;
extern ControlMapping padMappingSets[kPadMappingSetCount];
