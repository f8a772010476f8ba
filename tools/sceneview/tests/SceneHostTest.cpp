// The scene host's set-up on the builder's street circuit: combining,
// snapping before binding, the game object's checkpoints, and the underpass's light
// group whose trigger gives a touching body's family the underpass's lighting.
#include "tools/sceneview/SceneHost.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "console/ee/Console.h"
#include "console/ee/Heap.h"
#include "game/Car.h"
#include "game/DRAV.h"
#include "lib/scene/Trigger.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/RenderState.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/scene/Lightning.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/LightZone.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/sceneview/TriggerQuery.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Math::Vector3;

// The host's whole set-up with the circuit's file loaded in between.
void setUpCircuit(sceneview::SceneHost& host, const scenebuild::StreetCircuit& circuit) {
  host.beginSetUp();
  scenebuild::SceneFile file;
  scenebuild::addStreetCircuit(file, circuit);
  const std::vector<uint8_t> bytes = file.bytes();
  ASSERT_EQ(scenetest::loadScene("circuit.qz", bytes), "");
  host.finishSetUp();
}

// One ray that fires triggers, carrying the body (or none).
void queryRay(const Vector3& origin, const Vector3& direction, float length, Sceno::Movable* body) {
  sceneview::TriggerQuery(1, body).ray(origin, direction, length).throughWorld();
}

// Down through the point from 2 m above it.
void queryDown(const Vector3& p, Sceno::Movable* body) {
  queryRay(Vector3(p.x, p.y + 2.0f, p.z), Vector3(0, -1, 0), 3.0f, body);
}

TEST(SceneHost, SetUpSnapsTheLinesAndTheGameObjectArmsTheCheckpoints) {
  sceneview::SceneHost host{sceneview::SceneHost::Settings()};
  scenebuild::StreetCircuit circuit;
  setUpCircuit(host, circuit);

  // Without a script's list, the circuit's "cp<n>@0" triggers in lap order,
  // armed by the game object with the race's listener (the checkpoint index
  // its second value); the snapping query before them touched the start
  // line's trigger unbound.
  EXPECT_EQ(host.boundCheckpoints(), 11);
  const DRAV& game = host.gameKeys();
  ASSERT_EQ(game.checkpointNames.size(), 11u);
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    Sceno::Trigger* t = Base<Sceno::Trigger>::find(("cp" + std::to_string(i) + "@0").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(game.checkpointNames[static_cast<std::size_t>(i)], ("cp" + std::to_string(i)).c_str());
    EXPECT_EQ(t->getUserValue(), i);
    EXPECT_TRUE(t->getIgnoreCollision());
  }
  EXPECT_EQ(Car::numCheckpoints, 11);
  Line* racing = host.racingLine();
  ASSERT_NE(racing, nullptr);
  const std::vector<Vector3> hits = host.racingLineHits();
  ASSERT_EQ(static_cast<int>(hits.size()), racing->getNumVertices());
  for (int i = 0; i < racing->getNumVertices(); ++i)
    EXPECT_NEAR(racing->getVertex(i).y - hits[static_cast<std::size_t>(i)].y, 0.25f, 1e-4) << i;
  Car::setTrackInfo(-1, false, Vector3());
  DRAV::destroy();
  BaseDescriptor::clearAll(true);
}

TEST(SceneHost, ABodyTouchingTheUnderpassLightsItsFamilyAtTheNextUpdate) {
  scenebuild::StreetCircuit circuit;
  const scenebuild::StreetCircuitZone zone = scenebuild::streetCircuitZone(circuit);
  // The example script's definition, and one whose lights, line and
  // triggers are all missing: it binds nothing and says so only at the
  // verbose level.
  Psx2::IO::resetAll();
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  TempTree tree;
  std::ifstream in(SCENEVIEW_EXAMPLES "/underpass.drv");
  std::stringstream text;
  text << in.rdbuf();
  tree.write("data/zones.drv", text.str() +
                                   "LightGroupDef nowhere; nowhere.lightNames = \"noLight\";"
                                   " nowhere.pointLightNames = \"noLamp\"; nowhere.triggerNames = \"nowhere\";"
                                   " nowhere.defaultLineName = \"noLine\";\n");
  sceneview::SceneHost::Settings settings;
  settings.triggerLightGroupNames = {"underpass", "nowhere"};
  sceneview::SceneHost host{settings};
  frameGlobals = FrameGlobals();
  std::string log;
  {
    ee::ConsoleCapture capture;
    host.beginSetUp();
    scenebuild::SceneFile file;
    scenebuild::addStreetCircuit(file, circuit);
    const std::vector<uint8_t> bytes = file.bytes();
    ASSERT_EQ(scenetest::loadScene("circuit.qz", bytes), "");
    CapturingConfigFile script;
    ASSERT_EQ(script.open("zones.drv"), 1);
    script.run();
    script.close();
    EXPECT_TRUE(script.reports.empty()) << script.reports[0];
    host.finishSetUp();
    log = capture.out() + capture.err();
  }
  EXPECT_EQ(log.find("nowhere"), std::string::npos) << "quiet unless verbose:\n" << log;
  EXPECT_EQ(host.boundLightGroupTriggers(), 1);
  LightGroup* group = host.lightGroup(0);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getNumLights(), 1);
  ASSERT_EQ(group->getNumPointLights(), 1);
  EXPECT_EQ(group->flicker, 1);
  EXPECT_EQ(host.lightGroup(1)->getNumLights() + host.lightGroup(1)->getNumPointLights(), 0);
  // The script's entry points are the builder's ends of the zone.
  ASSERT_EQ(group->getEntryPoints().size(), zone.entries.size());
  for (std::size_t i = 0; i < zone.entries.size(); ++i) {
    EXPECT_NEAR(group->getEntryPoints()[static_cast<int>(i)].point.x, zone.entries[i].x, 0.01f) << i;
    EXPECT_NEAR(group->getEntryPoints()[static_cast<int>(i)].point.z, zone.entries[i].z, 0.01f) << i;
  }
  // The lamp lights through its group only: no cell lists it.
  for (Sceno::GridCell* cell : Sceno::World::getWorld()->getGridCells()) {
    if (!cell) continue;
    for (PointLight* l : cell->getPointLights()) EXPECT_NE(l, group->getPointLight(0));
  }

  std::unique_ptr<Lumo::RenderState> rs = lumotest::freshRenderState();
  // A body on the road 3 m into the zone, in a family of its own.
  const scenebuild::Vec3 entry = zone.entries[0];
  const Vector3 at(entry.x + 3.0f, entry.y, entry.z);
  auto* body = new Sceno::Movable();
  body->enabled = 1;
  body->transformMatrix.setTranslation(at);
  body->init();
  Sceno::Movable::initAllFamilies();
  Sceno::FamilyData& family = *body->getFamilyData();

  const auto frame = [&host] {
    frameGlobals.advanceFrame(1.0f / 60.0f);
    host.frame();
  };
  frame();
  EXPECT_EQ(body->getLightGroup(*rs), nullptr);
  // The body's query passes through the zone's sheet: the family is in the
  // zone, lit 3 m past its entry by a blend of 0.3.
  const int32_t hits = Light::triggerHitCount;
  queryDown(at, body);
  EXPECT_GT(Light::triggerHitCount, hits);
  EXPECT_EQ(family.zoneLightGroup, group);
  EXPECT_EQ(body->getLightGroup(*rs), &family.ownLightGroup);
  EXPECT_NEAR(family.blend, 0.3f, 1e-3);
  EXPECT_EQ(family.ownLightGroup.getPointLight(0), group->getPointLight(0));
  // The next physics frame without a touch: the environment's lighting.
  frame();
  EXPECT_EQ(body->getLightGroup(*rs), nullptr);
  // A query without a body touches no family.
  queryDown(at, nullptr);
  EXPECT_EQ(body->getLightGroup(*rs), nullptr);

  delete body;
  delete &family;
  lumotest::dropRenderState(rs);
  Light::triggerHitCount = 0;
  BaseDescriptor::clearAll(true);
  destroyGlobalScope();
  Psx2::IO::resetAll();
}

// A 10 m cell with the storm's trigger on its floor and a shadow static.
std::vector<uint8_t> stormCell() {
  using namespace scenebuild;
  SceneFile file;
  const int32_t mesh = addTriMesh(file, {"floor", {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}, {10, 0, 10}}, {{{0, 1, 2, 3}}}});
  addTrigger(file, {"storm@0", mesh, 0, -1, true});
  GeometryDesc shadow;
  shadow.name = "stormShadow@0";
  addStaticGeo(file, shadow);
  addGridCell(file, {"cell", 5, 5, {}, {{"Sceno::Trigger", 0}}, {}});
  addWorld(file, {"storm", 1, 1, 10.0f, 0.0f, 0.0f, {0}});
  return file.bytes();
}

TEST(SceneHost, TheGamesKeyMakesALightningThatABodysTouchStartsInAnActiveViewUnlessPaused) {
  Psx2::IO::resetAll();
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  TempTree tree;
  tree.write("data/storm.cfg",
             "Lightning Lightning; Lightning.triggerNames = \"storm\"; Lightning.frequency = 1;"
             " Lightning.shadowGeoNames = \"stormShadow\";\n");
  const std::vector<uint8_t> bytes = stormCell();
  std::unique_ptr<Lumo::RenderState> rs = lumotest::freshRenderState();
  for (bool enable : {false, true}) {
    SCOPED_TRACE(enable ? "enabled" : "not enabled");
    sceneview::SceneHost::Settings settings;
    settings.enableLightning = enable;
    settings.lightningSoundFilename = "thunder";
    settings.lightningSoundPriority = 3;
    sceneview::SceneHost host{settings};
    host.beginSetUp();
    ASSERT_EQ(scenetest::loadScene("storm.qz", bytes), "");
    CapturingConfigFile script;
    ASSERT_EQ(script.open("storm.cfg"), 1);
    script.run();
    script.close();
    host.finishSetUp();
    Sceno::World* world = Sceno::World::getWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->lightning, host.lightning());
    if (!enable) {
      EXPECT_EQ(host.lightning(), nullptr);
      host.updateView(*rs, 0);
      BaseDescriptor::clearAll(true);
      destroyGlobalScope();
      continue;
    }
    Sceno::Lightning* l = host.lightning();
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->enabled);
    ASSERT_EQ(l->shadowGeometry().size(), 1);
    EXPECT_TRUE(l->shadowGeometry()[0]->isHidden());

    auto* body = static_cast<Sceno::Movable*>(ee::heapMalloc(16));
    const auto frame = [&](bool touch, bool active) {
      ++frameGlobals.frameCounter;
      if (touch) queryDown(Vector3(5, 0, 5), body);
      host.updateView(*rs, 0, active);
    };
    // A touch seen by an inactive view starts nothing; in an active one it
    // starts the lightning and its sound.
    frame(true, false);
    EXPECT_EQ(l->flashing, 0);
    frame(true, true);
    EXPECT_EQ(l->flashing, 1);
    EXPECT_EQ(host.lightningStarts(), 1);
    EXPECT_EQ(rs->colorScalingEnabled, 1);
    EXPECT_FALSE(l->shadowGeometry()[0]->isHidden());
    // Paused, it waits; then it ends 18 frames after its start.
    rs->paused = 1;
    for (int i = 0; i < 30; ++i) frame(false, true);
    EXPECT_EQ(l->flashing, 1);
    rs->paused = 0;
    frame(false, true);
    EXPECT_EQ(l->flashing, 0);
    EXPECT_EQ(rs->colorScalingEnabled, 0);
    EXPECT_TRUE(l->shadowGeometry()[0]->isHidden());
    ee::heapFree(body);
    BaseDescriptor::clearAll(true);
    destroyGlobalScope();
  }
  lumotest::dropRenderState(rs);
  Psx2::IO::resetAll();
}

}  // namespace
