// Transparent lists: the sort (with its order of equal keys), the grouping of
// one placement's consecutive parts, and the matrix uploads between groups.
#include "lib/Lumo/TransparentDrawList.h"

#include <gtest/gtest.h>

#include <bit>

#include <algorithm>
#include <memory>
#include <random>

#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/PacketReader.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

// Draws a transparent list through fake items and checks the order of the sort, the joining of
// neighbouring parts into one call, and the number and content of the matrix uploads. Entries go
// in through add(), draw() sorts and groups them, and FakePart logs what it is handed, while the
// uploads are read back from the render state's current packet. Both the list and the packet keep
// their contents after a draw, so a test that draws again has to reset them first.
struct Call {
  int item;
  std::vector<int> parts;
  bool operator==(const Call& o) const { return item == o.item && parts == o.parts; }
};

// The log may be null as long as the item is sorted but not drawn, as in the quicksort test.
struct FakePart : TransparentItem {
  FakePart(std::vector<Call>* l, int i) : log(l), id(i) {}
  void drawTransparent(Lumo::RenderState&, const Array<int>& parts) override {
    log->push_back({id, std::vector<int>(parts.begin(), parts.end())});
  }
  std::vector<Call>* log;
  int id;
};

class TransparentDrawListTest : public testing::Test {
 protected:
  void SetUp() override { rs = lumotest::freshRenderState(2, 64); }
  void TearDown() override { lumotest::dropRenderState(rs); }
  // A model placed at x on the x axis, as the current matrices.
  void placeAt(float x) {
    Math::Matrix4 m = Math::Matrix4::identity;
    m.m[12] = x;
    rs->transformStack->model->load(m);
    rs->transformStack->model->markChanged();
  }
  TransparentDrawList& list() { return *rs->transparentLists[1]; }
  void add(TransparentItem* item, int part, ModelRecord* record, float key) { list().add() = {item, part, record, key}; }
  int matrixUploads() {
    lumotest::PacketReader reader(*rs->currentPacket);
    EXPECT_EQ(reader.fault(), "");
    return static_cast<int>(reader.unpacksTo(4).size());
  }

  std::unique_ptr<Lumo::RenderState> rs;
};

// Equal keys do not keep their insertion order: keys -4, -4, -9 for parts 0, 1, 2 come out as
// parts 2, 1, 0, where a stable sort would give 2, 0, 1.
TEST_F(TransparentDrawListTest, EqualKeysKeepTheOrderOfTheQuicksort) {
  FakePart a(nullptr, 0);
  add(&a, 0, nullptr, -4);
  add(&a, 1, nullptr, -4);
  add(&a, 2, nullptr, -9);
  list().sort();
  EXPECT_EQ(list().entries[0].part, 2);
  EXPECT_EQ(list().entries[1].part, 1);
  EXPECT_EQ(list().entries[2].part, 0);  // the -4 added first ends up last

  // Random keys with many ties come out in ascending order, nothing lost.
  std::mt19937 random(7);
  list().reset();
  std::vector<int> parts;
  for (int i = 0; i < 60; ++i) {
    // Sixty entries share eight keys, 0 to -7. The cast comes before the minus because negating
    // the generator's unsigned value would wrap to a huge number.
    add(&a, i, nullptr, -float(random() % 8));
    parts.push_back(i);
  }
  list().sort();
  std::vector<int> seen;
  for (int i = 0; i < list().count; ++i) {
    if (i > 0) {
      EXPECT_LE(list().entries[i - 1].key, list().entries[i].key);
    }
    seen.push_back(list().entries[i].part);
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, parts);
}

TEST_F(TransparentDrawListTest, OnePlacementsNeighbouringPartsAreOneCall) {
  std::vector<Call> log;
  FakePart m(&log, 1), n(&log, 2);
  placeAt(1);
  ModelRecord* here = rs->transformStack->getModelRecord();
  placeAt(2);
  ModelRecord* there = rs->transformStack->getModelRecord();
  struct Entry {
    FakePart* item;
    int part;
    ModelRecord* record;
    float key;
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::vector<Call> calls;
    // One call per run of the same item and record, one upload per change of record: the case with
    // two meshes makes three calls but one upload, since its entries share a record.
    int uploads;
  } cases[] = {
      {"two parts, the farther first", {{&m, 0, here, -1}, {&m, 1, here, -5}}, {{1, {1, 0}}}, 1},
      {"separated by another mesh",
       {{&m, 0, here, -1}, {&n, 0, here, -3}, {&m, 1, here, -5}},
       {{1, {1}}, {2, {0}}, {1, {0}}},
       1},
      {"two placements of one mesh", {{&m, 0, here, -1}, {&m, 0, there, -2}}, {{1, {0}}, {1, {0}}}, 2},
      {"nothing", {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    list().reset();
    rs->currentPacket->reset();
    for (const Entry& e : c.entries) add(e.item, e.part, e.record, e.key);
    // No sort() before it: the first case adds keys -1 and -5 and expects parts 1, 0, so draw()
    // has to sort by itself.
    list().draw(*rs);
    EXPECT_EQ(log, c.calls);
    EXPECT_EQ(matrixUploads(), c.uploads);
    EXPECT_EQ(list().count, static_cast<int>(c.entries.size()));
  }
}

// The record is made current before the draw, so skipping the upload because it matches the
// stack's record would give 0.
TEST_F(TransparentDrawListTest, TheFirstGroupUploadsEvenWhenItsRecordIsCurrent) {
  std::vector<Call> log;
  FakePart m(&log, 1);
  ModelRecord* record = rs->transformStack->getModelRecord();
  rs->transformStack->setModelRecord(record);
  add(&m, 0, record, -1);
  rs->currentPacket->reset();
  list().draw(*rs);
  EXPECT_EQ(matrixUploads(), 1);
}

TEST_F(TransparentDrawListTest, TheFirstGroupUploadsItsOwnRecordAfterTheStackMoved) {
  std::vector<Call> log;
  FakePart m(&log, 1);
  placeAt(3);
  ModelRecord* record = rs->transformStack->getModelRecord();
  add(&m, 0, record, -1);
  // The placement is popped: the stack holds another matrix, the record is still current.
  placeAt(7);
  rs->currentPacket->reset();
  list().draw(*rs);
  lumotest::PacketReader reader(*rs->currentPacket);
  std::vector<const lumotest::Unpack*> uploads = reader.unpacksTo(4);
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(uploads[0]->data.size(), 16u);
  // 3 comes from the record; 7 would mean the matrix was taken from the stack.
  EXPECT_EQ(std::bit_cast<float>(uploads[0]->data[12]), 3.0f);
}

}  // namespace
