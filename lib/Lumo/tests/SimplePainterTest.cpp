// The simple painter: its GS state set-up, the batch calls of a plain and of a
// combined draw, the morph it applies, and the sharing test.
#include "lib/Lumo/SimplePainter.h"

#include <gtest/gtest.h>

#include "lib/Lumo/ColorFlashPainter.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/MorphTriMesh.h"
#include "lib/Lumo/tests/DrawTestSupport.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using drawtest::DrawTest;

// A texture that counts its binds and answers the queries it is given.
class FakeTexture : public Texture {
 public:
  int getWidth(int level) const override { return level == 0 ? 64 : 32; }
  int getHeight(int level) const override { return level == 0 ? 16 : 8; }
  bool isTransparent() const override { return transparent; }
  // Counts only and leaves the render state alone, so a test with this texture cannot expect the
  // texturing flag a real bind might set.
  void bind(Lumo::RenderState&) override { ++binds; }
  // Equality is whatever the test declares through twin, and it is one-way: setting a.twin to b
  // does not make b equal to a.
  bool isSameTexture(const Texture* other) const override { return other == twin; }
  int binds = 0;
  bool transparent = false;
  const Texture* twin = nullptr;
};

class SimplePainterTest : public DrawTest {
 protected:
  SimplePainter* painter(Texture* texture = nullptr) {
    auto* p = keep(new SimplePainter());
    p->setName("simple");
    p->texture = texture;
    return p;
  }
  // The batches a packet runs: the address of each ref tag, and the VIF words
  // of the tag after it.
  struct Run {
    uint32_t address;
    uint32_t vif0, vif1;
  };
  // A batch is a ref tag (id 3) pointing at the mesh's data, and the tag after it carries the VIF
  // codes that start the program. The loop stops one short of the end so that this next tag
  // exists.
  std::vector<Run> runs() {
    lumotest::PacketReader reader(*rs->currentPacket);
    EXPECT_EQ(reader.fault(), "");
    std::vector<Run> out;
    const std::vector<lumotest::DmaTag>& tags = reader.tags();
    for (std::size_t i = 0; i + 1 < tags.size(); ++i)
      if (tags[i].id == 3) out.push_back({tags[i].address, tags[i + 1].vif[0], tags[i + 1].vif[1]});
    return out;
  }
  std::vector<uint32_t> addresses() {
    std::vector<uint32_t> out;
    for (const Run& r : runs()) out.push_back(r.address);
    return out;
  }
  // The address a ref tag should carry for a batch, read from the mesh's own draw data, so the
  // tests can tell whose batch ran and in what order.
  static uint32_t address(DrawTriMesh* m, int batch) { return m->getDrawDataList()[batch].address; }
};

TEST_F(SimplePainterTest, TheStateFollowsTheTextureAndTheForcingFlags) {
  FakeTexture texture;
  // Texturing of -1 means not checked, since the fake bind does not set it. The untextured rows
  // with a forcing flag show that the flag decides blending and alpha test even without a texture.
  struct Case {
    bool textured;
    uint8_t flags;
    int blending, alphaTestEnable, texturing;
  } cases[] = {
      {false, 0, 0, 0, 0},
      {false, DrawTriMesh::kForceTransparent, 1, 1, 0},
      {false, DrawTriMesh::kForceNoTransparent, 0, 0, 0},
      {true, DrawTriMesh::kForceTransparent, 1, 1, -1},
      {true, DrawTriMesh::kForceNoTransparent, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.textured << " " << int(c.flags));
    // The opposite of what the draw should leave.
    rs->setBlending(!c.blending);
    // The setters skip values already stored, so starting from the opposite shows that the draw
    // itself made the change.
    rs->setAlphaTestEnable(!c.alphaTestEnable);
    rs->setAlphaTest(Lumo::ALPHA_NEVER, 0.5f);
    rs->setTexturing(1);
    rs->textureContextMode = 2;
    // The texture is shared by all the cases, so binds are counted as a difference.
    int binds = texture.binds;
    SimplePainter* p = painter(c.textured ? &texture : nullptr);
    DrawTriMesh* m = mesh(p, 0, c.flags);  // no batches: the state is still set
    p->draw(m, Array<int>(), *rs);
    // Read after the draw, so that the flags are checked in the context it left current.
    int ctx = rs->currentContext;
    EXPECT_EQ(rs->textureContextMode, 1);
    EXPECT_EQ(rs->lastPainter, p);
    EXPECT_EQ(texture.binds - binds, c.textured ? 1 : 0);
    EXPECT_EQ(rs->blending[ctx], c.blending);
    EXPECT_EQ(rs->alphaTestEnable[ctx], c.alphaTestEnable);
    if (c.texturing >= 0) {
      EXPECT_EQ(rs->texturing[ctx], c.texturing);
    }
    if (c.flags & DrawTriMesh::kForceTransparent) {
      EXPECT_EQ(rs->alphaTestMethod[ctx], Lumo::ALPHA_GEQUAL);
      EXPECT_FLOAT_EQ(rs->alphaTestRef[ctx], 0.05f);
    }
  }
  // With its set-up skipped the painter touches nothing but its batches.
  SimplePainter* p = painter(&texture);
  // No bind may happen now, while the mesh's two batches still have to run.
  p->skipStateSetup = 1;
  int binds = texture.binds;
  rs->currentPacket->reset();
  p->draw(mesh(p, 2), Array<int>(), *rs);
  EXPECT_EQ(texture.binds, binds);
  EXPECT_EQ(runs().size(), 2u);
}

TEST_F(SimplePainterTest, APlainDrawRunsBatchesInOrderACombinedOneLastFirst) {
  SimplePainter* p = painter();
  DrawTriMesh* a = mesh(p, 3);
  DrawTriMesh* b = mesh(p, 2);
  rs->currentPacket->reset();
  p->draw(a, Array<int>(), *rs);
  std::vector<Run> plain = runs();
  ASSERT_EQ(plain.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plain[i].address, address(a, i));
    EXPECT_EQ(plain[i].vif0, 0x15000000u | 95);  // MSCALF 95
    EXPECT_EQ(plain[i].vif1, 0x10000000u);       // FLUSHE
  }
  // A parts list picks batches by index and is followed in its own order: 2 then 0, with batch 1
  // left out.
  Array<int> parts;
  parts.append(2);
  parts.append(0);
  rs->currentPacket->reset();
  p->draw(a, parts, *rs);
  EXPECT_EQ(addresses(), (std::vector<uint32_t>{address(a, 2), address(a, 0)}));
  parts.release();

  // Both meshes under one record, then a under another: two matrix uploads.
  SolidItemEntry* entry = SolidItemKey::entryFor(1);
  // Three items under two model records: a and b share the first, a alone has the second.
  placeAt(1);
  DrawList::addSolidItem(a, *rs, entry, 2, p);
  DrawList::addSolidItem(b, *rs, entry, 2, p);
  placeAt(2);
  DrawList::addSolidItem(a, *rs, entry, 2, p);
  rs->currentPacket->reset();
  // Forgets the current model record, so the first item has to upload its matrix and the count
  // below does not depend on earlier draws.
  rs->transformStack->setModelRecord(nullptr);
  p->drawCombined(entry->lists[2], *rs);
  // Within each mesh the batches run from the last to the first, the reverse of the plain draw
  // above.
  EXPECT_EQ(addresses(), (std::vector<uint32_t>{address(a, 2), address(a, 1), address(a, 0), address(b, 1),
                                                address(b, 0), address(a, 2), address(a, 1), address(a, 0)}));
  lumotest::PacketReader reader(*rs->currentPacket);
  // Three items but two matrix uploads: neighbours with the same model record share one.
  EXPECT_EQ(reader.unpacksTo(4).size(), 2u);
}

TEST_F(SimplePainterTest, ACombinedDrawTakesItsStateFromTheFirstMeshAndRestoresIt) {
  FakeTexture texture;
  SimplePainter* p = painter(&texture);
  Geometry* owner = geometry();
  owner->setFog(false);
  owner->setFlash(true);
  DrawTriMesh* first = mesh(p, 1, DrawTriMesh::kNoZUpdate | DrawTriMesh::kForceNoTransparent);
  first->setOwner(owner);
  first->setLodK(-3);
  // The painter under test has a fake texture, so the LOD value is watched on a real ImageTexture
  // through a second painter set on the mesh.
  ImageTexture image;
  SimplePainter* imaged = painter(&image);
  first->painter = imaged;  // applyLodK reads the mesh's painter
  DrawTriMesh* second = mesh(p, 1);
  SolidItemEntry* entry = SolidItemKey::entryFor(1);
  DrawList::addSolidItem(second, *rs, entry, 0, p);
  // Added last and yet the first mesh of the draw: the list runs from the newest item to the
  // oldest. Swapping these two calls would take the state from the mesh without flags.
  DrawList::addSolidItem(first, *rs, entry, 0, p);
  // Fog, colour scaling and blending start on, so each result below shows whether the draw changed
  // the flag, left it changed or put it back.
  rs->setFog(1);
  rs->setColorScaling(1);
  rs->setBlending(1);
  rs->currentPacket->reset();
  p->drawCombined(entry->lists[0], *rs);
  // Fog stays as the first mesh's owner asked for it and is not put back, unlike colour scaling
  // and depth write.
  EXPECT_EQ(rs->fogEnabled, 0);
  EXPECT_EQ(rs->colorScalingEnabled, 1);
  EXPECT_EQ(rs->depthWrite[rs->currentContext], 1);
  EXPECT_EQ(rs->blending[rs->currentContext], 0);
  // Two meshes but one bind: the painter's state is set once for the whole list.
  EXPECT_EQ(texture.binds, 1);
  // The value reached the texture of the mesh's own painter, not that of the painter doing the
  // draw.
  EXPECT_EQ(image.lodK, -3);
  // Depth write went off and on around the batches; colour scaling too.
  lumotest::PacketReader reader(*rs->currentPacket);
  EXPECT_EQ(reader.fault(), "");
  EXPECT_EQ(runs().size(), 2u);
}

// An owner that answers the fade queries (a ghost car's part).
class FadedOwner : public Geometry {
 public:
  int isFaded() override { return faded; }
  int getFadeAlpha() override { return alpha; }
  int faded = 0, alpha = 128;
};

TEST_F(SimplePainterTest, AFadedOwnerIsBlendedWithItsFadeAlphaInBothDraws) {
  // The fade needs both a set flag and an alpha below 128, the opaque value: flag 0 with alpha 40
  // does not fade, nor does flag 1 with 128, while alpha 0 still draws.
  struct Case {
    const char* what;
    int faded, alpha;
    bool fades;
  } cases[] = {
      {"not faded", 0, 40, false},
      {"faded, a quarter opaque", 1, 32, true},
      {"faded, nearly gone", 1, 0, true},
      {"faded but opaque", 1, 128, false},
  };
  SimplePainter* p = painter();
  for (const Case& c : cases) {
    for (bool combined : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (combined ? ", combined" : ", plain"));
      FadedOwner owner;
      owner.faded = c.faded;
      owner.alpha = c.alpha;
      DrawTriMesh* ghost = mesh(p, 2);
      ghost->setOwner(&owner);
      DrawTriMesh* after = mesh(p, 1);
      // Puts back what the case before may have left, since a fading draw keeps its alpha and a
      // plain one also keeps blending on.
      rs->setFadeAlpha(128);
      rs->setBlending(0);
      rs->currentPacket->reset();
      if (combined) {
        SolidItemEntry* entry = SolidItemKey::entryFor(1);
        DrawList::addSolidItem(after, *rs, entry, 3, p);
        // The ghost is added last so that it is drawn first, and the ordinary mesh then shows
        // whether the fade was undone.
        DrawList::addSolidItem(ghost, *rs, entry, 3, p);
        rs->transformStack->setModelRecord(nullptr);
        p->drawCombined(entry->lists[3], *rs);
        // The same entry is fetched again by the next combined case, which would otherwise draw
        // this case's items too, with an owner that has gone out of scope.
        entry->lists[3] = nullptr;
      } else {
        p->draw(ghost, Array<int>(), *rs);
      }
      // The fade program's entry goes in before the faded batches, the plain
      // one after them; the meshes after it draw as before.
      std::vector<int32_t> entries;
      lumotest::PacketReader reader(*rs->currentPacket);
      for (const lumotest::Unpack* u : reader.unpacksTo(Lumo::RenderState::kVu1Entry))
        entries.push_back(static_cast<int32_t>(u->data.at(0)));
      // One switch to the fade program and one back, although the ghost has two batches: the pair
      // encloses the mesh, not each batch.
      if (c.fades)
        EXPECT_EQ(entries, (std::vector<int32_t>{Lumo::RenderState::fadeEntry, Lumo::RenderState::plainEntry}));
      else
        EXPECT_TRUE(entries.empty());
      EXPECT_EQ(rs->fadeEnabled, 0);
      // The owner's alpha stays stored after the draw; only the fade flag is cleared.
      EXPECT_EQ(rs->fadeAlpha, c.fades ? c.alpha : 128);
      // A plain draw leaves the fade's blending on; a combined one goes back
      // to the painter's own state for the meshes after the faded one.
      EXPECT_EQ(rs->blending[rs->currentContext], c.fades && !combined ? 1 : 0);
      // The ghost's two batches, plus the one of the mesh after it in the combined draw: fading
      // hides or repeats none.
      EXPECT_EQ(runs().size(), combined ? 3u : 2u);
    }
  }
}

TEST_F(SimplePainterTest, AMorphTriMeshIsMorphedBeforeItsBatches) {
  SimplePainter* p = painter();
  auto* m = mesh<MorphTriMesh>(p, 1);
  PositionList<MorphTriMesh::TargetRecord> target;
  PositionItem<MorphTriMesh::TargetRecord> item;
  // One target with a single record that moves vertex 0 by (5, 6, 7). The targets are in place
  // before init(), and the weight is set after it.
  item.records.append({{5, 6, 7}, 0});
  target.append(item);
  m->targets.append(target);
  m->init();
  m->setWeight(0, 2.0f);
  // Nothing here calls the morph directly; the draw has to apply it before the batch data is read
  // below.
  p->draw(m, Array<int>(), *rs);
  uint16_t xyz[3];
  std::memcpy(xyz, m->batchData(0), 6);
  // Weight 2 doubles the offset: 5 * 2 = 10 in x and 7 * 2 = 14 in z. The batch data starts with
  // the vertex as three 16-bit values.
  EXPECT_EQ(xyz[0], 10);
  EXPECT_EQ(xyz[2], 14);
}

TEST_F(SimplePainterTest, TexturesAnswerForPassZeroOnly) {
  FakeTexture texture;
  texture.transparent = true;
  SimplePainter* p = painter(&texture);
  // Starting at -1 shows that the query for pass 1 really writes zeros and does not just leave the
  // arguments alone.
  int w = -1, h = -1;
  p->getTextureSize(0, w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 16);
  p->getTextureSize(1, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(p->getTexture(0), &texture);
  EXPECT_EQ(p->getTexture(1), nullptr);
  EXPECT_TRUE(p->isTransparent());
  EXPECT_TRUE(p->hasTexture());
  EXPECT_FALSE(painter()->isTransparent());
  FakeTexture other;
  // Unlike the queries, setting a texture is not limited to 0 as first argument: with 3 it still
  // replaces the painter's single texture.
  p->setTexture(3, &other, 2);
  EXPECT_EQ(p->texture, &other);
  // The clone points to the same texture object and carries the name over.
  auto* copy = static_cast<SimplePainter*>(keep(p->clone()));
  EXPECT_EQ(copy->texture, &other);
  EXPECT_STREQ(copy->getName(), "simple");
}

TEST_F(SimplePainterTest, ASimplePainterSharesWithAnExactSimplePainterOfAnEqualTexture) {
  FakeTexture a, b, c;
  // Only a knows of the match, so the table has a's painter ask the question; asked from b's side
  // the fake would say no.
  a.twin = &b;
  SimplePainter* withA = painter(&a);
  auto* coplanar = keep(new CoplanarSimplePainter());
  auto* flash = keep(new ColorFlashPainter());
  // With compare at 0 the answer is 0 even for the painter itself. The coplanar and colour-flash
  // painters are asked about by a painter without texture and have had none set either, so it is
  // their type that rules them out, not a texture difference.
  struct Case {
    const char* what;
    Painter* self;
    const Painter* other;
    int compare;
    int shares;
  } cases[] = {
      {"no other", withA, nullptr, 1, 0},
      {"not compared", withA, withA, 0, 0},
      {"itself", withA, withA, 1, 1},
      {"both without texture", painter(), painter(), 1, 1},
      {"one without texture", withA, painter(), 1, 0},
      {"an equal texture", withA, painter(&b), 1, 1},
      {"another texture", withA, painter(&c), 1, 0},
      {"a coplanar painter", painter(), coplanar, 1, 0},
      {"a colour-flash painter", painter(), flash, 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.self->canShareWith(c.other, c.compare), c.shares) << c.what;
}

}  // namespace
