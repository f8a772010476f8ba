// The coplanar and colour-flash painters: their state, the entries their
// batches run, the hidden switch and their clones.
#include <gtest/gtest.h>

#include "lib/Lumo/ColorFlashPainter.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/tests/DrawTestSupport.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using drawtest::DrawTest;

// Draws small meshes with the two painters into the render state's packet, then reads the packet
// back to learn which entry ran for each batch. The packet is reset before each draw, because
// entries() reports all the batch runs it finds there. The hidden switch is static and shared by
// the tests, so TearDown clears it before the next one runs.
class CoplanarFlashPainterTest : public DrawTest {
 protected:
  void TearDown() override {
    CoplanarSimplePainter::hidden = 0;
    DrawTest::TearDown();
  }
  // The entry of each batch run of the packet, in order.
  std::vector<uint32_t> entries() {
    lumotest::PacketReader reader(*rs->currentPacket);
    EXPECT_EQ(reader.fault(), "");
    std::vector<uint32_t> out;
    const std::vector<lumotest::DmaTag>& tags = reader.tags();
    // A tag with id 3 is a batch, and the tag after it carries the entry in the low 16 bits of its
    // first VIF word, hence i + 1. Writing the bound as a sum also keeps an empty list from
    // wrapping an unsigned subtraction.
    for (std::size_t i = 0; i + 1 < tags.size(); ++i)
      if (tags[i].id == 3) out.push_back(tags[i + 1].vif[0] & 0xFFFF);
    return out;
  }
};

// antiAlias alone picks the entry, 633 against 630. Blending comes on for antiAlias or the forced
// transparent flag, the alpha test for that flag only.
TEST_F(CoplanarFlashPainterTest, TheCoplanarPainterShiftsDepthAndBlendsWhenAntialiased) {
  struct Case {
    const char* what;
    bool antiAlias;
    uint8_t flags;
    int blending, alphaTestEnable;
    uint32_t entry;
  } cases[] = {
      {"plain", false, 0, 0, 0, 630},
      {"antialiased", true, 0, 1, 0, 633},
      {"antialiased, forced opaque", true, DrawTriMesh::kForceNoTransparent, 1, 0, 633},
      {"forced transparent", false, DrawTriMesh::kForceTransparent, 1, 1, 630},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* p = keep(new CoplanarSimplePainter());
    p->antiAlias = c.antiAlias;
    DrawTriMesh* m = mesh(p, 2, c.flags);
    rs->setBlending(0);
    rs->setAlphaTestEnable(0);
    // NEVER, 0.5 and context mode 2 differ from the values expected below, so a draw that skipped
    // one of these settings would fail.
    rs->setAlphaTest(Lumo::ALPHA_NEVER, 0.5f);
    rs->textureContextMode = 2;
    rs->lastPainter = nullptr;
    rs->currentPacket->reset();
    p->draw(m, Array<int>(), *rs);
    int ctx = rs->currentContext;
    EXPECT_EQ(entries(), (std::vector<uint32_t>{c.entry, c.entry}));
    EXPECT_EQ(rs->blending[ctx], c.blending);
    EXPECT_EQ(rs->alphaTestEnable[ctx], c.alphaTestEnable);
    EXPECT_EQ(rs->textureContextMode, 1);
    EXPECT_EQ(rs->lastPainter, nullptr);
    if (c.flags & DrawTriMesh::kForceTransparent) {
      EXPECT_EQ(rs->alphaTestMethod[ctx], Lumo::ALPHA_GEQUAL);
      EXPECT_FLOAT_EQ(rs->alphaTestRef[ctx], 0.0f);
    }
  }
}

TEST_F(CoplanarFlashPainterTest, HiddenCoplanarsAppendNothingAndChangeNoState) {
  auto* p = keep(new CoplanarSimplePainter());
  // Antialiasing and the forced transparent flag would each turn blending on in a visible draw, so
  // blending still at 0 shows that a hidden one leaves the state alone.
  p->antiAlias = true;
  DrawTriMesh* m = mesh(p, 2, DrawTriMesh::kForceTransparent);
  EXPECT_STREQ(CoplanarSimplePainter::hideMenuText(), "Hide Coplanars");
  CoplanarSimplePainter::hidden = 1;
  EXPECT_STREQ(CoplanarSimplePainter::hideMenuText(), "Show Coplanars");
  rs->textureContextMode = 2;
  rs->currentPacket->reset();
  p->draw(m, Array<int>(), *rs);
  EXPECT_EQ(rs->currentPacket->cursor(), rs->currentPacket->start());
  EXPECT_EQ(rs->textureContextMode, 2);
  EXPECT_EQ(rs->blending[rs->currentContext], 0);
}

TEST_F(CoplanarFlashPainterTest, TheFlashPainterRunsEntry87AndLeavesTheMeshFlagsAlone) {
  auto* p = keep(new ColorFlashPainter());
  // This flag turns on blending and the alpha test for the coplanar painter; here both must stay
  // 0.
  DrawTriMesh* m = mesh(p, 3, DrawTriMesh::kForceTransparent);
  rs->setBlending(0);
  rs->setAlphaTestEnable(0);
  rs->currentPacket->reset();
  Array<int> parts;
  parts.append(2);
  parts.append(0);
  p->draw(m, parts, *rs);
  parts.release();
  EXPECT_EQ(entries(), (std::vector<uint32_t>{87, 87}));
  EXPECT_EQ(rs->blending[rs->currentContext], 0);
  EXPECT_EQ(rs->alphaTestEnable[rs->currentContext], 0);
  EXPECT_EQ(rs->textureContextMode, 1);
  EXPECT_EQ(rs->lastPainter, nullptr);
}

TEST_F(CoplanarFlashPainterTest, ClonesArePlainSimplePaintersThatDrawThroughTheDispatcher) {
  auto* coplanar = keep(new CoplanarSimplePainter());
  coplanar->antiAlias = true;
  auto* flash = keep(new ColorFlashPainter());
  for (SimplePainter* p : {static_cast<SimplePainter*>(coplanar), static_cast<SimplePainter*>(flash)}) {
    // Entry 95 instead of 630, 633 or 87 shows that a clone keeps neither painter's own draw, even
    // with antiAlias set on the source.
    Painter* copy = keep(p->clone());
    EXPECT_TRUE(copy->isExactly(Base<SimplePainter>::descriptor.classId));
    rs->currentPacket->reset();
    copy->draw(mesh(copy, 1), Array<int>(), *rs);
    EXPECT_EQ(entries(), (std::vector<uint32_t>{95}));
  }
}

TEST_F(CoplanarFlashPainterTest, OnlyMeshesOfExactlyTheCoplanarPainterDrawWithoutDepthWrites) {
  auto* coplanar = keep(new CoplanarSimplePainter());
  DrawTriMesh* lying = mesh(coplanar, 1);
  DrawTriMesh* cloned = mesh(keep(coplanar->clone()), 1);
  // The key depends on the painter's exact class: the clone is a SimplePainter, so its mesh keeps
  // depth writes.
  lying->buildKey();
  cloned->buildKey();
  EXPECT_TRUE(lying->isNoZUpdate());
  EXPECT_FALSE(cloned->isNoZUpdate());
}

}  // namespace
