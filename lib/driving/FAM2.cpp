/*
 * Registers the centroid grid's two sizes and its flat value list as script keys, and prints the
 * grid row by row. The three are configured independently, so the printing tolerates a list
 * shorter than the sizes call for.
 */
#include "lib/driving/FAM2.h"

#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&FAM2::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* FAM2::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("FAM2");
  // The sizes need to agree with the list: sizeX is also the row stride of every lookup.
  cls->add(new InstanceVariable(SymbolName("sizeX"), offsetof(FAM2, sizeX), ValueConverter<int>::instance(),
                                makeIntValue(0)))
      ->add(new InstanceVariable(SymbolName("sizeY"), offsetof(FAM2, sizeY), ValueConverter<int>::instance(),
                                 makeIntValue(0)))
      ->add(new InstanceVariable(SymbolName("centroids"), offsetof(FAM2, centroids),
                                 ValueConverter<rt::vector<float>>::instance(), nullValue()));
  return cls;
}
#pragma GCC diagnostic pop

void FAM2::dump(std::ostream& out) const {
  out << "  FAM2: '" << name << "' " << sizeX << 'x' << sizeY << " {\n";
  for (int y = 0; y < sizeY; ++y) {
    out << "    {";
    for (int x = 0; x < sizeX; ++x) {
      const std::size_t i = index(x, y);
      // A short list prints 0 for its absent cells: at 3x2 with 4 values, cell (1, 1) is element 4
      // and prints 0. get() and set() have no such check.
      out << (x ? ", " : "") << (i < centroids.size() ? centroids[i] : 0.0f);
    }
    out << "}\n";
  }
  out << "  }\n";
}
