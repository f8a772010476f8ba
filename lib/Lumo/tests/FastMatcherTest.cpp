// The name matcher: lookups by literal beginning, the patterns that scan, and
// agreement with the registry's own pattern search on random names.
#include "lib/Lumo/FastMatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/StringAllocator.h"
#include "lib/Lumo/tests/QzTestSupport.h"

namespace {

// Names as the objects of a matcher; each object is its name's index + 1.
class Table {
 public:
  explicit Table(const std::vector<std::string>& names) : names_(names), matcher_(int(names.size())) {
    // The strings come from names_, the table's own copy, which outlives matcher_ because it is
    // declared first. The names have to be in before sort(), and sort() comes before the first
    // lookup.
    for (std::size_t i = 0; i < names_.size(); ++i) matcher_.add(names_[i].c_str(), object(i));
    matcher_.sort();
  }
  std::vector<std::string> find(const char* pattern) {
    std::vector<std::string> out;
    for (void* o : matcher_.findMatching(pattern)) out.push_back(names_[reinterpret_cast<uintptr_t>(o) - 1]);
    return out;
  }
  FastMatcher& matcher() { return matcher_; }
  // The + 1 keeps object 0 from being null, which findFirst() returns when nothing matches.
  static void* object(std::size_t i) { return reinterpret_cast<void*>(uintptr_t(i + 1)); }

 private:
  std::vector<std::string> names_;
  FastMatcher matcher_;
};

using Names = std::vector<std::string>;

// A "?" reached at the end of a name matches at once, whatever follows in the pattern, so "?b*"
// finds the empty name. A set does need a character: "ab[^c]" does not find "ab". "^" negates a
// set but "!" is an ordinary member, which is why "ab[!c]" finds "abc".
TEST(FastMatcher, PatternsFindTheirNamesInTableOrder) {
  Table t({"abd", "abcd", "ab", "abc", "", "b[1]", "lamp10", "lamp2", "xlamp", "lamp"});
  struct Case {
    const char* pattern;
    Names names;
  } cases[] = {
      {"abc*", {"abc", "abcd"}},  // starts at abc, stops at abd
      {"ab", {"ab"}},
      {"ab?", {"ab", "abc", "abd"}},  // "?" at the end of a name matches
      {"*lamp*", {"lamp", "lamp10", "lamp2", "xlamp"}},
      {"?b*", {"", "ab", "abc", "abcd", "abd"}},
      {"", {""}},
      {"lamp[0-9]*", {"lamp10", "lamp2"}},
      {"a[bc]d", {"abd"}},
      {"ab[!c]", {"abc"}},
      {"ab[^c]", {"abd"}},
      {"nothing*", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(t.find(c.pattern), c.names) << "'" << c.pattern << "'";
  EXPECT_EQ(t.matcher().findFirst("lamp1*"), Table::object(6));
  // Index 8 would be "xlamp"; object 9 + 1 belongs to "lamp", which sorts before "lamp10" and
  // matches because "?" accepts the end of the name.
  EXPECT_EQ(t.matcher().findFirst("lamp?*"), Table::object(9));
  EXPECT_EQ(t.matcher().findFirst("zz*"), nullptr);
}

// A caller that needs a result after the next lookup has to copy it, as the second call overwrites
// what the first reference shows.
TEST(FastMatcher, TheResultIsOneArrayThatEachLookupRefills) {
  Table t({"a1", "a2", "b1"});
  Array<void*>& first = t.matcher().findMatching("a*");
  EXPECT_EQ(first.size(), 2);
  Array<void*>& second = t.matcher().findMatching("b*");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.size(), 1);
  Table empty({});
  EXPECT_TRUE(empty.find("*").empty());
  EXPECT_EQ(empty.matcher().findFirst(""), nullptr);
}

// 63 literal characters are the longest usable beginning. With 64 the length is 0, not 63, and the
// lookup goes through the whole table.
TEST(FastMatcher, TheLiteralBeginningEndsAtAWildcardOrASetAndHasALimit) {
  struct Case {
    std::string pattern;
    int prefix;
  } cases[] = {{"abc*", 3}, {"*abc", 0}, {"?x", 0}, {"ab[cd]", 2}, {"plain", 5}, {std::string(63, 'x') + "*", 63},
               {std::string(64, 'x') + "*", 0}};
  for (const Case& c : cases) EXPECT_EQ(FastMatcher::prefixLength(c.pattern.c_str()), c.prefix) << c.pattern;
  // A beginning past the limit still finds its names, by scanning.
  std::string longName(70, 'x');
  Table t({longName, "y"});
  EXPECT_EQ(t.find((std::string(64, 'x') + "*").c_str()), Names{longName});
}

TEST(FastMatcher, TablesComeFromTheStringPoolOrTheHeap) {
  BaseOfBase::initStringAllocator();
  int64_t before = BaseOfBase::stringAllocator->used();
  {
    FastMatcher pooled(10);
    // At least the size of ten keys, as the pool may round up or add to a request.
    EXPECT_GE(BaseOfBase::stringAllocator->used() - before, int64_t(10 * sizeof(FastMatcher::Key)));
  }
  FastMatcher::usePool = false;
  int64_t after = BaseOfBase::stringAllocator->used();
  {
    FastMatcher heap(10);
    heap.add("a", nullptr);
    heap.sort();
    // The entry counts as found although its object is null.
    EXPECT_EQ(heap.findMatching("a").size(), 1);
  }
  // The switch is static, so it is put back for the tests that follow.
  FastMatcher::usePool = true;
  EXPECT_EQ(BaseOfBase::stringAllocator->used(), after);
}

class FastMatcherRegistry : public QzTest {};

TEST_F(FastMatcherRegistry, AgreesWithTheRegistryOnRandomNamesAndPatterns) {
  // With a fixed seed and plain remainders instead of library distributions, the same names and
  // patterns come up on every run.
  std::mt19937 random(2024);
  const std::string letters = "ab_1";
  auto word = [&](int maxLength) {
    std::string w;
    // The length runs from 0 to maxLength, so empty names can occur.
    int n = int(random() % (maxLength + 1));
    for (int i = 0; i < n; ++i) w += letters[random() % letters.size()];
    return w;
  };
  std::vector<Geometry*> geometries;
  for (int i = 0; i < 300; ++i) {
    auto* g = new Geometry();
    g->setName(word(6).c_str());
    Base<Geometry>::instances.append(g);
  }
  FastMatcher matcher(Base<Geometry>::count());
  for (Geometry* g : Base<Geometry>::instances) matcher.add(g->getName(), g);
  matcher.sort();
  const std::string pieces[] = {"a", "b", "_", "1", "?", "*", "[ab]", "[^1]", "[a-b]"};
  for (int k = 0; k < 2000; ++k) {
    std::string pattern;
    int n = int(random() % 5);
    for (int i = 0; i < n; ++i) pattern += pieces[random() % std::size(pieces)];
    // The registry lists its matches in its own order and the matcher by name, so the two are
    // compared as multisets. Objects are compared by address, which keeps those with equal names
    // apart, and one returned twice would show.
    std::multiset<void*> expected;
    for (Geometry* g : Base<Geometry>::findMatching(pattern.c_str())) expected.insert(g);
    Array<void*>& found = matcher.findMatching(pattern.c_str());
    std::multiset<void*> got(found.begin(), found.end());
    ASSERT_EQ(got, expected) << "'" << pattern << "'";
    // Table order is name order.
    for (int i = 1; i < found.size(); ++i)
      EXPECT_LE(std::string(static_cast<Geometry*>(found[i - 1])->getName()),
                std::string(static_cast<Geometry*>(found[i])->getName()));
  }
}

}  // namespace
