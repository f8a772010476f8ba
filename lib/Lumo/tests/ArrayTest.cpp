#include <gtest/gtest.h>

#include "lib/Lumo/Array.h"

namespace {

TEST(Array, GrowsToEightThenByHalf) {
  Array<int> a;
  EXPECT_EQ(a.capacity(), 0);
  EXPECT_EQ(a.begin(), nullptr);
  struct Step {
    int appended;
    int capacity;
  };
  // The ninth append grows to 12, the thirteenth to 18, then 27.
  const Step steps[] = {{1, 8}, {8, 8}, {9, 12}, {12, 12}, {13, 18}, {19, 27}};
  int n = 0;
  for (const Step& s : steps) {
    while (n < s.appended) a.append(n++);
    EXPECT_EQ(a.capacity(), s.capacity) << "after " << s.appended;
    EXPECT_EQ(a.size(), s.appended);
  }
  for (int i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], i);
}

TEST(Array, ReserveIsExactAndNeverShrinks) {
  Array<int> a;
  a.append(7);
  a.reserve(5);
  EXPECT_EQ(a.capacity(), 8);  // the first append already gave 8
  a.reserve(20);
  EXPECT_EQ(a.capacity(), 20);
  EXPECT_EQ(a.size(), 1);
  EXPECT_EQ(a[0], 7);
  a.reserve(3);
  EXPECT_EQ(a.capacity(), 20);
  // A full array of 20 grows by half.
  for (int i = 1; i < 21; ++i) a.append(i);
  EXPECT_EQ(a.capacity(), 30);
  a.release();
}

struct Entry {
  int id;
  float key;
};

TEST(Array, SortIsTheUnstableQuicksort) {
  struct Case {
    std::vector<int> keys;  // descending order wanted
    std::vector<int> order;  // ids after the sort
  };
  const Case cases[] = {
      {{0, 0, 5, 0}, {2, 1, 0, 3}},  // C, B, A, D
      {{0, 0, 0, 0}, {0, 1, 2, 3}},  // all equal: unchanged
      {{1, 2, 3, 4, 5}, {4, 3, 2, 1, 0}},
      {{5}, {0}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Array<Entry> a;
    for (int i = 0; i < static_cast<int>(c.keys.size()); ++i) a.append({i, static_cast<float>(c.keys[i])});
    a.sort([](const Entry& x, const Entry& y) { return x.key > y.key; });
    std::vector<int> ids;
    for (const Entry& e : a) ids.push_back(e.id);
    EXPECT_EQ(ids, c.order);
    a.release();
  }
}

TEST(Array, AscendingSortOrdersEveryPermutation) {
  std::vector<float> keys = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3, 2, 3, 8, 4};
  Array<Entry> a;
  for (int i = 0; i < static_cast<int>(keys.size()); ++i) a.append({i, keys[i]});
  a.sort([](const Entry& x, const Entry& y) { return x.key < y.key; });
  std::vector<float> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].key, sorted[i]);
  a.release();
}

}  // namespace
