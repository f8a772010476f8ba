/*
 * Pins what the operators give for values of nine kinds, by table wherever the cases are regular.
 * The fixture makes a fresh right operand of a wanted kind, calls the operator through a member
 * pointer looked up by name, and compares the kind and text of the result with a string such as
 * "IntValue 10". Number kinds on the left come first, then strings, equality of the other kinds,
 * operators a kind lacks, unary and logical operators, and last the edge cases of arithmetic.
 * Several tables are indexed by Kind and others rely on a fixed column order, so a change to
 * either order must reach them all.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ValueTestSupport.h"
#include "lib/config/Constant.h"

using namespace configtest;

namespace {

// The order is shared with kKindNames and with the tables texts, defined and truth in the tests
// below, which are indexed by these numbers. kKinds is the count, not a kind, so a new kind goes
// before it and needs an entry at the same place in each table. A forgotten entry at the end
// compiles and reads as null, an empty set or false.
enum Kind { kError, kString, kInt, kFloat, kTime, kArray, kSymbol, kMulti, kARef, kKinds };
// Must match the kind names used in the error texts, since UndefinedOperatorsNameTheLeftKind and
// UnaryOperators build their expected messages from them.
const char* const kKindNames[] = {"ErrorValue", "StringValue", "IntValue", "FloatValue", "TimeValue",
                                  "ArrayValue", "SymbolValue", "MultiSymbolValue", "ARefValue"};

using Binary = Value* (Value::*)(Value*);
// The pointer is to a member of Value, so one table serves left operands of all kinds.
struct Operator {
  const char* name;
  const char* text;  // as it appears in the error
  Binary op;
};
const Operator kOperators[] = {
    {"Add", "+", &Value::Add},   {"Sub", "-", &Value::Sub},   {"Mul", "*", &Value::Mul},
    {"Div", "/", &Value::Div},   {"Rem", "%", &Value::Rem},   {"Shl", "<<", &Value::Shl},
    {"Shr", ">>", &Value::Shr},  {"And", "&", &Value::And},   {"Or", "|", &Value::Or},
    {"Xor", "^", &Value::Xor},   {"Eq", "==", &Value::Eq},    {"Ne", "!=", &Value::Ne},
    {"Lt", "<", &Value::Lt},     {"Gt", ">", &Value::Gt},     {"Lte", "<=", &Value::Lte},
    {"Gte", ">=", &Value::Gte},
};

// Linear search by name. An unknown name throws, so a misspelt operator in a test table fails that
// test instead of being passed over. The result refers into the static table and stays valid after
// the call.
const Operator& op(const std::string& name) {
  for (const Operator& o : kOperators)
    if (name == o.name) return o;
  throw std::runtime_error("no operator " + name);
}

class ValueOperators : public testing::Test {
 protected:
  // The fixture keeps its own reference to the variable, so it outlives the symbol values a test
  // makes and drops. The destructor gives that reference up once the locals of the test body are
  // gone.
  ValueOperators() : variable_(new Variable(SymbolName("x"), nullValue())) { variable_->addRef(1); }
  ~ValueOperators() override { variable_->release(1); }

  // One value of each kind, as the right operand: 3, 2.5, a time of 30 s, the
  // text 12, {1}, an error, the symbol x, a multiple symbol, an element reference.
  Value* make(Kind k) {
    // Each call makes a new value with no holder yet, so the caller puts it in a Held. Two arrays
    // made here have equal contents and two symbols name the same variable, so both pairs compare
    // equal. Two element references point into different arrays and so do not.
    switch (k) {
      case kError: return new ErrorValue("bad");
      case kString: return new StringValue("12");
      case kInt: return new IntValue(3);
      case kFloat: return new FloatValue(2.5f);
      case kTime: return new TimeValue(30.0f);
      case kArray: return arrayOf({new IntValue(1)});
      case kSymbol: return new SymbolValue(variable_);
      case kMulti: return new MultiSymbolValue(rt::vector<Symbol*>{variable_});
      case kARef: return new ARefValue(arrayOf({new IntValue(1)}), 0);
      default: return nullptr;
    }
  }

  // One operator with its expected results, in the column order described at checkRows.
  struct Row {
    const char* op;
    // The first four cells stand for one right operand each, the fifth for five kinds that must
    // all give the same result.
    const char* cells[5];
  };
  // Takes a function rather than a value because every single check gets a left operand of its
  // own.
  void checkRows(const std::function<Value*()>& makeLeft, const std::vector<Row>& rows);

  std::string apply(Value* left, const Operator& o, Kind right) {
    Held r(make(right));
    // The right operand stays held until the result has been described, as r is dropped only on
    // return.
    Value* result = (left->*o.op)(r);
    // An operator may hand back its left operand changed in place, as Add on an array does. That
    // is reported as "left" so that it can't be mistaken for a new value of the same text.
    if (result == left) return "left";
    return describe(result);
  }

  Variable* variable_;
};

// The number kinds against each kind of right operand. The columns are Int 3,
// Float 2.5, Time 30, String "12", and then every kind without a number (error,
// array, symbol, multiple symbol, reference: 2147483647 and 3.4028235e38 as
// numbers). A cell that names a kind alone checks the kind only.
void ValueOperators::checkRows(const std::function<Value*()>& makeLeft, const std::vector<Row>& rows) {
  const Kind columns[4] = {kInt, kFloat, kTime, kString};
  const Kind others[5] = {kError, kArray, kSymbol, kMulti, kARef};
  for (const Row& row : rows) {
    for (int c = 0; c < 5; ++c) {
      // Column 4 widens to the whole list of kinds without a number, so a row of five cells makes
      // nine checks.
      std::vector<Kind> rights = c < 4 ? std::vector<Kind>{columns[c]} : std::vector<Kind>(others, others + 5);
      for (Kind right : rights) {
        Held left(makeLeft());
        // Copied before the operator runs, so a failure message shows the operand as it was.
        std::string leftText = left->ToString();
        std::string got = apply(left, op(row.op), right);
        std::string want = row.cells[c];
        // A cell without a space, such as "TimeValue", cuts the result down to its first word. It
        // serves results whose digits are too long to be worth spelling out.
        if (want.find(' ') == std::string::npos) got = got.substr(0, got.find(' '));
        EXPECT_EQ(got, want) << left->TypeName() << " " << leftText << " " << row.op << " " << kKindNames[right];
      }
    }
  }
}

// The right operand decides the kind of an arithmetic result: 7 + 2.5 is a float, 7 * 30 s is the
// time 3:30 (210 s), and the text "12" counts as the integer 12. Shifts, bit operators and
// comparisons give an IntValue whatever the right kind.
TEST_F(ValueOperators, IntLeft) {
  // Bit operators cut 2.5 to 2, so 7 << 2 is 28. Shift counts use their low five bits and the
  // result keeps 32: 7 << 30 leaves -1073741824, and a count of 2147483647 acts as 31. In the last
  // column sums wrap, as 7 + 2147483647 = 2147483654, less 4294967296, is -2147483642.
  checkRows([] { return new IntValue(7); },
            {
                {"Add", {"IntValue 10", "FloatValue 9.500000", "TimeValue 37", "IntValue 19", "IntValue -2147483642"}},
                {"Sub", {"IntValue 4", "FloatValue 4.500000", "TimeValue -23", "IntValue -5", "IntValue -2147483640"}},
                {"Mul", {"IntValue 21", "FloatValue 17.500000", "TimeValue 3:30", "IntValue 84", "IntValue 2147483641"}},
                {"Div", {"IntValue 2", "FloatValue 2.800000", "TimeValue 0.233333", "IntValue 0", "IntValue 0"}},
                {"Rem", {"IntValue 1", "FloatValue 2.000000", "TimeValue 7", "IntValue 7", "IntValue 7"}},
                {"Shl", {"IntValue 56", "IntValue 28", "IntValue -1073741824", "IntValue 28672", "IntValue -2147483648"}},
                {"Shr", {"IntValue 0", "IntValue 1", "IntValue 0", "IntValue 0", "IntValue 0"}},
                {"And", {"IntValue 3", "IntValue 2", "IntValue 6", "IntValue 4", "IntValue 7"}},
                {"Or", {"IntValue 7", "IntValue 7", "IntValue 31", "IntValue 15", "IntValue 2147483647"}},
                {"Xor", {"IntValue 4", "IntValue 5", "IntValue 25", "IntValue 11", "IntValue 2147483640"}},
                {"Eq", {"IntValue 0", "IntValue 0", "IntValue 0", "IntValue 0", "IntValue 0"}},
                {"Ne", {"IntValue 1", "IntValue 1", "IntValue 1", "IntValue 1", "IntValue 1"}},
                {"Lt", {"IntValue 0", "IntValue 0", "IntValue 1", "IntValue 1", "IntValue 1"}},
                {"Gt", {"IntValue 1", "IntValue 1", "IntValue 0", "IntValue 0", "IntValue 0"}},
                {"Lte", {"IntValue 0", "IntValue 0", "IntValue 1", "IntValue 1", "IntValue 1"}},
                {"Gte", {"IntValue 1", "IntValue 1", "IntValue 0", "IntValue 0", "IntValue 0"}},
            });
}

// Arithmetic stays in floats here, even with an integer or a text on the right, and only a time on
// the right turns the result into a time.
TEST_F(ValueOperators, FloatLeft) {
  // The largest float printed with six decimals. Adding 7.5 to it changes nothing, as 7.5 is far
  // below its precision, while multiplying by 7.5 overflows to inf.
  const char* big = "FloatValue 340282346638528859811704183484516925440.000000";
  const char* minusBig = "FloatValue -340282346638528859811704183484516925440.000000";
  // The rows from Shl to Xor equal those of IntLeft because 7.5 is cut to 7 first. Comparisons do
  // use the fraction, though no cell here depends on it.
  checkRows([] { return new FloatValue(7.5f); },
            {
                {"Add", {"FloatValue 10.500000", "FloatValue 10.000000", "TimeValue 37.5", "FloatValue 19.500000", big}},
                {"Sub", {"FloatValue 4.500000", "FloatValue 5.000000", "TimeValue -22.5", "FloatValue -4.500000", minusBig}},
                {"Mul", {"FloatValue 22.500000", "FloatValue 18.750000", "TimeValue 3:45", "FloatValue 90.000000", "FloatValue inf"}},
                {"Div", {"FloatValue 2.500000", "FloatValue 3.000000", "TimeValue 0.25", "FloatValue 0.625000", "FloatValue 0.000000"}},
                {"Rem", {"FloatValue 1.500000", "FloatValue 0.000000", "TimeValue 7.5", "FloatValue 7.500000", "FloatValue 7.500000"}},
                {"Shl", {"IntValue 56", "IntValue 28", "IntValue -1073741824", "IntValue 28672", "IntValue -2147483648"}},
                {"Shr", {"IntValue 0", "IntValue 1", "IntValue 0", "IntValue 0", "IntValue 0"}},
                {"And", {"IntValue 3", "IntValue 2", "IntValue 6", "IntValue 4", "IntValue 7"}},
                {"Or", {"IntValue 7", "IntValue 7", "IntValue 31", "IntValue 15", "IntValue 2147483647"}},
                {"Xor", {"IntValue 4", "IntValue 5", "IntValue 25", "IntValue 11", "IntValue 2147483640"}},
                {"Eq", {"IntValue 0", "IntValue 0", "IntValue 0", "IntValue 0", "IntValue 0"}},
                {"Ne", {"IntValue 1", "IntValue 1", "IntValue 1", "IntValue 1", "IntValue 1"}},
                {"Lt", {"IntValue 0", "IntValue 0", "IntValue 1", "IntValue 1", "IntValue 1"}},
                {"Gt", {"IntValue 1", "IntValue 1", "IntValue 0", "IntValue 0", "IntValue 0"}},
                {"Lte", {"IntValue 0", "IntValue 0", "IntValue 1", "IntValue 1", "IntValue 1"}},
                {"Gte", {"IntValue 1", "IntValue 1", "IntValue 0", "IntValue 0", "IntValue 0"}},
            });
}

// A time on the left keeps arithmetic results times, even time by time: 90 s * 30 s gives 2700 s,
// shown as 45:00, and 90 s / 30 s gives the time 3, not a plain number.
TEST_F(ValueOperators, TimeLeft) {
  // Bit operators work on whole seconds, so 90 & 30 is 26. For 90 << 30 only bit 1 of 90 lands
  // inside 32 bits, at the sign, which gives -2147483648; shifted by 31 nothing is left, as 90 is
  // even. Sums with the largest float are checked by kind alone.
  checkRows([] { return new TimeValue(90.0f); },
            {
                {"Add", {"TimeValue 1:33", "TimeValue 1:32.5", "TimeValue 2:00", "TimeValue 1:42", "TimeValue"}},
                {"Sub", {"TimeValue 1:27", "TimeValue 1:27.5", "TimeValue 1:00", "TimeValue 1:18", "TimeValue"}},
                {"Mul", {"TimeValue 4:30", "TimeValue 3:45", "TimeValue 45:00", "TimeValue 18:00", "TimeValue"}},
                {"Div", {"TimeValue 30", "TimeValue 36", "TimeValue 3", "TimeValue 7.5", "TimeValue 0"}},
                {"Rem", {"TimeValue 0", "TimeValue 0", "TimeValue 0", "TimeValue 6", "TimeValue 1:30"}},
                {"Shl", {"IntValue 720", "IntValue 360", "IntValue -2147483648", "IntValue 368640", "IntValue 0"}},
                {"Shr", {"IntValue 11", "IntValue 22", "IntValue 0", "IntValue 0", "IntValue 0"}},
                {"And", {"IntValue 2", "IntValue 2", "IntValue 26", "IntValue 8", "IntValue 90"}},
                {"Or", {"IntValue 91", "IntValue 90", "IntValue 94", "IntValue 94", "IntValue 2147483647"}},
                {"Xor", {"IntValue 89", "IntValue 88", "IntValue 68", "IntValue 86", "IntValue 2147483557"}},
                {"Eq", {"IntValue 0", "IntValue 0", "IntValue 0", "IntValue 0", "IntValue 0"}},
                {"Ne", {"IntValue 1", "IntValue 1", "IntValue 1", "IntValue 1", "IntValue 1"}},
                {"Lt", {"IntValue 0", "IntValue 0", "IntValue 0", "IntValue 0", "IntValue 1"}},
                {"Gt", {"IntValue 1", "IntValue 1", "IntValue 1", "IntValue 1", "IntValue 0"}},
                {"Lte", {"IntValue 0", "IntValue 0", "IntValue 0", "IntValue 0", "IntValue 1"}},
                {"Gte", {"IntValue 1", "IntValue 1", "IntValue 1", "IntValue 1", "IntValue 0"}},
            });
}

// The text "ab" compares with and appends the right operand's text.
TEST_F(ValueOperators, StringLeft) {
  // The text of each kind's operand from make(), in Kind order. An error contributes its fixed
  // text, not its message "bad".
  const char* texts[kKinds] = {"ILLEGAL STRING VALUE", "12", "3", "2.500000", "30", "{1}", "x",
                               "<Multiple symbols>", "<Aref>"};
  for (int k = 0; k < kKinds; ++k) {
    Kind right = static_cast<Kind>(k);
    // One left operand goes through all seven operators, which works only because Add on a string
    // makes a new value and leaves "ab" as it was.
    Held left(new StringValue("ab"));
    bool less = k == kArray || k == kSymbol;  // "{" and "x" sort after "ab", every other text before it
    EXPECT_EQ(apply(left, op("Add"), right), std::string("StringValue ab") + texts[k]) << kKindNames[k];
    EXPECT_EQ(apply(left, op("Eq"), right), "IntValue 0") << kKindNames[k];
    EXPECT_EQ(apply(left, op("Ne"), right), "IntValue 1") << kKindNames[k];
    EXPECT_EQ(apply(left, op("Lt"), right), less ? "IntValue 1" : "IntValue 0") << kKindNames[k];
    EXPECT_EQ(apply(left, op("Lte"), right), less ? "IntValue 1" : "IntValue 0") << kKindNames[k];
    EXPECT_EQ(apply(left, op("Gt"), right), less ? "IntValue 0" : "IntValue 1") << kKindNames[k];
    EXPECT_EQ(apply(left, op("Gte"), right), less ? "IntValue 0" : "IntValue 1") << kKindNames[k];
  }
  // No text in the table equals "ab", so equality, and the equal case of Lte and Gte, need a pair
  // of their own.
  Held same(new StringValue("12"));
  EXPECT_EQ(apply(same, op("Eq"), kString), "IntValue 1");
  EXPECT_EQ(apply(same, op("Lte"), kString), "IntValue 1");
  EXPECT_EQ(apply(same, op("Gte"), kString), "IntValue 1");
}

// Arrays, symbols and element references compare by identity or contents.
TEST_F(ValueOperators, EqualityOfArraysSymbolsAndReferences) {
  Held array(arrayOf({new IntValue(1)}));
  Held symbol(new SymbolValue(variable_));
  // The plain pointer lets further references to this same array be made below. It stays valid as
  // long as ref, which holds the array.
  ArrayValue* shared = arrayOf({new IntValue(1)});
  Held ref(new ARefValue(shared, 0));
  for (int k = 0; k < kKinds; ++k) {
    Kind right = static_cast<Kind>(k);
    const char* same = "IntValue 1";
    const char* other = "IntValue 0";
    // The right array is another object with the same contents {1}, so this equality is by
    // contents.
    EXPECT_EQ(apply(array, op("Eq"), right), k == kArray ? same : other) << kKindNames[k];
    EXPECT_EQ(apply(array, op("Ne"), right), k == kArray ? other : same) << kKindNames[k];
    // Both symbol values are separate objects that name the fixture's variable, and that is what
    // makes them equal.
    EXPECT_EQ(apply(symbol, op("Eq"), right), k == kSymbol ? same : other) << kKindNames[k];
    EXPECT_EQ(apply(symbol, op("Ne"), right), k == kSymbol ? other : same) << kKindNames[k];
    // A reference equals only one to the same element of the same array.
    EXPECT_EQ(apply(ref, op("Eq"), right), other) << kKindNames[k];
  }
  Held sameRef(new ARefValue(shared, 0));
  // Index 1 lies past the end of {1}. Making and comparing a reference does not look the element
  // up, so this gives plain inequality and no error.
  Held otherIndex(new ARefValue(shared, 1));
  EXPECT_EQ(describe(ref->Eq(sameRef)), "IntValue 1");
  EXPECT_EQ(describe(ref->Ne(sameRef)), "IntValue 0");
  EXPECT_EQ(describe(ref->Eq(otherIndex)), "IntValue 0");
  // Two symbol values without a symbol count as equal.
  Held nullSymbol(new SymbolValue(nullptr));
  Held nullSymbol2(new SymbolValue(nullptr));
  EXPECT_EQ(describe(nullSymbol->Eq(nullSymbol2)), "IntValue 1");
}

// Every operator a kind does not define gives an error naming the left kind,
// whatever the right operand.
TEST_F(ValueOperators, UndefinedOperatorsNameTheLeftKind) {
  const std::set<std::string> all = {"Add", "Sub", "Mul", "Div", "Rem", "Shl", "Shr", "And",
                                     "Or",  "Xor", "Eq",  "Ne",  "Lt",  "Gt",  "Lte", "Gte"};
  // The operators each kind does define, in Kind order. The three number kinds define all of them
  // and so add no checks here. Giving a kind a new operator means adding its name to that kind's
  // set, or this test will expect an error.
  const std::set<std::string> defined[kKinds] = {
      {},                                           // error
      {"Add", "Eq", "Ne", "Lt", "Gt", "Lte", "Gte"},  // string
      all, all, all,
      {"Add", "Eq", "Ne"},  // array
      {"Eq", "Ne"},         // symbol
      {},                   // multiple symbol
      {"Eq", "Ne"},         // element reference
  };
  for (int l = 0; l < kKinds; ++l) {
    for (const Operator& o : kOperators) {
      if (defined[l].count(o.name)) continue;
      for (int r = 0; r < kKinds; ++r) {
        Held left(make(static_cast<Kind>(l)));
        // For Sub on a string the expected text is "ErrorValue Operator - not defined for
        // StringValue", the same for all nine right operands.
        EXPECT_EQ(apply(left, o, static_cast<Kind>(r)),
                  std::string("ErrorValue Operator ") + o.text + " not defined for " + kKindNames[l])
            << kKindNames[l] << " " << o.name << " " << kKindNames[r];
      }
    }
  }
}

TEST_F(ValueOperators, UnaryOperators) {
  struct Case {
    std::function<Value*()> make;
    const char* neg;
    const char* bitNot;
    const char* logNot;
  };
  const Case cases[] = {
      {[] { return new IntValue(7); }, "IntValue -7", "IntValue -8", "IntValue 0"},
      {[] { return new IntValue(0); }, "IntValue 0", "IntValue -1", "IntValue 1"},
      {[] { return new IntValue(INT32_MIN); }, "IntValue -2147483648", "IntValue 2147483647", "IntValue 0"},
      {[] { return new FloatValue(7.5f); }, "FloatValue -7.500000", "IntValue -8", "IntValue 0"},
      {[] { return new FloatValue(0.5f); }, "FloatValue -0.500000", "IntValue -1", "IntValue 1"},
      {[] { return new FloatValue(1e30f); }, "FloatValue", "IntValue -2147483648", "IntValue 0"},
      {[] { return new TimeValue(90.0f); }, "TimeValue -1:30", "IntValue -91", "IntValue 0"},
  };
  for (const Case& c : cases) {
    Held v(c.make());
    // Asserts nothing itself. It returns the described result, shortened to the kind when the
    // expected text names only a kind, and the caller compares.
    auto check = [](Value* result, std::string want) {
      std::string got = describe(result);
      if (want.find(' ') == std::string::npos) got = got.substr(0, got.find(' '));
      return got;
    };
    EXPECT_EQ(check(v->Neg(), c.neg), c.neg);
    EXPECT_EQ(check(v->Not(), c.bitNot), c.bitNot);
    EXPECT_EQ(check(v->LogNot(), c.logNot), c.logNot);
  }
  // Kinds that are not numbers refuse all three operators, with the sign in the message telling
  // which one was called.
  for (Kind k : {kError, kString, kArray, kSymbol, kMulti, kARef}) {
    Held v(make(k));
    std::string suffix = std::string(" not defined for ") + kKindNames[k];
    EXPECT_EQ(describe(v->Neg()), "ErrorValue Operator -" + suffix);
    EXPECT_EQ(describe(v->Not()), "ErrorValue Operator ~" + suffix);
    EXPECT_EQ(describe(v->LogNot()), "ErrorValue Operator !" + suffix);
  }
}

// LogAnd and LogOr are defined for every kind, on the truth of both operands.
TEST_F(ValueOperators, LogicalOperatorsOnTruth) {
  // In Kind order. The symbol is true because it names a variable and the array because it has an
  // element. Errors, multiple symbols and element references count as false, whatever they refer
  // to.
  const bool truth[kKinds] = {false, true, true, true, true, true, true, false, false};
  for (int l = 0; l < kKinds; ++l) {
    for (int r = 0; r < kKinds; ++r) {
      Held left(make(static_cast<Kind>(l)));
      Held right(make(static_cast<Kind>(r)));
      EXPECT_EQ(describe(left->LogAnd(right)), truth[l] && truth[r] ? "IntValue 1" : "IntValue 0");
      EXPECT_EQ(describe(left->LogOr(right)), truth[l] || truth[r] ? "IntValue 1" : "IntValue 0");
    }
  }
  struct Case {
    Value* v;
    bool isTrue;
  };
  // Values are made once here and each is taken over by a Held in the loop. The 4 given to
  // ArrayValue is room and not size, so that array is empty and false. The last entry is the true
  // one.
  const Case falsy[] = {{new StringValue(""), false}, {new IntValue(0), false}, {new FloatValue(0.0f), false},
                        {new TimeValue(0.0f), false}, {new ArrayValue(4), false}, {new SymbolValue(nullptr), false},
                        {new FloatValue(0.5f), true}};
  for (const Case& c : falsy) {
    Held v(c.v);
    EXPECT_EQ(v->IsTrue(), c.isTrue) << v->TypeName();
  }
  // Truth looks at the whole float, so 0.5 is true here, although LogNot cuts it to 0 first.
  Held half(new FloatValue(0.5f));
  Held one(new IntValue(1));
  EXPECT_EQ(describe(half->LogAnd(one)), "IntValue 1");
}

// Division cuts toward zero and a remainder takes the sign of its left operand: -7 / 2 is -3 and
// -7 % 2 is -1. Zero is tested after conversion, so 0.0, a time of 0 and the text "0" all give the
// error. Integers wrap: 65536 * 65536 is 2^32 and leaves 0. A shift by 33 acts as 1 and one by -1
// as 31, and right shifts keep the sign.
TEST_F(ValueOperators, DivisionAndWrapping) {
  struct Case {
    std::function<Value*()> left;
    const char* op;
    std::function<Value*()> right;
    const char* result;
  };
  // Each helper returns a maker, so a table entry holds no live value and the loop makes both
  // operands when it needs them.
  auto i = [](int32_t v) { return [v] { return static_cast<Value*>(new IntValue(v)); }; };
  auto f = [](float v) { return [v] { return static_cast<Value*>(new FloatValue(v)); }; };
  auto t = [](float v) { return [v] { return static_cast<Value*>(new TimeValue(v)); }; };
  auto s = [](const char* v) { return [v] { return static_cast<Value*>(new StringValue(v)); }; };
  // The left kind decides how text and number mix: 3 + "12" adds to 15, while "12" + 3 joins to
  // "123". Strings compare as text, so "10" is less than "9". The text "abc" has no number and
  // counts as 2147483647, so 1 + "abc" wraps to -2147483648.
  const Case cases[] = {
      {i(7), "Div", i(2), "IntValue 3"},
      {i(-7), "Div", i(2), "IntValue -3"},
      {i(-7), "Rem", i(2), "IntValue -1"},
      {i(7), "Rem", i(-2), "IntValue 1"},
      {i(7), "Div", i(0), "ErrorValue Divide by zero"},
      {i(7), "Rem", i(0), "ErrorValue Divide by zero"},
      {i(7), "Div", f(0.0f), "ErrorValue Divide by zero"},
      {i(7), "Rem", t(0.0f), "ErrorValue Divide by zero"},
      {i(7), "Div", s("0"), "ErrorValue Divide by zero"},
      {f(7.5f), "Div", i(0), "ErrorValue Divide by zero"},
      {f(7.5f), "Rem", f(0.0f), "ErrorValue Divide by zero"},
      {t(90.0f), "Div", t(0.0f), "ErrorValue Divide by zero"},
      {f(7.5f), "Rem", i(2), "FloatValue 1.500000"},
      {i(INT32_MIN), "Div", i(-1), "IntValue -2147483648"},
      {i(INT32_MIN), "Rem", i(-1), "IntValue 0"},
      {i(INT32_MAX), "Add", i(1), "IntValue -2147483648"},
      {i(INT32_MIN), "Sub", i(1), "IntValue 2147483647"},
      {i(65536), "Mul", i(65536), "IntValue 0"},
      {i(INT32_MIN), "Mul", i(-1), "IntValue -2147483648"},
      {i(1), "Shl", i(33), "IntValue 2"},
      {i(-8), "Shr", i(1), "IntValue -4"},
      {i(-1), "Shr", i(-1), "IntValue -1"},
      {i(1), "Shl", i(-1), "IntValue -2147483648"},
      {i(3), "Add", s("12"), "IntValue 15"},
      {s("12"), "Add", i(3), "StringValue 123"},
      {i(1), "Add", s("abc"), "IntValue -2147483648"},
      {s("x"), "Add", f(1.5f), "StringValue x1.500000"},
      {s(""), "Add", s(""), "StringValue "},
      {i(1), "Eq", f(1.0f), "IntValue 1"},
      {i(2), "Lt", f(2.5f), "IntValue 1"},
      {s("a"), "Lt", s("b"), "IntValue 1"},
      {s("10"), "Lt", s("9"), "IntValue 1"},
      {s("5"), "Eq", i(5), "IntValue 1"},
      {t(90.0f), "Add", i(30), "TimeValue 2:00"},
      {i(90), "Add", t(30.0f), "TimeValue 2:00"},
      {f(90.0f), "Add", t(30.0f), "TimeValue 2:00"},
  };
  for (const Case& c : cases) {
    Held left(c.left());
    Held right(c.right());
    std::string leftText = left->ToString();
    std::string rightText = right->ToString();
    // The inner op() finds the table entry and .op is its member pointer. The ->* operator binds
    // less tightly than both, so only the call itself needs the outer parentheses.
    EXPECT_EQ(describe((left.get()->*op(c.op).op)(right)), c.result) << leftText << " " << c.op << " " << rightText;
  }
}

// The operator sign is written as text, not read as a conversion.
TEST_F(ValueOperators, ErrorTextsAreNotFormats) {
  Held left(new StringValue("%s%n%s"));
  Held right(new IntValue(1));
  // Read as a format, the "% n" in this message would be a conversion that writes through an
  // argument nobody passed.
  EXPECT_EQ(describe(left->Rem(right)), "ErrorValue Operator % not defined for StringValue");
  Constant* constant = new Constant(SymbolName("%n%s"), new IntValue(1));
  // The test's own reference keeps the constant alive through both calls and is given up at the
  // end.
  constant->addRef(1);
  Held ref(new SymbolValue(constant));
  EXPECT_EQ(describe(ref->Assign(right)), "ErrorValue Cannot assign to %n%s");
  // The refused assignment has left the constant's value in place.
  EXPECT_EQ(describe(ref->Eval()), "IntValue 1");
  constant->release(1);
}

}  // namespace
