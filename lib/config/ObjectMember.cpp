/*
 * Builds class-typed members as scopes filled from their class, and clones them by constructing
 * anew from the global template.
 */
#include "lib/config/ObjectMember.h"

#include "lib/config/Class.h"

ObjectMember::ObjectMember(const SymbolName& name, int32_t offset, Class* memberClass)
    : Scope(name, false), offset_(offset) {
  memberClass->copyMembersTo(this);
  setGlobalTemplate(memberClass);
}

EmbeddedObjectMember::EmbeddedObjectMember(const SymbolName& name, int32_t offset, Class* memberClass)
    : ObjectMember(name, offset, memberClass) {}

Symbol* EmbeddedObjectMember::clone() {
  // The copy's members come from the class again, not from this object; the cast relies on the
  // constructor having stored a Class as global template.
  auto* copy = new EmbeddedObjectMember(symbolName(), getOffset(), static_cast<Class*>(getGlobalTemplate()));
  copy->setLocalTemplate(getLocalTemplate());
  return copy;
}

ObjectPointerMember::ObjectPointerMember(const SymbolName& name, int32_t offset, Class* memberClass)
    : ObjectMember(name, offset, memberClass) {}

Symbol* ObjectPointerMember::clone() {
  auto* copy = new ObjectPointerMember(symbolName(), getOffset(), static_cast<Class*>(getGlobalTemplate()));
  // The constructor sets only the global template, so the local one is carried over here.
  copy->setLocalTemplate(getLocalTemplate());
  return copy;
}
