/*
 * Stores which raw buttons and axis halves feed each mapped function, and edits those lists.
 * Setters create the function's mapping when needed and pass a list to replaceEntries, which keeps
 * its own copy, so callers may hand over temporaries. The global mappings defined here start
 * empty.
 */
#include "lib/input/ControlMapping.h"

ControlMapping padMapping;
ControlMapping padMappingSets[kPadMappingSetCount];

void FunctionMapping::replaceEntries(const ControlEntry* list, int32_t n) {
  // The old entries go before the new ones are read, so the list must not point into this
  // mapping's own array.
  delete[] entries;
  entries = nullptr;
  count = n > 0 ? n : 0;
  if (count == 0) return;
  entries = new ControlEntry[count];
  for (int32_t i = 0; i < count; ++i) entries[i] = list[i];
}

const FunctionMapping* ControlMapping::find(int32_t function) const {
  auto it = functions_.find(function);
  return it == functions_.end() ? nullptr : &it->second;
}

FunctionMapping* ControlMapping::find(int32_t function) {
  auto it = functions_.find(function);
  return it == functions_.end() ? nullptr : &it->second;
}

void setMapping(ControlMapping& mapping, int32_t function, const ControlEntry* list, int32_t count,
                int32_t mode) {
  if (!list) return;
  if (count <= 0) {
    count = 0;
    // An entry ends the list only when all three fields match: {5, 255, 0} is still a button
    // entry.
    while (list[count].button != kControlEntryEnd.button || list[count].axis != kControlEntryEnd.axis ||
           list[count].positive != kControlEntryEnd.positive)
      ++count;
    // Leaving before the lookup keeps an empty list from creating a mapping.
    if (count == 0) return;
  }
  FunctionMapping& f = mapping.lookupForWriting(function);
  f.replaceEntries(list, count);
  f.mode = mode;
}

void setButtonMapping(ControlMapping& mapping, int32_t function, int32_t button) {
  ControlEntry entry = {uint8_t(button), 255, 0};
  mapping.lookupForWriting(function).replaceEntries(&entry, 1);
}

void setAxisMapping(ControlMapping& mapping, int32_t function, int32_t axis, int32_t positive) {
  ControlEntry entry = {255, uint8_t(axis), positive};
  mapping.lookupForWriting(function).replaceEntries(&entry, 1);
}

void removeMapping(ControlMapping& mapping, int32_t function) {
  // Uses find so that removing an unmapped function does not create it.
  FunctionMapping* f = mapping.find(function);
  if (f && f->count > 0) f->replaceEntries(nullptr, 0);
}

void copyMapping(ControlMapping& destination, const ControlMapping& source) {
  for (const auto& [function, from] : source.functions()) {
    FunctionMapping& to = destination.lookupForWriting(function);
    to.replaceEntries(from.entries, from.count);
    to.mode = from.mode;
  }
}
