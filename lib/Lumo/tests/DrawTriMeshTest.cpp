// Draw tri-meshes: the record and its faults, transparency and keys, what a
// draw records, the state around the painter's draw, clones, painter sharing
// and the statistics line.
#include "lib/Lumo/DrawTriMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/SimplePainter.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/tests/DrawTestSupport.h"
#include "tools/scenebuild/MeshWriters.h"

namespace {

using drawtest::DrawTest;

// Loads mesh records built in memory, or makes meshes in code around a painter that records its
// calls, and compares what comes out with the expected state. The helpers below fill batches with
// VIF codes, because loading a record checks them. In the drawing tests draw() leaves items on a
// key entry or a transparent list, while drawSolid() and drawTransparent() replay a mesh into its
// painter. The hide switches, useMeshLodK and the statistics are static and so shared between
// tests.
class DrawTriMeshTest : public DrawTest {
 protected:
  // Loads one mesh record; its reader's fault ("" when none).
  std::string loadMesh(const scenebuild::DrawTriMeshDesc& desc) {
    scenebuild::SceneFile file;
    scenebuild::addDrawTriMesh(file, desc);
    addFile("mesh.qz", file.bytes());
    auto readers = load({"mesh.qz"});
    return readers[0]->failed() ? readers[0]->error().c_str() : "";
  }
};

// A fill of 0 reads as VIF NOPs. The triangle and vertex counts are stated, not derived from the
// data.
scenebuild::BatchDesc batch(int qwc, int16_t triangles, int16_t vertices, uint8_t fill = 0) {
  return {.data = std::vector<uint8_t>(static_cast<std::size_t>(qwc) * 16, fill), .triangles = triangles, .vertices = vertices};
}

// A batch of `qwc` qwords whose VIF codes unpack words of the fill byte, to
// the batch's last byte.
scenebuild::BatchDesc unpacking(int qwc, int16_t triangles, int16_t vertices, uint8_t fill) {
  scenebuild::BatchDesc b = batch(qwc, triangles, vertices, fill);
  for (std::size_t at = 0, words = b.data.size() / 4; at < words;) {
    // The code takes a word itself, hence the - 1, and its NUM field has 8 bits, hence 255. 3
    // qwords are 12 words: one code with n = 11. 431 qwords are 1724 words: six runs of 256, then
    // a code with n = 187. The total is a multiple of 4, so a single word is never left over; it
    // would give n = 0, which VIF reads as 256.
    const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(255, words - at - 1));
    const uint32_t code = 0x60000000u | n << 16;  // UNPACK S-32 of n words
    std::memcpy(&b.data[4 * at], &code, 4);
    at += 1 + n;
  }
  return b;
}

// A batch of the codes given, padded with NOPs to whole qwords.
scenebuild::BatchDesc codes(std::vector<uint32_t> words) {
  // Rounds up to a multiple of 4 words: 2 codes become 4 words, 5 become 8.
  words.resize((words.size() + 3) / 4 * 4, 0);
  scenebuild::BatchDesc b = batch(static_cast<int>(words.size() / 4), 1, 3);
  std::memcpy(b.data.data(), words.data(), 4 * words.size());
  return b;
}

TEST_F(DrawTriMeshTest, TheRecordGivesBatchesInGuestMemoryAndTheirSums) {
  scenebuild::DrawTriMeshDesc desc{
      .name = "m", .centers = {{1, 2, 3}, {4, 5, 6}}, .batches = {unpacking(3, 5, 7, 0xAB), unpacking(431, -1, 9, 0xCD)}};
  desc.layer = 4;
  desc.flags = DrawTriMesh::kForceNoTransparent;
  desc.lodK = -20;
  ASSERT_EQ(loadMesh(desc), "");
  {
    ee::ConsoleCapture quiet;
    QzIn::initAll();
  }
  DrawTriMesh* m = Base<DrawTriMesh>::find("m");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->getDrawDataList().size(), 2);
  const DrawDataEntry& e = m->getDrawDataList()[1];
  EXPECT_EQ(e.qwc, 431);
  EXPECT_EQ(e.address % 16, 0u);
  EXPECT_TRUE(ee::isGuestRange(e.address, 431 * 16));
  // Byte 47 is the last of 3 qwords. Finding the fill at the end of both batches shows that they
  // arrived whole.
  EXPECT_EQ(m->batchData(0)[47], 0xAB);
  EXPECT_EQ(m->batchData(1)[431 * 16 - 1], 0xCD);
  // Sums in 16 bits: 5 + 65535 wraps to 4.
  EXPECT_EQ(m->getNumTriangles(), 4);
  EXPECT_EQ(m->getNumVertices(), 16);
  EXPECT_EQ(m->getLayer(), 4);
  EXPECT_EQ(m->getLodK(), -20);
  EXPECT_EQ(m->centersList.size, 2);
  EXPECT_FLOAT_EQ(m->centersList.data[1].y, 5.0f);
  EXPECT_NE(m->keyEntry, nullptr);  // no painter: solid
}

// qwcOverride states 200 qwords over 64 bytes, which are 4. The UNPACK 0x6C020000 wants 2 vectors
// of 4 words; codes() pads its 5 words to 8, so 7 remain after the code where 8 are needed.
TEST_F(DrawTriMeshTest, ABadDrawDataListOrLayerIsAFaultOfTheFile) {
  struct Case {
    const char* what;
    scenebuild::BatchDesc batch;
    // -1 leaves the count as written; another value is patched into the finished bytes.
    int32_t count;
    uint8_t layer;
    const char* fault;
  } cases[] = {
      {"empty batch", batch(0, 0, 0), -1, 2, "batch 0 of a draw-data list has 0 qwords; a batch holds 1 to 431"},
      {"too big", batch(432, 1, 3), -1, 2, "has 432 qwords"},
      {"past the end", {.data = std::vector<uint8_t>(64), .triangles = 1, .vertices = 3, .qwcOverride = 200}, -1, 2,
       "(200 qwords) runs past the end of the data"},
      {"bad count", batch(1, 1, 3), -5, 2, "announces -5 batches"},
      {"huge count", batch(1, 1, 3), 100000000, 2, "announces 100000000 batches"},
      {"layer", batch(1, 1, 3), -1, 5, "DrawTriMesh 'm' is on layer 5; the layers are 0 to 4"},
      // VIF codes the painters' batches never hold, named with the mesh.
      {"unknown code", codes({0x01000101, 0x2B000000}), -1, 2,
       "DrawTriMesh 'm': batch 0 of its draw-data list: unknown VIF command 0x2B (code 0x2B000000)"},
      {"program past the end", codes({0x15000000 | 1494}), -1, 2,
       "MSCAL of address 1494 (code 0x150005D6) lies past the program's 1494 instructions"},
      {"program upload", codes({0x4A020000, 1, 2, 3, 4}), -1, 2, "MPG (code 0x4A020000): a batch does not load programs"},
      {"unpack past the end", codes({0x6C020000, 1, 2, 3, 4}), -1, 2,
       "code 0x6C020000 at word 0 takes 8 words, past the end of the batch"},
      {"no 5-bit form", codes({0x63010000, 1}), -1, 2, "UNPACK format 3 (code 0x63010000) has no 5-bit form"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scenebuild::DrawTriMeshDesc desc{.name = "m", .batches = {c.batch}};
    desc.layer = c.layer;
    scenebuild::SceneFile file;
    scenebuild::addDrawTriMesh(file, desc);
    std::vector<uint8_t> bytes = file.bytes();
    if (c.count != -1) {
      // The batch count follows the empty centre list (count and element size).
      const uint8_t pattern[] = {'m', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0};
      // The pattern ends in a little-endian 1, the count of the single batch, 15 bytes in. Without
      // a match the test stops here, before the copy could write past the end.
      auto at = std::search(bytes.begin(), bytes.end(), std::begin(pattern), std::end(pattern));
      ASSERT_NE(at, bytes.end());
      std::memcpy(&*(at + 15), &c.count, 4);
    }
    std::string name = std::string(c.what) + ".qz";
    addFile(name, bytes);
    auto readers = load({name});
    ASSERT_TRUE(readers[0]->failed());
    EXPECT_NE(std::string(readers[0]->error().c_str()).find(c.fault), std::string::npos) << readers[0]->error();
    EXPECT_NE(errors_.find(name), std::string::npos) << errors_;
    // The cases all name their mesh 'm', so the registries are emptied before the next load.
    BaseDescriptor::clearAll(true);
  }
}

// kForceNoTransparent wins over kForceTransparent and over a transparent painter. A mesh drawn as
// solid gets a key entry and a transparent one gets none, except under kSolidAlways, which leaves
// isTransparent() true and still gives an entry.
TEST_F(DrawTriMeshTest, TransparencyAndTheKeyFollowTheFlagsAndThePainter) {
  struct Case {
    uint8_t flags;
    bool painterTransparent;
    bool transparent;
    bool keyed;
    int asked;
  } cases[] = {
      {0, false, false, true, 1},
      {0, true, true, false, 1},
      {DrawTriMesh::kForceNoTransparent, true, false, true, 1},
      {DrawTriMesh::kForceTransparent | DrawTriMesh::kForceNoTransparent, false, false, true, 0},
      {DrawTriMesh::kForceTransparent, false, true, false, 0},  // the painter is not asked
      {DrawTriMesh::kSolidAlways, true, true, true, 1},          // transparent, yet drawn as solid
  };
  for (const Case& c : cases) {
    drawtest::RecordingPainter* p = recorder(c.painterTransparent);
    DrawTriMesh* m = mesh(p, 1, c.flags);
    m->buildKey();
    EXPECT_EQ(m->isTransparent(), c.transparent) << int(c.flags);
    EXPECT_EQ(m->keyEntry != nullptr, c.keyed) << int(c.flags);
    // Read after both buildKey() and isTransparent(), so a 1 means that the painter's answer was
    // kept and not fetched twice.
    EXPECT_EQ(p->transparencyAsked, c.asked) << int(c.flags);
  }
}

TEST_F(DrawTriMeshTest, CombinedDrawAndCoplanarDepthFollowTheExactPainterClass) {
  auto* simple = keep(new SimplePainter());
  auto* coplanar = keep(new CoplanarSimplePainter());
  DrawTriMesh* a = mesh(simple);
  DrawTriMesh* b = mesh(coplanar);
  DrawTriMesh* c = mesh(nullptr);
  for (DrawTriMesh* m : {a, b, c}) m->setCombineDraw(true);
  EXPECT_TRUE(a->isCombineDraw());
  // With the coplanar painter, or with none, the request made above has no effect.
  EXPECT_FALSE(b->isCombineDraw());
  EXPECT_FALSE(c->isCombineDraw());
  a->setCombineDraw(false);
  EXPECT_FALSE(a->isCombineDraw());
  a->buildKey();
  b->buildKey();
  EXPECT_FALSE(a->isNoZUpdate());
  EXPECT_TRUE(b->isNoZUpdate());
}

TEST_F(DrawTriMeshTest, ASolidDrawHangsAnItemOnItsEntry) {
  drawtest::RecordingPainter* p = recorder();
  DrawTriMesh* m = mesh(p, 2);
  m->finalize();
  m->setLayer(3);
  placeAt(5);
  m->draw(*rs);
  SolidItemKeyData* node = m->keyEntry->lists[3];
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->item, static_cast<SolidItem*>(m));
  EXPECT_EQ(node->record, rs->transformStack->getModelRecord());
  EXPECT_EQ(node->data, nullptr);
  EXPECT_EQ(m->keyEntry->empty, 0);
  EXPECT_EQ(rs->triangleCount, 5);
  EXPECT_EQ(rs->vertexCount, 9);
  // A mesh drawn combined hands its painter along.
  m->flags |= DrawTriMesh::kCombineDraw;
  // The flag was set directly, without setCombineDraw() and its check of the painter's class. The
  // new node goes in front of the old one, so lists[3] is read afresh.
  m->draw(*rs);
  EXPECT_EQ(m->keyEntry->lists[3]->data, p);
  EXPECT_EQ(m->keyEntry->lists[3]->next, node);
}

// Part i lies at x = 10 + i and the camera at height 3, so parts 2, 1 and 0 get the keys -(144 +
// 9) = -153, -130 and -109: the farthest part has the lowest key.
TEST_F(DrawTriMeshTest, ATransparentDrawAddsItsPartsLastFirstKeyedByDistance) {
  DrawTriMesh* m = mesh(recorder(true), 3);
  m->centersList.growTo(3);
  for (int i = 0; i < 3; ++i) m->centersList.data[i] = Math::Vector3(float(i), 0, 0);
  m->finalize();
  ASSERT_EQ(m->keyEntry, nullptr);
  placeAt(10);
  rs->cameraPosition = {0, 3, 0, 0};
  rs->inverseZoomSquared = 0.5f;  // not applied to the keys
  m->draw(*rs);
  TransparentDrawList& list = *rs->transparentLists[2];
  ASSERT_EQ(list.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list.entries[i].item, static_cast<TransparentItem*>(m));
    EXPECT_EQ(list.entries[i].part, 2 - i);
    float x = 12.0f - float(i);
    EXPECT_FLOAT_EQ(list.entries[i].key, -(x * x + 9)) << i;
    EXPECT_EQ(list.entries[i].record, rs->transformStack->getModelRecord());
  }
  // The switch acts when a draw is recorded, so the list keeps its 3 entries.
  DrawTriMesh::hideTransparents = 1;
  m->draw(*rs);
  EXPECT_EQ(list.count, 3);
}

// The render state starts with fog and colour scaling on, while the owner has fog off and flash
// on. The zeros in the recorded calls therefore come from the replay, as does the depth write that
// kNoZUpdate turns off.
TEST_F(DrawTriMeshTest, TheReplaysSetFogScalingAndDepthAroundThePainter) {
  drawtest::RecordingPainter* p = recorder();
  DrawTriMesh* m = mesh(p, 1, DrawTriMesh::kNoZUpdate);
  Geometry* owner = geometry();
  m->setOwner(owner);
  owner->setFog(false);
  owner->setFlash(true);
  rs->setFog(1);
  rs->setColorScaling(1);
  m->drawSolid(*rs);
  Array<int> parts;
  parts.append(1);
  parts.append(0);
  m->drawTransparent(*rs, parts);
  ASSERT_EQ(calls.size(), 2u);
  for (const drawtest::PainterCall& c : calls) {
    EXPECT_EQ(c.fog, 0);
    EXPECT_EQ(c.colorScaling, 0);
    EXPECT_EQ(c.depthWrite, 0);
  }
  EXPECT_TRUE(calls[0].parts.empty());
  EXPECT_EQ(calls[1].parts, (std::vector<int>{1, 0}));
  EXPECT_EQ(rs->colorScalingEnabled, 1);
  EXPECT_EQ(rs->depthWrite[0], 1);
  // hideSolids stops drawSolid() but not drawTransparent(), so two more replays add one call.
  DrawTriMesh::hideSolids = 1;
  m->drawSolid(*rs);
  m->drawTransparent(*rs, parts);
  EXPECT_EQ(calls.size(), 3u);
  parts.release();
}

// A replay writes a k into the painter's texture, replacing the one left by the draw before: first
// the mesh's -12, then the global value once useMeshLodK is 0.
TEST_F(DrawTriMeshTest, TheMeshOrTheGlobalKGoesToTheImageTexture) {
  ImageTexture image;
  drawtest::RecordingPainter* p = recorder(false, &image);
  DrawTriMesh* m = mesh(p);
  m->setLodK(-12);
  m->drawSolid(*rs);
  EXPECT_EQ(image.lodK, -12);
  DrawTriMesh::useMeshLodK = 0;
  m->drawSolid(*rs);
  EXPECT_EQ(image.lodK, Texture::globalLodK);
}

// Mesh i starts with painter i. The three painters differ in name alone, which the pass ignores,
// so the meshes of b and c move to a. c can still be found by name afterwards, with duplicateOf
// pointing to a.
TEST_F(DrawTriMeshTest, TheSharingPassHandsDuplicatePaintersMeshesToTheFirst) {
  scenebuild::SceneFile file;
  for (const char* name : {"a", "b", "c"}) scenebuild::addSimplePainter(file, {name, {}, {}});
  for (int i = 0; i < 3; ++i)
    scenebuild::addDrawTriMesh(file, {.name = "m" + std::to_string(i), .painter = {"SimplePainter", i}});
  addFile("share.qz", file.bytes());
  auto readers = load({"share.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error();
  {
    ee::ConsoleCapture quiet;
    QzIn::initAll();
  }
  DrawTriMesh::shareSimplePainters();
  Painter* a = Base<SimplePainter>::find("a");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Base<DrawTriMesh>::instances[i]->getPainter(), a) << i;
  EXPECT_EQ(Base<SimplePainter>::find("c")->duplicateOf, a);
  EXPECT_EQ(a->duplicateOf, nullptr);
}

// The counters are static, so they are zeroed first. Two draws of 5 triangles and 9 vertices give
// 10 and 18, and 18 / 10 = 1.8.
TEST_F(DrawTriMeshTest, TheStatisticsLineCountsWhatWasRecordedAndStartsAgain) {
  DrawTriMesh::stats = {};
  DrawTriMesh* m = mesh(recorder(), 2);
  m->finalize();
  m->draw(*rs);
  m->draw(*rs);
  std::ostringstream out;
  DrawTriMesh::printStats(out);
  EXPECT_EQ(out.str(), "Msh=  2 Tri=   10(   0) vtx=   18 v/t=1.8");
  // Printing has reset the counters; with no triangles the ratio prints as 0.0 instead of dividing
  // by zero.
  std::ostringstream again;
  DrawTriMesh::printStats(again);
  EXPECT_EQ(again.str(), "Msh=  0 Tri=    0(   0) vtx=    0 v/t=0.0");
}

}  // namespace
