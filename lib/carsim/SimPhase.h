// The per-object phase that staggers costly updates over the steps: objects
// with different phases run a staggered update on different steps.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

class SimPhase {
 public:
  // phase = index modulo SimData::activeCarCount (0 when that is 0 or less),
  // taken now: the car count must be set before the objects are made. Cars
  // scale with the car count (human-driven ones at the full rate); other
  // objects use the maxActiveCarCount entry.
  SimPhase(int32_t index, int32_t scaleWithCarCount, int32_t fullRate);

  // Whether the update of `table` (one of SimData's step tables) runs in the
  // current step: (stepCounter + phase) modulo the table's entry for this
  // object is 0. An entry past the table's end, or one of 0 or less, counts
  // as 1.
  bool isDue(const rt::vector<int>& table) const;
  // A missing phase is never due.
  static bool isDue(const SimPhase* phase, const rt::vector<int>& table) { return phase && phase->isDue(table); }

  int32_t phase;
  int32_t scaleWithCarCount;
  int32_t fullRate;
};
