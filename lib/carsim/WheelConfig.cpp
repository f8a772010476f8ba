/*
 * Publishes the wheel's fields to scripts and guards the values that the tyre code divides by.
 * describe builds the class description once and returns the cached one afterwards. For each wheel
 * setDefaults comes first, then the script writes through the described offsets, then checkValues;
 * only after that may the wheel derive its reciprocals. The statics are shared by the wheels of
 * all cars, and factorFor reads the two lists among them during a step.
 */
#include "lib/carsim/WheelConfig.h"

#include <cmath>
#include <cstddef>

#include "lib/carsim/ConfigKeys.h"
#include "lib/carsim/SectionType.h"
#include "lib/config/Class.h"
#include "lib/config/ObjectMember.h"
#include "lib/config/VectorConverters.h"
#include "lib/util/ErrorStream.h"

float WheelConfig::damageBumpMax = 0.06f;
Math::Angle WheelConfig::damageBumpDuration;
float WheelConfig::groundBumpMax1 = 0.01f;
float WheelConfig::groundBumpCycles1 = 3.0f;
float WheelConfig::groundBumpMax2 = 0.01f;
float WheelConfig::groundBumpCycles2 = 3.0f;
float WheelConfig::globalSlipFactor = 0.0f;
rt::vector<float> WheelConfig::bumpFactors;
rt::vector<float> WheelConfig::slipFactors;

namespace {

// Must stay above described: objects in one file are constructed in order, and describe, which is
// handed to describeAtStartup there, uses this one.
ClassDescription description;
// The class publishes the duration's default before start-up sets it.
const bool described = [] {
  const bool done = describeAtStartup<&WheelConfig::describe>();
  WheelConfig::damageBumpDuration = Math::Angle::fromDegrees(90.0f);
  return done;
}();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* WheelConfig::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("WheelConfig");
  using carsim::floatKey;
  using carsim::floatStatic;
  using carsim::key;
  using W = WheelConfig;
  const char* const c = "WheelConfig";
  // The strings are the names scripts use, so changing one breaks existing scripts even if the
  // field keeps its name. A float key must point at a float field, since only the offset is passed
  // on.
  cls->add(floatKey(c, "mass", offsetof(W, mass)))
      ->add(floatKey(c, "r", offsetof(W, r)))
      ->add(floatKey(c, "Iz", offsetof(W, Iz)))
      ->add(floatKey(c, "maxBrakeTorque", offsetof(W, maxBrakeTorque)))
      ->add(floatKey(c, "accelForceFactor", offsetof(W, accelForceFactor)))
      ->add(floatKey(c, "decelForceFactor", offsetof(W, decelForceFactor)))
      ->add(floatKey(c, "lateralForceFactor", offsetof(W, lateralForceFactor)))
      ->add(floatKey(c, "fullWheelSpinSlipSpeed", offsetof(W, fullWheelSpinSlipSpeed)))
      ->add(floatKey(c, "peakSr", offsetof(W, peakSr)))
      ->add(floatKey(c, "minSrForceFactor", offsetof(W, minSrForceFactor)))
      ->add(floatKey(c, "maxSrForceFactor", offsetof(W, maxSrForceFactor)))
      ->add(floatKey(c, "wheelSpinForceFactor", offsetof(W, wheelSpinForceFactor)))
      ->add(floatKey(c, "wheelLockForceFactor", offsetof(W, wheelLockForceFactor)))
      ->add(floatKey(c, "handBrakeForceFactor", offsetof(W, handBrakeForceFactor)))
      ->add(floatKey(c, "sideSlipRiseFactor", offsetof(W, sideSlipRiseFactor)))
      ->add(floatKey(c, "sideSlipFallFactor", offsetof(W, sideSlipFallFactor)))
      ->add(floatKey(c, "sideSlipCutoffSpeed", offsetof(W, sideSlipCutoffSpeed)))
      ->add(key<Math::Angle>("sideSlipMaxYaw", offsetof(W, sideSlipMaxYaw)))
      ->add(floatKey(c, "width", offsetof(W, width)))
      ->add(key<Math::Angle>("maxAlpha", offsetof(W, maxAlpha)))
      ->add(key<Math::Vector3>("geomOffset", offsetof(W, geomOffset)))
      ->add(floatKey(c, "brakingBoostForceFactor", offsetof(W, brakingBoostForceFactor)))
      ->add(floatKey(c, "handlingBoostForceFactor", offsetof(W, handlingBoostForceFactor)))
      ->add(floatStatic("damageBumpMax", &damageBumpMax))
      ->add(carsim::angleStatic("damageBumpDuration", &damageBumpDuration))
      ->add(floatStatic("groundBumpMax1", &groundBumpMax1))
      ->add(floatStatic("groundBumpCycles1", &groundBumpCycles1))
      ->add(floatStatic("groundBumpMax2", &groundBumpMax2))
      ->add(floatStatic("groundBumpCycles2", &groundBumpCycles2))
      ->add(floatStatic("globalSlipFactor", &globalSlipFactor))
      ->add(carsim::floatListStatic("bumpFactors", &bumpFactors))
      ->add(carsim::floatListStatic("slipFactors", &slipFactors));
  // Adds the record behind the pointer as a nested object, so a script can set suspension keys
  // inside a wheel's block. The pointer has to be set, as setDefaults does, before a script uses
  // it.
  cls->addInstance(
      new ObjectPointerMember(SymbolName("suspension"), offsetof(W, suspension), SuspensionConfig::describe()));
  return cls;
}
#pragma GCC diagnostic pop

void WheelConfig::setDefaults(SuspensionConfig* suspensionConfig) {
  // The assignment below overwrites the whole object, its name included, so the name is copied out
  // first. The static values are not touched.
  const rt::string keptName = name;
  *this = WheelConfig();
  name = keptName;
  suspension = suspensionConfig;
}

void WheelConfig::checkValues() {
  // A fresh object carries the initialisers of the header, so the fallback and the number in the
  // warning cannot drift apart from them.
  const WheelConfig defaults;
  // Wheel::init divides by 1 - peakSr, which would be 0 at 1 and negative above it. The explicit
  // finite test is needed for minus infinity, which is below 1.
  if (!(std::isfinite(peakSr) && peakSr < 1.0f)) {
    LOG_MESSAGE(LOG_WARNING, "WheelConfig::peakSr " << peakSr << " must be below 1; the default " << defaults.peakSr
                                                    << " stays");
    peakSr = defaults.peakSr;
  }
  // Wheel::init takes the reciprocal of this angle, and step uses it as the symmetric limit of the
  // slip angle, so it has to be above 0.
  if (!(std::isfinite(maxAlpha.radians) && maxAlpha.radians > 0.0f)) {
    LOG_MESSAGE(LOG_WARNING, "WheelConfig::maxAlpha " << maxAlpha.degrees()
                                                      << " degrees must be above 0; the default "
                                                      << defaults.maxAlpha.degrees() << " stays");
    maxAlpha = defaults.maxAlpha;
  }
}

float WheelConfig::factorFor(const rt::vector<float>& list, int32_t sectionType) {
  if (list.empty()) return 0.0f;
  // The lists come from scripts and may be shorter than the number of section types. With {0,
  // 0.5}, type 1 gives 0.5, while type 2 or a negative type gives entry 0.
  if (sectionType < 0 || sectionType >= kSectionTypes || static_cast<std::size_t>(sectionType) >= list.size())
    return list[0];
  return list[static_cast<std::size_t>(sectionType)];
}
