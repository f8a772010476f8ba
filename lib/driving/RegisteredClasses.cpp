#include "lib/driving/RegisteredClasses.h"

#include "lib/driving/RacingLineData.h"

namespace Driving {

void registerClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RacingLineData::registerClass();
}

}  // namespace Driving
