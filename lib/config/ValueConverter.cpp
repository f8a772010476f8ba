/*
 * Each specialization casts the untyped field pointer to its own type and hands the work to the
 * matching reader from ValueConversion. Nothing checks that cast, so a converter must be paired
 * with a field of exactly its type. The integer and bool converters return the value they wrote,
 * while the others return 1, so a 0 from here means a zero was stored and not that the conversion
 * failed.
 */
#include "lib/config/ValueConverter.h"

#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"

template <>
int ValueConverter<int>::convertValue(Value* value, void* field) {
  return valueToInt(value, *static_cast<int*>(field));
}

// The base answer accepts every value. A field type without its own refuses reaches it through the
// template's override.
const char* ValueConverter<void>::refuses(Value*) { return nullptr; }

template <>
const char* ValueConverter<float>::refuses(Value* value) {
  // Null is tested first and so passes whatever its ToFloat gives. Any other value is refused when
  // its ToFloat equals the kNoFloat marker.
  return value->IsNull() || value->ToFloat() != Value::kNoFloat ? nullptr : "a number";
}

template <>
int ValueConverter<float>::convertValue(Value* value, void* field) {
  valueToFloat(value, *static_cast<float*>(field));
  // A fixed 1 is returned because the float itself would lose its fraction in an int result.
  return 1;
}

template <>
int ValueConverter<bool>::convertValue(Value* value, void* field) {
  return valueToBool(value, *static_cast<bool*>(field));
}

template <>
int ValueConverter<int16_t>::convertValue(Value* value, void* field) {
  return valueToShort(value, *static_cast<int16_t*>(field));
}

template <>
int ValueConverter<uint16_t>::convertValue(Value* value, void* field) {
  return valueToShort(value, *static_cast<uint16_t*>(field));
}

template <>
int ValueConverter<rt::string>::convertValue(Value* value, void* field) {
  valueToString(value, *static_cast<rt::string*>(field));
  return 1;
}

template <>
int ValueConverter<char*>::convertValue(Value* value, void* field) {
  valueToNewCString(value, *static_cast<char**>(field));
  return 1;
}

template <>
int ValueConverter<const char*>::convertValue(Value* value, void* field) {
  // The reader takes a char*& that cannot bind to a const char*, so the pointer passes through
  // this local.
  char* text;
  valueToNewCString(value, text);
  *static_cast<const char**>(field) = text;
  return 1;
}

template <>
int ValueConverter<char**>::convertValue(Value* value, void* field) {
  // Only the pointer is written; the field learns nothing about how many texts it points to.
  valueToNewCStringArray(value, *static_cast<char***>(field));
  return 1;
}

template <>
int ValueConverter<rt::vector<int>>::convertValue(Value* value, void* field) {
  valueToIntArray(value, *static_cast<rt::vector<int>*>(field));
  return 1;
}

template <>
int ValueConverter<rt::vector<float>>::convertValue(Value* value, void* field) {
  valueToFloatArray(value, *static_cast<rt::vector<float>*>(field));
  return 1;
}

template <>
int ValueConverter<rt::vector<rt::string>>::convertValue(Value* value, void* field) {
  valueToStringArray(value, *static_cast<rt::vector<rt::string>*>(field));
  return 1;
}

template <>
int ValueConverter<rt::list<int>>::convertValue(Value* value, void* field) {
  valueToIntList(value, *static_cast<rt::list<int>*>(field));
  return 1;
}

template <>
int ValueConverter<rt::list<char*>>::convertValue(Value* value, void* field) {
  valueToCStringList(value, *static_cast<rt::list<char*>*>(field));
  return 1;
}

template <>
int ValueConverter<rt::list<rt::string>>::convertValue(Value* value, void* field) {
  valueToStringList(value, *static_cast<rt::list<rt::string>*>(field));
  return 1;
}
