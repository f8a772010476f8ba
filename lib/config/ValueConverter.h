// Converters from script values into native fields: one class per native
// field type, one shared object per class. ValueConverter<> is the interface
// that native variables hold.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

class Value;

template <class T = void>
class ValueConverter;

template <>
class ValueConverter<void> {
 public:
  // Reads the value and writes the field at `field`; values a converter does
  // not accept leave the field as it was. The result is not used.
  virtual int convertValue(Value* value, void* field) = 0;
  // What the field takes, when the value is of a kind it cannot hold (a text
  // for a number); null when the value converts. The null value always does.
  virtual const char* refuses(Value* value);

 protected:
  // Converter objects live for the whole run.
  ~ValueConverter() = default;
};

template <class T>
class ValueConverter : public ValueConverter<void> {
 public:
  // The shared converter of T, made on first use and never freed.
  static ValueConverter<T>* instance() {
    if (!instance_) instance_ = new ValueConverter<T>;
    return instance_;
  }
  int convertValue(Value* value, void* field) override;
  const char* refuses(Value* value) override { return ValueConverter<void>::refuses(value); }

 private:
  static inline ValueConverter<T>* instance_ = nullptr;
};

// The numeric fields refuse values without a number.
template <> const char* ValueConverter<float>::refuses(Value*);

// The converters of plain field types.
template <> int ValueConverter<int>::convertValue(Value*, void*);
template <> int ValueConverter<float>::convertValue(Value*, void*);
template <> int ValueConverter<bool>::convertValue(Value*, void*);
template <> int ValueConverter<int16_t>::convertValue(Value*, void*);
template <> int ValueConverter<uint16_t>::convertValue(Value*, void*);
template <> int ValueConverter<rt::string>::convertValue(Value*, void*);
template <> int ValueConverter<char*>::convertValue(Value*, void*);
template <> int ValueConverter<const char*>::convertValue(Value*, void*);
template <> int ValueConverter<char**>::convertValue(Value*, void*);
template <> int ValueConverter<rt::vector<int>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::vector<float>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::vector<rt::string>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::list<int>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::list<char*>>::convertValue(Value*, void*);
template <> int ValueConverter<rt::list<rt::string>>::convertValue(Value*, void*);
