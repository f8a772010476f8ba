/*
 * Collects steps in a list and runs them in the order they were added, dropping null ones.
 */
#include "console/ee/StartSteps.h"

#include <vector>

namespace ee {

namespace {

std::vector<StartStep>& steps() {
  // Built on the first call, so static initialisers can add steps whatever order their units start
  // in.
  static std::vector<StartStep> list;
  return list;
}

}  // namespace

bool addStartStep(StartStep step) {
  if (step) steps().push_back(step);
  return true;
}

void runStartSteps() {
  for (StartStep step : steps()) step();
}

}  // namespace ee
