/*
 * Supplies the script language's built-in functions and enters them into each global scope. Every
 * handler has the same signature, with a scope, an argument count and an argument table, and
 * returns a Value. Wrong argument counts are reported as an ErrorValue result, not by an
 * exception. A table pairs script names with handlers, and registerBuiltinFunctions wraps its
 * entries as ExternalFunction objects; a static initializer hands that function to the scope
 * builder list.
 */
#include "lib/config/BuiltinFunctions.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "console/ee/Console.h"
#include "console/ee/Random.h"
#include "lib/config/Constant.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"

// extern gives the constant external linkage, so another file can refer to it. When linking from a
// static library, such a reference pulls in this object file and with it the registration at
// program start.
extern const int builtinFunctionsLinked = 1;

namespace {

using Args = Value**;

// A missing first argument reads as the null value.
Value* first(int32_t n, Args args) { return n >= 1 ? args[0] : nullValue(); }

// The texts of the arguments from `from` on, a symbol as "(symbol)".
rt::string compose(int32_t n, Args args, int32_t from) {
  // Arrays and numbers are added through their own ToString; symbols are not evaluated.
  rt::string text;
  for (int32_t i = from; i < n; ++i) text += args[i]->IsSymbol() ? "(symbol)" : args[i]->ToString();
  return text;
}

Value* defined(Scope*, int32_t n, Args args) { return new IntValue(first(n, args)->IsNull() ? 0 : 1); }

Value* getenvHandler(Scope*, int32_t, Args) { return nullValue(); }

// The message is composed and dropped: these have no visible effect.
Value* info(Scope*, int32_t n, Args args) {
  // The level is required but left out of the text, which starts at argument 1. The result still
  // counts it.
  if (n < 1) return new ErrorValue("info() requires a level");
  rt::string text = compose(n, args, 1);
  (void)text;
  return new IntValue(n);
}

Value* warn(Scope*, int32_t n, Args args) {
  rt::string text = compose(n, args, 0);
  (void)text;
  return new IntValue(n);
}

// Strings count up to their first zero byte and arrays by elements; whatever else is passed has
// length 1.
Value* length(Scope*, int32_t n, Args args) {
  Value* x = first(n, args);
  if (x->IsString()) return new IntValue(static_cast<int32_t>(std::strlen(x->ToString())));
  if (x->IsArray()) return new IntValue(static_cast<ArrayValue*>(x)->Size());
  return new IntValue(1);
}

// The run [from, from + count) of a sequence of `size` items, clamped to it;
// a count of -1 runs to the end, any other negative count is empty.
struct Run {
  // Half-open: begin is included, end is not, so begin == end is an empty run.
  int64_t begin;
  int64_t end;
};
// With size 5, from 3 and count 4 give [3, 5), and from 9 gives the empty [5, 5). A negative start
// becomes 0 without shortening the count. The sums are done in 64 bits, so a large count cannot
// overflow before it is clamped.
Run clampRun(int64_t size, int64_t from, int64_t count) {
  int64_t begin = from < 0 ? 0 : (from > size ? size : from);
  int64_t end;
  if (count == -1)
    end = size;
  else if (count < 0)
    end = begin;
  else
    end = begin + count > size ? size : begin + count;
  return {begin, end};
}

// Builds a new value and leaves the argument unchanged. Without a length one item goes:
// remove("abcde", 1) is "acde", and with length 2 it is "ade".
Value* remove(Scope*, int32_t n, Args args) {
  if (n != 2 && n != 3) return new ErrorValue("usage: remove(what,from[,length])");
  Value* what = args[0];
  int32_t from = args[1]->ToInt();
  int32_t count = n == 3 ? args[2]->ToInt() : 1;
  if (what->IsString()) {
    rt::string text = what->ToString();
    Run run = clampRun(static_cast<int64_t>(text.size()), from, count);
    text.erase(static_cast<std::size_t>(run.begin), static_cast<std::size_t>(run.end - run.begin));
    return new StringValue(text);
  }
  if (what->IsArray()) {
    ArrayValue* source = static_cast<ArrayValue*>(what);
    Run run = clampRun(source->Size(), from, count);
    // Append takes its own references, so the new array shares the kept elements with the source.
    ArrayValue* result = new ArrayValue(0);
    for (int32_t i = 0; i < source->Size(); ++i)
      if (i < run.begin || i >= run.end) result->Append(source->Get(i));
    return result;
  }
  return new ErrorValue("what what must a string or array");
}

Value* substr(Scope*, int32_t n, Args args) {
  if (n != 2 && n != 3) return new ErrorValue("substr(string, start [, len])");
  rt::string text = args[0]->ToString();
  int32_t start = args[1]->ToInt();
  // A missing length becomes -1, which clampRun reads as up to the end.
  int32_t count = n == 3 ? args[2]->ToInt() : -1;
  Run run = clampRun(static_cast<int64_t>(text.size()), start, count);
  return new StringValue(text.substr(static_cast<std::size_t>(run.begin), static_cast<std::size_t>(run.end - run.begin)));
}

Value* strfind(Scope*, int32_t n, Args args) {
  if (n != 2 && n != 3) return new ErrorValue("strfind(string, substring, [startingpos])");
  // Copied before the second ToString call, because two arrays would return the same static
  // buffer.
  rt::string text = args[0]->ToString();
  rt::string part = args[1]->ToString();
  int32_t start = n == 3 ? args[2]->ToInt() : 0;
  if (start < 0) start = 0;
  // A start equal to the size is still searched; one beyond it gives -1. strfind("abcabc", "bc",
  // 2) is 4.
  if (static_cast<std::size_t>(start) > text.size()) return new IntValue(-1);
  std::size_t at = text.find(part, static_cast<std::size_t>(start));
  return new IntValue(at == rt::string::npos ? -1 : static_cast<int32_t>(at));
}

Value* print(Scope*, int32_t n, Args args) {
  std::ostream& out = ee::consoleOut();
  for (int32_t i = 0; i < n; ++i) {
    Value* v = args[i];
    Symbol* symbol = v->IsSymbol() && !v->IsMultiSymbol() ? static_cast<SymbolValue*>(v)->GetSymbol() : nullptr;
    if (symbol) {
      // printValue writes the symbol itself, so text already queued here is flushed first to keep
      // the order.
      out << std::flush;
      symbol->printValue(0);
    } else {
      out << v->ToString();
    }
  }
  out << '\n' << std::flush;
  return new IntValue(n);
}

// The runtime's rand() converted to single precision rounding toward zero,
// times 2^-31: in [0, 1).
Value* random(Scope*, int32_t, Args) {
  uint32_t r = static_cast<uint32_t>(ee::rand()) & 0x7FFFFFFFu;
  // Drops low bits until 24 remain, as many as a float holds, so the conversion is exact.
  // 0x7FFFFFFF becomes 0x7FFFFF80 and gives 0.99999994; rounded to nearest it would give 1.
  int shift = 0;
  while ((r >> shift) >= (1u << 24)) ++shift;
  r = (r >> shift) << shift;
  return new FloatValue(static_cast<float>(r) * 0x1p-31f);
}

Value* isarray(Scope*, int32_t n, Args args) { return new IntValue(first(n, args)->IsArray() ? 1 : 0); }
Value* isstring(Scope*, int32_t n, Args args) { return new IntValue(first(n, args)->IsString() ? 1 : 0); }

Value* asc(Scope*, int32_t n, Args args) {
  if (n != 1) return new ErrorValue("Wrong number of arguments");
  const char* text = args[0]->ToString();
  if (text[0] == '\0' || text[1] != '\0') return new ErrorValue("asc(): must be a string of length one");
  // The character code is signed: byte 200 yields -56.
  return new IntValue(static_cast<int8_t>(text[0]));
}

Value* chr(Scope*, int32_t n, Args args) {
  if (n != 1) return new ErrorValue("Wrong number of arguments");
  // Just the low byte counts, so 321 gives "A" and -56 gives byte 200 again, which undoes asc. A
  // code of 0 gives an empty string.
  char text[2] = {static_cast<char>(args[0]->ToInt() & 0xFF), '\0'};
  return new StringValue(text);
}

// The function is a template argument, so each use is a distinct plain function that fits the
// Handler type.
template <float (*F)(float)>
Value* math1(Scope*, int32_t n, Args args) {
  if (n != 1) return new ErrorValue("Incorrect number of arguments.");
  return new FloatValue(F(args[0]->ToFloat()));
}

template <float (*F)(float, float)>
Value* math2(Scope*, int32_t n, Args args) {
  if (n != 2) return new ErrorValue("Incorrect number of arguments.");
  return new FloatValue(F(args[0]->ToFloat(), args[1]->ToFloat()));
}

// These wrappers have one exact signature each, as the math1 and math2 template parameters
// require.
float sine(float x) { return ::sinf(x); }
float cosine(float x) { return ::cosf(x); }
float tangent(float x) { return ::tanf(x); }
float arcSine(float x) { return ::asinf(x); }
float arcCosine(float x) { return ::acosf(x); }
float arcTangent(float x) { return ::atanf(x); }
float arcTangent2(float y, float x) { return ::atan2f(y, x); }
float power(float base, float exponent) { return ::powf(base, exponent); }
float squareRoot(float x) { return ::sqrtf(x); }
float absolute(float x) { return ::fabsf(x); }

Value* trunc(Scope*, int32_t n, Args args) {
  if (n != 1) return new ErrorValue("Incorrect number of arguments.");
  return new IntValue(truncateToInt(args[0]->ToFloat()));
}

// Changes the letters A to Z alone. A value that is not a string is taken as a character code:
// toupper(97) gives 65, and toupper(48) stays 48.
template <bool Upper>
Value* changeCase(Scope*, int32_t n, Args args) {
  if (n != 1) return new ErrorValue("Incorrect number of arguments.");
  const char from = Upper ? 'a' : 'A';
  const int delta = Upper ? -32 : 32;
  Value* x = args[0];
  if (x->IsString()) {
    rt::string text = x->ToString();
    for (char& c : text)
      if (c >= from && c <= from + 25) c = static_cast<char>(c + delta);
    return new StringValue(text);
  }
  int32_t c = x->ToInt();
  return new IntValue(c >= from && c <= from + 25 ? c + delta : c);
}

Value* addconst(Scope*, int32_t n, Args args) {
  if (n != 2) return new ErrorValue("Incorrect number of arguments.");
  // The constant goes into the global scope whatever scope the call came from, and the result is a
  // symbol for it, not its value.
  Constant* constant = new Constant(SymbolName(args[0]->ToString()), args[1]);
  return new SymbolValue(getGlobalScope()->add(constant));
}

struct Entry {
  const char* name;
  ExternalFunction::Handler handler;
};

// Some names share a handler: "error" acts as "warn", and the forms with a trailing f match those
// without.
const Entry kBuiltins[] = {
    {"defined", defined},
    {"getenv", getenvHandler},
    {"info", info},
    {"warn", warn},
    {"error", warn},
    {"length", length},
    {"remove", remove},
    {"substr", substr},
    {"strfind", strfind},
    {"print", print},
    {"random", random},
    {"isarray", isarray},
    {"isstring", isstring},
    {"asc", asc},
    {"chr", chr},
    {"sin", math1<sine>},
    {"sinf", math1<sine>},
    {"cos", math1<cosine>},
    {"cosf", math1<cosine>},
    {"tan", math1<tangent>},
    {"tanf", math1<tangent>},
    {"asin", math1<arcSine>},
    {"asinf", math1<arcSine>},
    {"acos", math1<arcCosine>},
    {"acosf", math1<arcCosine>},
    {"atan", math1<arcTangent>},
    {"atanf", math1<arcTangent>},
    {"atan2", math2<arcTangent2>},
    {"atan2f", math2<arcTangent2>},
    {"pow", math2<power>},
    {"powf", math2<power>},
    {"sqrt", math1<squareRoot>},
    {"sqrtf", math1<squareRoot>},
    {"abs", math1<absolute>},
    {"fabs", math1<absolute>},
    {"fabsf", math1<absolute>},
    {"trunc", trunc},
    {"toupper", changeCase<true>},
    {"tolower", changeCase<false>},
    {"addconst", addconst},
};

// Enters the built-ins into every global scope, from the program's start on.
[[maybe_unused]] const bool kRegistered = (addGlobalScopeBuilder(registerBuiltinFunctions), true);

}  // namespace

// Creates fresh ExternalFunction objects on every call, so no two scopes share one.
void registerBuiltinFunctions(Scope* scope) {
  for (const Entry& entry : kBuiltins) scope->add(new ExternalFunction(SymbolName(entry.name), entry.handler));
}
