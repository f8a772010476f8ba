// Membership functions, families and the two centroid tables.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "lib/driving/FAM1.h"
#include "lib/driving/FAM2.h"
#include "lib/driving/FamilyMF.h"
#include "lib/driving/TriMemFunc.h"

namespace {

// Checks single membership functions first, then how a family picks its active ones, and last the
// centroid tables that those indices select from. The membership cases pair a shoulder kind and an
// input with the expected degree. The family tests share a fixture of four overlapping functions
// and look at indices, degrees and trace text together. The table tests fix the order of the cells
// in memory, which set, get, dump and resize all depend on.
struct MembershipCase {
  int shoulder;
  float x;
  float expected;
};

// The rising side is (x - 2) / (4 - 2) and the falling side (8 - x) / (8 - 4), so 3 gives 0.5 and
// 7 gives 0.25. A shoulder holds 1 from the center outwards: LEFT ignores min, so 2 gives 1 and
// not 0, and RIGHT ignores max in the same way at 8.
TEST(FuzzyMembership, EachShoulderKindAtItsPointsAndBetween) {
  // min 2, center 4, max 8.
  const MembershipCase cases[] = {
      {TriMemFunc::NONE, 1.0f, 0.0f},   {TriMemFunc::NONE, 2.0f, 0.0f},  {TriMemFunc::NONE, 3.0f, 0.5f},
      {TriMemFunc::NONE, 4.0f, 1.0f},   {TriMemFunc::NONE, 6.0f, 0.5f},  {TriMemFunc::NONE, 8.0f, 0.0f},
      {TriMemFunc::NONE, 9.0f, 0.0f},   {TriMemFunc::LEFT, -100.0f, 1.0f}, {TriMemFunc::LEFT, 2.0f, 1.0f},
      {TriMemFunc::LEFT, 4.0f, 1.0f},   {TriMemFunc::LEFT, 7.0f, 0.25f}, {TriMemFunc::LEFT, 8.0f, 0.0f},
      {TriMemFunc::LEFT, 9.0f, 0.0f},   {TriMemFunc::RIGHT, 1.0f, 0.0f}, {TriMemFunc::RIGHT, 2.0f, 0.0f},
      {TriMemFunc::RIGHT, 3.5f, 0.75f}, {TriMemFunc::RIGHT, 4.0f, 1.0f}, {TriMemFunc::RIGHT, 8.0f, 1.0f},
      {TriMemFunc::RIGHT, 1e6f, 1.0f},
      // Any other value is a plain triangle.
      {7, 3.0f, 0.5f},                  {7, 9.0f, 0.0f},
  };
  for (const MembershipCase& c : cases) {
    const TriMemFunc f(2.0f, 4.0f, 8.0f, c.shoulder);
    EXPECT_FLOAT_EQ(f.membership(c.x), c.expected) << "shoulder " << c.shoulder << " at " << c.x;
  }
}

TEST(FuzzyMembership, DefaultsAndDegenerateFunctionsNeverDivideByZero) {
  // The default points run downwards, 0, -0.5, -1, so they do not form an ordered triangle.
  const TriMemFunc defaults;
  EXPECT_EQ(defaults.min, 0.0f);
  EXPECT_EQ(defaults.center, -0.5f);
  EXPECT_EQ(defaults.max, -1.0f);
  EXPECT_EQ(defaults.shoulder, TriMemFunc::NONE);

  // Two points equal: degree 1 at the shared point, finite and in [0, 1] everywhere.
  const TriMemFunc degenerate[] = {{3, 3, 5}, {1, 3, 3}, {3, 3, 3}, {0, 3, 3, TriMemFunc::LEFT},
                                   {3, 3, 5, TriMemFunc::RIGHT}, {3, 3, 3, TriMemFunc::LEFT}};
  for (const TriMemFunc& f : degenerate) {
    EXPECT_EQ(f.membership(3.0f), 1.0f) << f.min << ' ' << f.center << ' ' << f.max << " shoulder " << f.shoulder;
    // Steps of 0.25 are exact in binary, so the loop hits the shared point 3 itself and also
    // passes the outer points on both sides. A NaN from 0/0 would fail both comparisons below.
    for (float x = -1.0f; x <= 7.0f; x += 0.25f) {
      const float m = f.membership(x);
      EXPECT_TRUE(m >= 0.0f && m <= 1.0f) << "at " << x << ": " << m;
    }
  }
}

TEST(FuzzyMembership, DumpLineOfEachKind) {
  struct Case {
    int shoulder;
    const char* line;
  } cases[] = {{TriMemFunc::NONE, "    TriMemFunc: 'mid' 2 4.5 8\n"},
               {TriMemFunc::LEFT, "    TriMemFunc: 'mid' LEFT 4.5 8\n"},
               {TriMemFunc::RIGHT, "    TriMemFunc: 'mid' 2 4.5 RIGHT\n"}};
  // A shoulder's word takes the place of the point that its side does not use: min for LEFT, max
  // for RIGHT.
  for (const Case& c : cases) {
    TriMemFunc f(2.0f, 4.5f, 8.0f, c.shoulder);
    f.setName("mid");
    std::ostringstream out;
    f.dump(out);
    EXPECT_EQ(out.str(), c.line);
  }
}

// Triangles whose feet lie on their neighbours' peaks at 0, 10, 20, 30, a
// left shoulder first and a right one last.
class FuzzyFamily : public testing::Test {
 protected:
  // With these points at most two functions are active at once, and exactly at a peak only one is,
  // since both neighbours have degree 0 there.
  FuzzyFamily() : family("speed") {
    add("stop", -10, 0, 10, TriMemFunc::LEFT);
    add("slow", 0, 10, 20, TriMemFunc::NONE);
    add("fast", 10, 20, 30, TriMemFunc::NONE);
    add("flat", 20, 30, 40, TriMemFunc::RIGHT);
  }
  ~FuzzyFamily() override {
    // The family holds plain pointers and does not delete them, so the fixture does, including
    // those a test adds later through add().
    for (TriMemFunc* f : family.memFuncs) delete f;
  }
  void add(const char* name, float a, float b, float c, int shoulder) {
    TriMemFunc* f = new TriMemFunc(a, b, c, shoulder);
    f->setName(name);
    family.add(f);
  }
  FamilyMF family;
};

TEST_F(FuzzyFamily, FindActiveGivesTheFirstTwoActiveFunctions) {
  struct Case {
    float x;
    int first;
    float firstDegree;
    int second;
    float secondDegree;
    const char* trace;
  } cases[] = {
      {-50.0f, 0, 1.0f, -1, 0.0f, "  speed {stop idx=0 val=1} \n"},
      {5.0f, 0, 0.5f, 1, 0.5f, "  speed {stop idx=0 val=0.5} {slow idx=1 val=0.5}\n"},
      {10.0f, 1, 1.0f, -1, 0.0f, "  speed {slow idx=1 val=1} \n"},
      {17.5f, 1, 0.25f, 2, 0.75f, "  speed {slow idx=1 val=0.25} {fast idx=2 val=0.75}\n"},
      {99.0f, 3, 1.0f, -1, 0.0f, "  speed {flat idx=3 val=1} \n"},
  };
  for (const Case& c : cases) {
    // The start values 7 and -1 show what findActive writes: an index without a function becomes
    // -1, but its degree is left alone. A caller must look at the index before using the degree.
    int i = 7, j = 7;
    float m = -1.0f, n = -1.0f;
    std::ostringstream trace;
    family.findActive(c.x, i, m, j, n, &trace);
    EXPECT_EQ(i, c.first) << c.x;
    EXPECT_FLOAT_EQ(m, c.firstDegree) << c.x;
    EXPECT_EQ(j, c.second) << c.x;
    if (c.second >= 0)
      EXPECT_FLOAT_EQ(n, c.secondDegree) << c.x;
    else
      EXPECT_EQ(n, -1.0f) << "an absent function's degree stays: " << c.x;
    EXPECT_EQ(trace.str(), c.trace);
  }
}

TEST_F(FuzzyFamily, ThreeActiveCountsTheFirstTwoAndNoneActiveEndsTheTraceLine) {
  // At 15 the wide function has its peak and degree 1, twice that of slow and fast. It is still
  // passed over, because the order in the family decides and not the degree: its index is 4.
  add("wide", -100, 15, 100, TriMemFunc::NONE);
  int i, j;
  float m, n;
  std::ostringstream trace;
  family.findActive(15.0f, i, m, j, n, &trace);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(j, 2);
  EXPECT_EQ(trace.str(), "  speed {slow idx=1 val=0.5} {fast idx=2 val=0.5}\n");

  FamilyMF gap("gap");
  TriMemFunc only(0, 1, 2);
  only.setName("only");
  // A function on the stack can be added because the family never deletes it.
  gap.add(&only);
  std::ostringstream none;
  // The indices still hold 1 and 2 from the call above, so the -1 below proves that both are reset
  // when nothing is active.
  gap.findActive(5.0f, i, m, j, n, &none);
  EXPECT_EQ(i, -1);
  EXPECT_EQ(j, -1);
  EXPECT_EQ(none.str(), "  gap \n");
}

TEST_F(FuzzyFamily, DumpListsTheFunctionsInOrder) {
  std::ostringstream out;
  family.dump(out);
  EXPECT_EQ(out.str(),
            "  FamilyMF: 'speed'\n"
            "    TriMemFunc: 'stop' LEFT 0 10\n"
            "    TriMemFunc: 'slow' 0 10 20\n"
            "    TriMemFunc: 'fast' 10 20 30\n"
            "    TriMemFunc: 'flat' 20 30 RIGHT\n");
}

TEST(FuzzyCentroids, Fam1AndFam2CellsResizeAndDump) {
  FAM1 one("gain");
  // New cells start at 0, which is why the two cells that are not set below print as 0.
  one.resize(3);
  one.set(1, 2.5f);
  EXPECT_EQ(one.get(0), 0.0f);
  EXPECT_EQ(one.get(1), 2.5f);
  std::ostringstream out1;
  one.dump(out1);
  EXPECT_EQ(out1.str(), "  FAM1: 'gain' {0, 2.5, 0}\n");

  FAM2 two("grid");
  two.resize(3, 2);
  int x = 0, y = 0;
  two.getSize(x, y);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 2);
  ASSERT_EQ(two.centroids.size(), 6u);
  // Each element holds its own index, so a get shows directly which element a cell maps to: (2, 1)
  // is 2 + 1 * 3 = 5.
  for (int i = 0; i < 6; ++i) two.centroids[static_cast<std::size_t>(i)] = static_cast<float>(i);
  // Cell (x, y) is element x + y * sizeX.
  EXPECT_EQ(two.get(2, 1), 5.0f);
  EXPECT_EQ(two.get(1, 1), 4.0f);
  EXPECT_EQ(two.get(2, 0), 2.0f);
  // Cell (0, 1) opens the second row and so is element 3, the one read back below.
  two.set(0, 1, 9.0f);
  EXPECT_EQ(two.centroids[3], 9.0f);
  std::ostringstream out2;
  two.dump(out2);
  EXPECT_EQ(out2.str(),
            "  FAM2: 'grid' 3x2 {\n"
            "    {0, 1, 2}\n"
            "    {9, 4, 5}\n"
            "  }\n");
  // Growing keeps the cells' elements and fills the new ones with 0.
  two.resize(3, 3);
  // Only the number of rows has grown, so the factor 3 in the index is unchanged and each old
  // element stays in its cell. A new width would move the same elements to other cells. Cell (2,
  // 2) is element 8, one of the new ones.
  EXPECT_EQ(two.get(2, 1), 5.0f);
  EXPECT_EQ(two.get(2, 2), 0.0f);
}

}  // namespace
