// The sprite definitions: the image a definition binds to and when, the
// sprites it makes, and the definitions made from a list of names.
#include "game/SpriteDef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Texture.h"
#include "console/ee/Console.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/tests/ScopedVerbosity.h"

namespace {

// The images are found through the global list Base<ImageTexture>::instances. The fixture fills
// that list, owns the images and sprites of a test, and empties the list again afterwards.
class SpriteDefTest : public ConfigFileTest {
 protected:
  // The sprites go first, while the textures they use are still alive in images_. The global list
  // holds bare pointers into images_, so it must be emptied before the fixture is destroyed, or
  // the next test would search dangling entries.
  void TearDown() override {
    for (Sprite* s : sprites_) delete s;
    Base<ImageTexture>::instances.clear();
    ConfigFileTest::TearDown();
  }
  // The order of these calls is the order of the search, which decides the image when several
  // match a pattern.
  ImageTexture* image(const char* name) {
    images_.push_back(std::make_unique<ImageTexture>());
    images_.back()->setName(name);
    Base<ImageTexture>::instances.append(images_.back().get());
    return images_.back().get();
  }
  // Hands the sprite over for deletion in TearDown and passes it through. Null passes through
  // unrecorded, so calls expected to make no sprite can be wrapped as well.
  Sprite* kept(Sprite* s) {
    if (s) sprites_.push_back(s);
    return s;
  }
  void script(const std::string& text) {
    std::vector<std::string> reports = runScript(text, "sprites.drv");
    EXPECT_TRUE(reports.empty()) << reports[0];
  }

  // Owns the textures separately from the global list: clearing that list in the middle of a test
  // leaves them alive, and pointers taken earlier stay usable.
  std::vector<std::unique_ptr<ImageTexture>> images_;
  std::vector<Sprite*> sprites_;
};

// "LIGHT_*" skips PANEL and takes LIGHT_red, which was registered before LIGHT_green.
// setSpriteDef() binds at once, and both sprites then share that image.
TEST_F(SpriteDefTest, ADefinitionBindsTheFirstMatchingImageOnceAndPlacesItsSprites) {
  image("PANEL");
  ImageTexture* first = image("LIGHT_red");
  image("LIGHT_green");
  script(R"(
SpriteDef light;
light.name = "LIGHT_*";
light.posX = 320; light.posY = 40;
light.hotX = 16; light.hotY = 8;
light.scaleX = 2.0; light.scaleY = 0.5;
)");
  SpriteDef def;
  def.setSpriteDef("light");
  EXPECT_EQ(def.image, first);
  // Images loaded later change nothing.
  Base<ImageTexture>::instances.clear();
  ImageTexture* later = image("LIGHT_amber");
  // The argument is the hidden flag: 1 makes a hidden sprite, 0 a visible one.
  Sprite* a = kept(def.createSprite(1));
  Sprite* b = kept(def.createSprite(0));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  for (Sprite* s : {a, b}) {
    EXPECT_EQ(s->getTexture(), first);
    int x = 0, y = 0;
    // The position is reported as the script gave it, not shifted by the hot spot of 16, 8.
    s->getPosition(x, y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(s->getScaleX(), 2.0f);
    EXPECT_EQ(s->getScaleY(), 0.5f);
    EXPECT_EQ(s->getDepth(), 255);
  }
  EXPECT_EQ(a->isHidden(), 1);
  EXPECT_EQ(b->isHidden(), 0);
  // Unbound, a definition looks its image up when it first makes a sprite.
  SpriteDef lazy;
  // configure() alone reads the values without searching. By the time createSprite() looks,
  // LIGHT_amber is the only image in the list.
  lazy.configure("light");
  EXPECT_EQ(lazy.image, nullptr);
  Sprite* c = kept(lazy.createSprite(1));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getTexture(), later);
}

TEST_F(SpriteDefTest, WithoutAMatchingImageNoSpriteIsMade) {
  image("PANEL");
  script(R"(SpriteDef gone; gone.name = "FLAG_*"; SpriteDef nameless; nameless.posX = 4;)");
  // Unreported by default; at -vv a line names the definition and the pattern.
  for (int32_t level : {0, 2}) {
    ScopedVerbosity verbosity(level);
    ee::ConsoleCapture capture;
    // Three ways to end up without an image: a pattern that matches nothing, a definition without
    // a name, and a definition the script does not contain.
    for (const char* defName : {"gone", "nameless", "notInTheScript"}) {
      SCOPED_TRACE(defName);
      SpriteDef def;
      def.setSpriteDef(defName);
      EXPECT_EQ(def.image, nullptr);
      EXPECT_EQ(kept(def.createSprite(1)), nullptr);
    }
    EXPECT_EQ(kept(SpriteDef::createSpriteFromImage("FLAG_*")), nullptr);
    // Both streams are joined, so the checks hold whichever one the messages go to.
    const std::string said = capture.out() + capture.err();
    if (level == 0) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_NE(said.find("SpriteDef 'gone': no image matches 'FLAG_*'"), std::string::npos) << said;
      EXPECT_NE(said.find("createSpriteFromImage: no image matches 'FLAG_*'"), std::string::npos) << said;
      // A definition without a name has no pattern to report, so it stays silent even at the
      // higher level.
      EXPECT_EQ(said.find("nameless"), std::string::npos) << said;
    }
  }
}

TEST_F(SpriteDefTest, AnImageBecomesAVisibleSpriteAtTheCorner) {
  image("hud_panel");
  ImageTexture* needle = image("hud_needle");
  // The pattern has to pass over hud_panel, which was registered first.
  Sprite* s = kept(SpriteDef::createSpriteFromImage("hud_n*"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getTexture(), needle);
  // Starting from -1 shows that the zeros were written by getPosition().
  int x = -1, y = -1;
  s->getPosition(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(s->isHidden(), 0);
  EXPECT_EQ(s->getScaleX(), 1.0f);
  EXPECT_EQ(s->getDepth(), 255);
}

TEST_F(SpriteDefTest, CreateAllAppendsOneConfiguredDefinitionPerName) {
  ImageTexture* three = image("COUNT_3");
  ImageTexture* two = image("COUNT_2");
  script(R"(SpriteDef c3; c3.name = "COUNT_3"; SpriteDef c2; c2.name = "COUNT_2"; c2.posY = 9;)");
  Array<SpriteDef*> defs;
  SpriteDef::createAll({}, defs);
  EXPECT_EQ(defs.size(), 0);
  // A name without a definition still gets an entry, unbound and nameless, so that defs[i] belongs
  // to the i-th name.
  SpriteDef::createAll({"c3", "c2", "missing"}, defs);
  ASSERT_EQ(defs.size(), 3);
  EXPECT_EQ(defs[0]->image, three);
  EXPECT_EQ(defs[1]->image, two);
  EXPECT_EQ(defs[1]->posY, 9);
  EXPECT_EQ(defs[2]->image, nullptr);
  EXPECT_EQ(defs[2]->name, nullptr);
  // The array holds bare pointers and the definitions belong to the caller, who deletes them
  // before releasing the array.
  for (SpriteDef* d : defs) delete d;
  defs.release();
}

}  // namespace
