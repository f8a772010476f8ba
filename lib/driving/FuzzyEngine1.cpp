/*
 * Joins a family of membership functions with its centroids as one configurable engine and prints
 * both. Function i of the family uses centroid i, so the two lists must be kept in step.
 */
#include "lib/driving/FuzzyEngine1.h"

#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/ObjectMember.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&FuzzyEngine1::describe>();

}  // namespace

FuzzyEngine1::FuzzyEngine1() : family("family"), fam("fam") {}

// The delegated constructor names the embedded parts first. The engine's own name must be set
// before configure(), which finds the script object by it; a null name becomes empty.
FuzzyEngine1::FuzzyEngine1(const char* initialName) : FuzzyEngine1() {
  name = initialName ? initialName : "";
  configure();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* FuzzyEngine1::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("FuzzyEngine1");
  // Both parts live inside the engine, so each is described by its offset together with its own
  // class.
  cls->addInstance(new EmbeddedObjectMember(SymbolName("family"), offsetof(FuzzyEngine1, family),
                                            FamilyMF::describe()));
  cls->addInstance(new EmbeddedObjectMember(SymbolName("fam"), offsetof(FuzzyEngine1, fam), FAM1::describe()));
  return cls;
}
#pragma GCC diagnostic pop

void FuzzyEngine1::dump(std::ostream& out) const {
  out << "=====================================\n";
  out << "FuzzyEngine1: '" << name << "'\n\n";
  family.dump(out);
  out << '\n';
  fam.dump(out);
  out << "=====================================\n";
}
