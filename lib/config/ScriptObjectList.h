// Keys whose value lists script objects, each of which configures one native
// object: the script functions that add to such a list, and the converters
// that make the natives.
#pragma once

#include <cstdint>

#include "lib/config/Class.h"
#include "lib/config/Value.h"

// The script object a list element refers to, or null.
Scope* referencedScriptObject(Value* element);

// For a script function `function` of one argument, called in `owner`: the
// array that `key` holds, made (empty) when the key holds the null value.
// Returns null with `list` set, or the error value for the script:
// "FUNCTION(): Wrong number of args", "Instance variable KEY not found",
// "KEY is not a variable", "No value form KEY", "KEY not an array".
Value* scriptObjectList(Scope* owner, const char* function, const char* key, int32_t argumentCount,
                        ArrayValue*& list);

// A new script object of the class, named `name`, appended to the list; the
// reference the script function returns.
Value* appendNewScriptObject(ArrayValue* list, Class* cls, const rt::string& name);

// The reference to the list's script object named `name`, else to a new one
// of the class appended. An element before it that refers to no script object
// gives the error value "KEY element INDEX illegal".
Value* namedScriptObject(ArrayValue* list, Class* cls, const rt::string& name, const char* key);

// For each element of an array value that refers to a script object: a new T
// with its defaults, given the object's values and named after it, appended
// to `natives`. Other elements are skipped; a value that is no array changes
// nothing.
template <class T, class List>
void appendConfigured(Value* value, List& natives);

template <class T, class List>
void appendConfigured(Value* value, List& natives) {
  if (!value || !value->IsArray()) return;
  ArrayValue* array = static_cast<ArrayValue*>(value);
  Class* cls = T::describe();
  for (int32_t i = 0; i < array->Size(); ++i) {
    Scope* object = referencedScriptObject(array->Get(i));
    if (!object) continue;
    T* native = new T();
    Class::Sources sources;
    sources.push_back(object);
    cls->applyValues(native->getObject(), object->getName(), sources);
    native->setName(object->getName());
    natives.push_back(native);
  }
}
