// An instance key of field type T at the field's byte offset, for a class's
// describe function. Its declared default is the null value, so the owner's
// own defaults stand until a script sets the key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/config/SymbolName.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"

namespace ConfigKeys {

template <class T>
InstanceVariable* key(const char* name, std::size_t offset) {
  return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), ValueConverter<T>::instance(),
                              nullValue());
}

}  // namespace ConfigKeys
