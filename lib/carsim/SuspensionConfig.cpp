/*
 * Publishes the suspension settings to scripts. describe builds the class when none is cached and
 * otherwise returns the cached one; the per-wheel settings are tied to their offset in the record,
 * the two kerb settings to the address of a static shared by all wheels.
 */
#include "lib/carsim/SuspensionConfig.h"

#include <cstddef>

#include "lib/carsim/ConfigKeys.h"
#include "lib/config/Class.h"
#include "lib/config/ConfigObject.h"
#include "lib/config/ValueConversion.h"

float SuspensionConfig::curbHeight = 0.05f;
float SuspensionConfig::curbFactor = 0.5f;

namespace {

ClassDescription description;
const bool described = describeAtStartup<&SuspensionConfig::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* SuspensionConfig::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("SuspensionConfig");
  using carsim::floatKey;
  using S = SuspensionConfig;
  const char* const c = "SuspensionConfig";
  // The string is the key's name and the offset picks the float behind it, so the two have to name
  // the same field.
  cls->add(floatKey(c, "l0", offsetof(S, l0)))
      ->add(floatKey(c, "lprog", offsetof(S, lprog)))
      ->add(floatKey(c, "lmin", offsetof(S, lmin)))
      ->add(floatKey(c, "lmax", offsetof(S, lmax)))
      ->add(floatKey(c, "lfreeplay", offsetof(S, lfreeplay)))
      ->add(floatKey(c, "k", offsetof(S, k)))
      ->add(floatKey(c, "kmax", offsetof(S, kmax)))
      ->add(floatKey(c, "cRebound", offsetof(S, cRebound)))
      ->add(floatKey(c, "cCompression", offsetof(S, cCompression)))
      ->add(floatKey(c, "cCompressionMax", offsetof(S, cCompressionMax)))
      ->add(floatKey(c, "linkageOffset", offsetof(S, linkageOffset)))
      ->add(floatKey(c, "maxNormalForce", offsetof(S, maxNormalForce)))
      ->add(floatKey(c, "maxStoppingForce", offsetof(S, maxStoppingForce)))
      ->add(floatKey(c, "dampingOverrideFactor", offsetof(S, dampingOverrideFactor)))
      ->add(carsim::floatStatic("curbHeight", &curbHeight))
      ->add(carsim::floatStatic("curbFactor", &curbFactor));
  return cls;
}
#pragma GCC diagnostic pop
