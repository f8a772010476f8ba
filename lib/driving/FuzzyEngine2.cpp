/*
 * Describes the engine to the configuration system and prints it part by part. The named
 * constructor goes through the default one, so the three members carry their own names before
 * configure() runs.
 */
#include "lib/driving/FuzzyEngine2.h"

#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/ObjectMember.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&FuzzyEngine2::describe>();

}  // namespace

FuzzyEngine2::FuzzyEngine2() : familyX("familyX"), familyY("familyY"), fam("fam") {}

FuzzyEngine2::FuzzyEngine2(const char* initialName) : FuzzyEngine2() {
  // Set before configure(), which is given no name and so depends on this one; null becomes the
  // empty name.
  name = initialName ? initialName : "";
  configure();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* FuzzyEngine2::describe() {
  (void)described;
  // A later call gets the description already built, so the three members are not added twice.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("FuzzyEngine2");
  // Registered by its offset within the engine, so the member has to stay embedded by value.
  cls->addInstance(new EmbeddedObjectMember(SymbolName("familyX"), offsetof(FuzzyEngine2, familyX),
                                            FamilyMF::describe()));
  cls->addInstance(new EmbeddedObjectMember(SymbolName("familyY"), offsetof(FuzzyEngine2, familyY),
                                            FamilyMF::describe()));
  cls->addInstance(new EmbeddedObjectMember(SymbolName("fam"), offsetof(FuzzyEngine2, fam), FAM2::describe()));
  return cls;
}
#pragma GCC diagnostic pop

void FuzzyEngine2::dump(std::ostream& out) const {
  out << "=====================================\n";
  out << "FuzzyEngine2: '" << name << "'\n\n";
  familyX.dump(out);
  out << '\n';
  familyY.dump(out);
  out << '\n';
  fam.dump(out);
  out << "=====================================\n";
}
