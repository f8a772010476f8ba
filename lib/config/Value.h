// The values of the configuration language. Every datum a script handles is a
// reference-counted Value whose class is its kind; operators are virtual
// operations of the left operand and report what they cannot do by returning
// an ErrorValue.
#pragma once

#include "lib/util/Numeric.h"

#include <cstdint>

#include "lib/config/ConfigPool.h"
#include "lib/util/Containers.h"

class Symbol;

class Value : public ConfigPoolObject {
 public:
  // The marks of a value without a number.
  static constexpr int32_t kNoInt = 2147483647;
  static constexpr float kNoFloat = 3.4028235e38f;
  static constexpr const char* kNoText = "ILLEGAL STRING VALUE";

  Value() = default;
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  virtual ~Value() = default;

  // No kind changes the counting, so calls through any pointer go straight to it.
  virtual int32_t AddRef(int32_t n) final { return refCount_ += n; }
  // Destroys the value when the count reaches 0 or below; returns the new count.
  virtual int32_t Release(int32_t n) final {
    int32_t count = refCount_ -= n;
    if (count <= 0) destroyUnlessShared();
    return count;
  }
  virtual const char* TypeName() const = 0;

  virtual bool IsError() const { return false; }
  virtual bool IsTrue() const { return false; }
  virtual bool IsString() const { return false; }
  virtual bool IsInt() const { return false; }
  virtual bool IsFloat() const { return false; }
  virtual bool IsTime() const { return false; }
  virtual bool IsArray() const { return false; }
  virtual bool IsReference() const { return false; }
  virtual bool IsSymbol() const { return false; }
  virtual bool IsMultiSymbol() const { return false; }
  virtual bool IsARef() const { return false; }
  virtual bool IsNull() const final { return this == shared_[0]; }
  virtual bool IsNullLiteral() const final { return this == shared_[1]; }

  // The value's text; belongs to the value or to a buffer of its kind that the
  // next ToString of that kind overwrites.
  virtual const char* ToString() { return kNoText; }
  virtual int32_t ToInt() { return kNoInt; }
  virtual float ToFloat() { return kNoFloat; }

  virtual Value* Neg();
  virtual Value* Not();
  virtual Value* LogNot();
  virtual Value* Eq(Value* right);
  virtual Value* Ne(Value* right);
  virtual Value* Lt(Value* right);
  virtual Value* Gt(Value* right);
  virtual Value* Lte(Value* right);
  virtual Value* Gte(Value* right);
  virtual Value* Add(Value* right);
  virtual Value* Sub(Value* right);
  virtual Value* Mul(Value* right);
  virtual Value* Div(Value* right);
  virtual Value* Rem(Value* right);
  virtual Value* Shl(Value* right);
  virtual Value* Shr(Value* right);
  virtual Value* And(Value* right);
  virtual Value* Or(Value* right);
  virtual Value* Xor(Value* right);
  virtual Value* LogAnd(Value* right);
  virtual Value* LogOr(Value* right);
  virtual Value* Assign(Value* value);
  virtual Value* Eval();

  int32_t refCount() const { return refCount_; }
  // Whether the one reference the caller holds is the only one: nobody else
  // can see the value (the shared null values are never alone).
  bool heldAlone() const { return refCount_ == 1 && this != shared_[0] && this != shared_[1]; }

 protected:
  // The error of an operator this kind does not define ("+", "<<" ...).
  Value* undefinedOperator(const char* op);

 private:
  friend Value* nullValue();
  friend Value* nullLiteral();
  // The shared null values once made (nullValue, then nullLiteral).
  static Value* shared_[2];
  static Value* makeShared(int which);
  // The shared null values survive a holder that releases them once too often.
  void destroyUnlessShared() {
    if (this != shared_[0] && this != shared_[1]) delete this;
  }
  int32_t refCount_ = 0;
};

class ErrorValue : public Value {
 public:
  // printf-style; the text is cut at 255 characters.
  explicit ErrorValue(const char* format, ...) __attribute__((format(printf, 2, 3)));
  ErrorValue(const ErrorValue& other);
  ~ErrorValue() override;
  const char* TypeName() const override { return "ErrorValue"; }
  bool IsError() const override { return true; }
  virtual const char* Message() const { return message_; }

 private:
  char* message_;
};

class StringValue : public Value {
 public:
  struct Adopt {};
  explicit StringValue(const char* text);
  explicit StringValue(const rt::string& text);
  // Takes over a text the caller built in a pool block.
  StringValue(char* poolText, Adopt);
  ~StringValue() override;
  const char* TypeName() const override { return "StringValue"; }
  bool IsTrue() const override { return text_[0] != '\0'; }
  bool IsString() const override { return true; }
  const char* ToString() override { return text_; }
  int32_t ToInt() override;
  float ToFloat() override;
  Value* Eq(Value* right) override;
  Value* Ne(Value* right) override;
  Value* Lt(Value* right) override;
  Value* Gt(Value* right) override;
  Value* Lte(Value* right) override;
  Value* Gte(Value* right) override;
  Value* Add(Value* right) override;

  // The one empty text that every empty StringValue shares.
  static char* emptyText();
  // Whether the text is a plain name, without a pattern's characters, and its
  // SymbolName::hash; worked out on first use.
  bool plainName(uint32_t& hash) {
    if (nameHash_ > kPatternMark) {
      hash = nameHash_;
      return true;
    }
    return nameHash_ != kPatternMark && workOutName(hash);
  }

 private:
  // nameHash_ until worked out (also kept for the rare name that hashes to it),
  // and for a pattern.
  static constexpr uint32_t kNotWorkedOut = 0;
  static constexpr uint32_t kPatternMark = 1;
  int compare(Value* right);
  bool workOutName(uint32_t& hash);
  // In the base's tail padding: the value stays 24 bytes.
  uint32_t nameHash_ = kNotWorkedOut;
  char* text_;
};

class IntValue : public Value {
 public:
  explicit IntValue(int32_t value) : value_(value) {}
  const char* TypeName() const override { return "IntValue"; }
  bool IsTrue() const override { return value_ != 0; }
  bool IsInt() const override { return true; }
  const char* ToString() override;
  int32_t ToInt() override { return value_; }
  float ToFloat() override { return float(value_); }
  Value* Neg() override;
  Value* Not() override;
  Value* LogNot() override;
  Value* Eq(Value* right) override;
  Value* Ne(Value* right) override;
  Value* Lt(Value* right) override;
  Value* Gt(Value* right) override;
  Value* Lte(Value* right) override;
  Value* Gte(Value* right) override;
  Value* Add(Value* right) override;
  Value* Sub(Value* right) override;
  Value* Mul(Value* right) override;
  Value* Div(Value* right) override;
  Value* Rem(Value* right) override;
  Value* Shl(Value* right) override;
  Value* Shr(Value* right) override;
  Value* And(Value* right) override;
  Value* Or(Value* right) override;
  Value* Xor(Value* right) override;
  int32_t value() const { return value_; }
  // Gives a value that nobody else holds a new number (the machine's own
  // results, reused in place of a new value).
  void reuse(int32_t value) { value_ = value; }

 private:
  int32_t value_;
};

// Floats and times share their rules; a time keeps its kind through arithmetic.
class FloatValue : public Value {
 public:
  explicit FloatValue(float value) : value_(value) {}
  const char* TypeName() const override { return "FloatValue"; }
  bool IsTrue() const override { return value_ != 0.0f; }
  bool IsFloat() const override { return true; }
  const char* ToString() override;
  int32_t ToInt() override;
  float ToFloat() override { return value_; }
  Value* Neg() override;
  Value* Not() override;
  Value* LogNot() override;
  Value* Eq(Value* right) override;
  Value* Ne(Value* right) override;
  Value* Lt(Value* right) override;
  Value* Gt(Value* right) override;
  Value* Lte(Value* right) override;
  Value* Gte(Value* right) override;
  Value* Add(Value* right) override;
  Value* Sub(Value* right) override;
  Value* Mul(Value* right) override;
  Value* Div(Value* right) override;
  Value* Rem(Value* right) override;
  Value* Shl(Value* right) override;
  Value* Shr(Value* right) override;
  Value* And(Value* right) override;
  Value* Or(Value* right) override;
  Value* Xor(Value* right) override;
  float value() const { return value_; }
  // IntValue::reuse for a float.
  void reuse(float value) { value_ = value; }

 protected:
  enum class Op { Add, Sub, Mul, Div, Rem };
  // The result kind of an arithmetic operator with this right operand.
  virtual Value* makeResult(float result, Value* right);
  Value* arithmetic(Op op, Value* right);
  float value_;
};

class TimeValue : public FloatValue {
 public:
  explicit TimeValue(float seconds) : FloatValue(seconds) {}
  const char* TypeName() const override { return "TimeValue"; }
  bool IsFloat() const override { return false; }
  bool IsTime() const override { return true; }
  const char* ToString() override;
  Value* Neg() override;
  float seconds() const { return value_; }

 protected:
  Value* makeResult(float result, Value* right) override;
};

class ArrayValue : public Value {
 public:
  explicit ArrayValue(int32_t reserve = 0);
  // The n values (n >= 0) in a table of exactly n slots, taking over one
  // reference on each from the caller.
  ArrayValue(Value* const* values, int32_t n) {
    if (n > 0) {
      elements_ = static_cast<Value**>(ConfigPool::alloc(std::size_t(n) * sizeof(Value*)));
      if (!elements_) {
        takeElements(values, n);
        return;
      }
      for (int32_t i = 0; i < n; ++i) elements_[i] = values[i];
      count_ = capacity_ = n;
    }
  }
  ~ArrayValue() override;
  const char* TypeName() const override { return "ArrayValue"; }
  bool IsTrue() const override { return count_ > 0; }
  bool IsArray() const override { return true; }
  const char* ToString() override;
  Value* Eq(Value* right) override;
  Value* Ne(Value* right) override;
  // Appends the right operand to this array and returns this array.
  Value* Add(Value* right) override;

  virtual int32_t Size() const { return count_; }
  // The element (no reference added), or an ErrorValue outside the array.
  virtual Value* Get(int32_t index);
  // Stores value at index, growing the array with nullValue; returns value or an ErrorValue.
  virtual Value* Set(int32_t index, Value* value);
  virtual void Append(Value* value);
  virtual bool Equals(ArrayValue* other);

  // Appends the n values, taking over one reference on each from the caller.
  void takeElements(Value* const* values, int32_t n);
  // Grows the element table to exactly n slots; false when it cannot be allocated.
  bool reserve(int32_t n);
  int32_t capacity() const { return capacity_; }

 private:
  void appendText(rt::string& out);
  Value** elements_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

class SymbolValue : public Value {
 public:
  explicit SymbolValue(Symbol* symbol) : symbol_(symbol) {}
  const char* TypeName() const override { return "SymbolValue"; }
  bool IsTrue() const override { return symbol_ != nullptr; }
  bool IsReference() const override { return true; }
  bool IsSymbol() const override { return true; }
  const char* ToString() override;
  Value* Eq(Value* right) override;
  Value* Ne(Value* right) override;
  Value* Assign(Value* value) override;
  Value* Eval() override;
  virtual Symbol* GetSymbol() const { return symbol_; }

 private:
  Symbol* symbol_;
};

// The symbols a wildcard member name matched; assigning sets every one.
class MultiSymbolValue : public Value {
 public:
  explicit MultiSymbolValue(const rt::vector<Symbol*>& symbols);
  const char* TypeName() const override { return "MultiSymbolValue"; }
  bool IsReference() const override { return true; }
  bool IsSymbol() const override { return true; }
  bool IsMultiSymbol() const override { return true; }
  const char* ToString() override { return "<Multiple symbols>"; }
  Value* Assign(Value* value) override;
  virtual const rt::vector<Symbol*>& GetSymbols() const { return symbols_; }

 private:
  rt::vector<Symbol*> symbols_;
};

class ARefValue : public Value {
 public:
  ARefValue(ArrayValue* array, int32_t index);
  ~ARefValue() override;
  const char* TypeName() const override { return "ARefValue"; }
  bool IsReference() const override { return true; }
  bool IsARef() const override { return true; }
  const char* ToString() override { return "<Aref>"; }
  Value* Eq(Value* right) override;
  Value* Ne(Value* right) override;
  Value* Assign(Value* value) override;
  Value* Eval() override;
  ArrayValue* array() const { return array_; }
  int32_t index() const { return index_; }

 private:
  ArrayValue* array_;
  int32_t index_;
};

// The shared value that means "no value is set", and the value of the literal
// null. Both are IntValue 0 and are never released.
inline Value* nullValue() { return Value::shared_[0] ? Value::shared_[0] : Value::makeShared(0); }
inline Value* nullLiteral() { return Value::shared_[1] ? Value::shared_[1] : Value::makeShared(1); }

