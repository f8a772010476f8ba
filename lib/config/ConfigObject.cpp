#include "lib/config/ConfigObject.h"

#include "lib/config/Class.h"
#include "lib/config/Scope.h"

ConfigObject::ConfigObject(const char* initialName) : name(initialName ? initialName : "") {}

int ConfigObject::configure(const char* newName) {
  if (newName) name = newName;
  Class* cls = getClass();
  if (!cls) return 0;
  return cls->configureObject(getObject(), name.c_str());
}

Class* ClassDescription::cached() const {
  // A global scope destroyed since took the class with it: making the next one
  // runs the describe builders again, which fill this cache anew.
  getGlobalScope();
  return class_ && generation_ == globalScopeGeneration() ? class_ : nullptr;
}

Class* ClassDescription::begin(const char* className) {
  Scope* global = getGlobalScope();
  class_ = static_cast<Class*>(global->define(new Class(SymbolName(className))));
  generation_ = globalScopeGeneration();
  return class_;
}

void addDescriptionBuilder(void (*builder)(Scope*)) { addGlobalScopeBuilder(builder); }
