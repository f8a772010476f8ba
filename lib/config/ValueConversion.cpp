/*
 * Script values become native data here, and native data becomes new script values. The scalar
 * readers convert through the value's own ToInt, ToFloat or ToString and write the destination.
 * The container readers empty the destination and push entries through forEachElement, so a single
 * value is handled like an array of one. The array makers run makeArray, which calls the matching
 * scalar maker for each entry.
 */
#include "lib/config/ValueConversion.h"

#include <cstring>

#include "lib/config/Value.h"

namespace {

// One writable byte shared by every null text. It does not come from new[], so it must never reach
// delete[], and a write through one holder would show up in all the others.
char* sharedEmptyText() {
  static char empty[1] = {'\0'};
  return empty;
}

// The null test comes first, so a null value gives the shared empty text instead of its ToString
// text. Otherwise n counts the terminator: "abc" gives n = 4, and memcpy carries the final zero
// along.
char* newCopy(Value* value) {
  if (value->IsNull()) return sharedEmptyText();
  const char* text = value->ToString();
  std::size_t n = std::strlen(text) + 1;
  char* copy = new char[n];
  std::memcpy(copy, text, n);
  return copy;
}

rt::string stringOf(Value* value) { return value->IsNull() ? rt::string() : rt::string(value->ToString()); }

// Every element of an array in index order, or the value itself.
template <class F>
void forEachElement(Value* value, F&& read) {
  if (value->IsArray()) {
    ArrayValue* array = static_cast<ArrayValue*>(value);
    for (int32_t i = 0; i < array->Size(); ++i) read(array->Get(i));
  } else {
    read(value);
  }
}

}  // namespace

int valueToInt(Value* value, int& destination) { return destination = value->ToInt(); }

int16_t valueToShort(Value* value, int16_t& destination) {
  // Keeps the low 16 bits instead of clamping: 70000 becomes 4464 and 40000 becomes -25536.
  return destination = static_cast<int16_t>(static_cast<uint16_t>(uint32_t(value->ToInt()) & 0xffffu));
}

uint16_t valueToShort(Value* value, uint16_t& destination) {
  // The same masking without a sign: -1 becomes 65535.
  return destination = static_cast<uint16_t>(uint32_t(value->ToInt()) & 0xffffu);
}

float valueToFloat(Value* value, float& destination) { return destination = value->ToFloat(); }

// Truth is taken from the integer form, so negative numbers count as true.
bool valueToBool(Value* value, bool& destination) { return destination = value->ToInt() != 0; }

void valueToString(Value* value, rt::string& destination) { destination = stringOf(value); }

char* valueToNewCString(Value* value, char*& destination) { return destination = newCopy(value); }

char** valueToNewCStringArray(Value* value, char**& destination) {
  int32_t count = value->IsArray() ? static_cast<ArrayValue*>(value)->Size() : 1;
  // This count must match the number of calls forEachElement makes below, or texts[i++] would run
  // past the end. An empty array gives a non-null pointer to zero entries, and no end marker is
  // stored.
  char** texts = new char*[count > 0 ? count : 0];
  int32_t i = 0;
  forEachElement(value, [&](Value* e) { texts[i++] = newCopy(e); });
  return destination = texts;
}

void valueToIntArray(Value* value, rt::vector<int>& destination) {
  destination.clear();
  forEachElement(value, [&](Value* e) { destination.push_back(e->ToInt()); });
}

void valueToFloatArray(Value* value, rt::vector<float>& destination) {
  destination.clear();
  forEachElement(value, [&](Value* e) { destination.push_back(e->ToFloat()); });
}

void valueToStringArray(Value* value, rt::vector<rt::string>& destination) {
  destination.clear();
  forEachElement(value, [&](Value* e) { destination.push_back(stringOf(e)); });
}

void valueToIntList(Value* value, rt::list<int>& destination) {
  destination.clear();
  forEachElement(value, [&](Value* e) { destination.push_back(e->ToInt()); });
}

void valueToCStringList(Value* value, rt::list<char*>& destination) {
  // Emptying the list drops the old pointers only; the texts they point to are not freed.
  destination.clear();
  forEachElement(value, [&](Value* e) { destination.push_back(newCopy(e)); });
}

void valueToStringList(Value* value, rt::list<rt::string>& destination) {
  destination.clear();
  forEachElement(value, [&](Value* e) { destination.push_back(stringOf(e)); });
}

Value* makeIntValue(int value) { return new IntValue(value); }
Value* makeFloatValue(float value) { return new FloatValue(value); }
// There is no separate boolean kind here: true is stored as 1 and false as 0, which valueToBool
// reads back.
Value* makeBoolValue(bool value) { return new IntValue(value ? 1 : 0); }
Value* makeStringValue(const char* text) { return new StringValue(text); }
Value* makeStringValue(const rt::string& text) { return new StringValue(text); }

namespace {

// Indexes rise from 0 without gaps, so the array keeps the container's order. An empty container
// makes no Set call.
template <class Container, class Make>
Value* makeArray(const Container& values, Make&& make) {
  ArrayValue* array = new ArrayValue(0);
  int32_t i = 0;
  for (const auto& v : values) array->Set(i++, make(v));
  return array;
}

}  // namespace

Value* makeIntArrayValue(rt::vector<int> values) {
  return makeArray(values, [](int v) { return makeIntValue(v); });
}

Value* makeFloatArrayValue(rt::vector<float> values) {
  return makeArray(values, [](float v) { return makeFloatValue(v); });
}

Value* makeStringArrayValue(rt::vector<rt::string> values) {
  // The lambda is needed because makeStringValue is overloaded and its bare name could not be
  // deduced as Make.
  return makeArray(values, [](const rt::string& v) { return makeStringValue(v); });
}
