#include "lib/driving/FamilyMF.h"

#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&FamilyMF::describe>();

// The script object an element of memFuncs refers to, or null.
Scope* scriptObject(Value* element) {
  if (!element || !element->IsSymbol() || element->IsMultiSymbol()) return nullptr;
  Symbol* symbol = static_cast<SymbolValue*>(element)->GetSymbol();
  return symbol && symbol->isScope() ? static_cast<Scope*>(symbol) : nullptr;
}

// triMF(name), in the scope of the family's script object.
Value* triMF(Scope* family, int32_t n, Value** arguments) {
  if (n != 1) return new ErrorValue("addFunc(): Wrong number of args");
  const rt::string name = arguments[0]->ToString();
  Symbol* member = family ? family->find("memFuncs") : nullptr;
  if (!member) return new ErrorValue("Instance variable memFuncs not found");
  if (!member->isVariable()) return new ErrorValue("memFuncs is not a variable");
  Variable* variable = static_cast<Variable*>(member);
  Value* list = variable->getValue();
  if (!list) return new ErrorValue("No value form memFuncs");
  if (list->IsNull()) {
    list = new ArrayValue();
    variable->setValue(list);
  } else if (!list->IsArray()) {
    return new ErrorValue("memFuncs not an array");
  }
  ArrayValue* array = static_cast<ArrayValue*>(list);
  for (int32_t i = 0; i < array->Size(); ++i) {
    Scope* object = scriptObject(array->Get(i));
    if (!object) return new ErrorValue("memFuncs element %d illegal", static_cast<int>(i));
    if (name == object->getName()) return new SymbolValue(object);
  }
  Scope* object = TriMemFunc::describe()->createInstance(name.c_str(), name.c_str(), "", 0);
  array->Append(new SymbolValue(object));
  return new SymbolValue(object);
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
  if (!value || !value->IsArray()) return 1;
  auto& functions = *static_cast<rt::vector<TriMemFunc*>*>(field);
  ArrayValue* array = static_cast<ArrayValue*>(value);
  Class* cls = TriMemFunc::describe();
  for (int32_t i = 0; i < array->Size(); ++i) {
    Scope* object = scriptObject(array->Get(i));
    if (!object) continue;
    TriMemFunc* function = new TriMemFunc();
    Class::Sources sources;
    sources.push_back(object);
    cls->applyValues(function->getObject(), object->getName(), sources);
    function->setName(object->getName());
    functions.push_back(function);
  }
  return 1;
}

void FamilyMF::traceActive(std::ostream& trace, int index, float degree, const char* close) const {
  trace << '{' << memFuncs[static_cast<std::size_t>(index)]->getName() << " idx=" << index << " val=" << degree
        << close;
}

void FamilyMF::dump(std::ostream& out) const {
  out << "  FamilyMF: '" << name << "'\n";
  for (const TriMemFunc* function : memFuncs) function->dump(out);
}
