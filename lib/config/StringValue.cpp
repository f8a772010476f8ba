/*
 * Implements script strings over pool-allocated text, with one static byte standing for empty
 * text. Constructors and Add keep empty text on that byte, so pointer comparison tells the
 * destructor whether there is a block to free. Conversions to numbers accept the whole text or
 * return a marker value, and comparisons go by the right operand's text.
 */
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "lib/config/SymbolName.h"
#include "lib/config/Value.h"

static_assert(sizeof(StringValue) <= 24, "a string value fits the pool's 24-byte class");

char* StringValue::emptyText() {
  static char empty[1] = {'\0'};
  return empty;
}

StringValue::StringValue(const char* text)
    : text_(text && text[0] ? configPoolCopy(text) : emptyText()) {}

StringValue::StringValue(const rt::string& text)
    : text_(text.empty() ? emptyText() : configPoolCopy(text.c_str())) {}

// Takes over the pool block without copying; an empty one is freed at once and replaced by the
// shared byte.
StringValue::StringValue(char* poolText, Adopt) : text_(poolText ? poolText : emptyText()) {
  if (text_ != emptyText() && text_[0] == '\0') {
    ConfigPool::free(text_);
    text_ = emptyText();
  }
}

bool StringValue::workOutName(uint32_t& hash) {
  uint32_t h = SymbolName::kHashBasis;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text_); *c; ++c) {
    if (*c == '*' || *c == '?' || *c == '[') {
      // The mark records that the text is a pattern; hash stays unset on this path.
      nameHash_ = kPatternMark;
      return false;
    }
    h = (h ^ *c) * SymbolName::kHashPrime;
  }
  // Hashes up to kPatternMark would be confused with the reserved values, so they are returned but
  // not cached.
  if (h > kPatternMark) nameHash_ = h;
  hash = h;
  return true;
}

StringValue::~StringValue() {
  if (text_ != emptyText()) ConfigPool::free(text_);
}

// One decimal integer after optional white space, and nothing after it.
int32_t StringValue::ToInt() {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text_);
  while (std::isspace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!std::isdigit(*p)) return kNoInt;
  int64_t magnitude = 0;
  while (std::isdigit(*p)) {
    // Growth stops past 2147483648, so the 64-bit magnitude cannot overflow, yet remaining digits
    // are still consumed: 99999999999 stops at 9999999999 and clamps to INT32_MAX.
    if (magnitude <= int64_t(INT32_MAX) + 1) magnitude = magnitude * 10 + (*p - '0');
    ++p;
  }
  if (*p != '\0') return kNoInt;
  int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

float StringValue::ToFloat() {
  char* end = nullptr;
  float value = std::strtof(text_, &end);
  if (end == text_ || *end != '\0') return kNoFloat;
  return value;
}

// Byte order, not numeric: "10" sorts before "9".
int StringValue::compare(Value* right) { return std::strcmp(text_, right->ToString()); }

Value* StringValue::Eq(Value* r) { return new IntValue(compare(r) == 0); }
Value* StringValue::Ne(Value* r) { return new IntValue(compare(r) != 0); }
Value* StringValue::Lt(Value* r) { return new IntValue(compare(r) < 0); }
Value* StringValue::Gt(Value* r) { return new IntValue(compare(r) > 0); }
Value* StringValue::Lte(Value* r) { return new IntValue(compare(r) <= 0); }
Value* StringValue::Gte(Value* r) { return new IntValue(compare(r) >= 0); }

Value* StringValue::Add(Value* right) {
  const char* tail = right->ToString();
  std::size_t a = std::strlen(text_), b = std::strlen(tail);
  if (a + b == 0) return new StringValue(emptyText(), Adopt{});
  char* text = static_cast<char*>(ConfigPool::alloc(a + b + 1));
  std::memcpy(text, text_, a);
  // The extra byte copies the terminator.
  std::memcpy(text + a, tail, b + 1);
  return new StringValue(text, Adopt{});
}
