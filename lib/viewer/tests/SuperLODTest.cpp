// The "SuperLOD" objects made into distance switches of the first world.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/Geometry.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/scene/DistanceSwitch.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/World.h"
#include "lib/viewer/SuperLOD.h"

namespace {

// Runs small scripts that declare SuperLOD objects and checks the distance switches that
// SuperLOD::configureAll adds to a world. The fixture builds a 4 x 4 grid and a sorted matcher
// over four named geometries; a test registers the world, calls configure() and reads
// world_.distanceSwitches. Switches are checked by comparing their pointers with the entries of
// geos_. The list of worlds is shared by the whole process, so world_ has to leave it before the
// fixture is destroyed.
class SuperLODTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    // 4 x 4 cells of 10 m from the origin.
    world_.setGrid(4, 4, 10.0f, 0.0f, 0.0f);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        cells_.push_back(std::make_unique<Sceno::GridCell>());
        // The world is handed a bare pointer; cells_ owns the cell and has to outlive the grid's
        // use.
        world_.setGridCell(c, r, cells_.back().get());
      }
    for (const char* name : {"blockFar", "blockA", "blockB", "tower"}) {
      geos_.push_back(std::make_unique<Geometry>());
      names_.push_back(name);
    }
    geos_[0]->setCenter(15.0f, 0.0f, 15.0f);
    // No object-model string pool here: the table comes from the heap.
    FastMatcher::usePool = false;
    matcher_ = std::make_unique<FastMatcher>(8);
    // The flag is static, so leaving it false would carry over to matchers made later in the
    // process.
    FastMatcher::usePool = true;
    // Adding waits until names_ has stopped growing, because a reallocation could move the strings
    // and change their c_str() pointers.
    for (std::size_t i = 0; i < geos_.size(); ++i) matcher_->add(names_[i].c_str(), geos_[i].get());
    matcher_->sort();
  }
  void TearDown() override {
    // The switches that configureAll made are freed here, while world_ still exists.
    for (Sceno::DistanceSwitch* s : world_.distanceSwitches) delete s;
    world_.distanceSwitches.release();
    unregister();
    ConfigFileTest::TearDown();
  }
  void registerWorld() { Base<Sceno::World>::instances.append(&world_); }
  void unregister() {
    Array<Sceno::World*>& all = Base<Sceno::World>::instances;
    // Removes world_ only when it is the last entry, so a second call, or a call without
    // registerWorld(), changes nothing. TearDown relies on this after tests that have already
    // unregistered.
    if (!all.empty() && all[all.size() - 1] == &world_) all.setSize(all.size() - 1);
  }
  // Runs the script, then the configuration; the console's lines.
  std::string configure(const std::string& script) {
    reports_ = runScript(script, "lods.drv");
    // The capture starts after the script has run, so the returned text holds only what
    // configureAll prints.
    ee::ConsoleCapture capture;
    SuperLOD::configureAll(*matcher_);
    return capture.out() + capture.err();
  }
  Sceno::GridCell* cell(int c, int r) { return world_.getCellAt(c, r); }

  Sceno::World world_;
  std::vector<std::unique_ptr<Sceno::GridCell>> cells_;
  // Runs parallel to names_: 0 is blockFar, 1 blockA, 2 blockB and 3 tower.
  std::vector<std::unique_ptr<Geometry>> geos_;
  std::vector<std::string> names_;
  // Declared after geos_ and names_, so it is destroyed before the geometries and strings it was
  // given.
  std::unique_ptr<FastMatcher> matcher_;
  std::vector<std::string> reports_;
};

TEST_F(SuperLODTest, EachObjectBecomesASwitchOfTheFirstWorld) {
  registerWorld();
  // An area is two x, z corners in metres: {0, 0, 20, 20} runs from (0, 0) to (20, 20). The third
  // starts at 100, while the grid ends at 4 x 10 = 40.
  configure(R"(
SuperLOD district;
district.switchDistance = 25;
district.replacementGeoName = "blockF*";
district.hideGeoNames = {"block[AB]", "blockA", "nothing*"};
district.hideCellsAreas = {{0, 0, 20, 20}, {40, 40, 20, 20}, {100, 100, 200, 200}};
SuperLOD plain;
plain.replacementGeoName = "tower";
plain.hideGeoNames = "blockB";
)");
  EXPECT_TRUE(reports_.empty()) << reports_[0];
  Array<Sceno::DistanceSwitch*>& all = world_.distanceSwitches;
  ASSERT_EQ(all.size(), 2);
  const Sceno::DistanceSwitch& s = *all[0];
  EXPECT_EQ(s.switchDistance, 25.0f);
  EXPECT_EQ(s.replacement, geos_[0].get());
  EXPECT_EQ(s.level, Sceno::DistanceSwitch::kUnset);
  // A geometry matched twice is listed twice; an unmatched pattern adds none.
  ASSERT_EQ(s.geometries.size(), 3);
  EXPECT_EQ(s.geometries[0], geos_[1].get());
  EXPECT_EQ(s.geometries[1], geos_[2].get());
  EXPECT_EQ(s.geometries[2], geos_[1].get());
  // The reversed area hides what the ordered one of the same cells would;
  // the area off the grid hides nothing.
  Sceno::DistanceSwitch ordered, reversed;
  // The expected cells come from addCellsInArea itself, so this checks how the script's numbers
  // become corners, not which cells an area covers.
  ordered.addCellsInArea({0, 0, 0}, {20, 0, 20});
  reversed.addCellsInArea({40, 0, 40}, {20, 0, 20});
  ASSERT_EQ(s.cells.size(), ordered.cells.size() + reversed.cells.size());
  for (int i = 0; i < ordered.cells.size(); ++i) EXPECT_EQ(s.cells[i], ordered.cells[i]);
  for (int i = 0; i < reversed.cells.size(); ++i) EXPECT_EQ(s.cells[ordered.cells.size() + i], reversed.cells[i]);
  // Without this, empty lists on both sides would pass the comparisons above.
  EXPECT_GT(ordered.cells.size(), 0);
  // Defaults: the distance, no areas; a single string is a one-name list.
  const Sceno::DistanceSwitch& p = *all[1];
  EXPECT_EQ(p.switchDistance, 1000.0f);
  EXPECT_EQ(p.replacement, geos_[3].get());
  EXPECT_EQ(p.cells.size(), 0);
  ASSERT_EQ(p.geometries.size(), 1);
  EXPECT_EQ(p.geometries[0], geos_[2].get());
}

TEST_F(SuperLODTest, ObjectsWithoutAUsableReplacementMakeNoSwitch) {
  struct Case {
    const char* name;
    const char* script;
    bool world;
    const char* message;
  } const cases[] = {
      {"no name", "SuperLOD a; a.hideGeoNames = \"blockA\";", true,
       "superLOD::configureAll - 'a' doesn't define replacementGeoName"},
      {"unmatched", "SuperLOD b; b.replacementGeoName = \"far*\";", true,
       "superLOD::configureAll - 'b' Cannot find replacement geo 'far*'"},
      {"no world", "SuperLOD c; c.replacementGeoName = \"tower\";", false, "'c': no world is loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.world) registerWorld();
    std::string out = configure(c.script);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(world_.distanceSwitches.size(), 0);
    // The fixture lives through all the cases, so the world has to go before "no world" runs.
    unregister();
  }
}

TEST_F(SuperLODTest, AnAreaThatIsNotAnArrayIsRefusedAndLeavesNoCells) {
  registerWorld();
  // The distance is assigned after the refused value, so its arrival shows that the rest of the
  // script still took effect.
  configure(R"(SuperLOD d; d.replacementGeoName = "tower"; d.hideCellsAreas = 7; d.switchDistance = 9;)");
  ASSERT_EQ(world_.distanceSwitches.size(), 1);
  EXPECT_EQ(world_.distanceSwitches[0]->cells.size(), 0);
  EXPECT_EQ(world_.distanceSwitches[0]->switchDistance, 9.0f);
}

}  // namespace
