// Loadable class read from QZ data files; its fields and
// initialisation come with the driving AI.
#pragma once

#include "lib/Lumo/Registered.h"
#include "lib/Lumo/Line.h"

namespace Driving {

class RacingLineData : public Registered<RacingLineData, Line> {
 public:
  static constexpr const char* qzName = "Driving::RacingLineData";
};

}  // namespace Driving
