// Solid keys and lists: the key's bits and ids, the entry order, the layer
// arrays, the replay of items (matrix uploads on a record change) or of a
// combined draw, the reset, and the fixed sizes.
#include "lib/Lumo/DrawList.h"

#include <gtest/gtest.h>

#include "lib/Lumo/Texture.h"
#include "lib/Lumo/tests/DrawTestSupport.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using drawtest::DrawTest;

// Adds items that log their ids to solid entries and checks what the draw list replays. Keys are
// turned into entries first and SolidItemKey::finalizeInit lists them; in a frame, addSolidItem
// fills the lists, buildLayers collects the entries of each layer, and drawLayer replays and
// empties one. Keys, entries and the node pool are static state shared by the tests, so the
// fixture resets them around each test.
struct FakeItem : SolidItem {
  FakeItem(std::vector<int>* l, int i) : log(l), id(i) {}
  void drawSolid(Lumo::RenderState&) override { log->push_back(id); }
  std::vector<int>* log;
  int id;
};

using DrawListTest = DrawTest;

// Small numbers stand in for addresses. compose takes them as identities only, so they are never
// followed, and 0 gives a null pointer.
const void* fakePointer(uintptr_t v) { return reinterpret_cast<const void*>(v); }

TEST_F(DrawListTest, KeyComponentsTakeIdsInOrderOfFirstUse) {
  constexpr uint8_t zUpdate = DrawTriMesh::kNoZUpdate, noTransp = DrawTriMesh::kForceNoTransparent,
                    combine = DrawTriMesh::kCombineDraw;
  // The rows share one set of ids and must run in this order. Ids start at 1 per component: image
  // at bit 42, texture at 32, painter at 15 and K at 5. Below them are the switches fog (4), flash
  // (3), no depth write (2), forced opaque (1) and combine (0). In row two, the new texture and
  // the new K both take id 2 while the image and painter stay at 1.
  struct Case {
    uintptr_t image, texture, painter;
    int16_t k;
    bool fog, flash;
    uint8_t flags;
    uint64_t key;
  } cases[] = {
      {0x10, 0x20, 0x30, -75, true, false, zUpdate | combine,
       1ull << 42 | 1ull << 32 | 1u << 15 | 1u << 5 | 1u << 4 | 1u << 2 | 1u},
      // A new texture and K; the image, painter and switches as before.
      {0x10, 0x21, 0x30, 8, false, true, noTransp, 1ull << 42 | 2ull << 32 | 1u << 15 | 2u << 5 | 1u << 3 | 1u << 1},
      // Null textures are one more value; a K met before keeps its id.
      {0, 0, 0x31, -75, false, false, 0, 2ull << 42 | 3ull << 32 | 2u << 15 | 1u << 5},
      {0, 0, 0x32, -75, false, false, 0, 2ull << 42 | 3ull << 32 | 3u << 15 | 1u << 5},
      {0x10, 0x20, 0x30, -75, true, false, zUpdate, 1ull << 42 | 1ull << 32 | 1u << 15 | 1u << 5 | 1u << 4 | 1u << 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SolidItemKey::compose(fakePointer(c.image), fakePointer(c.texture), fakePointer(c.painter), c.k, c.fog,
                                    c.flash, c.flags),
              c.key)
        << std::hex << c.key;
  // The first and last keys differ in CombineDraw only: two entries.
  EXPECT_NE(SolidItemKey::entryFor(cases[0].key), SolidItemKey::entryFor(cases[4].key));
  EXPECT_EQ(SolidItemKey::entryFor(cases[0].key), SolidItemKey::entryFor(cases[0].key));
}

TEST_F(DrawListTest, AMeshKeyReadsItsOwnerAndItsPainterTexture) {
  ImageTexture image;
  drawtest::RecordingPainter* p = recorder(false, &image);
  DrawTriMesh* m = mesh(p);
  m->finalize();
  // No owner: fog on, flash off.
  EXPECT_EQ(m->keyEntry->key, 1ull << 42 | 1ull << 32 | 1u << 15 | 1u << 5 | 1u << 4);
  Geometry* owner = geometry();
  owner->setFog(false);
  owner->setFlash(true);
  m->setOwner(owner);
  // Finalized again to pick up the owner. The ids stay at 1 because image, texture, painter and K
  // were met before; only the fog bit gives way to the flash bit.
  m->finalize();
  EXPECT_EQ(m->keyEntry->key, 1ull << 42 | 1ull << 32 | 1u << 15 | 1u << 5 | 1u << 3);
}

TEST_F(DrawListTest, FinalizeInitListsEntriesByKeyAndLaterKeysAreNeverDrawn) {
  // Met in the order 30, 10, 20, so the sorted list below can't come from the order of creation.
  SolidItemEntry* c = SolidItemKey::entryFor(30);
  SolidItemEntry* a = SolidItemKey::entryFor(10);
  SolidItemEntry* b = SolidItemKey::entryFor(20);
  SolidItemKey::finalizeInit();
  ASSERT_EQ(DrawList::entries.size(), 3);
  EXPECT_EQ(DrawList::entries[0], a);
  EXPECT_EQ(DrawList::entries[1], b);
  EXPECT_EQ(DrawList::entries[2], c);

  ee::ConsoleCapture capture;
  SolidItemEntry* late = SolidItemKey::entryFor(15);
  // The same key a second time: the entry is known by now, so no second warning may follow.
  SolidItemKey::entryFor(15);
  std::string said = capture.out() + capture.err();
  EXPECT_NE(said.find("WARNING : "), std::string::npos) << said;
  EXPECT_NE(said.find("key 0xf first met after finalizeInit"), std::string::npos) << said;
  EXPECT_EQ(said.find("0xf", said.find("0xf") + 1), std::string::npos) << "warned once: " << said;
  std::vector<int> log;
  FakeItem item(&log, 1);
  // Adding to a late entry is accepted without an error, but buildLayers goes by the finalized
  // list and so leaves the layer empty.
  DrawList::addSolidItem(&item, *rs, late, 2, nullptr);
  DrawList::buildLayers();
  EXPECT_TRUE(DrawList::layers[2].empty());
}

TEST_F(DrawListTest, LayersHoldTheirEntriesAndItemsReplayLastAddedFirst) {
  SolidItemEntry* e = SolidItemKey::entryFor(1);
  SolidItemEntry* idle = SolidItemKey::entryFor(2);
  SolidItemKey::finalizeInit();
  std::vector<int> log;
  FakeItem a(&log, 1), b(&log, 2), c(&log, 3), d(&log, 4);
  // With a null painter the items are replayed one by one, through drawSolid. Each new item goes
  // to the head of its list, which is why 1, 2, 3 comes back as 3, 2, 1.
  for (FakeItem* item : {&a, &b, &c}) DrawList::addSolidItem(item, *rs, e, 1, nullptr);
  DrawList::addSolidItem(&d, *rs, e, 3, nullptr);
  EXPECT_EQ(DrawList::poolUsed(), 4);
  DrawList::buildLayers();
  EXPECT_EQ(DrawList::layers[1].size(), 1);
  EXPECT_EQ(DrawList::layers[3].size(), 1);
  EXPECT_EQ(idle->empty, 1);
  DrawList::drawLayer(*rs, 1);
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(e->lists[1], nullptr);
  // Drawing a layer uses up that layer's list only; the item on layer 3 still waits.
  EXPECT_NE(e->lists[3], nullptr);
  EXPECT_TRUE(DrawList::layers[1].empty());
  // Layer 3 is never drawn: the reset drops its items.
  DrawList::resetAll();
  EXPECT_EQ(e->lists[3], nullptr);
  EXPECT_EQ(e->empty, 1);
  EXPECT_EQ(DrawList::poolUsed(), 0);
  DrawList::buildLayers();
  // The log must not grow: after the reset not even the item that was never drawn may come back.
  DrawList::drawAllLayers(*rs);
  EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
}

TEST_F(DrawListTest, AnItemsMatrixGoesUpOnlyWhenItsRecordChanges) {
  SolidItemEntry* e = SolidItemKey::entryFor(1);
  SolidItemKey::finalizeInit();
  std::vector<int> log;
  FakeItem a(&log, 1), b(&log, 2), c(&log, 3);
  placeAt(1);
  DrawList::addSolidItem(&a, *rs, e, 0, nullptr);
  placeAt(2);
  DrawList::addSolidItem(&b, *rs, e, 0, nullptr);
  DrawList::addSolidItem(&c, *rs, e, 0, nullptr);
  DrawList::buildLayers();
  rs->currentPacket->reset();
  // The last record is current: the first replayed item still uploads it.
  DrawList::drawLayer(*rs, 0);
  lumotest::PacketReader reader(*rs->currentPacket);
  ASSERT_EQ(reader.fault(), "");
  std::vector<const lumotest::Unpack*> uploads = reader.unpacksTo(4);
  ASSERT_EQ(uploads.size(), 2u);
  float x0, x1;
  // Element 12 of the matrix is the x translation that placeAt sets, so it tells which record was
  // uploaded.
  std::memcpy(&x0, &uploads[0]->data[12], 4);
  std::memcpy(&x1, &uploads[1]->data[12], 4);
  EXPECT_FLOAT_EQ(x0, 2.0f);  // c and b share the record at x = 2
  EXPECT_FLOAT_EQ(x1, 1.0f);
  EXPECT_EQ(uploads[0]->num, 4u);
  EXPECT_FALSE(uploads[0]->relative);
}

TEST_F(DrawListTest, AnEntryOfCombinedMeshesIsOneCallOfItsPainter) {
  drawtest::RecordingPainter* p = recorder();
  SolidItemEntry* e = SolidItemKey::entryFor(1);
  SolidItemKey::finalizeInit();
  std::vector<int> log;
  FakeItem a(&log, 1), b(&log, 2);
  // Passing a painter makes the entry a combined one: the painter gets the whole chain in a single
  // call, last added first, and drawSolid is not called.
  DrawList::addSolidItem(&a, *rs, e, 4, p);
  DrawList::addSolidItem(&b, *rs, e, 4, p);
  DrawList::buildLayers();
  DrawList::drawLayer(*rs, 4);
  EXPECT_TRUE(log.empty());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].what, "combined");
  EXPECT_EQ(calls[0].items, (std::vector<SolidItem*>{&b, &a}));
  // No record counts as current after a combined draw, so a later item can't take its matrix as
  // already uploaded.
  EXPECT_EQ(rs->transformStack->currentModelRecord, nullptr);
}

using DrawListDeathTest = DrawListTest;

// Each block runs in a child process, so neither the full pool nor the used-up ids carry over into
// the parent.
TEST_F(DrawListDeathTest, AFullNodePoolOrIdRangeIsFatal) {
  EXPECT_EXIT(
      {
        SolidItemEntry* e = SolidItemKey::entryFor(1);
        std::vector<int> log;
        FakeItem a(&log, 1);
        for (int i = 0; i <= DrawList::kPoolNodes; ++i) DrawList::addSolidItem(&a, *rs, e, 0, nullptr);
      },
      testing::ExitedWithCode(ee::kHaltStatus), "the item pool holds 6400 nodes: node 6401 asked for");
  // Ten bits hold values up to 1023 and ids start at 1, so painters 1 to 1023 fit and the 1024th
  // has no id left. The other components repeat the same values and take no new ids.
  EXPECT_EXIT(
      {
        for (uintptr_t p = 1; p <= 1024; ++p) SolidItemKey::compose(nullptr, nullptr, fakePointer(p), 0, 0, 0, 0);
      },
      testing::ExitedWithCode(ee::kHaltStatus), "SolidItemKeyCreator - out of hash keys for key 'painter' bits=10");
}

}  // namespace
