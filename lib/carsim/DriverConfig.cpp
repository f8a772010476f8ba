/*
 * Fills in the computer driver's default tuning and describes its keys to the script system. The
 * first call of describe() builds the class, and later calls return the cached one. The lists go
 * through converters that insist on six values, while the single numbers go through floatKey, so a
 * bad value of either kind leaves the default in place.
 */
#include "lib/carsim/DriverConfig.h"

#include <cstddef>

#include "lib/carsim/ConfigKeys.h"
#include "lib/config/Class.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&DriverConfig::describe>();

using carsim::FloatListConverter;
// One converter per list, so that a warning can name the key. They sit at file scope because the
// descriptors keep their addresses for the whole run.
FloatListConverter speedErrSets("DriverConfig", "speedErrSetsX", FloatListConverter::kExactly, 6);
FloatListConverter dSpeedErrSets("DriverConfig", "dSpeedErrSetsX", FloatListConverter::kExactly, 6);
FloatListConverter speedSets("DriverConfig", "speedSetsX", FloatListConverter::kExactly, 6);
FloatListConverter matchDistErrSets("DriverConfig", "matchDistErrSetsX", FloatListConverter::kExactly, 6);
FloatListConverter matchDDistErrSets("DriverConfig", "matchDDistErrSetsX", FloatListConverter::kExactly, 6);
FloatListConverter matchSpeedSets("DriverConfig", "matchSpeedSetsX", FloatListConverter::kExactly, 6);

}  // namespace

// The values of each list rise from first to last. The converters check only the count, so a
// script that replaces a list is responsible for its order.
DriverConfig::DriverConfig()
    : speedErrSetsX{-100.0f, -10.0f, -1.0f, 0.5f, 2.5f, 10.0f},
      dSpeedErrSetsX{-1000.0f, -100.0f, -25.0f, 5.0f, 25.0f, 100.0f},
      speedSetsX{-2.0f, -0.75f, -0.25f, 0.25f, 0.75f, 2.0f},
      matchDistErrSetsX{-1000.0f, -1.0f, -0.25f, 0.25f, 1.0f, 1000.0f},
      matchDDistErrSetsX{-1000.0f, -1.0f, -0.25f, 0.25f, 1.0f, 1000.0f},
      matchSpeedSetsX{-2.0f, -0.75f, -0.25f, 0.25f, 0.75f, 2.0f} {}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// C++ supports offsetof only conditionally for a class with virtual methods, hence the GCC warning
// switched off around this method.
Class* DriverConfig::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("DriverConfig");
  using carsim::floatKey;
  using D = DriverConfig;
  // Does the work of carsim::key, but with the list's own converter in place of the shared one for
  // the type.
  auto sets = [](const char* name, std::size_t offset, FloatListConverter& converter) {
    return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), &converter, nullValue());
  };
  // Each name must stand beside the offset of the field it means. The compiler cannot check the
  // pair, and a mismatch would write a script value into another field.
  cls->add(sets("speedErrSetsX", offsetof(D, speedErrSetsX), speedErrSets))
      ->add(sets("dSpeedErrSetsX", offsetof(D, dSpeedErrSetsX), dSpeedErrSets))
      ->add(sets("speedSetsX", offsetof(D, speedSetsX), speedSets))
      ->add(floatKey("DriverConfig", "steerTargetTimeMin", offsetof(D, steerTargetTimeMin)))
      ->add(floatKey("DriverConfig", "steerTargetTimeMax", offsetof(D, steerTargetTimeMax)))
      ->add(floatKey("DriverConfig", "steerAnticipationTimeMin", offsetof(D, steerAnticipationTimeMin)))
      ->add(floatKey("DriverConfig", "steerAnticipationTimeMax", offsetof(D, steerAnticipationTimeMax)))
      ->add(floatKey("DriverConfig", "steerPointOffsetMin", offsetof(D, steerPointOffsetMin)))
      ->add(floatKey("DriverConfig", "steerPointOffsetMax", offsetof(D, steerPointOffsetMax)))
      ->add(floatKey("DriverConfig", "speedPredictionTimeMin", offsetof(D, speedPredictionTimeMin)))
      ->add(floatKey("DriverConfig", "speedPredictionTimeMax", offsetof(D, speedPredictionTimeMax)))
      ->add(floatKey("DriverConfig", "edgeAvoidanceTime", offsetof(D, edgeAvoidanceTime)))
      ->add(floatKey("DriverConfig", "steerTargetAcceleration", offsetof(D, steerTargetAcceleration)))
      ->add(sets("matchDistErrSetsX", offsetof(D, matchDistErrSetsX), matchDistErrSets))
      ->add(sets("matchDDistErrSetsX", offsetof(D, matchDDistErrSetsX), matchDDistErrSets))
      ->add(sets("matchSpeedSetsX", offsetof(D, matchSpeedSetsX), matchSpeedSets));
  return cls;
}
#pragma GCC diagnostic pop
