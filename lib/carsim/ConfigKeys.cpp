#include "lib/carsim/ConfigKeys.h"

#include <utility>

#include "lib/config/ValueConversion.h"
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

}  // namespace

InstanceVariable* flagKey(const char* name, std::size_t offset) {
  static FlagConverter* converter = new FlagConverter;
  return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), converter, nullValue());
}

int StepTableConverter::convertValue(Value* value, void* field) {
  auto& table = *static_cast<rt::vector<int>*>(field);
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
