/*
 * Turns script values of various kinds into C++ fields through ValueConverter, and C++ values into
 * script values through the make functions, then compares the results exactly. The case tables
 * hold makers rather than values, so one row can feed several conversions with a value made for
 * each. The target fields mostly start at odd contents such as 9 or 99, which tells a field that
 * was left alone from one that was set to zero. Between them the tests pin down which converters
 * replace the old contents, which append to them and which refuse a value of the wrong shape.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "ValueTestSupport.h"
#include "lib/config/ColorRGBA8.h"
#include "lib/config/ShotTransition.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/VectorConverters.h"

using namespace configtest;

namespace {

using Make = std::function<Value*()>;
// These helpers return a maker; the value comes into being when the maker is called.
Make I(int32_t v) { return [v] { return static_cast<Value*>(new IntValue(v)); }; }
Make F(float v) { return [v] { return static_cast<Value*>(new FloatValue(v)); }; }
Make T(float v) { return [v] { return static_cast<Value*>(new TimeValue(v)); }; }
// The maker keeps the pointer and not the characters, so the text has to outlive it, as a literal
// does.
Make S(const char* v) { return [v] { return static_cast<Value*>(new StringValue(v)); }; }
Make E() { return [] { return static_cast<Value*>(new ErrorValue("e")); }; }
// Two kinds of null: both convert to 0 and false, but as text N() gives "" and L() gives "0".
Make N() { return [] { return nullValue(); }; }
Make L() { return [] { return nullLiteral(); }; }
// Takes makers, so arrays can nest, and builds the elements anew on each call. The list is
// captured by value because the caller's braces are gone by then.
Make A(std::vector<Make> elements) {
  return [elements] {
    ArrayValue* a = new ArrayValue(0);
    for (const Make& e : elements) a->Append(e());
    return static_cast<Value*>(a);
  };
}

// The field's type picks the converter. The holder v ends with this function, so whatever a test
// reads afterwards, such as a char* result, must not depend on the value still being there.
template <class T>
void convert(const Make& make, T& field) {
  Held v(make());
  ValueConverter<T>::instance()->convertValue(v, &field);
}

TEST(ValueConverters, SharedInstances) {
  EXPECT_EQ(ValueConverter<int>::instance(), ValueConverter<int>::instance());
  // The two pointers have different types, so both are cast to the common base before they can be
  // compared.
  EXPECT_NE(static_cast<ValueConverter<>*>(ValueConverter<int>::instance()),
            static_cast<ValueConverter<>*>(ValueConverter<float>::instance()));
}

// Floats and times lose their fraction toward zero, and bool follows the int result, so 0.5 is
// false. Text that isn't a number, errors and arrays give the largest int or float.
TEST(ValueConverters, Numbers) {
  struct Case {
    Make value;
    int asInt;
    float asFloat;
    bool asBool;
    int16_t asShort;
    uint16_t asUshort;
  };
  // The 16-bit fields take the low bits of the int: 0x12345 becomes 0x2345, and 40000 becomes
  // 40000 - 65536 = -25536 when signed. INT32_MAX has its low 16 bits set, hence -1 and 65535 in
  // the rows that can't be converted.
  const Case cases[] = {
      {I(7), 7, 7.0f, true, 7, 7},
      {I(0), 0, 0.0f, false, 0, 0},
      {I(-1), -1, -1.0f, true, -1, 65535},
      {I(0x12345), 0x12345, 74565.0f, true, 0x2345, 0x2345},
      {I(40000), 40000, 40000.0f, true, -25536, 40000},
      {F(2.75f), 2, 2.75f, true, 2, 2},
      {F(0.5f), 0, 0.5f, false, 0, 0},
      {F(-2.75f), -2, -2.75f, true, -2, 65534},
      {T(61.5f), 61, 61.5f, true, 61, 61},
      {S("12"), 12, 12.0f, true, 12, 12},
      {S("0"), 0, 0.0f, false, 0, 0},
      {S(""), INT32_MAX, FLT_MAX, true, -1, 65535},
      {S("abc"), INT32_MAX, FLT_MAX, true, -1, 65535},
      {E(), INT32_MAX, FLT_MAX, true, -1, 65535},
      {A({I(1)}), INT32_MAX, FLT_MAX, true, -1, 65535},
      {N(), 0, 0.0f, false, 0, 0},
      {L(), 0, 0.0f, false, 0, 0},
  };
  for (const Case& c : cases) {
    int i = -99;
    float f = -99.0f;
    // Starts as the opposite of the expected result, so the check fails if the converter writes
    // nothing.
    bool b = !c.asBool;
    int16_t s = 99;
    uint16_t u = 99;
    convert(c.value, i);
    convert(c.value, f);
    convert(c.value, b);
    convert(c.value, s);
    convert(c.value, u);
    Held v(c.value());
    std::string what = v->ToString();
    EXPECT_EQ(i, c.asInt) << what;
    EXPECT_EQ(f, c.asFloat) << what;
    EXPECT_EQ(b, c.asBool) << what;
    EXPECT_EQ(s, c.asShort) << what;
    EXPECT_EQ(u, c.asUshort) << what;
  }
}

TEST(ValueConverters, Texts) {
  struct Case {
    Make value;
    const char* text;
  };
  // A string comes out bare on its own but quoted inside an array. A time is written as minutes
  // and seconds: 75.5 is 1:15.5.
  const Case cases[] = {
      {S("abc"), "abc"},         {F(2.5f), "2.500000"}, {I(-3), "-3"},    {N(), ""},
      {L(), "0"},                {T(75.5f), "1:15.5"},  {A({I(1), S("a")}), "{1,\"a\"}"},
      {E(), "ILLEGAL STRING VALUE"},
  };
  for (const Case& c : cases) {
    rt::string s = "old";
    convert(c.value, s);
    EXPECT_EQ(s, c.text);
    char* copy = nullptr;
    convert(c.value, copy);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, c.text);
    const char* constCopy = nullptr;
    convert(c.value, constCopy);
    EXPECT_STREQ(constCopy, c.text);
  }
  // nullValue gives one shared empty text; others are new copies.
  char* a = nullptr;
  char* b = nullptr;
  convert(N(), a);
  convert(N(), b);
  EXPECT_EQ(a, b);
  Held text(new StringValue("abc"));
  char* c = nullptr;
  // Called directly rather than through convert, because the next check needs the same value still
  // alive.
  ValueConverter<char*>::instance()->convertValue(text, &c);
  // Compares addresses, not characters: the field must not point into the value's own text.
  EXPECT_NE(c, text->ToString());
}

// A value that isn't an array becomes an array of one text. Array elements are converted to text
// one by one, a null among them giving an empty text rather than a null pointer.
TEST(ValueConverters, TextArrays) {
  char** texts = nullptr;
  convert(S("one"), texts);
  ASSERT_NE(texts, nullptr);
  EXPECT_STREQ(texts[0], "one");
  convert(A({S("a"), I(2), N()}), texts);
  EXPECT_STREQ(texts[0], "a");
  EXPECT_STREQ(texts[1], "2");
  EXPECT_STREQ(texts[2], "");
  char** none = nullptr;
  convert(A({}), none);
  EXPECT_NE(none, nullptr);  // a new array of no entries
}

// A single value gives a list of one, and so does a null, with 0 or an empty text as its entry; an
// empty array gives an empty list. A nested array isn't flattened: it counts as one element, which
// is INT32_MAX as an int and "{2}" as text.
TEST(ValueConverters, ListsAreEmptiedFirst) {
  struct Case {
    Make value;
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<std::string> strings;
  };
  const Case cases[] = {
      {I(7), {7}, {7.0f}, {"7"}},
      {A({I(1), I(2), I(3)}), {1, 2, 3}, {1.0f, 2.0f, 3.0f}, {"1", "2", "3"}},
      {A({}), {}, {}, {}},
      {A({I(1), A({I(2)})}), {1, INT32_MAX}, {1.0f, FLT_MAX}, {"1", "{2}"}},
      {A({S("x"), F(0.5f), N()}), {INT32_MAX, 0, 0}, {FLT_MAX, 0.5f, 0.0f}, {"x", "0.500000", ""}},
      {N(), {0}, {0.0f}, {""}},
  };
  for (const Case& c : cases) {
    rt::vector<int> ints{9, 9};
    rt::vector<float> floats{9.0f};
    rt::vector<rt::string> strings{"old"};
    rt::list<int> intList{9};
    rt::list<rt::string> stringList{"old"};
    // The old null entry has to be gone after the conversion, since the loop below builds a
    // std::string from each pointer.
    rt::list<char*> textList{nullptr};
    convert(c.value, ints);
    convert(c.value, floats);
    convert(c.value, strings);
    convert(c.value, intList);
    convert(c.value, stringList);
    convert(c.value, textList);
    EXPECT_EQ(std::vector<int>(ints.begin(), ints.end()), c.ints);
    EXPECT_EQ(std::vector<float>(floats.begin(), floats.end()), c.floats);
    std::vector<std::string> s(strings.begin(), strings.end());
    EXPECT_EQ(s, c.strings);
    EXPECT_EQ(std::vector<int>(intList.begin(), intList.end()), c.ints);
    EXPECT_EQ(std::vector<std::string>(stringList.begin(), stringList.end()), c.strings);
    std::vector<std::string> texts;
    for (char* t : textList) texts.push_back(t);
    EXPECT_EQ(texts, c.strings);
  }
}

// Scripts hold degrees and fields hold radians: 90 * 0.017453292 is about 1.5707964. The
// comparison is exact, so the expected numbers depend on this very factor.
TEST(ValueConverters, Angles) {
  struct Case {
    Make value;
    float radians;
  };
  const Case cases[] = {{I(90), 1.5707964f}, {F(-180.0f), -3.1415927f}, {I(0), 0.0f},
                        {S("45"), 45 * 0.017453292f}, {N(), 0.0f}};
  for (const Case& c : cases) {
    Math::Angle a(99.0f);
    convert(c.value, a);
    EXPECT_EQ(a.radians, c.radians);
  }
  // The way back gives an ordinary float in degrees.
  Held degrees(makeAngleValue(Math::Angle(1.5707964f)));
  EXPECT_TRUE(degrees->IsFloat());
  EXPECT_EQ(degrees->ToFloat(), 1.5707964f * 57.295776f);
}

// A single number goes to x and the other components become 0. Arrays fill components in order:
// missing ones become 0, extra ones are dropped, and an empty array clears the whole vector.
TEST(ValueConverters, Vectors) {
  struct Case {
    Make value;
    float v2[2];
    float v3[3];
    float v4[4];
  };
  const Case cases[] = {
      {I(5), {5, 0}, {5, 0, 0}, {5, 0, 0, 0}},
      {A({I(1), I(2), I(3)}), {1, 2}, {1, 2, 3}, {1, 2, 3, 0}},
      {A({F(1.5f), I(2), I(3), I(4), I(5)}), {1.5f, 2}, {1.5f, 2, 3}, {1.5f, 2, 3, 4}},
      {A({}), {0, 0}, {0, 0, 0}, {0, 0, 0, 0}},
      {A({I(7)}), {7, 0}, {7, 0, 0}, {7, 0, 0, 0}},
      {S("x"), {FLT_MAX, 0}, {FLT_MAX, 0, 0}, {FLT_MAX, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Math::Vector2 v2(9, 9);
    Math::Vector3 v3(9, 9, 9);
    // Given a number of its own, to show that converting to a Vector3 writes x, y and z and leaves
    // w as it was.
    v3.w = 8;
    Math::Vector4 v4(9, 9, 9, 9);
    convert(c.value, v2);
    convert(c.value, v3);
    convert(c.value, v4);
    EXPECT_EQ(v2.x, c.v2[0]);
    EXPECT_EQ(v2.y, c.v2[1]);
    EXPECT_EQ(v3.x, c.v3[0]);
    EXPECT_EQ(v3.y, c.v3[1]);
    EXPECT_EQ(v3.z, c.v3[2]);
    EXPECT_EQ(v3.w, 8.0f);  // untouched
    EXPECT_EQ(v4.x, c.v4[0]);
    EXPECT_EQ(v4.y, c.v4[1]);
    EXPECT_EQ(v4.z, c.v4[2]);
    EXPECT_EQ(v4.w, c.v4[3]);
  }
}

// Unlike the lists of numbers and texts, these keep their old entries: one vector plus two
// converted ones makes three.
TEST(ValueConverters, ListsOfVectorsAppend) {
  rt::vector<Math::Vector3> list{Math::Vector3(1, 1, 1)};
  convert(A({A({I(1), I(2), I(3)}), A({I(4), I(5), I(6)})}), list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].z, 6.0f);
  convert(I(5), list);  // not an array: nothing
  EXPECT_EQ(list.size(), 3u);
  rt::vector<Math::Vector2> v2;
  // The bare 3 is an element like any other and becomes the vector (3, 0).
  convert(A({I(3), A({I(1), I(2)})}), v2);
  ASSERT_EQ(v2.size(), 2u);
  EXPECT_EQ(v2[0].x, 3.0f);
  EXPECT_EQ(v2[1].y, 2.0f);
  rt::vector<Math::Vector4> v4;
  convert(A({A({I(1), I(2), I(3), I(4)})}), v4);
  ASSERT_EQ(v4.size(), 1u);
  EXPECT_EQ(v4[0].w, 4.0f);

  Held made(makeVector3ArrayValue({Math::Vector3(1, 2, 3), Math::Vector3(4, 5, 6)}));
  EXPECT_STREQ(made->ToString(), "{{1.000000,2.000000,3.000000},{4.000000,5.000000,6.000000}}");
  Held one(makeVector3Value(Math::Vector3(0.5f, 0, -1)));
  EXPECT_STREQ(one->ToString(), "{0.500000,0.000000,-1.000000}");
}

// A pair needs an array of exactly two entries, and each half then goes by the rules of its own
// type, so a bare 4 becomes the vector (4, 0, 0).
TEST(ValueConverters, Pairs) {
  StringFloatPair sf{"old", 1.0f};
  convert(A({S("gear"), F(2.5f)}), sf);
  EXPECT_EQ(sf.first, "gear");
  EXPECT_EQ(sf.second, 2.5f);
  // Both halves must keep their contents here; a wrong count must not lead to a half-written pair.
  for (const Make& wrong : {A({S("a"), I(1), I(2)}), A({S("a")}), S("a"), I(1)}) {
    StringFloatPair unchanged{"keep", 7.0f};
    convert(wrong, unchanged);
    EXPECT_EQ(unchanged.first, "keep");
    EXPECT_EQ(unchanged.second, 7.0f);
  }
  StringVector3Pair sv;
  convert(A({S("p"), A({I(1), I(2), I(3)})}), sv);
  EXPECT_EQ(sv.first, "p");
  EXPECT_EQ(sv.second.y, 2.0f);
  StringListPair sl;
  convert(A({S("names"), A({S("a"), S("b")})}), sl);
  EXPECT_EQ(sl.second.size(), 2u);
  EXPECT_EQ(sl.second[1], "b");
  Vector3Pair vv;
  convert(A({A({I(1), I(2), I(3)}), I(4)}), vv);
  EXPECT_EQ(vv.first.z, 3.0f);
  EXPECT_EQ(vv.second.x, 4.0f);

  // Lists of pairs append too, and a wrong element still takes a place: one old entry plus three
  // elements makes four, the one with three entries being left at "" and 0.
  rt::vector<StringFloatPair> list{{"first", 1.0f}};
  convert(A({A({S("a"), I(1)}), A({S("b"), I(2), I(3)}), A({S("c"), I(3)})}), list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[1].first, "a");
  EXPECT_EQ(list[2].first, "");  // three entries: the starting pair
  EXPECT_EQ(list[2].second, 0.0f);
  EXPECT_EQ(list[3].second, 3.0f);
  convert(S("x"), list);
  EXPECT_EQ(list.size(), 4u);
  rt::vector<StringVector3Pair> svl;
  rt::vector<StringListPair> sll;
  rt::vector<Vector3Pair> vvl;
  convert(A({A({S("a"), I(1)})}), svl);
  // The first element's "b" becomes a list of one text. The second isn't a pair, so it adds one
  // with an empty list.
  convert(A({A({S("a"), S("b")}), I(1)}), sll);
  convert(A({A({I(1), I(2)})}), vvl);
  ASSERT_EQ(svl.size(), 1u);
  EXPECT_EQ(svl[0].second.x, 1.0f);
  ASSERT_EQ(sll.size(), 2u);
  EXPECT_EQ(sll[0].second.size(), 1u);
  EXPECT_TRUE(sll[1].second.empty());
  ASSERT_EQ(vvl.size(), 1u);
  EXPECT_EQ(vvl[0].second.x, 2.0f);
}

// A colour is an array of three or four entries, all ints or all floats; mixed kinds, texts, times
// and other counts leave the field alone. Without a fourth entry alpha is 128.
TEST(ValueConverters, Colours) {
  struct Case {
    Make value;
    bool written;
    uint8_t r, g, b, a;
  };
  // Int channels keep their low 8 bits, so 256 gives 0. Int alphas fit (a + 1) / 2: 255 gives 128
  // and 100 gives 50. Float channels are scaled by 255 and cut, so 0.5 gives 127, 2.0 gives 510
  // and then 254, and -0.1 gives -25 and then 231. Float alpha is scaled by 128.
  const Case cases[] = {
      {A({I(10), I(20), I(30)}), true, 10, 20, 30, 128},
      {A({I(10), I(20), I(30), I(255)}), true, 10, 20, 30, 128},
      {A({I(10), I(20), I(30), I(100)}), true, 10, 20, 30, 50},
      {A({I(10), I(20), I(30), I(-3)}), true, 10, 20, 30, 255},  // -1, low 8 bits
      {A({I(256), I(-1), I(511), I(0)}), true, 0, 255, 255, 0},
      {A({F(1.0f), F(0.5f), F(0.0f)}), true, 255, 127, 0, 128},
      {A({F(1.0f), F(0.5f), F(0.0f), F(0.5f)}), true, 255, 127, 0, 64},
      {A({F(1.0f), F(1.0f), F(1.0f), F(1.0f)}), true, 255, 255, 255, 128},
      {A({F(2.0f), F(-0.1f), F(0.0f)}), true, 254, 231, 0, 128},
      {A({I(1), F(0.5f), I(3)}), false, 9, 9, 9, 9},
      {A({I(1), I(2)}), false, 9, 9, 9, 9},
      {A({I(1), I(2), I(3), I(4), I(5)}), false, 9, 9, 9, 9},
      {A({S("1"), S("2"), S("3")}), false, 9, 9, 9, 9},
      {A({T(1.0f), T(1.0f), T(1.0f)}), false, 9, 9, 9, 9},
      {I(255), false, 9, 9, 9, 9},
  };
  for (const Case& c : cases) {
    ColorRGBA8 color{9, 9, 9, 9};
    Held v(c.value());
    // The function returns 1 when it has written the colour and 0 when it has refused the value.
    EXPECT_EQ(valueToColor(v, color), c.written ? 1 : 0) << v->ToString();
    EXPECT_EQ(color.r, c.r) << v->ToString();
    EXPECT_EQ(color.g, c.g) << v->ToString();
    EXPECT_EQ(color.b, c.b) << v->ToString();
    EXPECT_EQ(color.a, c.a) << v->ToString();
    ColorRGBA8 viaConverter{9, 9, 9, 9};
    ValueConverter<ColorRGBA8>::instance()->convertValue(v, &viaConverter);
    EXPECT_EQ(viaConverter.a, color.a);
  }
}

// A single value sets both ends with type 0, two entries give start and end with type 1, and a
// third entry supplies the type. Arrays of other lengths change nothing. A text that isn't a
// number is still a single value, so it is written as FLT_MAX.
TEST(ValueConverters, ScalarTransitions) {
  struct Case {
    Make value;
    bool written;
    float start, end;
    int type;
  };
  const Case cases[] = {
      {I(5), true, 5, 5, 0},
      {A({I(1), F(2.5f)}), true, 1, 2.5f, 1},
      {A({I(1), I(2), I(2)}), true, 1, 2, 2},
      {A({I(1)}), false, 9, 9, 9},
      {A({I(1), I(2), I(3), I(4)}), false, 9, 9, 9},
      {A({}), false, 9, 9, 9},
      {S("x"), true, FLT_MAX, FLT_MAX, 0},
  };
  for (const Case& c : cases) {
    ShotTransition<float> t;
    t.start = t.end = 9;
    t.type = 9;
    convert(c.value, t);
    EXPECT_EQ(t.start, c.start);
    EXPECT_EQ(t.end, c.end);
    EXPECT_EQ(t.type, c.type);
    ShotTransition<Math::Angle> a;
    a.start = a.end = 9;
    a.type = 9;
    convert(c.value, a);
    // Converted ends are scaled from degrees to radians. In a refused row the starting 9, which
    // was set as radians, must still be there unscaled.
    EXPECT_EQ(a.start.radians, c.written ? c.start * 0.017453292f : 9.0f);
    EXPECT_EQ(a.end.radians, c.written ? c.end * 0.017453292f : 9.0f);
    EXPECT_EQ(a.type, c.type);
  }
}

// Here a single number is refused. Three entries can mean two things: two vectors and a type, or
// three numbers that make one vector for both ends with type 0. A fourth number is accepted but
// doesn't show in the result.
TEST(ValueConverters, VectorTransitions) {
  struct Case {
    Make value;
    bool written;
    float start[3], end[3];
    int type;
  };
  auto v3 = [](int a, int b, int c) { return A({I(a), I(b), I(c)}); };
  // In the second row the explicit 0 replaces the type 1 that two vectors get by themselves.
  const Case cases[] = {
      {A({v3(1, 2, 3), v3(4, 5, 6)}), true, {1, 2, 3}, {4, 5, 6}, 1},
      {A({v3(1, 2, 3), v3(4, 5, 6), I(0)}), true, {1, 2, 3}, {4, 5, 6}, 0},
      {A({I(1), I(2), I(3)}), true, {1, 2, 3}, {1, 2, 3}, 0},
      {A({I(1), I(2), I(3), I(4)}), true, {1, 2, 3}, {1, 2, 3}, 0},
      {A({I(1), I(2)}), false, {9, 9, 9}, {9, 9, 9}, 9},
      {A({I(1), I(2), I(3), I(4), I(5)}), false, {9, 9, 9}, {9, 9, 9}, 9},
      {A({v3(1, 2, 3)}), false, {9, 9, 9}, {9, 9, 9}, 9},
      {A({}), false, {9, 9, 9}, {9, 9, 9}, 9},
      {I(5), false, {9, 9, 9}, {9, 9, 9}, 9},
  };
  for (const Case& c : cases) {
    ShotTransition<Math::Vector3> t;
    t.start = t.end = Math::Vector3(9, 9, 9);
    t.type = 9;
    convert(c.value, t);
    Held v(c.value());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(t.start[i], c.start[i]) << v->ToString();
      EXPECT_EQ(t.end[i], c.end[i]) << v->ToString();
    }
    EXPECT_EQ(t.type, c.type) << v->ToString();
  }
}

// Booleans become ints, there being no kind of their own in these checks. The array capacities
// expected are powers of two: 4 for three entries and 8 for five.
TEST(ValueFactories, MakeValues) {
  Held b(makeBoolValue(true));
  EXPECT_TRUE(b->IsInt());
  EXPECT_EQ(b->ToInt(), 1);
  EXPECT_FALSE(b->IsNull());
  Held f(makeBoolValue(false));
  EXPECT_EQ(f->ToInt(), 0);
  Held s(makeStringArrayValue({"a", "b", "c"}));
  EXPECT_EQ(static_cast<ArrayValue*>(s.get())->Size(), 3);
  EXPECT_EQ(static_cast<ArrayValue*>(s.get())->capacity(), 4);
  EXPECT_STREQ(s->ToString(), "{\"a\",\"b\",\"c\"}");
  Held ints(makeIntArrayValue({1, 2, 3, 4, 5}));
  EXPECT_EQ(static_cast<ArrayValue*>(ints.get())->capacity(), 8);
  EXPECT_STREQ(ints->ToString(), "{1,2,3,4,5}");
  Held floats(makeFloatArrayValue({0.5f}));
  EXPECT_STREQ(floats->ToString(), "{0.500000}");
  Held empty(makeStringValue(""));
  // Compares pointers: an empty string value hands out the one shared empty text.
  EXPECT_EQ(empty->ToString(), StringValue::emptyText());
  Held text(makeStringValue(rt::string("t")));
  EXPECT_STREQ(text->ToString(), "t");
}

}  // namespace
