// Helpers of the configuration tests: values of every kind, and a text that
// names a result's kind and its text.
#pragma once

#include <string>

#include "lib/config/ConfigPool.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"

namespace configtest {

// "IntValue 3", "ErrorValue Divide by zero"; releases a result nobody holds.
inline std::string describe(Value* v) {
  std::string text = std::string(v->TypeName()) + " " + (v->IsError() ? static_cast<ErrorValue*>(v)->Message() : v->ToString());
  if (v->refCount() == 0) {
    v->AddRef(1);
    v->Release(1);
  }
  return text;
}

// Blocks in use over every class: equal before and after a test that leaks
// nothing, even when the pool grows in between.
inline uint64_t usedPoolBlocks() {
  uint64_t n = 0;
  for (int i = 0; i < ConfigPool::classCount(); ++i) n += ConfigPool::capacity(i) - ConfigPool::freeBlocks(i);
  return n;
}

// A value held for the length of a scope.
class Held {
 public:
  explicit Held(Value* v) : v_(v) { v_->AddRef(1); }
  ~Held() { v_->Release(1); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Value* operator->() const { return v_; }
  Value* get() const { return v_; }
  operator Value*() const { return v_; }

 private:
  Value* v_;
};

inline ArrayValue* arrayOf(std::initializer_list<Value*> elements) {
  ArrayValue* a = new ArrayValue(0);
  for (Value* e : elements) a->Append(e);
  return a;
}

}  // namespace configtest
