/*
 * Keeps callbacks in a fixed table and calls them in the order they were added.
 */
#include "console/ee/PollPoint.h"

#include "console/ee/Console.h"

namespace ee {
namespace {
constexpr int kMaxFunctions = 8;
PollFunction functions[kMaxFunctions];
int functionCount = 0;
}  // namespace

void addPollFunction(PollFunction f) {
  for (int i = 0; i < functionCount; ++i)
    if (functions[i] == f) return;
  // Checked after the duplicate search, so adding a known function again succeeds even with a full
  // table.
  if (functionCount == kMaxFunctions) fatalHostError("more than %d poll-point functions", kMaxFunctions);
  functions[functionCount++] = f;
}

void pollPoint() {
  for (int i = 0; i < functionCount; ++i) functions[i]();
}

}  // namespace ee
