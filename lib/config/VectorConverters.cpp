/*
 * Converts script values into angles, vectors, pairs and lists of these, and builds script values
 * back from vectors and angles. Vectors are read through readComponents into a zeroed local array,
 * and pairs through readPair, which picks a readMember overload for each half. The list converters
 * repeat those readers for each element and append the results. The refuses specializations follow
 * the same reading rules, so a change to which components are read has to be made in both places.
 */
#include "lib/config/VectorConverters.h"

#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"

namespace {

// Fills the first n floats from a number or from an array's elements.
void readComponents(Value* value, float* components, int n) {
  // A single value sets only the first component and the rest keep the caller's zeros: 5 read as a
  // Vector3 gives (5, 0, 0).
  if (!value->IsArray()) {
    components[0] = value->ToFloat();
    return;
  }
  ArrayValue* array = static_cast<ArrayValue*>(value);
  // Both limits matter: {1, 2} read as a Vector3 gives (1, 2, 0), and a fourth element would be
  // ignored.
  for (int i = 0; i < n && i < array->Size(); ++i) components[i] = array->Get(i)->ToFloat();
}

void readVector(Value* value, Math::Vector2& v) {
  float c[2] = {0.0f, 0.0f};
  readComponents(value, c, 2);
  v.x = c[0];
  v.y = c[1];
}

void readVector(Value* value, Math::Vector3& v) {
  float c[3] = {0.0f, 0.0f, 0.0f};
  readComponents(value, c, 3);
  v.set(c[0], c[1], c[2]);
}

void readVector(Value* value, Math::Vector4& v) {
  float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  readComponents(value, c, 4);
  v.x = c[0];
  v.y = c[1];
  v.z = c[2];
  v.w = c[3];
}

template <class V>
int appendVectors(Value* value, void* field) {
  // Leaves before the list is touched, so a value that is not an array changes nothing.
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<rt::vector<V>*>(field);
  ArrayValue* array = static_cast<ArrayValue*>(value);
  for (int32_t i = 0; i < array->Size(); ++i) {
    V v;
    // Elements follow the single vector rules, so a plain number is allowed: {{1, 2}, 3} appends
    // (1, 2) and (3, 0) to a Vector2 list.
    readVector(array->Get(i), v);
    list.push_back(v);
  }
  return 1;
}

// These overloads let readPair handle any mix of member types. A pair with a new member type needs
// an overload here or it will not compile.
void readMember(Value* value, rt::string& s) { valueToString(value, s); }
void readMember(Value* value, float& f) { f = value->ToFloat(); }
void readMember(Value* value, Math::Vector3& v) { readVector(value, v); }
void readMember(Value* value, rt::vector<rt::string>& list) { valueToStringArray(value, list); }

template <class Pair>
int readPair(Value* value, Pair& pair) {
  // The array test must stay first, since the cast to read Size is valid only for an array. A
  // wrong shape returns 0 with both halves unchanged.
  if (!value->IsArray() || static_cast<ArrayValue*>(value)->Size() != 2) return 0;
  ArrayValue* array = static_cast<ArrayValue*>(value);
  readMember(array->Get(0), pair.first);
  readMember(array->Get(1), pair.second);
  return 1;
}

template <class Pair>
int appendPairs(Value* value, void* field) {
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<rt::vector<Pair>*>(field);
  ArrayValue* array = static_cast<ArrayValue*>(value);
  for (int32_t i = 0; i < array->Size(); ++i) {
    // The braces give an empty text and a zero number to start from. The result of readPair is
    // ignored, so an element of the wrong shape still adds an entry: {{"a", 1}, 7} appends ("a",
    // 1) and ("", 0).
    Pair pair{};
    readPair(array->Get(i), pair);
    list.push_back(pair);
  }
  return 1;
}

// A number, or null.
bool numeric(Value* value) { return value->IsNull() || value->ToFloat() != Value::kNoFloat; }

// A number for the first component, or an array whose first n elements are.
const char* refusesComponents(Value* value, int n) {
  // A single value has to be numeric itself, because readComponents will use it as the first
  // component.
  if (!value->IsArray()) return numeric(value) ? nullptr : "a number or an array of numbers";
  ArrayValue* array = static_cast<ArrayValue*>(value);
  // Checks just the elements readComponents would read. Text after the first n does not cause a
  // refusal, and an empty array passes and converts to a zero vector.
  for (int i = 0; i < n && i < array->Size(); ++i)
    if (!numeric(array->Get(i))) return "an array of numbers";
  return nullptr;
}

}  // namespace

// Angles and single vectors have their own refuses. Lists and pairs use the base answer, which
// accepts everything, so a wrong shape there shows only in what convertValue leaves unchanged or
// empty.
template <>
const char* ValueConverter<Math::Angle>::refuses(Value* value) {
  return numeric(value) ? nullptr : "a number";
}

template <>
const char* ValueConverter<Math::Vector2>::refuses(Value* value) {
  return refusesComponents(value, 2);
}

template <>
const char* ValueConverter<Math::Vector3>::refuses(Value* value) {
  return refusesComponents(value, 3);
}

template <>
const char* ValueConverter<Math::Vector4>::refuses(Value* value) {
  return refusesComponents(value, 4);
}

template <>
int ValueConverter<Math::Angle>::convertValue(Value* value, void* field) {
  // A script value of 180 is stored as about 3.14159.
  static_cast<Math::Angle*>(field)->radians = value->ToFloat() * kDegreesToRadians;
  return 1;
}

template <>
int ValueConverter<Math::Vector2>::convertValue(Value* value, void* field) {
  readVector(value, *static_cast<Math::Vector2*>(field));
  return 1;
}

template <>
int ValueConverter<Math::Vector3>::convertValue(Value* value, void* field) {
  readVector(value, *static_cast<Math::Vector3*>(field));
  return 1;
}

template <>
int ValueConverter<Math::Vector4>::convertValue(Value* value, void* field) {
  readVector(value, *static_cast<Math::Vector4*>(field));
  return 1;
}

// The vector lists append, unlike the plain lists in ValueConversion, which are emptied first.
// Converting the same array twice into one field therefore doubles its entries.
template <>
int ValueConverter<rt::vector<Math::Vector2>>::convertValue(Value* value, void* field) {
  return appendVectors<Math::Vector2>(value, field);
}

template <>
int ValueConverter<rt::vector<Math::Vector3>>::convertValue(Value* value, void* field) {
  return appendVectors<Math::Vector3>(value, field);
}

template <>
int ValueConverter<rt::vector<Math::Vector4>>::convertValue(Value* value, void* field) {
  return appendVectors<Math::Vector4>(value, field);
}

template <>
int ValueConverter<StringFloatPair>::convertValue(Value* value, void* field) {
  return readPair(value, *static_cast<StringFloatPair*>(field));
}

template <>
int ValueConverter<StringVector3Pair>::convertValue(Value* value, void* field) {
  return readPair(value, *static_cast<StringVector3Pair*>(field));
}

// The second half may be a single text, which becomes a list of one: {"a", "b"} gives "a" with the
// list {"b"}.
template <>
int ValueConverter<StringListPair>::convertValue(Value* value, void* field) {
  return readPair(value, *static_cast<StringListPair*>(field));
}

// Each half follows the vector rules: {{1, 2, 3}, 4} gives (1, 2, 3) and (4, 0, 0).
template <>
int ValueConverter<Vector3Pair>::convertValue(Value* value, void* field) {
  return readPair(value, *static_cast<Vector3Pair*>(field));
}

template <>
int ValueConverter<rt::vector<StringFloatPair>>::convertValue(Value* value, void* field) {
  return appendPairs<StringFloatPair>(value, field);
}

template <>
int ValueConverter<rt::vector<StringVector3Pair>>::convertValue(Value* value, void* field) {
  return appendPairs<StringVector3Pair>(value, field);
}

template <>
int ValueConverter<rt::vector<StringListPair>>::convertValue(Value* value, void* field) {
  return appendPairs<StringListPair>(value, field);
}

template <>
int ValueConverter<rt::vector<Vector3Pair>>::convertValue(Value* value, void* field) {
  return appendPairs<Vector3Pair>(value, field);
}

// The element order x, y, z is the order readVector expects, so the result can be converted back
// to the same vector.
Value* makeVector3Value(const Math::Vector3& vector) {
  ArrayValue* array = new ArrayValue(0);
  array->Set(0, makeFloatValue(vector.x));
  array->Set(1, makeFloatValue(vector.y));
  array->Set(2, makeFloatValue(vector.z));
  return array;
}

// The nested form matches what appendVectors reads. No vectors give an array without elements.
Value* makeVector3ArrayValue(rt::vector<Math::Vector3> vectors) {
  ArrayValue* array = new ArrayValue(0);
  int32_t i = 0;
  for (const Math::Vector3& v : vectors) array->Set(i++, makeVector3Value(v));
  return array;
}

// Reverses the scaling of the Angle converter, so scripts see degrees again. Both factors are
// rounded, so a round trip can differ in the last digits.
Value* makeAngleValue(Math::Angle angle) { return makeFloatValue(angle.radians * kRadiansToDegrees); }
