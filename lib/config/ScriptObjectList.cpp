/*
 * Backs script functions that append objects to an array held by a variable. A caller first gets
 * the array from scriptObjectList, and only when that returns null passes it on to one of the two
 * functions that add or look up an object.
 */
#include "lib/config/ScriptObjectList.h"

#include "lib/config/Symbol.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"

Scope* referencedScriptObject(Value* element) {
  if (!element || !element->IsSymbol() || element->IsMultiSymbol()) return nullptr;
  Symbol* symbol = static_cast<SymbolValue*>(element)->GetSymbol();
  return symbol && symbol->isScope() ? static_cast<Scope*>(symbol) : nullptr;
}

Value* scriptObjectList(Scope* owner, const char* function, const char* key, int32_t argumentCount,
                        ArrayValue*& list) {
  if (argumentCount != 1) return new ErrorValue("%s(): Wrong number of args", function);
  Symbol* member = owner ? owner->find(key) : nullptr;
  if (!member) return new ErrorValue("Instance variable %s not found", key);
  if (!member->isVariable()) return new ErrorValue("%s is not a variable", key);
  Variable* variable = static_cast<Variable*>(member);
  Value* value = variable->getValue();
  if (!value) return new ErrorValue("No value form %s", key);
  // A null value becomes an empty array stored in the variable, so the first append needs no prior
  // setup; any other non-array is reported and left as it was.
  if (value->IsNull()) {
    value = new ArrayValue();
    variable->setValue(value);
  } else if (!value->IsArray()) {
    return new ErrorValue("%s not an array", key);
  }
  list = static_cast<ArrayValue*>(value);
  return nullptr;
}

Value* appendNewScriptObject(ArrayValue* list, Class* cls, const rt::string& name) {
  Scope* object = cls->createInstance(name.c_str(), name.c_str(), "", 0);
  // The list and the caller get separate SymbolValue objects that refer to the same script object.
  list->Append(new SymbolValue(object));
  return new SymbolValue(object);
}

Value* namedScriptObject(ArrayValue* list, Class* cls, const rt::string& name, const char* key) {
  // The search ends at the first match, so an illegal element after it goes unreported.
  for (int32_t i = 0; i < list->Size(); ++i) {
    Scope* object = referencedScriptObject(list->Get(i));
    if (!object) return new ErrorValue("%s element %d illegal", key, static_cast<int>(i));
    if (name == object->getName()) return new SymbolValue(object);
  }
  return appendNewScriptObject(list, cls, name);
}
