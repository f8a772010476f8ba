/*
 * Describes the membership function to the script system, with its points and shoulder as
 * variables and the shoulder kinds as constants, and prints a function as one line of text. The
 * description is built on the first call and then taken from the cache.
 */
#include "lib/driving/TriMemFunc.h"

#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&TriMemFunc::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* TriMemFunc::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("TriMemFunc");
  // A default-constructed object supplies the scripts' defaults, so they follow the header's
  // initialisers (0, -0.5 and -1 for the three points).
  const TriMemFunc defaults;
  cls->add(new InstanceVariable(SymbolName("min"), offsetof(TriMemFunc, min), ValueConverter<float>::instance(),
                                makeFloatValue(defaults.min)))
      ->add(new InstanceVariable(SymbolName("center"), offsetof(TriMemFunc, center),
                                 ValueConverter<float>::instance(), makeFloatValue(defaults.center)))
      ->add(new InstanceVariable(SymbolName("max"), offsetof(TriMemFunc, max), ValueConverter<float>::instance(),
                                 makeFloatValue(defaults.max)))
      ->add(new InstanceVariable(SymbolName("shoulder"), offsetof(TriMemFunc, shoulder),
                                 ValueConverter<int>::instance(), makeIntValue(defaults.shoulder)))
      ->add(new Constant(SymbolName("RIGHT"), makeIntValue(RIGHT)))
      ->add(new Constant(SymbolName("LEFT"), makeIntValue(LEFT)))
      ->add(new Constant(SymbolName("NONE"), makeIntValue(NONE)));
  return cls;
}
#pragma GCC diagnostic pop

void TriMemFunc::dump(std::ostream& out) const {
  out << "    TriMemFunc: '" << name << "' ";
  // The foot on the shoulder's side has no part in membership(), so the side's name is printed in
  // its place: a left shoulder with center 2 and max 5 gives "LEFT 2 5".
  if (shoulder == LEFT)
    out << "LEFT ";
  else
    out << min << ' ';
  out << center << ' ';
  if (shoulder == RIGHT)
    out << "RIGHT";
  else
    out << max;
  out << '\n';
}
