// The view pass over the builder's street circuit from fixed cameras: the
// ordered cells and statics it asks, without visibility lists and with the
// builder's two list files, against golden dumps (DRAV_UPDATE_GOLDEN=1
// rewrites them); and the list files through a save and a load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/math/Quaternion.h"
#include "lib/platform/tests/PlatformFixture.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/VisibilityLists.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Math::Vector3;

// A file that can't be opened gives an empty string, so a missing golden file shows up as a
// mismatch of the whole dump.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One line per cell drawn: "C,R[ top]:" and the names of the statics asked.
void trace(void* context, const Sceno::GridCell& cell, bool topOnly, const Sceno::Static* s) {
  std::string& out = *static_cast<std::string*>(context);
  // A call without a static opens a new line for the cell; the calls with a static that follow add
  // their names to that line.
  if (!s) {
    const Sceno::World& w = *Sceno::World::getWorld();
    // The cell's column and row are worked out from the translation in its matrix. With an origin
    // of -200 and cells of 50, an x of -175 gives 0.5 and so column 0. The floor matters left of
    // the origin, where a plain int conversion would turn -0.5 into 0 instead of -1.
    const float x = cell.toFloatMat.m[12], z = cell.toFloatMat.m[14];
    out += "\n" + std::to_string(int(std::floor((x - w.originX) / w.cellSize))) + "," +
           std::to_string(int(std::floor((z - w.originZ) / w.cellSize))) + (topOnly ? " top" : "") + ":";
    return;
  }
  out += " ";
  out += s->getName() ? s->getName() : "?";
}

class ViewPassCircuitTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
    bytes_ = scenebuild::buildScene(*scenebuild::findScene("streetcircuit"));
    // loadScene returns its error as text, so anything but an empty result ends the set-up here,
    // before the worlds are combined.
    ASSERT_EQ(scenetest::loadScene("circuit.qz", bytes_), "");
    Sceno::GridCell::setTopCalculation(false, 5.0f);
    Sceno::World::combineWorlds();
    world_ = Sceno::World::getWorld();
    ASSERT_NE(world_, nullptr);
    // The list files go under data/ in the test's tree, where the tests then name them without a
    // directory.
    for (const auto& [name, text] : scenebuild::sceneFiles("streetcircuit")) tree.write("data/" + name, text);
    rs_ = lumotest::freshRenderState();
  }
  // The trace hook, the top calculation, the descriptors and the memory files are global, so they
  // are cleared here for the next test, before the platform fixture goes down.
  void TearDown() override {
    Sceno::GridCell::drawTrace = nullptr;
    Sceno::GridCell::setTopCalculation(false, -1.0f);
    lumotest::dropRenderState(rs_);
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    PlatformTest::TearDown();
  }
  // Draws one view from p along d and returns its trace. The rotation turns the camera's own
  // forward axis, -z, onto d, which may have any length except zero.
  std::string pass(Vector3 p, Vector3 d) {
    camera_.setPosition(p);
    Math::Quaternion q;
    q.setRotationBetween(Vector3(0, 0, -1), d.normalize());
    camera_.setOrientation(q);
    rs_->setCamera(&camera_);
    std::string out;
    Sceno::GridCell::drawTrace = trace;
    Sceno::GridCell::drawTraceContext = &out;
    // Cells are stamped with the pass counter, so each view needs a number of its own.
    ++frameGlobals.passCounter;
    world_->buildDrawingLists(*rs_);
    // The trace writes into the local string, so it has to be off before this method returns.
    Sceno::GridCell::drawTrace = nullptr;
    return out;
  }

  std::vector<uint8_t> bytes_;
  Sceno::World* world_ = nullptr;
  std::unique_ptr<Lumo::RenderState> rs_;
  Camera camera_;
};

TEST_F(ViewPassCircuitTest, FixedCamerasAskTheGoldenCellsAndStatics) {
  struct CameraCase {
    const char* name;
    Vector3 position, direction;
  } const cameras[] = {
      {"on the start line, along the straight", {0, 1.5f, -130}, {1, 0, 0}},
      {"in the low corner, across the infield", {-190, 2, -120}, {1, -0.1f, 1}},
      {"high over the middle, looking down", {0, 120, 60}, {0, -1, -0.8f}},
  };
  world_->viewDistance = 250.0f;
  std::string dump;
  // Three list settings with three cameras each make nine sections. Their order is part of the
  // golden text, so a new camera or list file changes the dump.
  for (const char* lists : {"", "visLists.dat", "visListsNear.dat"}) {
    if (*lists)
      world_->initVisibilityLists(lists, false);
    else
      world_->initVisibilityLists(nullptr, false);
    for (const CameraCase& c : cameras) {
      dump += std::string("== ") + c.name + (*lists ? std::string(", ") + lists : ", no lists");
      dump += pass(c.position, c.direction) + "\n";
    }
  }
  const std::string golden = std::string(SCENE_TEST_DATA) + "/viewpass.golden";
  // The temporary stream is closed at the end of this statement, so the comparison below already
  // reads the rewritten file.
  if (std::getenv("DRAV_UPDATE_GOLDEN")) std::ofstream(golden) << dump;
  EXPECT_EQ(dump, readFile(golden));
}

TEST_F(ViewPassCircuitTest, TheBuildersListsReadBackTheSameAfterASave) {
  for (const char* name : {"visLists.dat", "visListsNear.dat"}) {
    SCOPED_TRACE(name);
    for (bool hiRes : {false, true}) {
      world_->initVisibilityLists(name, hiRes);
      const Sceno::VisibilityListsBase& first = *world_->visibilityLists;
      // Without this check two empty lists would compare equal and the test would prove nothing.
      ASSERT_GT(first.getVisibleCount(0), 0);
      ASSERT_TRUE(Sceno::saveVisibilityLists(first, "host0:saved.dat"));
      std::unique_ptr<Sceno::VisibilityListsBase> second;
      if (hiRes)
        second = std::make_unique<Sceno::VisibilityListsHiRes>(world_, "saved.dat");
      else
        second = std::make_unique<Sceno::VisibilityLists>(world_, "saved.dat");
      ASSERT_EQ(second->getCellCount(), first.getCellCount());
      for (int32_t c = 0; c < first.getCellCount(); ++c) {
        ASSERT_EQ(second->getVisibleCount(c), first.getVisibleCount(c));
        for (int32_t j = 0; j < first.getVisibleCount(c); ++j) {
          // Both sides start from the same values, so an output that getEntry leaves untouched
          // still compares equal.
          int32_t v1 = 0, m1 = -1, t1 = 0, v2 = 0, m2 = -1, t2 = 0;
          first.getEntry(c, j, v1, m1, t1);
          second->getEntry(c, j, v2, m2, t2);
          ASSERT_EQ(v1, v2);
          ASSERT_EQ(m1, m2);
          ASSERT_EQ(t1, t2);
        }
      }
      // The builder writes as the writer of masked lists does.
      if (hiRes) {
        // Only the hiRes save has to match the builder's file byte for byte; the other class is
        // compared entry by entry alone.
        EXPECT_EQ(readFile(tree.path("data/saved.dat")), readFile(tree.path(std::string("data/") + name)));
      }
    }
  }
}

}  // namespace
