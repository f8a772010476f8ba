/*
 * Implements the script's array value as a growing table of reference-counted Value pointers. The
 * array holds one reference to each element from the moment it is stored until it is replaced or
 * the array is destroyed. Append and Set enlarge the table through reserve, which enforces the
 * size limit. Comparison and printing recurse into nested arrays and use the shared lists of
 * active arrays to stop at cycles.
 */
#include <algorithm>
#include <cstring>
#include <utility>

#include "lib/config/Value.h"

namespace {

// Arrays being printed or compared right now: an array that contains itself
// is written as {...} and compares equal where the comparison comes round again.
rt::vector<const ArrayValue*>& printing() {
  // Never destroyed, so it can still be used while other static objects are being torn down.
  static rt::vector<const ArrayValue*>& list = *new rt::vector<const ArrayValue*>;
  return list;
}

rt::vector<std::pair<const ArrayValue*, const ArrayValue*>>& comparing() {
  static auto& list = *new rt::vector<std::pair<const ArrayValue*, const ArrayValue*>>;
  return list;
}

// Keeps the table's size in bytes within a signed 32-bit number: 268435455 elements with 8-byte
// pointers.
constexpr int64_t kMaxCapacity = 0x7fffffff / int64_t(sizeof(Value*));

}  // namespace

ArrayValue::ArrayValue(int32_t reserveCount) {
  if (reserveCount > 0) reserve(reserveCount);
}

ArrayValue::~ArrayValue() {
  for (int32_t i = count_ - 1; i >= 0; --i) elements_[i]->Release(1);
  ConfigPool::free(elements_);
}

// The old table is freed after the new one is filled, so a failure leaves the array as it was.
bool ArrayValue::reserve(int32_t n) {
  if (n < 0 || n > kMaxCapacity) return false;
  Value** table = static_cast<Value**>(ConfigPool::alloc(std::size_t(n) * sizeof(Value*)));
  if (!table && n > 0) return false;
  if (count_ > 0) std::memcpy(table, elements_, std::size_t(std::min(count_, n)) * sizeof(Value*));
  ConfigPool::free(elements_);
  elements_ = table;
  capacity_ = n;
  return true;
}

void ArrayValue::Append(Value* value) {
  if (count_ == capacity_) {
    int64_t grown = capacity_ == 0 ? 4 : std::min<int64_t>(int64_t(capacity_) * 2, kMaxCapacity);
    // A table that cannot grow any more takes no further element.
    if (grown == capacity_ || !reserve(int32_t(grown))) return;
  }
  value->AddRef(1);
  elements_[count_++] = value;
}

// Takes over the caller's references. The copy moves them as they are; the loop lets Append add
// one and then drops the caller's.
void ArrayValue::takeElements(Value* const* values, int32_t n) {
  if (n > 0 && capacity_ - count_ >= n) {
    std::memcpy(elements_ + count_, values, std::size_t(n) * sizeof(Value*));
    count_ += n;
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    Append(values[i]);
    values[i]->Release(1);
  }
}

Value* ArrayValue::Get(int32_t index) {
  if (index < 0 || index >= count_) return new ErrorValue("Index %d out of bounds", index);
  return elements_[index];
}

// Writing past the end fills the gap with nulls: index 5 of an empty array makes capacity 8 and
// count 6.
Value* ArrayValue::Set(int32_t index, Value* value) {
  if (index < 0) return new ErrorValue("Index %d out of bounds", index);
  if (index >= count_) {
    if (index >= capacity_) {
      int64_t capacity = capacity_ == 0 ? 4 : capacity_;
      while (capacity <= index) capacity *= 2;
      if (capacity > kMaxCapacity || !reserve(int32_t(capacity)))
        return new ErrorValue("Index %d out of bounds", index);
    }
    Value* filler = nullValue();
    for (int32_t i = count_; i <= index; ++i) {
      filler->AddRef(1);
      elements_[i] = filler;
    }
    count_ = index + 1;
  }
  // AddRef comes before Release so that storing an element over itself cannot free it.
  value->AddRef(1);
  elements_[index]->Release(1);
  elements_[index] = value;
  return value;
}

bool ArrayValue::Equals(ArrayValue* other) {
  if (count_ != other->count_) return false;
  auto& active = comparing();
  std::pair<const ArrayValue*, const ArrayValue*> key(this, other);
  if (std::find(active.begin(), active.end(), key) != active.end()) return true;
  active.push_back(key);
  bool equal = true;
  for (int32_t i = 0; i < count_ && equal; ++i) {
    Value* different = elements_[i]->Ne(other->elements_[i]);
    equal = !different->IsTrue();
    // Taking and dropping a reference frees the temporary that Ne returned.
    different->AddRef(1);
    different->Release(1);
  }
  active.pop_back();
  return equal;
}

Value* ArrayValue::Eq(Value* right) {
  return new IntValue(right->IsArray() && Equals(static_cast<ArrayValue*>(right)) ? 1 : 0);
}

Value* ArrayValue::Ne(Value* right) {
  return new IntValue(right->IsArray() && Equals(static_cast<ArrayValue*>(right)) ? 0 : 1);
}

// Appends in place and returns this same array, so the left operand is changed.
Value* ArrayValue::Add(Value* right) {
  Append(right);
  return this;
}

void ArrayValue::appendText(rt::string& out) {
  auto& active = printing();
  if (std::find(active.begin(), active.end(), this) != active.end()) {
    out += "{...}";
    return;
  }
  active.push_back(this);
  out += '{';
  for (int32_t i = 0; i < count_; ++i) {
    if (i) out += ',';
    Value* e = elements_[i];
    if (e->IsArray()) {
      static_cast<ArrayValue*>(e)->appendText(out);
    } else if (e->IsString()) {
      out += '"';
      out += e->ToString();
      out += '"';
    } else {
      out += e->ToString();
    }
  }
  out += '}';
  active.pop_back();
}

// The returned pointer lasts until the next call on any array. Nested arrays go through appendText
// and leave the buffer alone.
const char* ArrayValue::ToString() {
  static rt::string& buffer = *new rt::string;
  rt::string text;
  appendText(text);
  buffer = text;
  return buffer.c_str();
}
