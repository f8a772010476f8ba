// The demos' look-up of a loaded object by its exact name.
#pragma once

#include <cstring>

#include "lib/Lumo/Base.h"

namespace sceneview {

// The first loaded T named `name`, in the instances or in a group; null when
// none is.
template <class T>
T* named(const char* name) {
  for (T* t : Base<T>::findMatchingWithGroups(name))
    if (t && t->getName() && std::strcmp(t->getName(), name) == 0) return t;
  return nullptr;
}

}  // namespace sceneview
