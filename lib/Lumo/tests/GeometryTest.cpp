// Geometry: the level chosen by the scaled camera distance, the range set-up,
// initialisation, clones of the levels, the flat-colour draw, and the record
// read from a file.
#include "lib/Lumo/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/tests/DrawTestSupport.h"
#include "tools/scenebuild/MeshWriters.h"

namespace {

using drawtest::DrawTest;

class GeometryTest : public DrawTest {
 protected:
  // Levels 0 to 2 over the squared ranges [0, 100], [100, 2500] and
  // [2500, 10000] (10, 50 and 100 units); a level's mesh draws 1, 10 or 100
  // triangles, so the render state's triangle count says which level drew.
  Geometry* threeLevels() {
    Geometry* g = geometry();
    const float bounds[4] = {0, 100, 2500, 10000};
    for (int level = 0; level < 3; ++level) {
      DrawTriMesh* m = mesh(recorder());
      m->numTriangles = int16_t(std::pow(10, level));
      m->keyEntry = SolidItemKey::entryFor(uint64_t(level));
      g->lod[level].triMeshes.append(m);
      g->lod[level].lodNearSquare = bounds[level];
      g->lod[level].lodFarSquare = bounds[level + 1];
    }
    g->init();
    return g;
  }
  // The level that a draw at distance d (along z) recorded, -1 for none.
  int drawnLevel(Geometry* g, float d) {
    rs->triangleCount = 0;
    rs->cameraPosition = {0, 0, d, 0};
    g->draw(*rs);
    switch (rs->triangleCount) {
      case 0: return -1;
      case 1: return 0;
      case 10: return 1;
      case 100: return 2;
    }
    return -2;
  }
};

TEST_F(GeometryTest, TheLevelIsTheFirstWhoseRangeHoldsTheScaledDistance) {
  struct Case {
    float distance;
    float inverseZoomSquared, lodScale;
    int lodEnabled;
    uint32_t flags;
    int level;
  } cases[] = {
      {0, 1, 1, 1, 0x0A, 0},      {5, 1, 1, 1, 0x0A, 0},       {10, 1, 1, 1, 0x0A, 0},  // a bound: the lower level
      {10.5f, 1, 1, 1, 0x0A, 1},  {50, 1, 1, 1, 0x0A, 1},      {60, 1, 1, 1, 0x0A, 2},
      {100, 1, 1, 1, 0x0A, 2},    {100.5f, 1, 1, 1, 0x0A, -1},  // beyond the last far bound
      {20, 0.25f, 1, 1, 0x0A, 0},  // a zoom of 2 halves the distance
      {20, 1, 0.25f, 1, 0x0A, 0},  {20, 0.5f, 0.5f, 1, 0x0A, 0}, {40, 0.5f, 1, 1, 0x0A, 1},
      {60, 1, 1, 0, 0x0A, 0},      // LOD switched off: level 0
      {60, 1, 1, 1, 0x02, 0},      // LOD flag clear: level 0
      {5, 1, 1, 1, 0x0B, -1},      // hidden
  };
  Geometry* g = threeLevels();
  for (const Case& c : cases) {
    rs->inverseZoomSquared = c.inverseZoomSquared;
    rs->lodScale = c.lodScale;
    rs->lodEnabled = c.lodEnabled;
    g->flags = c.flags;
    EXPECT_EQ(drawnLevel(g, c.distance), c.level) << "distance " << c.distance << " flags " << c.flags;
    EXPECT_FALSE(g->getFlag(Geometry::kLodDistanceValid));
  }
}

TEST_F(GeometryTest, AGapBetweenRangesOrAnEmptyLevelDrawsNothing) {
  Geometry* g = threeLevels();
  g->lod[1].lodNearSquare = 400;  // a gap from 10 to 20 units
  EXPECT_EQ(drawnLevel(g, 15), -1);
  EXPECT_EQ(drawnLevel(g, 20), 1);
  g->lod[0].triMeshes.clear();
  g->flags &= ~uint32_t(Geometry::kLodOn);
  EXPECT_EQ(drawnLevel(g, 50), -1);
}

TEST_F(GeometryTest, AGivenDistanceIsUsedOnceAndAHiddenGeometryKeepsIt) {
  Geometry* g = threeLevels();
  g->setLodDistance(2000);  // level 1 whatever the camera says
  EXPECT_EQ(drawnLevel(g, 0), 1);
  EXPECT_FALSE(g->getFlag(Geometry::kLodDistanceValid));
  EXPECT_EQ(g->getLodDistance(), 2000.0f);  // kept for the fade meshes
  EXPECT_EQ(drawnLevel(g, 0), 0);           // the next draw measures again
  g->setHidden(true);
  g->setLodDistance(2000);
  EXPECT_EQ(drawnLevel(g, 0), -1);
  EXPECT_TRUE(g->getFlag(Geometry::kLodDistanceValid));
}

TEST_F(GeometryTest, TheDistanceIsTakenFromTheCentreCarriedByTheModelMatrix) {
  Geometry* g = threeLevels();
  g->setCenter(0, 0, 30);
  placeAt(40);  // the centre at (40, 0, 30)
  rs->cameraPosition = {0, 0, 0, 0};
  g->draw(*rs);
  EXPECT_FLOAT_EQ(g->getLodDistance(), 2500.0f);
  Math::Vector3 c = g->getCenter(rs->transformStack->model->top());
  EXPECT_FLOAT_EQ(c.x, 40.0f);
  EXPECT_FLOAT_EQ(c.z, 30.0f);
}

TEST_F(GeometryTest, SetLodRangeKeepsTheRangesOrderedAndTouching) {
  struct Case {
    int level;
    float nearDistance, farDistance;
    float near[3], far[3], maxDistanceSquared;
  } cases[] = {
      // The far end below the near end: level 1 shrinks to 100..100 and its
      // neighbours meet it there.
      {1, 10, 5, {0, 100, 100}, {100, 100, 1e20f}, 100},
      // Level 0 always starts at 0.
      {0, 7, 20, {0, 400, 1e20f}, {400, 1e20f, 1e20f}, 400},
      // Level 1 is pulled down to meet level 2, and level 0 with it.
      {2, 30, 60, {0, 900, 900}, {900, 900, 3600}, 3600},
  };
  for (const Case& c : cases) {
    Geometry g;
    g.setLodRange(c.level, c.nearDistance, c.farDistance);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(g.getLodNearSquare(i), c.near[i]) << "level " << c.level << " near " << i;
      EXPECT_FLOAT_EQ(g.getLodFarSquare(i), c.far[i]) << "level " << c.level << " far " << i;
    }
    EXPECT_FLOAT_EQ(g.getMaxDistanceSquared(), c.maxDistanceSquared);
  }
  // A later range widens the maximum distance, never narrows it.
  Geometry g;
  g.setLodRange(0, 0, 30);
  g.setLodRange(1, 30, 80);
  g.setLodRange(0, 0, 20);
  EXPECT_FLOAT_EQ(g.getMaxDistanceSquared(), 6400.0f);
  EXPECT_FLOAT_EQ(g.getLodNearSquare(1), 400.0f);
  EXPECT_FLOAT_EQ(g.getMaxDistance(), 80.0f);
}

TEST_F(GeometryTest, InitOwnsTheMeshesAndSetsTheFarthestBound) {
  Geometry* g = threeLevels();
  EXPECT_FLOAT_EQ(g->getMaxDistanceSquared(), 10000.0f);
  EXPECT_EQ(g->getTriMesh(1, 0)->getOwner(), g);
  EXPECT_FALSE(g->isAllEmpty());
  EXPECT_EQ(g->getLastLod(), 2);
  EXPECT_EQ(g->getTriangleCount(), 1);

  Geometry* empty = geometry();
  empty->init();
  EXPECT_TRUE(empty->isAllEmpty());
  EXPECT_EQ(empty->getMaxDistanceSquared(), 0.0f);
  EXPECT_EQ(empty->getLastLod(), 0);
  empty->lod[1].triMeshes.append(nullptr);
  EXPECT_EQ(empty->getLastLod(), 1);
}

TEST_F(GeometryTest, ClonedLevelsShareTheBatchesAndBelongToTheClone) {
  Geometry* g = threeLevels();
  auto* deform = mesh<DeformTriMesh>(recorder(), 2);
  g->lod[0].triMeshes.append(deform);
  Geometry* copy = geometry();
  copy->lod[2].triMeshes.append(nullptr);
  copy->lod[2].triMeshes.append(nullptr);
  copy->cloneLods(*g);
  ASSERT_EQ(copy->getTriMeshCount(0), 2);
  EXPECT_EQ(copy->getTriMeshCount(2), 2);  // not shrunk
  DrawTriMesh* clone = copy->getTriMesh(0, 1);
  EXPECT_NE(clone, deform);
  EXPECT_EQ(clone->getOwner(), copy);
  EXPECT_TRUE(clone->isExactly(Base<DrawTriMesh>::descriptor.classId));
  EXPECT_EQ(clone->getDrawDataList()[1].address, deform->getDrawDataList()[1].address);
  EXPECT_STREQ(clone->getName(), "mesh");
  EXPECT_EQ(clone->getPainter(), deform->getPainter());
}

TEST_F(GeometryTest, DrawSecondaryPaintsOneLevelAtOnce) {
  Geometry* g = threeLevels();
  const float red[4] = {1, 0, 0, 1};
  struct Case {
    int level;
    float distance;
    int drawnLevel;
  } cases[] = {{0, 70, 0}, {2, 0, 2}, {3, 0, -1}, {7, 0, 2}, {-1, 70, 2}, {-1, 200, -1}};
  for (const Case& c : cases) {
    calls.clear();
    rs->cameraPosition = {0, 0, c.distance, 0};
    rs->inverseZoomSquared = 0.25f;  // not applied by drawSecondary
    g->drawSecondary(*rs, c.level, red);
    if (c.drawnLevel < 0) {
      EXPECT_TRUE(calls.empty()) << c.level;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << c.level;
    EXPECT_EQ(calls[0].what, "solidColor");
    EXPECT_EQ(calls[0].mesh, g->getTriMesh(c.drawnLevel, 0)) << c.level;
  }
  // A negative level leaves its unscaled distance for the next draw.
  EXPECT_TRUE(g->getFlag(Geometry::kLodDistanceValid));
  EXPECT_FLOAT_EQ(g->getLodDistance(), 40000.0f);
}

TEST_F(GeometryTest, AFileGivesFieldsLevelsAndMeshesOfAnyMeshClass) {
  scenebuild::SceneFile file;
  scenebuild::DrawTriMeshDesc plain{.name = "plain", .batches = {{.data = std::vector<uint8_t>(32, 7), .triangles = 2, .vertices = 4}}};
  scenebuild::addDrawTriMesh(file, plain);
  scenebuild::DeformTriMeshDesc deform;
  deform.mesh.name = "dented";
  scenebuild::addDeformTriMesh(file, deform);
  scenebuild::GeometryDesc geo;
  geo.name = "car";
  geo.flags = 0x0A | 0x20 | (7u << 24);
  geo.lods[0] = {{"DrawTriMesh", 0}, {"DeformTriMesh", 0}};
  geo.lods[1] = {{"DrawTriMesh", 0}, {"DrawTriMesh", -1}};
  geo.lodNearSquare = {0, 400, 1e20f};
  geo.lodFarSquare = {400, 900, 1e20f};
  geo.center = {1, 2, 3};
  geo.boxMin = {-1, -1, -1};
  geo.boxMax = {1, 1, 1};
  geo.boxValid = true;
  scenebuild::addGeometry(file, geo);
  addFile("geo.qz", file.bytes());
  auto readers = load({"geo.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error();
  {
    ee::ConsoleCapture quiet;
    QzIn::initAll();
  }
  Geometry* g = Base<Geometry>::find("car");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->getValue24(), 7);
  EXPECT_TRUE(g->getFlash());
  ASSERT_EQ(g->getTriMeshCount(0), 2);
  EXPECT_EQ(g->getTriMesh(0, 0), Base<DrawTriMesh>::find("plain"));
  EXPECT_EQ(g->getTriMesh(0, 1), static_cast<DrawTriMesh*>(Base<DeformTriMesh>::find("dented")));
  EXPECT_EQ(g->getTriMesh(1, 1), nullptr);
  EXPECT_EQ(g->getTriMesh(0, 1)->getOwner(), g);
  EXPECT_FLOAT_EQ(g->getMaxDistanceSquared(), 900.0f);  // the far bound of the last non-empty level
  EXPECT_FLOAT_EQ(g->getLodFar(1), 30.0f);
  EXPECT_FLOAT_EQ(g->getCenterAddress()->z, 3.0f);
  EXPECT_TRUE(g->getBBox()->isValid());
  EXPECT_EQ(g->getTriangleCount(), 2);
}

}  // namespace
