/*
 * Keeps the single list of class descriptors and looks them up by name or class id with linear
 * scans, null meaning not found. Class ids and item counts are filled in from outside, and
 * reserveAll uses the counts addNumItems has summed, so counting must come first. clearAll ends
 * the cycle by forgetting ids, counts and names.
 */
#include "lib/Lumo/Base.h"

#include <cstring>

#include "lib/Lumo/StringAllocator.h"

namespace {

Array<BaseDescriptor*>* registryArray = nullptr;
int registrations = 0;

}  // namespace

Array<BaseDescriptor*>& BaseDescriptor::registry() {
  // Made on first use: the pointer is null before any constructor runs, so descriptors may
  // register during static initialization in any file order.
  if (!registryArray) registryArray = new Array<BaseDescriptor*>();
  return *registryArray;
}

bool BaseDescriptor::anyRegistered() { return registryArray && registryArray->size() > 0; }

void BaseDescriptor::add(BaseDescriptor* descriptor) {
  // Read before registry() creates the list, or init would never run; a nested add sees the list
  // and does not call init again.
  bool first = !registryArray;
  Array<BaseDescriptor*>& r = registry();
  if (first) Lumo::init();
  for (BaseDescriptor* d : r)
    if (d == descriptor) return;
  descriptor->classId = -1;
  descriptor->numItems = 0;
  descriptor->registrationIndex = registrations++;
  r.append(descriptor);
}

void BaseDescriptor::resetAll() {
  for (BaseDescriptor* d : registry()) {
    d->classId = -1;
    d->snapshot();
  }
}

void BaseDescriptor::reserveAll() {
  for (BaseDescriptor* d : registry()) d->reserve(d->numItems);
}

BaseDescriptor* BaseDescriptor::find(const char* className) {
  if (!className) return nullptr;
  for (BaseDescriptor* d : registry())
    if (std::strcmp(d->name, className) == 0) return d;
  return nullptr;
}

BaseDescriptor* BaseDescriptor::findByName(const char* className, int classIndex) {
  BaseDescriptor* d = find(className);
  // Not a plain lookup: a match also takes classIndex as its id.
  if (d) d->classId = classIndex;
  return d;
}

BaseDescriptor* BaseDescriptor::findByClassId(int classId) {
  for (BaseDescriptor* d : registry())
    if (d->classId == classId) return d;
  return nullptr;
}

void BaseDescriptor::addNumItems(const char* className, int n) {
  BaseDescriptor* d = find(className);
  if (d) d->numItems += n;
}

void BaseDescriptor::sortByInitOrder() {
  registry().sort([](const BaseDescriptor* a, const BaseDescriptor* b) { return a->initOrder > b->initOrder; });
}

void BaseDescriptor::clearAll(bool deleteObjects) {
  Array<BaseDescriptor*>& r = registry();
  for (BaseDescriptor* d : r) {
    d->clear(deleteObjects);
    d->classId = -1;
    d->numItems = 0;
  }
  r.sort([](const BaseDescriptor* a, const BaseDescriptor* b) { return a->registrationIndex < b->registrationIndex; });
  // The names of the forgotten objects go too.
  if (BaseOfBase::stringAllocator) BaseOfBase::stringAllocator->reset();
}
