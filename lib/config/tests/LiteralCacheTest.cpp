// Literals shared across a file's statements: one value per kind and bits or
// text, a displaced value kept by its other holders, and scripts that see the
// same results as with a value made for every literal.
#include <string>

#include "lib/config/LiteralCache.h"
#include "lib/config/tests/ConfigFileFixture.h"

namespace {

TEST(LiteralCacheTest, OneValuePerKindAndBits) {
  LiteralCache cache;
  EXPECT_EQ(cache.integer(5), cache.integer(5));
  EXPECT_EQ(cache.number(0.5f), cache.number(0.5f));
  EXPECT_EQ(cache.time(90.0f), cache.time(90.0f));
  struct Distinct {
    const char* what;
    Value* a;
    Value* b;
  };
  const Distinct cases[] = {
      {"integer and float", cache.integer(5), cache.number(5.0f)},
      {"float and time", cache.number(5.0f), cache.time(5.0f)},
      {"zero and minus zero", cache.number(0.0f), cache.number(-0.0f)},
      {"two integers", cache.integer(1), cache.integer(2)},
      {"zero and null", cache.integer(0), nullValue()},
      {"zero and the null literal", cache.integer(0), nullLiteral()},
  };
  for (const Distinct& c : cases) EXPECT_NE(c.a, c.b) << c.what;
  EXPECT_STREQ(cache.integer(-7)->TypeName(), "IntValue");
  EXPECT_EQ(cache.integer(-7)->ToInt(), -7);
  EXPECT_STREQ(cache.number(2.5f)->TypeName(), "FloatValue");
  EXPECT_STREQ(cache.time(2.5f)->TypeName(), "TimeValue");
  EXPECT_EQ(cache.time(2.5f)->ToFloat(), 2.5f);
  EXPECT_FALSE(cache.integer(0)->IsNull());
}

TEST(LiteralCacheTest, StringsAreSharedByTheirWholeText) {
  LiteralCache cache;
  auto str = [&cache](const std::string& text) { return cache.string(text.data(), text.size()); };
  // Lengths around each way the hash reads a text; texts of more than sixteen
  // bytes that differ only between their first and last eight take one slot
  // and must not be taken for each other.
  const std::pair<std::string, std::string> pairs[] = {
      {"", "a"},           {"a", "b"},         {"ab", "ba"},         {"abc", "axc"},
      {"abcd", "abce"},    {"abcdefg", "abcdefh"}, {"abcdefgh", "abcdefgi"}, {"roadster", "roadsters"},
      {"0123456789abcdefXY", "0123456789abcdefYY"}, {"01234567_middle_89abcdef", "01234567_MIDDLE_89abcdef"},
  };
  for (const auto& [a, b] : pairs) {
    Value* va = str(a);
    EXPECT_EQ(str(a), va) << a;
    va->AddRef(1);
    Value* vb = str(b);
    EXPECT_NE(va, vb) << a << " / " << b;
    EXPECT_STREQ(va->ToString(), a.c_str());
    EXPECT_STREQ(vb->ToString(), b.c_str());
    va->Release(1);
  }
  EXPECT_STREQ(str("")->TypeName(), "StringValue");
  EXPECT_NE(str("1"), cache.integer(1));
}

// A literal holding a zero byte makes the text before it; asked again, the
// cache compares only what the kept value holds (a leading zero byte keeps
// the one-byte empty text).
TEST(LiteralCacheTest, ATextWithAZeroByteIsReadOnlyAsFarAsItsValueGoes) {
  LiteralCache cache;
  for (const std::string& text : {std::string("\0> second", 9), std::string("ab\0cd", 5)}) {
    Value* first = cache.string(text.data(), text.size());
    first->AddRef(1);
    Value* again = cache.string(text.data(), text.size());
    EXPECT_STREQ(again->ToString(), text.c_str());
    EXPECT_STREQ(first->ToString(), text.c_str());
    first->Release(1);
  }
}

TEST(LiteralCacheTest, ADisplacedValueLivesOnWithItsOtherHolders) {
  LiteralCache cache;
  Value* held = cache.integer(12345);
  held->AddRef(1);
  for (int32_t i = 0; i < 4 * LiteralCache::kSlots; ++i) cache.integer(i);
  EXPECT_LE(cache.size(), LiteralCache::kSlots);
  EXPECT_EQ(held->ToInt(), 12345);
  cache.clear();
  EXPECT_EQ(cache.size(), 0);
  EXPECT_EQ(held->refCount(), 1);
  held->Release(1);
}

TEST_F(ConfigFileTest, SharedLiteralsGiveTheResultsOfValuesOfTheirOwn) {
  // The same literals in arrays, variables and operators, each changed on its
  // own afterwards.
  EXPECT_TRUE(runScript("la = { 1, 1 }; la[0] = 5; lb = 1; lb += 1; lc = { 1 }; ld = lc[0]; le = 1:30;"
                        "lf = 1:30 + 1; lg = 0.5; lh = 0.5 * 2; li = la[1]; lj = \"s\"; lk = \"s\" + \"t\";"
                        "ll = { \"s\" }; ll[0] = \"u\"; lm = \"s\";")
                  .empty());
  const std::pair<const char*, const char*> expected[] = {
      {"lb", "2"}, {"ld", "1"}, {"le", "1:30"}, {"lg", "0.500000"}, {"lh", "1.000000"},
      {"li", "1"}, {"lj", "s"}, {"lk", "st"},   {"lm", "s"}};
  for (auto& [name, value] : expected) EXPECT_EQ(global(name), value) << name;
  EXPECT_EQ(globalType("lf"), "TimeValue");
  EXPECT_EQ(globalType("lh"), "FloatValue");
}

TEST_F(ConfigFileTest, AFunctionKeepsItsLiteralsWhenTheCacheMovesOn) {
  // Enough other literals after the function to displace every one of its own.
  std::string script = "function lf() { return 7 + 0.25; }\n";
  for (int i = 0; i < 4 * LiteralCache::kSlots; ++i) script += "lv = " + std::to_string(1000 + i) + ";\n";
  script += "lx = lf();\n";
  EXPECT_TRUE(runScript(script).empty());
  EXPECT_EQ(global("lx"), "7.250000");
  EXPECT_EQ(global("lv"), std::to_string(1000 + 4 * LiteralCache::kSlots - 1));
}

}  // namespace
