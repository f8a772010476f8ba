// The registry of one class, driven directly.
#include <gtest/gtest.h>

#include "lib/Lumo/tests/QzTestSupport.h"

namespace {

class BaseRegistry : public QzTest {
 protected:
  TestA* add(const char* name) {
    TestA* a = new TestA();
    if (name) a->setName(name);
    Base<TestA>::instances.append(a);
    return a;
  }
};

TEST_F(BaseRegistry, FindTakesTheFirstExactNameAndSkipsUnnamed) {
  add(nullptr);
  TestA* first = add("wheel");
  add("wheel");
  add("Wheel");
  EXPECT_EQ(Base<TestA>::find("wheel"), first);
  EXPECT_EQ(Base<TestA>::find("whee"), nullptr);
  EXPECT_EQ(Base<TestA>::find("WHEEL"), nullptr);
  EXPECT_EQ(Base<TestA>::findMatching("*").size(), 3);  // the unnamed one is skipped
}

TEST_F(BaseRegistry, FindMatchingSharesOneResultArray) {
  add("lamp1");
  add("lamp2");
  add("pole");
  struct Case {
    const char* pattern;
    int found;
  };
  const Case cases[] = {{"lamp?", 2}, {"*o*", 1}, {"[^l]*", 1}, {"lamp[2-9]", 1}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(Base<TestA>::findMatching(c.pattern).size(), c.found) << c.pattern;
  Array<TestA*>& first = Base<TestA>::findMatching("lamp*");
  ASSERT_EQ(first.size(), 2);
  Array<TestA*>& second = Base<TestA>::findMatching("pole");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.size(), 1);  // the first result is gone
  EXPECT_GE(first.capacity(), 16);
}

TEST_F(BaseRegistry, ReserveOnlyGrows) {
  Base<TestA>::reserve(10);
  TestA** buffer = Base<TestA>::instances.begin();
  EXPECT_EQ(Base<TestA>::instances.capacity(), 10);
  Base<TestA>::reserve(10);
  Base<TestA>::reserve(4);
  EXPECT_EQ(Base<TestA>::instances.begin(), buffer);
  EXPECT_EQ(Base<TestA>::instances.capacity(), 10);
}

TEST_F(BaseRegistry, ResolvePointerCountsFromTheSnapshot) {
  TestA* old = add("old");
  Base<TestA>::snapshot();
  TestA* a0 = add("a0");
  TestA* a1 = add("a1");
  Base<TestA>::descriptor.classId = 3;
  // A group of objects of class index 5 that already held one object.
  Base<TestA>::addGroup(5, 4);
  Base<TestA>::addGroup(5, 4);  // a key is added once
  EXPECT_EQ(Base<TestA>::groupKeys.size(), 1);
  EXPECT_EQ(Base<TestA>::groups[0]->capacity(), 4);
  TestA grouped0, grouped1;
  Base<TestA>::groups[0]->append(&grouped0);
  Base<TestA>::snapshot();
  Base<TestA>::groups[0]->append(&grouped1);
  Base<TestA>::snapshotCount = 1;  // the own objects of this load start after "old"
  struct Case {
    ObjectRef ref;
    TestA* expected;
  };
  const Case cases[] = {
      {makeObjectRef(3, 0), a0},       {makeObjectRef(3, 1), a1}, {makeObjectRef(5, 0), &grouped1},
      {makeObjectRef(4, 0), nullptr},  // neither the class nor a group
      {-1, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(Base<TestA>::resolvePointer(c.ref), c.expected) << std::hex << c.ref;
  EXPECT_NE(old, nullptr);
  // Past the end: null, and outside a load nothing is reported.
  EXPECT_EQ(Base<TestA>::resolvePointer(makeObjectRef(3, 2)), nullptr);
  EXPECT_EQ(Base<TestA>::resolvePointer(makeObjectRef(5, 1)), nullptr);
  Base<TestA>::groups[0]->clear();
}

}  // namespace
