/*
 * Pins how values behave apart from their operators: their text, their reading as numbers, the
 * null values, the growth of arrays, assignment through references and the counting of holders. A
 * Held keeps one reference to a value while a test uses it, and describe gives the kind and text
 * to compare. Counts matter throughout, as a new value starts at 0 and each place that stores it
 * adds one. The last test ties this together by comparing the number of pool blocks in use before
 * and after.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "ValueTestSupport.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"

using namespace configtest;

namespace {

// Times print as hours, minutes and seconds, with leading parts left out when zero. Parts after
// the first get two digits and a fraction loses its trailing zeros: 3661 s is 1:01:01, 65.25 s is
// 1:05.25 and 9.5 s is just 9.5. Floats always show six decimals.
TEST(ValueText, NumbersAndTimes) {
  struct Case {
    Value* value;
    const char* text;
  };
  const Case cases[] = {
      {new IntValue(-42), "-42"},
      {new FloatValue(2.5f), "2.500000"},
      {new FloatValue(-FLT_MAX), "-340282346638528859811704183484516925440.000000"},
      {new TimeValue(75.5f), "1:15.5"},
      {new TimeValue(3661.0f), "1:01:01"},
      {new TimeValue(600.0f), "10:00"},
      {new TimeValue(9.5f), "9.5"},
      {new TimeValue(10.0f), "10"},
      {new TimeValue(0.0f), "0"},
      {new TimeValue(-90.0f), "-1:30"},
      {new TimeValue(65.25f), "1:05.25"},
      {new TimeValue(3600.0f), "1:00:00"},
      {new TimeValue(36005.5f), "10:00:05.5"},
      {new TimeValue(0.125f), "0.125"},
      {new StringValue("text"), "text"},
      {new StringValue(""), ""},
      {new ErrorValue("x"), "ILLEGAL STRING VALUE"},
      {new SymbolValue(nullptr), "<Null>"},
      {new MultiSymbolValue({}), "<Multiple symbols>"},
      {new ARefValue(nullptr, 0), "<Aref>"},
  };
  for (const Case& c : cases) {
    Held v(c.value);
    EXPECT_STREQ(v->ToString(), c.text) << v->TypeName();
  }
  // Both shared null values are integers of value 0, so their text gives no hint that they are
  // null.
  EXPECT_STREQ(nullValue()->ToString(), "0");
  EXPECT_STREQ(nullLiteral()->ToString(), "0");
}

// The largest float in seconds is about 9.5e34 hours, so the hours alone take 35 digits, and the
// negative one needs room for a sign as well.
TEST(ValueText, HugeTimesStayInTheirBuffer) {
  Held huge(new TimeValue(FLT_MAX));
  Held minusHuge(new TimeValue(-FLT_MAX));
  EXPECT_GT(std::strlen(huge->ToString()), 30u);
  EXPECT_EQ(minusHuge->ToString()[0], '-');
}

// Strings get quotes inside an array but not on their own, so an empty string element still shows
// as "".
TEST(ValueText, NestedArrays) {
  Held a(arrayOf({new IntValue(1), new StringValue("a"), new FloatValue(2.5f), arrayOf({new IntValue(2)})}));
  EXPECT_STREQ(a->ToString(), "{1,\"a\",2.500000,{2}}");
  Held deep(arrayOf({arrayOf({arrayOf({}), new TimeValue(90.0f)}), new StringValue("")}));
  EXPECT_STREQ(deep->ToString(), "{{{},1:30},\"\"}");
  Held empty(new ArrayValue(0));
  EXPECT_STREQ(empty->ToString(), "{}");
}

TEST(ValueText, SelfContainingArrayDoesNotRecurse) {
  // Kept by a plain pointer and a counted reference of the test's own, which the last line of the
  // test gives up.
  ArrayValue* a = arrayOf({new IntValue(1)});
  a->AddRef(1);
  EXPECT_EQ(a->Add(a), a);  // holds itself now
  // An array met again while it is being printed shows as {...}, which ends the recursion.
  EXPECT_STREQ(a->ToString(), "{1,{...}}");
  Held b(arrayOf({new IntValue(1)}));
  static_cast<ArrayValue*>(b.get())->Append(b);
  // Each array holds 1 and then itself. The comparison has to notice that it has come back to the
  // same pair, or it would never end.
  EXPECT_TRUE(a->Equals(static_cast<ArrayValue*>(b.get())));
  // An array that holds itself never loses its last reference. The element at index 1 is therefore
  // replaced while the test still holds the array, and only then is that reference dropped.
  static_cast<ArrayValue*>(b.get())->Set(1, nullValue());  // breaks b's cycle
  a->Set(1, nullValue());
  a->Release(1);
}

TEST(ValueNumbers, TextsThatAreNumbers) {
  struct Case {
    const char* text;
    int32_t toInt;
    float toFloat;
  };
  // As an integer the whole text must be decimal digits with an optional sign. Leading blanks
  // pass, trailing ones do not. As a float, hexadecimal and exponents pass too, so "0x10" is 16.0
  // but no integer. A number too large is held at INT32_MAX, which is also what a text without a
  // number gives, so ToInt can't tell the two apart.
  const Case cases[] = {
      {"12", 12, 12.0f},
      {" 12", 12, 12.0f},
      {"12 ", Value::kNoInt, Value::kNoFloat},
      {"0x10", Value::kNoInt, 16.0f},
      {"", Value::kNoInt, Value::kNoFloat},
      {"-5", -5, -5.0f},
      {"+7", 7, 7.0f},
      {"2.5", Value::kNoInt, 2.5f},
      {"1e3", Value::kNoInt, 1000.0f},
      {"abc", Value::kNoInt, Value::kNoFloat},
      {"99999999999", INT32_MAX, 99999999999.0f},
  };
  for (const Case& c : cases) {
    Held v(new StringValue(c.text));
    EXPECT_EQ(v->ToInt(), c.toInt) << c.text;
    EXPECT_EQ(v->ToFloat(), c.toFloat) << c.text;
  }
  // Conversion to an integer cuts toward zero, so -2.9 gives -2, and 3e9 stops at the largest
  // integer.
  Held f(new FloatValue(-2.9f));
  EXPECT_EQ(f->ToInt(), -2);
  Held big(new FloatValue(3e9f));
  EXPECT_EQ(big->ToInt(), INT32_MAX);
  Held t(new TimeValue(59.9f));
  EXPECT_EQ(t->ToInt(), 59);
  for (Value* v : {static_cast<Value*>(new ErrorValue("e")), static_cast<Value*>(new ArrayValue(0)),
                   static_cast<Value*>(new SymbolValue(nullptr))}) {
    Held h(v);
    EXPECT_EQ(h->ToInt(), 2147483647);
    EXPECT_EQ(h->ToFloat(), 3.4028235e38f);
  }
}

TEST(ValueKinds, QueriesAndNulls) {
  // The null value and the null literal are two distinct shared objects. Each answers only its own
  // query, yet both equal an ordinary 0, so a test for null must use the query and not Eq.
  EXPECT_TRUE(nullValue()->IsNull());
  EXPECT_FALSE(nullValue()->IsNullLiteral());
  EXPECT_TRUE(nullLiteral()->IsNullLiteral());
  EXPECT_FALSE(nullLiteral()->IsNull());
  EXPECT_NE(nullValue(), nullLiteral());
  Held zero(new IntValue(0));
  EXPECT_FALSE(zero->IsNull());
  EXPECT_EQ(describe(nullValue()->Eq(zero)), "IntValue 1");
  EXPECT_EQ(describe(nullLiteral()->Eq(zero)), "IntValue 1");
  // Released by everyone, even once too often, the shared values stay.
  for (Value* shared : {nullValue(), nullLiteral()}) {
    // One release more than there are holders would destroy an ordinary value. The count is put
    // back afterwards because later tests share these objects.
    int32_t count = shared->refCount();
    shared->Release(count + 1);
    EXPECT_STREQ(shared->TypeName(), "IntValue");
    shared->AddRef(count + 1);
  }

  Held e(new ErrorValue("Index %d out of bounds", 5));
  EXPECT_TRUE(e->IsError());
  EXPECT_STREQ(static_cast<ErrorValue*>(e.get())->Message(), "Index 5 out of bounds");
  std::string longText(400, 'y');
  // Messages are cut to 255 characters, here from 400.
  Held cut(new ErrorValue("%s", longText.c_str()));
  EXPECT_EQ(std::strlen(static_cast<ErrorValue*>(cut.get())->Message()), 255u);
  // The copy has message storage of its own, so deleting it leaves the first error's text intact.
  // It was never held, hence the plain delete.
  ErrorValue* copy = new ErrorValue(*static_cast<ErrorValue*>(e.get()));
  EXPECT_STREQ(copy->Message(), "Index 5 out of bounds");
  EXPECT_NE(copy->Message(), static_cast<ErrorValue*>(e.get())->Message());
  delete copy;
  Held ref(new ARefValue(nullptr, 0));
  EXPECT_TRUE(ref->IsReference() && ref->IsARef() && !ref->IsSymbol());
  Held multi(new MultiSymbolValue({}));
  EXPECT_TRUE(multi->IsReference() && multi->IsSymbol() && multi->IsMultiSymbol());
  Held time(new TimeValue(1.0f));
  // Times are reckoned like floats but do not answer as one.
  EXPECT_TRUE(time->IsTime() && !time->IsFloat());
}

TEST(ArrayValues, GrowthAndBounds) {
  ArrayValue* a = new ArrayValue(0);
  Held hold(a);
  Held v(new IntValue(9));
  // Set past the end grows the array. Index 10 needs 11 places, and capacity goes 4, 8, 16, so it
  // ends at 16 with the ten places before it filled with null.
  EXPECT_EQ(a->Set(10, v), v.get());
  EXPECT_EQ(a->Size(), 11);
  EXPECT_EQ(a->capacity(), 16);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(a->Get(i)->IsNull()) << i;
  EXPECT_EQ(a->Get(10), v.get());
  // One reference from the Held and one from the array.
  EXPECT_EQ(v->refCount(), 2);
  // Get never grows the array: the index just past the end is an error, while Set would accept it.
  EXPECT_EQ(describe(a->Get(-1)), "ErrorValue Index -1 out of bounds");
  EXPECT_EQ(describe(a->Get(11)), "ErrorValue Index 11 out of bounds");
  EXPECT_EQ(describe(a->Set(-1, v)), "ErrorValue Index -1 out of bounds");
  EXPECT_EQ(a->Size(), 11);
  // An index the table can never reach fails without growing.
  EXPECT_EQ(describe(a->Set(INT32_MAX, v)), "ErrorValue Index 2147483647 out of bounds");
  EXPECT_EQ(a->capacity(), 16);

  ArrayValue* b = new ArrayValue(0);
  Held holdB(b);
  for (int i = 0; i < 4; ++i) b->Append(new IntValue(i));
  EXPECT_EQ(b->capacity(), 4);
  b->Append(new IntValue(4));
  EXPECT_EQ(b->capacity(), 8);
  EXPECT_STREQ(b->ToString(), "{0,1,2,3,4}");
  // The constructor's argument sets the capacity exactly and leaves the size at 0.
  Held reserved(new ArrayValue(3));
  EXPECT_EQ(static_cast<ArrayValue*>(reserved.get())->capacity(), 3);
  EXPECT_EQ(static_cast<ArrayValue*>(reserved.get())->Size(), 0);
}

TEST(ArrayValues, AddAppendsInPlace) {
  Held a(arrayOf({new IntValue(1)}));
  Held inner(arrayOf({new IntValue(2)}));
  // Add puts the right array in as a single element, so the result is {1,{2}} and not {1,2}, and
  // it returns the left array itself.
  EXPECT_EQ(a->Add(inner), a.get());
  EXPECT_STREQ(a->ToString(), "{1,{2}}");
  EXPECT_EQ(inner->refCount(), 2);
}

TEST(ArrayValues, Equality) {
  struct Case {
    Value* left;
    Value* right;
    int eq;
  };
  // Elements are compared by value, so 1 equals 1.0 inside arrays as it does outside. A differing
  // size or a right operand that is no array makes the result 0.
  const Case cases[] = {
      {arrayOf({new IntValue(1), new IntValue(2)}), arrayOf({new IntValue(1), new IntValue(2)}), 1},
      {arrayOf({new IntValue(1)}), arrayOf({new IntValue(1), new IntValue(2)}), 0},
      {arrayOf({new IntValue(1), new IntValue(2)}), new IntValue(1), 0},
      {new ArrayValue(0), new ArrayValue(0), 1},
      {arrayOf({new IntValue(1)}), arrayOf({new FloatValue(1.0f)}), 1},
      {arrayOf({arrayOf({new StringValue("a")})}), arrayOf({arrayOf({new StringValue("a")})}), 1},
      {arrayOf({arrayOf({new StringValue("a")})}), arrayOf({arrayOf({new StringValue("b")})}), 0},
  };
  for (const Case& c : cases) {
    Held l(c.left), r(c.right);
    EXPECT_EQ(describe(l->Eq(r)), "IntValue " + std::to_string(c.eq)) << l->ToString();
    EXPECT_EQ(describe(l->Ne(r)), "IntValue " + std::to_string(1 - c.eq));
  }
}

TEST(ReferenceValues, EvalAndAssign) {
  // The symbols are handed to the scope and never released by the test. Being declared first, the
  // scope is destroyed last, after the references that name its symbols.
  Scope scope(SymbolName("S"), true);
  Variable* var = new Variable(SymbolName("v"), nullValue());
  Constant* constant = new Constant(SymbolName("K"), new IntValue(5));
  Class* cls = new Class(SymbolName("C"));
  scope.add(var)->add(constant)->add(cls);
  Held three(new IntValue(3));

  Held varRef(new SymbolValue(var));
  // Assign returns the very value it stored, and the variable becomes its second holder.
  EXPECT_EQ(varRef->Assign(three), three.get());
  EXPECT_EQ(var->getValue(), three.get());
  EXPECT_EQ(varRef->Eval(), three.get());
  EXPECT_EQ(three->refCount(), 2);

  Held constRef(new SymbolValue(constant));
  EXPECT_EQ(describe(constRef->Eval()), "IntValue 5");
  EXPECT_EQ(describe(constRef->Assign(three)), "ErrorValue Cannot assign to K");
  EXPECT_EQ(describe(constant->getValue()), "IntValue 5");

  Held classRef(new SymbolValue(cls));
  // A class has no value to fetch, so its reference evaluates to itself.
  EXPECT_EQ(classRef->Eval(), classRef.get());
  EXPECT_EQ(describe(classRef->Assign(three)), "ErrorValue Cannot assign to C");

  Held nullRef(new SymbolValue(nullptr));
  EXPECT_EQ(describe(nullRef->Eval()), "ErrorValue Cannot evaluate <Null>");
  EXPECT_EQ(describe(nullRef->Assign(three)), "ErrorValue Cannot assign to <Null>");

  FormalParameter* param = new FormalParameter(SymbolName("p"), 0, nullValue(), 0);
  scope.add(param);
  Held paramRef(new SymbolValue(param));
  EXPECT_EQ(paramRef->Eval(), nullValue());

  Variable* w = new Variable(SymbolName("w"), nullValue());
  scope.add(w);
  Held multi(new MultiSymbolValue({var, w}));
  Held four(new IntValue(4));
  EXPECT_EQ(multi->Assign(four), four.get());
  EXPECT_EQ(var->getValue(), four.get());
  EXPECT_EQ(w->getValue(), four.get());
  EXPECT_EQ(describe(multi->Eval()), "ErrorValue Eval() not defined for MultiSymbolValue");
  // Symbols are assigned in order up to the first that refuses, and those already assigned keep
  // the new value.
  Held stopped(new MultiSymbolValue({var, constant, w}));
  EXPECT_EQ(describe(stopped->Assign(three)), "ErrorValue Cannot assign to K");
  EXPECT_EQ(var->getValue(), three.get());  // before the constant: assigned
  EXPECT_EQ(w->getValue(), four.get());     // after it: untouched
  Held withNull(new MultiSymbolValue({nullptr}));
  EXPECT_EQ(describe(withNull->Assign(three)), "ErrorValue Cannot assign to <Null>");

  Held plain(new IntValue(1));
  EXPECT_EQ(describe(plain->Assign(three)), "ErrorValue Assign() not defined for IntValue");
  EXPECT_EQ(describe(plain->Eval()), "ErrorValue Eval() not defined for IntValue");
}

TEST(ReferenceValues, ElementReferences) {
  ArrayValue* a = arrayOf({new IntValue(1)});
  // Index 2 lies past the end of {1}, which is no error until the element is read. Assigning
  // through the reference grows the array as Set does, with null in the gap at index 1.
  Held ref(new ARefValue(a, 2));
  EXPECT_EQ(a->refCount(), 1);  // the reference holds the array
  Held v(new IntValue(7));
  EXPECT_EQ(ref->Assign(v), v.get());
  EXPECT_STREQ(a->ToString(), "{1,0,7}");
  EXPECT_EQ(ref->Eval(), v.get());
  // A negative index is accepted here as well and reported only on use.
  Held outside(new ARefValue(a, -1));
  EXPECT_EQ(describe(outside->Eval()), "ErrorValue Index -1 out of bounds");
  Held none(new ARefValue(nullptr, 0));
  EXPECT_EQ(describe(none->Eval()), "ErrorValue Cannot evaluate <Null> array");
  EXPECT_EQ(describe(none->Assign(v)), "ErrorValue Cannot assign to <Null> array");
}

// Holders add a reference when they store a value and give it up when they
// drop it; the last release gives every block back.
TEST(ValueReferences, StoresAndReleases) {
  // Making them before the first count keeps their blocks, which are never given back, out of the
  // comparison.
  nullValue();  // the shared values are made once, on first use
  nullLiteral();
  uint64_t before = usedPoolBlocks();
  {
    IntValue* v = new IntValue(3);
    EXPECT_EQ(v->refCount(), 0);
    Variable* var = new Variable(SymbolName("a"), v);
    EXPECT_EQ(v->refCount(), 1);
    ArrayValue* array = new ArrayValue(0);
    array->Append(v);
    array->Set(1, v);
    // One for the variable and one for each of the two array places that hold v.
    EXPECT_EQ(v->refCount(), 3);
    ARefValue* ref = new ARefValue(array, 0);
    EXPECT_EQ(array->refCount(), 1);
    var->setValue(v);  // the value it holds: unchanged
    EXPECT_EQ(v->refCount(), 3);
    array->Set(1, nullValue());
    EXPECT_EQ(v->refCount(), 2);
    // Nobody held the reference, so this release destroys it, and the array and its hold on v go
    // with it. From here on array and ref must not be used.
    ref->Release(1);  // the array goes with its last holder
    EXPECT_EQ(v->refCount(), 1);
    Constant* c = new Constant(SymbolName("c"), v);
    EXPECT_EQ(v->refCount(), 2);
    // The pair takes the constant from no holder to one and back, which destroys it and drops its
    // hold on v.
    c->addRef(1);
    c->release(1);
    EXPECT_EQ(v->refCount(), 1);
    // v must not be used after this line.
    var->setValue(nullValue());  // v's last holder lets go
    var->addRef(1);
    var->release(1);
    // A value nobody kept goes with the first release.
    Value* temp = new StringValue("temporary text");
    // The count starts at 0, so one release takes it to -1, the value returned as the object goes.
    EXPECT_EQ(temp->Release(1), -1);
  }
  EXPECT_EQ(usedPoolBlocks(), before);
}

}  // namespace
