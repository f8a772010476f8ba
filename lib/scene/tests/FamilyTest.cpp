// Families of movables: one record per tree, the zone lighting a trigger
// stores (entry fade, flicker, the contact level and its rate limit), the
// blended own group, and the choice of point lights from the 3 x 3 cells.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/Lumo/Line.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/Movable.h"
#include "lib/scene/tests/SceneTestSupport.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Math::Box;
using Math::Matrix4;
using Math::Vector3;
using Sceno::FamilyData;
using Sceno::Movable;

Matrix4 at(float x, float y, float z) { return Matrix4(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1); }

class FamilyTest : public scenetest::SceneTest {
 protected:
  static constexpr int32_t kFrame = 10;

  void SetUp() override {
    SceneTest::SetUp();
    rs_ = lumotest::freshRenderState();
    frameGlobals.lightContext = kFrame;
    // 4 x 4 cells of 10 m from the origin; the lighting line runs along x at
    // z = 5, so a family's distance along it is its x.
    grid(4, 4, 10.0f);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) cell(c, r);
    Base<Sceno::World>::instances.append(&world_);
    road_ = line({{0, 0, 5}, {40, 0, 5}});
    Base<Line>::instances.append(road_);
  }
  void TearDown() override {
    std::set<FamilyData*> families;
    for (Movable* m : Movable::getAllMovables())
      if (m->familyData) families.insert(m->familyData);
    while (!Movable::getAllMovables().empty()) delete Movable::getAllMovables()[0];
    for (FamilyData* f : families) delete f;
    for (Sceno::GridCell* c : cells_) c->pointLights.release();
    Base<Sceno::World>::instances.clear();
    Base<Line>::instances.clear();
    Movable::movablePointLights = true;
    lumotest::dropRenderState(rs_);
    SceneTest::TearDown();
  }

  // An enabled top movable whose geometry centre, 2 m along x in mesh
  // units, stands at (x, y, z).
  Movable* movable(float x, float y = 0.0f, float z = 5.0f) {
    auto* m = new Movable();
    m->bbox = Box({-1, -1, -1}, {1, 1, 1});
    m->enabled = 1;
    m->setCenter(2000.0f, 0.0f, 0.0f);
    m->transformMatrix = at(x - 2.0f, y, z);
    m->setLodRange(0, 0.0f, 1.0e6f);
    m->init();
    return m;
  }
  PointLight* lamp(Vector3 position, float range) {
    lamps_.push_back(std::make_unique<PointLight>());
    lamps_.back()->setPosition(position);
    lamps_.back()->setClampDistance(range);
    return lamps_.back().get();
  }

  std::unique_ptr<Lumo::RenderState> rs_;
  Line* road_ = nullptr;
  std::vector<std::unique_ptr<PointLight>> lamps_;
};

TEST_F(FamilyTest, EveryTreeSharesOneRecordOfItsTopMovable) {
  Movable* root = movable(0);
  Movable* child = movable(0);
  Movable* grandchild = movable(0);
  Movable* alone = movable(0);
  root->addChild(child);
  child->addChild(grandchild);
  // A stale top flag is recomputed from the children lists.
  child->topMovable = 1;
  Movable::initAllFamilies();

  FamilyData* family = root->getFamilyData();
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->getRoot(), root);
  EXPECT_EQ(child->getFamilyData(), family);
  EXPECT_EQ(grandchild->getFamilyData(), family);
  EXPECT_EQ(child->topMovable, 0);
  ASSERT_NE(alone->getFamilyData(), nullptr);
  EXPECT_NE(alone->getFamilyData(), family);
  EXPECT_EQ(alone->getFamilyData()->getRoot(), alone);
  const std::vector<Movable*> tops(Movable::getTopMovables().begin(), Movable::getTopMovables().end());
  EXPECT_EQ(tops, (std::vector<Movable*>{root, alone}));

  // Again after changes: a new child joins its tree's record, a former child
  // gets a record of its own instead of lighting by its old root.
  FamilyData* lone = alone->getFamilyData();
  root->addChild(alone);
  child->removeChild(grandchild);
  Movable::initAllFamilies();
  EXPECT_EQ(root->getFamilyData(), family);
  EXPECT_EQ(alone->getFamilyData(), family);
  ASSERT_NE(grandchild->getFamilyData(), family);
  EXPECT_EQ(grandchild->getFamilyData()->getRoot(), grandchild);
  delete lone;

  // Without a family nothing is stored and no group is given.
  Movable* loose = movable(0);
  LightGroup zone;
  Movable::setFamilyLightGroup(loose, &zone);
  Movable::setFamilyLightGroup(nullptr, &zone);
  EXPECT_EQ(loose->getLightGroup(*rs_), nullptr);
  Movable::setFamilyLightGroup(grandchild, &zone);
  EXPECT_EQ(grandchild->getFamilyData()->zoneLightGroup, &zone);
  EXPECT_EQ(grandchild->getFamilyData()->zoneStamp, kFrame);
}

TEST_F(FamilyTest, ZoneBlendFromEntryPointsFlickerAndContactLevel) {
  enum Result { kOwn, kZone };
  struct Case {
    const char* what;
    float s;
    std::vector<float> entries;
    bool flicker;
    float on, off;
    int32_t level;
    float speed;
    // The blend before the update, and whether the family was updated before.
    float old;
    bool updatedBefore;
    bool lines;
    float blend;
    Result result;
  } const cases[] = {
      {"3 units from an entry point", 13, {10, 40}, false, 0, 0, 4, 0, 1, true, true, 0.3f, kOwn},
      {"far from both entry points", 25, {10, 40}, false, 0, 0, 4, 0, 0, false, true, 1.0f, kZone},
      {"on an entry point", 10, {10}, false, 0, 0, 4, 0, 1, true, true, 0.0f, kOwn},
      {"flicker inside a lit stretch", 12, {}, true, 4, 6, 0, 0, 1, true, true, 0.5f, kOwn},
      {"flicker off its middle", 13, {}, true, 4, 6, 0, 0, 1, true, true, 0.75f, kOwn},
      {"flicker in the gap: the level", 15, {}, true, 4, 6, 2, 0, 1, false, true, 0.5f, kOwn},
      {"no lit stretches: no flicker", 12, {}, true, 0, 0, 4, 0, 1, true, true, 1.0f, kZone},
      {"a negative period: no flicker", 12, {}, true, -4, 2, 4, 0, 1, true, true, 1.0f, kZone},
      {"the level is rate limited", 20, {}, false, 0, 0, 2, 25, 0, true, true, 0.1f, kOwn},
      {"and downwards too", 20, {}, false, 0, 0, 0, -25, 0.5f, true, true, 0.4f, kOwn},
      {"a change within the step", 20, {}, false, 0, 0, 3, 100, 0.5f, true, true, 0.75f, kOwn},
      {"the first update is not limited", 20, {}, false, 0, 0, 2, 25, 0, false, true, 0.5f, kOwn},
      {"more than four contacts count four", 20, {}, false, 0, 0, 9, 0, 1, true, true, 1.0f, kZone},
      {"no line: no entry fade", 13, {10}, false, 0, 0, 4, 0, 1, true, false, 1.0f, kZone},
      {"no line: no flicker", 12, {}, true, 4, 6, 1, 0, 1, false, false, 0.25f, kOwn},
  };
  for (const Case& c : cases) {
    if (!c.lines) Base<Line>::instances.clear();
    Movable* m = movable(c.s);
    Movable::initAllFamilies();
    FamilyData& f = *m->getFamilyData();
    LightGroup zone;
    for (float e : c.entries) zone.entryPoints.append({Vector3(e, 0, 5), e});
    zone.flicker = c.flicker;
    zone.flickerOnDist = c.on;
    zone.flickerOffDist = c.off;
    zone.flickerIntensity = 0.5f;
    f.blend = c.old;
    f.lightingStamp = c.updatedBefore ? kFrame - 1 : -1;
    f.speed = c.speed;
    f.setLightLevel(c.level);
    Movable::setFamilyLightGroup(m, &zone);

    LightGroup* got = m->getLightGroup(*rs_);
    EXPECT_NEAR(f.blend, c.blend, 1e-5) << c.what;
    EXPECT_EQ(got, c.result == kOwn ? &f.ownLightGroup : &zone) << c.what;
    if (c.result == kOwn) {
      EXPECT_NEAR(f.ownLightGroup.getWeight(), c.blend, 1e-5) << c.what;
    }
    EXPECT_EQ(f.lightingStamp, kFrame) << c.what;
    EXPECT_EQ(f.lightLevel, 0) << c.what;
    EXPECT_EQ(f.lightingLine, c.lines ? road_ : nullptr) << c.what;
    EXPECT_NEAR(f.position.x, c.s, 1e-4) << c.what;
    zone.entryPoints.release();
    delete m;
    delete &f;
    Base<Line>::instances.clear();
    Base<Line>::instances.append(road_);
  }
}

TEST_F(FamilyTest, LightingIsUpdatedOncePerPhysicsFrameWhileTheZoneIsStamped) {
  Movable* m = movable(13);
  Movable::initAllFamilies();
  FamilyData& f = *m->getFamilyData();
  LightGroup zone;
  zone.entryPoints.append({Vector3(10, 0, 5), 10.0f});

  // Outside any zone: the environment's lighting, and the family counts as
  // updated once.
  EXPECT_EQ(m->getLightGroup(*rs_), nullptr);
  EXPECT_EQ(f.lightingStamp, 0);

  Movable::setFamilyLightGroup(m, &zone);
  EXPECT_EQ(m->getLightGroup(*rs_), &f.ownLightGroup);
  EXPECT_NEAR(f.blend, 0.3f, 1e-5);
  // Moved within the same physics frame: nothing is recomputed.
  m->setTransform(at(20, 0, 5));
  m->getLightGroup(*rs_);
  EXPECT_NEAR(f.blend, 0.3f, 1e-5);

  // The next physics frame without the trigger: the environment again.
  frameGlobals.lightContext = kFrame + 1;
  EXPECT_EQ(m->getLightGroup(*rs_), nullptr);
  // With it: the new place, measured on the remembered line even when
  // another one comes nearer.
  Line* nearer = line({{0, 0, 8}, {40, 0, 8}});
  Base<Line>::instances.append(nearer);
  Movable::setFamilyLightGroup(m, &zone);
  // Beyond the entry fade the contacts decide, fast enough at this speed.
  f.setLightLevel(4);
  f.setSpeed(250.0f);
  EXPECT_EQ(m->getLightGroup(*rs_), &zone);
  EXPECT_EQ(f.lightingLine, road_);
  EXPECT_NEAR(f.position.x, 22.0f, 1e-4);

  // A reset makes the next update a first one again.
  Movable::resetAll();
  EXPECT_EQ(f.lightingStamp, -1);
  zone.entryPoints.release();
}

TEST_F(FamilyTest, OwnGroupBlendsMatchingDirectionalSlotsAndTakesTheZonesPointLights) {
  DirectionalLight envSun, envFill, zoneSun, zoneFill;
  Light plain;
  envSun.setDirection(Vector3(1, 0, 0));
  envSun.setDiffuseColor(1, 1, 1, 1);
  zoneSun.setDirection(Vector3(0, 1, 0));
  zoneSun.setDiffuseColor(0, 0, 0, 1);
  LightGroup environment, zone;
  environment.addLight(&envSun);
  environment.addLight(&envFill);
  environment.addLight(&plain);
  zone.addLight(&zoneSun);
  zone.addLight(&plain);
  zone.addLight(&zoneFill);
  PointLight* lampA = lamp(Vector3(), 1);
  zone.addPointLight(lampA);
  rs_->defaultLightGroup = &environment;

  Movable* m = movable(20);
  Movable::initAllFamilies();
  FamilyData& f = *m->getFamilyData();
  f.setLightLevel(1);
  Movable::setFamilyLightGroup(m, &zone);
  ASSERT_EQ(m->getLightGroup(*rs_), &f.ownLightGroup);
  ASSERT_NEAR(f.blend, 0.25f, 1e-6);

  // Slot 0 blends a quarter towards the zone; slot 1 pairs a directional
  // light with a plain one and is left out; slot 2 has no environment light.
  const LightGroup& own = f.ownLightGroup;
  EXPECT_EQ(own.getNumLights(), 1);
  EXPECT_EQ(own.getLight(0), &f.lights[0]);
  const Vector3 d = f.lights[0].getDirection();
  EXPECT_NEAR(d.x, 0.75f / std::sqrt(0.625f), 1e-5);
  EXPECT_NEAR(d.y, 0.25f / std::sqrt(0.625f), 1e-5);
  EXPECT_NEAR(f.lights[0].getDiffuseColor().x, 0.75f, 1e-6);
  EXPECT_EQ(own.getNumPointLights(), 1);
  EXPECT_EQ(own.getPointLight(0), lampA);
  rs_->defaultLightGroup = nullptr;
}

TEST_F(FamilyTest, PointLightsAreTheGroupsThenTheNearestInTheCellsAround) {
  // The family stands at (15, 0, 15), in cell (1, 1).
  struct Placed {
    int col, row;
    Vector3 position;
    float range;
  };
  struct Case {
    const char* what;
    std::vector<Placed> lamps;
    bool zoneLamp;
    bool switchedOn;
    // Indices into the lamps, -1 for the zone's lamp.
    std::vector<int> chosen;
  } const cases[] = {
      {"the nearer of three replaces the farthest held",
       {{1, 1, {17, 0, 15}, 9}, {1, 1, {18, 0, 15}, 9}, {1, 1, {15, 0, 17.236f}, 9}},
       false,
       true,
       {0, 2}},
      {"beyond the range is no candidate",
       {{1, 1, {16, 0, 15}, 0.5f}, {1, 1, {18, 0, 15}, 9}},
       false,
       true,
       {1}},
      {"only the 3 x 3 cells are searched",
       {{3, 1, {15, 0, 15}, 100}, {0, 0, {9, 0, 9}, 100}, {2, 2, {21, 0, 21}, 100}},
       false,
       true,
       {1, 2}},
      {"a light listed in two cells takes one slot",
       {{1, 1, {16, 0, 15}, 9}, {2, 1, {16, 0, 15}, 9}, {1, 2, {19, 0, 15}, 9}},
       false,
       true,
       {0, 2}},
      {"the group's lamp comes first and stays",
       {{1, 1, {16, 0, 15}, 9}, {1, 1, {15.5f, 0, 15}, 9}},
       true,
       true,
       {-1, 1}},
      {"switched off: none", {{1, 1, {16, 0, 15}, 9}}, true, false, {}},
  };
  for (const Case& c : cases) {
    Movable* m = movable(15, 0, 15);
    Movable::initAllFamilies();
    FamilyData& f = *m->getFamilyData();
    std::vector<PointLight*> made;
    for (const Placed& p : c.lamps) {
      // A lamp at a place already given is the same lamp listed again.
      PointLight* l = nullptr;
      for (std::size_t i = 0; i < made.size() && !l; ++i)
        if (made[i]->position == p.position) l = made[i];
      made.push_back(l ? l : lamp(p.position, p.range));
      cell(p.col, p.row)->addPointLight(made.back());
    }
    LightGroup zone;
    PointLight* zoneLamp = lamp(Vector3(15, 0, 15), 1);
    if (c.zoneLamp) {
      zone.addPointLight(zoneLamp);
      f.setLightLevel(4);
      Movable::setFamilyLightGroup(m, &zone);
    }
    Movable::movablePointLights = c.switchedOn;
    ++frameGlobals.passCounter;
    m->draw(*rs_);
    std::vector<PointLight*> expected;
    for (int i : c.chosen) expected.push_back(i < 0 ? zoneLamp : made[static_cast<std::size_t>(i)]);
    EXPECT_EQ(std::vector<PointLight*>(f.pointLights.begin(), f.pointLights.end()), expected) << c.what;
    for (Sceno::GridCell* cl : cells_) cl->pointLights.clear();
    delete m;
    delete &f;
  }

  // Only a top movable that is not animated chooses.
  Movable* animated = movable(15, 0, 15);
  Movable::initAllFamilies();
  cell(1, 1)->addPointLight(lamp(Vector3(16, 0, 15), 9));
  animated->animated = 1;
  animated->getFamilyData()->pointLights.append(nullptr);
  ++frameGlobals.passCounter;
  animated->draw(*rs_);
  EXPECT_EQ(animated->getFamilyData()->pointLights.size(), 1);
}

}  // namespace
