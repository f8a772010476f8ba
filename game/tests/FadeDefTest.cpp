// The fade definitions written into the fade meshes of the geometries they
// name by prefix.
#include "game/FadeDef.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/FadeTriMesh.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/QzIn.h"
#include "lib/config/tests/ConfigFileFixture.h"

namespace {

// A fade mesh's values, for comparing.
struct Fade {
  float minDist, maxDist, minFade, maxFade, dotRange;
  int32_t postDraw;
  // Floats are compared exactly, so a script's 0.3 has to arrive as the same value as 0.3f.
  bool operator==(const Fade&) const = default;
};
Fade of(const FadeTriMesh& m) { return {m.minDist, m.maxDist, m.minFade, m.maxFade, m.dotRange, m.postDraw}; }
// Lets a failed comparison print the six values in readable form.
std::ostream& operator<<(std::ostream& o, const Fade& f) {
  return o << f.minDist << " " << f.maxDist << " " << f.minFade << " " << f.maxFade << " " << f.dotRange << " "
           << f.postDraw;
}
// 7 is neither a default nor a value set by these scripts, so a field that was never written
// stands out.
constexpr Fade kUntouched{7, 7, 7, 7, 7, 7};

class FadeDefTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    // Class ids, as after a load: the class test tells the meshes apart.
    Lumo::registerClasses();
    ee::ConsoleCapture quiet;
    QzIn::initAll();
  }
  // A geometry with a fade mesh at each level listed, and a plain mesh at
  // its first level; every fade mesh starts at kUntouched.
  Geometry* geometry(const char* name, std::vector<int> fadeLevels = {0}) {
    geos_.push_back(std::make_unique<Geometry>());
    Geometry* g = geos_.back().get();
    names_.push_back(name);
    // The meshes are added before the plain one, which keeps the fade mesh at index 0 of level 0,
    // where fadeAt looks for it. A list without level 0 would leave the plain mesh there.
    for (int level : fadeLevels) {
      auto* m = new FadeTriMesh();
      m->minDist = m->maxDist = m->minFade = m->maxFade = m->dotRange = 7;
      m->postDraw = 7;
      fades_.emplace_back(m);
      g->lod[level].triMeshes.append(m);
    }
    plain_.push_back(std::make_unique<DrawTriMesh>());
    g->lod[0].triMeshes.append(plain_.back().get());
    return g;
  }
  // The cast is unchecked: the level must be one that was passed to geometry().
  static FadeTriMesh& fadeAt(Geometry* g, int level) { return *static_cast<FadeTriMesh*>(g->getTriMesh(level, 0)); }
  // The script runs first so that its definitions exist when loadAll reads them; the matcher is
  // filled and sorted before it is handed over.
  void load(const std::string& script) {
    std::vector<std::string> reports = runScript(script, "fades.drv");
    // The message is evaluated only on failure, so reports[0] is not touched when the list is
    // empty.
    EXPECT_TRUE(reports.empty()) << reports[0];
    // No object-model string pool here: the table comes from the heap.
    FastMatcher::usePool = false;
    FastMatcher matcher(static_cast<int>(geos_.size()));
    FastMatcher::usePool = true;
    // geometry() appends to names_ and geos_ together, so one index pairs a name with its
    // geometry.
    for (std::size_t i = 0; i < geos_.size(); ++i) matcher.add(names_[i].c_str(), geos_[i].get());
    matcher.sort();
    FadeDef::loadAll(matcher);
  }

 private:
  // The geometries hold raw pointers to meshes owned here. Members are destroyed in reverse order,
  // so the geometries go before their meshes.
  std::vector<std::unique_ptr<FadeTriMesh>> fades_;
  std::vector<std::unique_ptr<DrawTriMesh>> plain_;
  std::vector<std::unique_ptr<Geometry>> geos_;
  std::vector<std::string> names_;
};

// "tree" has to reach tree, tree01 at all three levels, and treeline, while shrub keeps its
// sevens. "nothing" matches no geometry and must not stop "lamp" after it from being applied.
TEST_F(FadeDefTest, APrefixGivesEveryFadeMeshOfItsGeometriesTheValues) {
  Geometry* tree = geometry("tree");
  Geometry* tree01 = geometry("tree01", {0, 1, 2});
  Geometry* treeline = geometry("treeline");
  Geometry* bush = geometry("bush");
  Geometry* shrub = geometry("shrub");
  Geometry* near = geometry("lamp", {0});
  load(R"(
FadeDef trees; trees.fadeGeoNames = "tree";
FadeDef bushes;
bushes.fadeGeoNames = {"bush", "nothing", "lamp"};
bushes.minDist = 20; bushes.maxDist = 60; bushes.minFade = 0.5; bushes.maxFade = 0.25;
bushes.dotRange = 0.3; bushes.postDraw = true;
)");
  // trees sets only its names, so these are the values a definition has when the script leaves the
  // rest out.
  const Fade defaults{1, 30, 1, 0, -1, 0};
  const Fade set{20, 60, 0.5f, 0.25f, 0.3f, 1};
  struct Case {
    Geometry* g;
    int level;
    Fade want;
  } const cases[] = {{tree, 0, defaults},    {tree01, 0, defaults}, {tree01, 1, defaults}, {tree01, 2, defaults},
                     {treeline, 0, defaults}, {bush, 0, set},       {near, 0, set},         {shrub, 0, kUntouched}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.g->getTriMeshCount(0) << " level " << c.level);
    EXPECT_EQ(of(fadeAt(c.g, c.level)), c.want);
  }
}

TEST_F(FadeDefTest, TheLaterOfTwoDefinitionsNamingAGeometryStays) {
  Geometry* fence = geometry("fence");
  // Both definitions reach fence, the second through either of its prefixes. The maxDist of 40
  // gives way to 80, and fields the second leaves out end at their defaults.
  load(R"(
FadeDef first; first.fadeGeoNames = "fen"; first.maxDist = 40;
FadeDef second; second.fadeGeoNames = {"fence", "f"}; second.maxDist = 80; second.minFade = 0.75;
)");
  EXPECT_EQ(of(fadeAt(fence, 0)), (Fade{1, 80, 0.75f, 0, -1, 0}));
}

}  // namespace
