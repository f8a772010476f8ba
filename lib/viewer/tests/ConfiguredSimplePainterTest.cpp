// The configured simple painters: which meshes the scripts' objects repaint
// and with how many painters, and the registers a configured draw writes
// around the mesh's batches.
#include "lib/viewer/ConfiguredSimplePainter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "console/iop/tests/TempTree.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/tests/DrawTestSupport.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/platform/IO.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using drawtest::DrawTest;

constexpr uint8_t kTex0_1 = 0x06, kAlpha1 = 0x42;

// A texture that only counts its binds.
class FakeTexture : public Texture {
 public:
  void bind(Lumo::RenderState&) override { ++binds; }
  int binds = 0;
};

class ConfiguredSimplePainterTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    openScriptsFromHostRoot();
    // Frame and depth buffers below block 0x1000.
    Texture::memoryManager().reset(0x1000, 0x4000);
  }
  void TearDown() override {
    Base<Geometry>::instances.clear();
    for (ConfiguredSimplePainter* p : made()) delete p;
    delete file_;
    Psx2::IO::resetAll();
    DrawTest::TearDown();
  }
  void script(const std::string& text) {
    tree_.write("data/painters.drv", text);
    delete file_;
    file_ = new CapturingConfigFile();
    ASSERT_EQ(file_->open("painters.drv"), 1);
    file_->run();
    file_->close();
    EXPECT_TRUE(file_->reports.empty()) << file_->reports[0];
  }
  SimplePainter* simple(Texture* texture) {
    auto* p = keep(new SimplePainter());
    p->texture = texture;
    return p;
  }
  // A registered geometry whose first level holds meshes of these painters.
  Geometry* named(const char* name, const std::vector<Painter*>& painters) {
    Geometry* g = geometry();
    g->setName(name);
    for (Painter* p : painters) g->lod[0].triMeshes.append(mesh(p));
    Base<Geometry>::instances.append(g);
    return g;
  }
  static Painter* at(Geometry* g, int i) { return g->getTriMesh(0, i)->getPainter(); }
  static ConfiguredSimplePainter* configured(Painter* p) { return dynamic_cast<ConfiguredSimplePainter*>(p); }
  // The configured painters the meshes hold, for the fixture to free.
  std::vector<ConfiguredSimplePainter*>& made() { return made_; }
  void collect(const std::vector<Geometry*>& geometries) {
    for (Geometry* g : geometries)
      for (int i = 0; i < g->getTriMeshCount(0); ++i)
        if (ConfiguredSimplePainter* c = configured(at(g, i))) {
          bool seen = false;
          for (ConfiguredSimplePainter* m : made_) seen = seen || m == c;
          if (!seen) made_.push_back(c);
        }
  }

 private:
  TempTree tree_;
  CapturingConfigFile* file_ = nullptr;
  std::vector<ConfiguredSimplePainter*> made_;
};

TEST_F(ConfiguredSimplePainterTest, EachDistinctSimplePainterGetsOneReplacementCarryingItsTexture) {
  FakeTexture bark, leaves;
  SimplePainter* a = simple(&bark);
  SimplePainter* b = simple(&leaves);
  auto* coplanar = keep(new CoplanarSimplePainter());
  Geometry* tree = named("TreeOak", {a, a, b, coplanar});
  Geometry* other = named("Bench", {a});
  script(R"(
ConfiguredSimplePainter glow;
glow.replaceGeos = {"Tree*", "Nothing*"};
glow.blendFuncSrc = ConfiguredSimplePainter::BLEND_SRC_ALPHA;
glow.blendFuncDst = ConfiguredSimplePainter::BLEND_ONE;
glow.textureFunc = ConfiguredSimplePainter::TEXTURE_HIGHLIGHT;
)");
  ConfiguredSimplePainter::replaceAll();
  collect({tree, other});
  ConfiguredSimplePainter* first = configured(at(tree, 0));
  ConfiguredSimplePainter* second = configured(at(tree, 2));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(at(tree, 1), first);
  EXPECT_EQ(first->replacedPainter, a);
  EXPECT_EQ(first->getTexture(0), &bark);
  EXPECT_EQ(second->replacedPainter, b);
  EXPECT_EQ(second->getTexture(0), &leaves);
  for (ConfiguredSimplePainter* p : {first, second}) {
    EXPECT_EQ(p->blendFuncSrc, Lumo::BLEND_SRC_ALPHA);
    EXPECT_EQ(p->blendFuncDst, Lumo::BLEND_ONE);
    EXPECT_EQ(p->textureFunc, ImageTexture::TEXTURE_HIGHLIGHT);
    // The object model sees a plain simple painter.
    EXPECT_TRUE(p->isExactly(Base<SimplePainter>::descriptor.classId));
  }
  // Painters of other classes and geometries not named keep theirs.
  EXPECT_EQ(at(tree, 3), coplanar);
  EXPECT_EQ(at(other, 0), a);
  EXPECT_EQ(made().size(), 2u);
}

TEST_F(ConfiguredSimplePainterTest, ALaterObjectReplacesTheEarlierConfiguredPainter) {
  FakeTexture bark;
  SimplePainter* a = simple(&bark);
  Geometry* tree = named("TreeOak", {a, a});
  script(R"(
ConfiguredSimplePainter first; first.replaceGeos = {"Tree*"}; first.blendFuncSrc = 1;
ConfiguredSimplePainter none; none.blendFuncSrc = 1;
ConfiguredSimplePainter later; later.replaceGeos = "TreeOak"; later.textureFunc = 1;
)");
  ConfiguredSimplePainter::replaceAll();
  ConfiguredSimplePainter* last = configured(at(tree, 0));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(at(tree, 1), last);
  EXPECT_EQ(last->textureFunc, 1);
  EXPECT_EQ(last->blendFuncSrc, -1);
  ConfiguredSimplePainter* earlier = configured(last->replacedPainter);
  ASSERT_NE(earlier, nullptr);
  EXPECT_EQ(earlier->blendFuncSrc, 1);
  EXPECT_EQ(earlier->replacedPainter, a);
  EXPECT_EQ(last->getTexture(0), &bark);
  made().push_back(earlier);
  collect({tree});
}

// A texture made as a loaded one would be: one level of data, then init.
ImageTexture* rgbaTexture(int w, int h) {
  auto* t = new ImageTexture();
  t->setName("sign");
  t->format = ImageTexture::RGBA_8888;
  const std::size_t bytes = std::size_t(w) * h * 4;
  auto* data = static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t(128)));
  for (std::size_t k = 0; k < bytes; ++k) data[k] = uint8_t(k * 37);
  t->setImage(0, w, h, data, 0);
  t->nPsxImages = 1;
  t->init();
  return t;
}

TEST_F(ConfiguredSimplePainterTest, TheDrawWritesTheTextureFunctionAndBlendAroundTheBatches) {
  ImageTexture* image = rgbaTexture(16, 16);
  // Resident first: the draws then bind it with register writes only.
  image->bind(*rs);
  FakeTexture fake;
  struct Case {
    const char* name;
    Texture* texture;
    int src, dst, tfx;
    bool tex0;   // the override and its restore
    bool blend;  // the configured pair before the restore
  } const cases[] = {
      {"both factors and a function", image, Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE, 2, true, true},
      {"one factor: no blend change", image, Lumo::BLEND_ONE, -1, -1, false, false},
      {"no function on another texture class", &fake, Lumo::BLEND_ONE, Lumo::BLEND_ONE, 1, false, true},
      {"untextured", nullptr, -1, -1, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* p = new ConfiguredSimplePainter();
    made().push_back(p);
    p->texture = c.texture;
    p->blendFuncSrc = c.src;
    p->blendFuncDst = c.dst;
    p->textureFunc = c.tfx;
    DrawTriMesh* m = mesh(p, 2);
    // A blend other than the pairs drawn, so that every change shows.
    rs->setBlendFunc(Lumo::BLEND_ZERO, Lumo::BLEND_ONE);
    rs->currentPacket->reset();
    Array<int> all;
    p->draw(m, all, *rs);
    EXPECT_EQ(rs->lastPainter, p);
    EXPECT_EQ(rs->textureContextMode, 1);
    lumotest::PacketReader r(*rs->currentPacket);
    ASSERT_EQ(r.fault(), "");
    std::vector<uint64_t> tex0 = r.writesTo(uint8_t(kTex0_1 + rs->currentContext));
    if (c.tex0) {
      // The bind's own writes come first; the override and its restore last.
      ASSERT_GE(tex0.size(), 2u);
      EXPECT_EQ(tex0[tex0.size() - 2], image->TEX0 | (uint64_t(c.tfx) << 35));
      EXPECT_EQ(tex0.back(), image->TEX0);
      EXPECT_EQ((image->TEX0 >> 35) & 3, 0u);
    } else {
      for (uint64_t v : tex0) EXPECT_EQ((v >> 35) & 3, 0u);
    }
    std::vector<uint64_t> alpha = r.writesTo(kAlpha1);
    // The configured pair (when both are set), then the standard one.
    ASSERT_EQ(alpha.size(), c.blend ? 2u : 1u);
    EXPECT_EQ(rs->blendSrc[0], Lumo::BLEND_SRC_ALPHA);
    EXPECT_EQ(rs->blendDst[0], Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
    // Both batches by reference, each followed by the program call at 95.
    int refs = 0, calls = 0;
    for (const lumotest::DmaTag& t : r.tags()) refs += t.id == 3;
    for (const lumotest::VifCode* v : r.codesOf(0x15)) calls += v->immediate == 95;
    EXPECT_EQ(refs, 2);
    EXPECT_EQ(calls, 2);
  }
  delete image;
}

}  // namespace
