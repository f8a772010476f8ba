/*
 * Supplies the default engine and gearbox, describes their script keys, and turns a script's
 * torque table into rows. Engine relies on what is checked here: at least three ratios, at least
 * two torque rows, and rpm values that rise strictly. Engine::init() tests the two counts again
 * but not the order of the rows. A refused list leaves the previous one in use, so the engine
 * keeps a usable curve.
 */
#include "lib/carsim/EngineConfig.h"

#include <cstddef>

#include "lib/carsim/ConfigKeys.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&EngineConfig::describe>();

// The minimum of three is the one Engine::init() demands, so a short script list is refused with a
// warning here before it can raise the fatal error there.
carsim::FloatListConverter ratiosConverter("EngineConfig", "transmissionRatios",
                                           carsim::FloatListConverter::kAtLeast, 3);

bool isNumber(Value* v) { return v->IsInt() || v->IsFloat(); }

}  // namespace

template <>
int ValueConverter<rt::vector<EngineTorqueData>>::convertValue(Value* value, void* field) {
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<rt::vector<EngineTorqueData>*>(field);
  auto* rows = static_cast<ArrayValue*>(value);
  // Works on a copy that starts with the current rows. Elements that are skipped below thus keep
  // their old row, and either refusal can simply drop the copy. If a script gives three elements
  // over the default curve and the second is a text, row 1 stays {2000, -75, 275}.
  rt::vector<EngineTorqueData> read = list;
  read.resize(static_cast<std::size_t>(rows->Size()));
  for (int32_t i = 0; i < rows->Size(); ++i) {
    Value* element = rows->Get(i);
    if (!element->IsArray()) continue;
    auto* row = static_cast<ArrayValue*>(element);
    // All three numbers are checked before the first is stored, so a row is replaced whole or not
    // at all.
    if (row->Size() != 3 || !isNumber(row->Get(0)) || !isNumber(row->Get(1)) || !isNumber(row->Get(2))) continue;
    EngineTorqueData& out = read[static_cast<std::size_t>(i)];
    valueToFloat(row->Get(0), out.rpm);
    valueToFloat(row->Get(1), out.closedThrottle);
    valueToFloat(row->Get(2), out.fullThrottle);
  }
  if (read.size() < 2) {
    LOG_MESSAGE(LOG_WARNING, "EngineConfig::torqueData has " << read.size() << (read.size() == 1 ? " row" : " rows")
                                                            << "; at least 2 are needed; the curve stays as it was");
    return 0;
  }
  // Engine::torque() divides by the rpm difference of neighbouring rows, so two equal values would
  // divide by zero. A NaN also fails the comparison and is refused.
  for (std::size_t i = 1; i < read.size(); ++i) {
    if (read[i].rpm > read[i - 1].rpm) continue;
    LOG_MESSAGE(LOG_WARNING, "EngineConfig::torqueData row " << i << " has rpm " << read[i].rpm << " after "
                                                            << read[i - 1].rpm
                                                            << ": rpm must rise strictly; the curve stays as it was");
    return 0;
  }
  // Reached only when every check has passed; until here the field has not been written.
  list = read;
  return 1;
}

// Runs both at construction and again before a script is applied, so it must overwrite every
// field, whatever it held.
void EngineConfig::setDefaults() {
  minRPM = -1.0f;
  idleRPM = 1000.0f;
  flywheelMomentOfInertia = 0.6f;
  drivetrainMomentOfInertia = 1.0f;
  idleTorque = 50.0f;
  clutchEngageTime = 0.1f;
  // Without emptying the list first, a second call would append another seven ratios and raise the
  // top gear.
  transmissionRatios.clear();
  for (float ratio : {-3.214f, 0.0f, 3.214f, 2.105f, 1.458f, 1.094f, 0.861f}) transmissionRatios.push_back(ratio);
  transmissionFinal = 4.051f;
  shiftReverseMinSpeed = 8.888887f;
  torqueData.clear();
  // Full-throttle torque drops from 315 at 7000 rpm to -50 at 8000, crossing zero near 7863, so
  // the engine stops pulling just short of its maximum speed.
  const EngineTorqueData rows[] = {
      {0.0f, 0.0f, 0.0f},        {2000.0f, -75.0f, 275.0f}, {3000.0f, -150.0f, 310.0f},
      {4000.0f, -175.0f, 320.0f}, {5000.0f, -200.0f, 325.0f}, {6000.0f, -200.0f, 320.0f},
      {7000.0f, -200.0f, 315.0f}, {8000.0f, -200.0f, -50.0f},
  };
  for (const EngineTorqueData& row : rows) torqueData.push_back(row);
  speedBoostGearingFactor = 0.0f;
  accelBoostTorqueFactor = 0.0f;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* EngineConfig::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  // Most keys use floatKey. The ratios need a descriptor built by hand to carry their own length
  // check, and torqueData picks up the converter specialised above through its type.
  Class* cls = description.begin("EngineConfig");
  using carsim::floatKey;
  using carsim::key;
  using E = EngineConfig;
  cls->add(floatKey("EngineConfig", "minRPM", offsetof(E, minRPM)))
      ->add(floatKey("EngineConfig", "idleRPM", offsetof(E, idleRPM)))
      ->add(floatKey("EngineConfig", "idleTorque", offsetof(E, idleTorque)))
      ->add(floatKey("EngineConfig", "flywheelMomentOfInertia", offsetof(E, flywheelMomentOfInertia)))
      ->add(floatKey("EngineConfig", "drivetrainMomentOfInertia", offsetof(E, drivetrainMomentOfInertia)))
      ->add(floatKey("EngineConfig", "clutchEngageTime", offsetof(E, clutchEngageTime)))
      ->add(new InstanceVariable(SymbolName("transmissionRatios"), static_cast<int32_t>(offsetof(E, transmissionRatios)),
                                 &ratiosConverter, nullValue()))
      ->add(floatKey("EngineConfig", "transmissionFinal", offsetof(E, transmissionFinal)))
      ->add(key<rt::vector<EngineTorqueData>>("torqueData", offsetof(E, torqueData)))
      ->add(floatKey("EngineConfig", "speedBoostGearingFactor", offsetof(E, speedBoostGearingFactor)))
      ->add(floatKey("EngineConfig", "accelBoostTorqueFactor", offsetof(E, accelBoostTorqueFactor)))
      ->add(floatKey("EngineConfig", "shiftReverseMinSpeed", offsetof(E, shiftReverseMinSpeed)));
  return cls;
}
#pragma GCC diagnostic pop
