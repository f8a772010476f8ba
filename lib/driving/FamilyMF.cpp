/*
 * Lets a script build a family of membership functions, either through the list memFuncs or by
 * calling triMF(name), and prints the result. Script objects gathered by triMF become native
 * functions when memFuncs is converted. List order matters, because a function's index also
 * selects its centroid in the engine.
 */
#include "lib/driving/FamilyMF.h"

#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Scope.h"
#include "lib/config/ScriptObjectList.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&FamilyMF::describe>();

// triMF(name), in the scope of the family's script object.
Value* triMF(Scope* family, int32_t n, Value** arguments) {
  ArrayValue* array = nullptr;
  // Fetches the list and checks the call first; an error goes back to the script before
  // arguments[0] is read.
  if (Value* error = scriptObjectList(family, "addFunc", "memFuncs", n, array)) return error;
  return namedScriptObject(array, TriMemFunc::describe(), arguments[0]->ToString(), "memFuncs");
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* FamilyMF::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("FamilyMF");
  cls->add(new InstanceVariable(SymbolName("memFuncs"), offsetof(FamilyMF, memFuncs),
                                ValueConverter<rt::vector<TriMemFunc*>>::instance(), nullValue()))
      ->add(new ExternalFunction(SymbolName("triMF"), triMF));
  return cls;
}
#pragma GCC diagnostic pop

template <>
int ValueConverter<rt::vector<TriMemFunc*>>::convertValue(Value* value, void* field) {
  // Appends without clearing, so converting a second list adds to the functions already present.
  // The result is 1 whatever the value was.
  appendConfigured<TriMemFunc>(value, *static_cast<rt::vector<TriMemFunc*>*>(field));
  return 1;
}

// index must be valid for the list. The caller's close text ends the entry, and after the second
// function also the line.
void FamilyMF::traceActive(std::ostream& trace, int index, float degree, const char* close) const {
  trace << '{' << memFuncs[static_cast<std::size_t>(index)]->getName() << " idx=" << index << " val=" << degree
        << close;
}

void FamilyMF::dump(std::ostream& out) const {
  out << "  FamilyMF: '" << name << "'\n";
  for (const TriMemFunc* function : memFuncs) function->dump(out);
}
