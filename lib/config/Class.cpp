/*
 * Fills native objects with the values that scripts declare. A class serves as a template:
 * createInstance copies its members into a scope of its own and registers that scope, and
 * configureObject later gathers the registered scopes that match an object's name. applyValues
 * then searches those sources in order for each member and calls itself for member objects. An
 * instance therefore has to be registered before the object it is meant for is configured.
 */
#include "lib/config/Class.h"

#include <cstring>

#include "console/ee/Console.h"
#include "lib/config/ObjectMember.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"
#include "lib/util/ErrorStream.h"

Class::Class(const SymbolName& name) : Scope(name, false) {}

Class::~Class() { instances_.clear(); }

Symbol* Class::clone() {
  Class* copy = new Class(symbolName());
  copyMembersTo(copy);
  copy->setGlobalTemplate(getGlobalTemplate());
  return copy;
}

Scope* Class::createInstance(const char* name, const char* pattern, const char* file, int line) {
  Scope* instance = new Scope(SymbolName(name), true);
  copyMembersTo(instance);
  instance->setGlobalTemplate(getGlobalTemplate());
  instance->setLocalTemplate(this);
  instance->setPattern(pattern ? pattern : "");
  instance->setSourcePosition(file, line);
  registerInstance(instance);
  return instance;
}

Class* Class::inheritFrom(Scope* base) { return base->copyMembersTo(this) ? this : nullptr; }

void Class::registerInstance(Scope* instance) { instances_.push_back(instance); }

int Class::configureObject(void* object, const char* name) {
  // A template found here is only reported; the object is configured all the same.
  if (Scope* g = getGlobalTemplate())
    ee::consoleOut() << "EEK! " << getName() << " has a global template: " << static_cast<const void*>(g) << '\n';
  if (Class* l = getLocalTemplate())
    ee::consoleOut() << "EEK! " << getName() << " has a local template: " << static_cast<const void*>(l) << '\n';
  Sources sources;
  // The order sets the precedence: with the class first, an instance's value is used only where
  // the class has none, and among matching instances the one registered earlier wins.
  sources.push_back(this);
  for (Scope* instance : instances_)
    if (instance->nameMatches(name)) sources.push_back(instance);
  return applyValues(object, name, sources);
}

int Class::applyValues(void* base, const char* name, Sources& sources) {
  if (!base) return 1;
  char* bytes = static_cast<char*>(base);
  for (auto& entry : members()) {
    Symbol* member = entry.second;
    if (member->isInstanceVariable()) {
      for (Scope* source : sources) {
        Symbol* found = source->find(member->getName());
        if (!found || !found->isInstanceVariable()) continue;
        InstanceVariable* variable = static_cast<InstanceVariable*>(found);
        // A null value counts as not set, so the next source is tried. When no source has a value,
        // the native field keeps what it held.
        if (variable->getValue()->IsNull()) continue;
        variable->store(bytes + variable->getOffset());
        break;
      }
    } else if (member->isObjectMember()) {
      ObjectMember* objectMember = static_cast<ObjectMember*>(member);
      Class* memberClass = static_cast<Class*>(objectMember->getGlobalTemplate());
      Sources subSources;
      for (Scope* source : sources) {
        // The lookup goes by the name of the member's class, not by the member's own name: each
        // source has to hold a class of that name, or the program stops with a fatal error.
        Symbol* found = source->find(memberClass->getName());
        if (!found || !found->isClass()) {
          ee::consoleOut() << "EEK! Cannot find local template\n";
          FATAL_ERROR("Class::applyValues - no class '%s' in '%s' for member '%s' of '%s'", memberClass->getName(),
                      source->getName(), objectMember->getName(), name);
        }
        Class* local = static_cast<Class*>(found);
        subSources.push_back(local);
        for (Scope* instance : local->getInstances())
          if (instance->nameMatches(objectMember->getName())) subSources.push_back(instance);
      }
      // The general class goes last, as the fallback behind the more specific local classes and
      // their matching instances.
      subSources.push_back(memberClass);
      void* subObject = nullptr;
      char* field = bytes + objectMember->getOffset();
      if (objectMember->isEmbeddedObjectMember()) {
        subObject = field;
      } else if (objectMember->isObjectPointerMember()) {
        // The field holds a pointer to the object, not the object itself. If it is null, the
        // nested applyValues returns at once.
        std::memcpy(&subObject, field, sizeof subObject);
      } else {
        ee::consoleOut() << "EEK! Cannot happen\n";
      }
      memberClass->applyValues(subObject, objectMember->getName(), subSources);
    }
  }
  return 1;
}
