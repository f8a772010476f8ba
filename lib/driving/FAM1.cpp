/*
 * Registers the one-input centroid list with the configuration system, so a script can fill it
 * under the key centroids, and prints it.
 */
#include "lib/driving/FAM1.h"

#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&FAM1::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* FAM1::describe() {
  (void)described;
  // The class is built on the first call and reused, which makes describe() cheap to call from
  // getClass().
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("FAM1");
  cls->add(new InstanceVariable(SymbolName("centroids"), offsetof(FAM1, centroids),
                                ValueConverter<rt::vector<float>>::instance(), nullValue()));
  return cls;
}
#pragma GCC diagnostic pop

void FAM1::dump(std::ostream& out) const {
  out << "  FAM1: '" << name << "' {";
  // The separator precedes each value but the first; an empty list prints {}.
  for (std::size_t i = 0; i < centroids.size(); ++i) out << (i ? ", " : "") << centroids[i];
  out << "}\n";
}
