/*
 * Makes DemoCar configurable from scripts and prints a configured car. describe builds the class
 * description on its first call, tying script names to fields, a static, constants and a function,
 * and returns the same description afterwards.
 */
#include "tools/configrun/DemoCar.h"

#include <cstddef>

#include "console/ee/Console.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"

// Set at compile time, so it already holds 3 if describe reads it during static initialization.
int32_t DemoCar::numLaps = 3;

namespace {

// Keeps the built class between calls of describe. It stands before the startup registration
// below, so it is initialized first within this file.
ClassDescription description;

// horsepower(kw): kilowatts in horsepower.
Value* horsepower(Scope*, int32_t n, Value** arguments) {
  // A wrong argument count gives an error value holding the expected call. With one argument, 100
  // kilowatts become 134.1.
  if (n != 1) return new ErrorValue("horsepower(kilowatts)");
  return new FloatValue(arguments[0]->ToFloat() * 1.341f);
}

const bool described = describeAtStartup<&DemoCar::describe>();

}  // namespace

// offsetof on a class with virtual functions is conditionally supported; the
// compilers we use give the plain byte offset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* DemoCar::describe() {
  (void)described;
  // Later calls return here, so the members are added once.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("DemoCar");
  // A field is reached by its byte offset, with no type check by the compiler. The converter must
  // therefore match the field's type, as rt::string does for model.
  cls->add(new InstanceVariable(SymbolName("model"), offsetof(DemoCar, model),
                                ValueConverter<rt::string>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("topSpeed"), offsetof(DemoCar, topSpeed),
                                 ValueConverter<float>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("gears"), offsetof(DemoCar, gears), ValueConverter<int>::instance(),
                                 nullValue()))
      ->add(new InstanceVariable(SymbolName("drive"), offsetof(DemoCar, drive), ValueConverter<int>::instance(),
                                 nullValue()))
      ->add(new InstanceVariable(SymbolName("gearRatios"), offsetof(DemoCar, gearRatios),
                                 ValueConverter<rt::vector<float>>::instance(), nullValue()))
      ->add(new StaticVariable(SymbolName("numLaps"), &numLaps, ValueConverter<int>::instance(),
                               makeIntValue(numLaps)))
      ->add(new Constant(SymbolName("FRONT"), makeIntValue(kFront)))
      ->add(new Constant(SymbolName("REAR"), makeIntValue(kRear)))
      ->add(new Constant(SymbolName("ALL"), makeIntValue(kAll)))
      ->add(new ExternalFunction(SymbolName("horsepower"), horsepower));
  return cls;
}
#pragma GCC diagnostic pop

void DemoCar::print() const {
  auto& out = ee::consoleOut();
  out << name << ": model " << model << ", top speed " << topSpeed << ", gears " << gears << ", drive " << drive
      << ", ratios";
  // Each ratio brings its own leading space, so an empty list leaves just the word "ratios" before
  // the laps.
  for (float r : gearRatios) out << ' ' << r;
  out << ", laps " << numLaps << '\n' << std::flush;
}
