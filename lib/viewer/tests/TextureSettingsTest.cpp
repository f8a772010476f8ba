// The script class "Texture" over a few named image textures: which values
// reach which textures, and the unset alpha values taken from the first match.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Texture.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/viewer/TextureSettings.h"

namespace {

// Checks how script objects of class "Texture" change loaded image textures. For each case the
// test registers three fresh textures, runs a script, calls TextureSettings::configureAll and
// compares every texture's LOD values and alpha test with a table. The textures are found through
// the shared list Base<ImageTexture>::instances, which the fixture cuts back to its earlier size
// between cases and at the end.
struct Loaded {
  const char* name;
  int32_t alphaTestFunc;
  float alphaTestRef;
};

struct Expected {
  int16_t lodK;
  uint16_t lodL;
  int32_t alphaTestFunc;
  float alphaTestRef;
};

class TextureSettingsTest : public ConfigFileTest {
 protected:
  void TearDown() override {
    // The list holds bare pointers and textures_ is destroyed only after TearDown, so the entries
    // go before their textures do.
    Base<ImageTexture>::instances.setSize(saved_);
    ConfigFileTest::TearDown();
  }
  // Image textures "a1", "a2", "b1" with their own alpha tests, in this order.
  void load(const std::vector<Loaded>& loaded) {
    for (const Loaded& l : loaded) {
      // Held by pointer so that a texture keeps its address, which the shared list stores, when
      // the vector grows.
      textures_.push_back(std::make_unique<ImageTexture>());
      ImageTexture* t = textures_.back().get();
      t->setName(l.name);
      t->alphaTestFunc = l.alphaTestFunc;
      t->alphaTestRef = l.alphaTestRef;
      Base<ImageTexture>::instances.append(t);
    }
  }
  ImageTexture& texture(int i) { return *textures_[static_cast<std::size_t>(i)]; }

  // Taken when the fixture is constructed, before load() appends anything, so entries already in
  // the list are kept.
  int saved_ = Base<ImageTexture>::instances.size();
  std::vector<std::unique_ptr<ImageTexture>> textures_;
};

TEST_F(TextureSettingsTest, ScriptsReachTheMatchedTextures) {
  using TS = TextureSettings;
  // These are also what a newly made texture holds, so a case expecting them says that K or L was
  // left alone.
  constexpr int16_t noK = ImageTexture::kNoLodK;
  constexpr uint16_t noL = ImageTexture::kNoLodL;
  // The table writes these methods as numbers: ALPHA_GEQUAL is 5, ALPHA_GREATER 6 and ALPHA_LESS
  // 2.
  const std::vector<Loaded> loaded = {{"a1", TS::ALPHA_GEQUAL, 0.05f},
                                      {"a2", TS::ALPHA_GREATER, 0.25f},
                                      {"b1", TS::ALPHA_LESS, 0.75f}};
  struct Case {
    const char* what;
    const char* script;
    Expected a1, a2, b1;
    // Text that the console output must contain; null means that configureAll must print nothing
    // at all.
    const char* warning;
  };
  // The first match follows the order of the patterns before that of the textures: {"a2", "*1"}
  // takes 0.25 from a2 although a1 was loaded earlier. Objects apply in turn to the current
  // values: "first" sets b1's reference to 0.5, and "second", which gives only a method, then
  // reads that 0.5 and not the loaded 0.75.
  const Case cases[] = {
      {"K 0 is a value", "Texture t; t.textureNames = \"a*\"; t.lodK = 0; t.lodL = 7;",
       {0, 7, 5, 0.05f}, {0, 7, 6, 0.25f}, {noK, noL, 2, 0.75f}, nullptr},
      {"K 32767 leaves K alone", "Texture t; t.textureNames = {\"a1\", \"b1\"}; t.lodK = 32767; t.lodL = 65535;",
       {noK, noL, 5, 0.05f}, {noK, noL, 6, 0.25f}, {noK, noL, 2, 0.75f}, nullptr},
      {"negative K in 16 bits", "Texture t; t.textureNames = \"b1\"; t.lodK = -75;",
       {noK, noL, 5, 0.05f}, {noK, noL, 6, 0.25f}, {-75, noL, 2, 0.75f}, nullptr},
      {"a reference alone takes the first match's method",
       "Texture t; t.textureNames = \"a*\"; t.alphaTestRef = 0.5;",
       {noK, noL, 5, 0.5f}, {noK, noL, 5, 0.5f}, {noK, noL, 2, 0.75f}, nullptr},
      {"a method alone takes the first match's reference",
       "Texture t; t.textureNames = {\"a2\", \"*1\"}; t.alphaTestFunc = Texture::ALPHA_ALWAYS;",
       {noK, noL, 1, 0.25f}, {noK, noL, 1, 0.25f}, {noK, noL, 1, 0.25f}, nullptr},
      {"later objects win, each from its own values",
       "Texture first; first.textureNames = \"*\"; first.lodK = 3; first.alphaTestRef = 0.5;\n"
       "Texture second; second.textureNames = \"b*\"; second.lodK = 4; second.alphaTestFunc = Texture::ALPHA_NEVER;",
       {3, noL, 5, 0.5f}, {3, noL, 5, 0.5f}, {4, noL, 0, 0.5f}, nullptr},
      {"ignored keys, empty lists and unmatched patterns change nothing",
       "Texture t; t.textureNames = \"a*\"; t.alphaThreshold = 0.9; t.textureNamesLength = 12;\n"
       "Texture none; none.lodK = 1; none.alphaTestRef = 0.1;\n"
       "Texture missing; missing.textureNames = \"zz*\"; missing.lodK = 1;",
       {noK, noL, 5, 0.05f}, {noK, noL, 6, 0.25f}, {noK, noL, 2, 0.75f},
       "Texture 'missing': textureNames pattern 'zz*' matches no image texture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    textures_.clear();
    // Drops the pointers to the previous case's freed textures, which configureAll would otherwise
    // still reach.
    Base<ImageTexture>::instances.setSize(saved_);
    load(loaded);
    const std::vector<std::string> reports = runScript(c.script);
    ASSERT_TRUE(reports.empty()) << reports[0];
    ee::ConsoleCapture log;
    TextureSettings::configureAll();
    const std::string logged = log.out() + log.err();
    if (c.warning)
      EXPECT_NE(logged.find(c.warning), std::string::npos) << logged;
    else
      EXPECT_EQ(logged, "");
    // In the order of loaded, so that index i means the same texture in both.
    const Expected* expected[] = {&c.a1, &c.a2, &c.b1};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(loaded[static_cast<std::size_t>(i)].name);
      EXPECT_EQ(texture(i).lodK, expected[i]->lodK);
      EXPECT_EQ(texture(i).lodL, expected[i]->lodL);
      EXPECT_EQ(texture(i).alphaTestFunc, expected[i]->alphaTestFunc);
      // Exact comparison works because the references are copied, never computed.
      EXPECT_EQ(texture(i).alphaTestRef, expected[i]->alphaTestRef);
    }
  }
}

}  // namespace
