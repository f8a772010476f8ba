// The scene host's lens glare and ribbon keys on the builder's street
// circuit: the glare made only with enableLensGlare and kept in the world
// with a read per view, the ribbons' keys and their defaults, the skid
// textures by index, and the pre-draw hook's update skipped while paused.
#include <gtest/gtest.h>

#include <memory>

#include "console/gs/Screen.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/scene/LensGlare.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/sceneview/SceneHost.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

class SceneHostGlareTest : public ConfigFileTest {
 protected:
  void TearDown() override {
    host.reset();
    BaseDescriptor::clearAll(true);
    destroyGlobalScope();
    ConfigFileTest::TearDown();
  }
  // The host's set-up over the circuit with the script run after loading.
  void setUp(const std::string& script, int views = 1) {
    sceneview::SceneHost::Settings settings;
    settings.views = views;
    host = std::make_unique<sceneview::SceneHost>(settings);
    host->beginSetUp();
    scenebuild::SceneFile file;
    scenebuild::addStreetCircuit(file, scenebuild::StreetCircuit());
    ASSERT_EQ(scenetest::loadScene("circuit.qz", file.bytes()), "");
    const std::vector<std::string> reports = runScript(script);
    ASSERT_TRUE(reports.empty()) << reports[0];
    ee::ConsoleCapture quiet;
    host->finishSetUp();
  }
  std::unique_ptr<sceneview::SceneHost> host;
};

TEST_F(SceneHostGlareTest, TheGlareAndTheRibbonKeysComeFromTheGameObject) {
  setUp("DRAV drav;");
  EXPECT_EQ(host->lensGlare(), nullptr);
  EXPECT_EQ(Sceno::World::getWorld()->lensGlare, nullptr);
  const DRAV& defaults = host->gameKeys();
  EXPECT_EQ(defaults.skidNumPoints, 60);
  EXPECT_FLOAT_EQ(defaults.skidHeight, 0.4f);
  EXPECT_EQ(defaults.waterNumPoints, 30);
  EXPECT_EQ(defaults.waterNumFadePoints, 3);
  EXPECT_FLOAT_EQ(defaults.waterHeight, 0.8f);
  EXPECT_FLOAT_EQ(defaults.waterFadeCutoff, 0.15f);
  EXPECT_EQ(host->getSkidTexture(0), nullptr);
  host.reset();
  BaseDescriptor::clearAll(true);
  destroyGlobalScope();

  // Any loaded texture stands for a skid mark here.
  scenebuild::SceneFile probe;
  scenebuild::addStreetCircuit(probe, scenebuild::StreetCircuit());
  ASSERT_EQ(scenetest::loadScene("probe.qz", probe.bytes()), "");
  ASSERT_FALSE(Base<ImageTexture>::instances.empty());
  const std::string skid = Base<ImageTexture>::instances[0]->getName();
  BaseDescriptor::clearAll(true);
  setUp("DRAV drav; drav.enableLensGlare = 1; drav.skidTextureNames = {\"" + skid +
            "\", \"noSuchTexture\"};\n"
            "drav.skidNumPoints = 40; drav.waterFadeCutoff = 0.25;\n"
            "LensGlare LensGlare; LensGlare.width = 6;",
        2);
  Sceno::LensGlare* glare = host->lensGlare();
  ASSERT_NE(glare, nullptr);
  EXPECT_EQ(Sceno::World::getWorld()->lensGlare, glare);
  EXPECT_TRUE(glare->enabled);
  EXPECT_EQ(glare->views(), 2);
  EXPECT_EQ(glare->rowStride, 8) << "initialised from the script";
  EXPECT_EQ(host->gameKeys().skidNumPoints, 40);
  EXPECT_FLOAT_EQ(host->gameKeys().waterFadeCutoff, 0.25f);
  EXPECT_EQ(host->gameKeys().waterNumPoints, 30);
  ASSERT_NE(host->getSkidTexture(0), nullptr);
  EXPECT_EQ(std::string(host->getSkidTexture(0)->getName()), skid);
  for (int i : {1, 2, -1}) EXPECT_EQ(host->getSkidTexture(i), nullptr) << i;
  // The world lets go of the glare with the host.
  host.reset();
  EXPECT_EQ(Sceno::World::getWorld()->lensGlare, nullptr);
}

TEST_F(SceneHostGlareTest, ThePreDrawHookUpdatesTheGlareUnlessPaused) {
  setUp("DRAV drav; drav.enableLensGlare = 1; LensGlare LensGlare; LensGlare.position = {0, 0, -1000, 1};");
  gs::setFrameDirectory("");
  gs::setWindowEnabled(false);
  lumotest::Display d;
  d.attachWindow = true;
  ee::ConsoleCapture quiet;
  lumotest::FrameRunner runner(d);
  Lumo::Viewport viewport;
  Camera camera;
  for (int paused : {1, 0}) {
    int queued = -1;
    ASSERT_TRUE(runner.frame([&](Lumo::RenderState& rs) {
      viewport.apply(rs, 0, 0, 0);
      camera.apply(rs);
      rs.paused = paused;
      host->updateView(rs, 0);
      queued = runner.window()->pixelQueries.size();
      rs.paused = 0;
    }));
    EXPECT_EQ(queued, paused ? 0 : 1) << paused;
  }
}

}  // namespace
