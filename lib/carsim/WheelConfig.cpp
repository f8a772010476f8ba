#include "lib/carsim/WheelConfig.h"

#include "lib/config/Class.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&WheelConfig::describe>();

}  // namespace

Class* WheelConfig::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  return description.begin("WheelConfig");
}

void WheelConfig::setDefaults(SuspensionConfig* suspensionConfig) {
  const rt::string keptName = name;
  *this = WheelConfig();
  name = keptName;
  suspension = suspensionConfig;
}
