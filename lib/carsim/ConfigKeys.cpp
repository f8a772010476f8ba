/*
 * Builds the descriptors that tie script key names to fields and class statics, and supplies the
 * converters that check a script value on its way into a field. A descriptor pairs a name with an
 * offset or address and with a converter, and the converter writes through the untyped pointer it
 * is given. A converter returns 1 when it has stored something and 0 when it has left the field
 * alone. Descriptors refer to their converters by pointer, so the converters made here are never
 * freed.
 */
#include "lib/carsim/ConfigKeys.h"

#include <cstring>
#include <utility>

#include "lib/config/ValueConversion.h"
#include "lib/config/VectorConverters.h"
#include "lib/util/ErrorStream.h"

namespace carsim {

namespace {

class FlagConverter : public ValueConverter<> {
 public:
  int convertValue(Value* value, void* field) override {
    *static_cast<int32_t*>(field) = value->ToInt() != 0 ? 1 : 0;
    return 1;
  }
};

class NumberConverter : public ValueConverter<> {
 public:
  // Keeps the two pointers without copying the text, so both strings must outlive the converter;
  // string literals do.
  NumberConverter(const char* className, const char* keyName) : className_(className), keyName_(keyName) {}
  int convertValue(Value* value, void* field) override {
    if (!value->IsInt() && !value->IsFloat()) {
      LOG_MESSAGE(LOG_WARNING, className_ << "::" << keyName_ << " must be a number, not " << value->ToString()
                                          << "; the value stays " << *static_cast<float*>(field));
      return 0;
    }
    // Ints pass the test above as well as floats, so a script may write 2 for 2.0.
    return ValueConverter<float>::instance()->convertValue(value, field);
  }
  bool is(const char* className, const char* keyName) const {
    return std::strcmp(className_, className) == 0 && std::strcmp(keyName_, keyName) == 0;
  }

 private:
  const char* className_;
  const char* keyName_;
};

}  // namespace

// Looks for a converter already made for this class and key, and makes one only if there is none,
// so describing a class twice adds no second converter. The list is created on the first call,
// which lets global initialisers in other files call this in any order.
InstanceVariable* floatKey(const char* className, const char* name, std::size_t offset) {
  // One converter per key for the whole run, whichever global scope describes it.
  static auto* converters = new rt::vector<NumberConverter*>;
  NumberConverter* converter = nullptr;
  for (NumberConverter* c : *converters)
    if (c->is(className, name)) converter = c;
  if (!converter) {
    converter = new NumberConverter(className, name);
    converters->push_back(converter);
  }
  return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), converter, nullValue());
}

InstanceVariable* flagKey(const char* name, std::size_t offset) {
  static FlagConverter* converter = new FlagConverter;
  return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), converter, nullValue());
}

StaticVariable* floatStatic(const char* name, float* address) {
  return new StaticVariable(SymbolName(name), address, ValueConverter<float>::instance(), makeFloatValue(*address));
}

StaticVariable* angleStatic(const char* name, Math::Angle* address) {
  return new StaticVariable(SymbolName(name), address, ValueConverter<Math::Angle>::instance(),
                            makeAngleValue(*address));
}

StaticVariable* floatListStatic(const char* name, rt::vector<float>* address) {
  return new StaticVariable(SymbolName(name), address, ValueConverter<rt::vector<float>>::instance(),
                            makeFloatArrayValue(*address));
}

int StepTableConverter::convertValue(Value* value, void* field) {
  auto& table = *static_cast<rt::vector<int>*>(field);
  // The list goes straight into the field and is corrected there, so bad entries are replaced and
  // the rest are kept. For example {4, 0, -2} ends as {4, 1, 1} with two warnings.
  valueToIntArray(value, table);
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] > 0) continue;
    LOG_MESSAGE(LOG_WARNING, "SimData::" << keyName_ << "[" << i << "] is " << table[i]
                                         << ": a step count must be 1 or more; taken as 1");
    table[i] = 1;
  }
  return 1;
}

int FloatListConverter::convertValue(Value* value, void* field) {
  // Reading into a local list first is what lets a refusal leave the field untouched. With
  // kExactly and 6, five or seven values are refused; with kAtLeast and 3, seven are accepted.
  rt::vector<float> list;
  valueToFloatArray(value, list);
  const bool fits = rule_ == kExactly ? list.size() == count_ : list.size() >= count_;
  if (!fits) {
    LOG_MESSAGE(LOG_WARNING, className_ << "::" << keyName_ << " has " << list.size() << " values; it needs "
                                        << (rule_ == kExactly ? "exactly " : "at least ") << count_
                                        << "; the list stays as it was");
    return 0;
  }
  *static_cast<rt::vector<float>*>(field) = std::move(list);
  return 1;
}

}  // namespace carsim
