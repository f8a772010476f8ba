// A probe of the builder's street circuit: the loaded world against the
// numbers the builder was given, ground under the whole grid, snapping of the
// racing line, and the start line's checkpoint under a car-sized sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/Heap.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace {

using Math::Vector3;

class StreetCircuitTest : public testing::Test {
 protected:
  void SetUp() override {
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
    scenebuild::SceneFile file;
    scenebuild::addStreetCircuit(file, circuit_);
    bytes_ = file.bytes();
    ASSERT_EQ(scenetest::loadScene("circuit.qz", bytes_), "");
    Sceno::World::combineWorlds();
    world_ = Sceno::World::getWorld();
    ASSERT_NE(world_, nullptr);
    centre_ = circuit_.centre();
  }
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
  }

  // The nearest hit below the point, within 20 m; NaN when none.
  float groundBelow(float x, float y, float z) {
    GroupCollisionData q;
    q.maxCollisionType = 1;
    q.reset();
    q.resize(1);
    q.update(Vector3(x, y + 10.0f, z), Vector3(0, -1, 0), 20.0f);
    world_->collide(q);
    const float h = q.collisionDataList[0].hitDistance >= 0.0f ? q.collisionDataList[0].hitPoint.y : NAN;
    q.collisionDataList.release();
    return h;
  }
  Line* line(const char* name) {
    Array<Line*>& found = Base<Line>::findMatchingWithGroups(name);
    return found.empty() ? nullptr : found[0];
  }

  scenebuild::StreetCircuit circuit_;
  std::vector<uint8_t> bytes_;
  Sceno::World* world_ = nullptr;
  std::vector<scenebuild::Vec3> centre_;
};

TEST_F(StreetCircuitTest, TheWorldMatchesTheBuildersInput) {
  EXPECT_EQ(world_->getCellsX(), circuit_.cellsX());
  EXPECT_EQ(world_->getCellsZ(), circuit_.cellsZ());
  EXPECT_FLOAT_EQ(world_->getOriginX(), circuit_.originX());
  float cx = 0, cz = 0, size = 0;
  ASSERT_TRUE(world_->getOccupiedBounds(cx, cz, size));
  // The buildings reach furthest beyond the loop's rectangle.
  const float reach = circuit_.buildingReach(), s = circuit_.cellSize;
  auto column = [&](float x, float origin) { return std::floor((x - origin) / s); };
  const float c0 = column(-circuit_.halfX - reach, circuit_.originX()), c1 = column(circuit_.halfX + reach, circuit_.originX());
  const float r0 = column(-circuit_.halfZ - reach, circuit_.originZ()), r1 = column(circuit_.halfZ + reach, circuit_.originZ());
  EXPECT_FLOAT_EQ(cx, circuit_.originX() + (c0 + c1 + 1) * s * 0.5f);
  EXPECT_FLOAT_EQ(cz, circuit_.originZ() + (r0 + r1 + 1) * s * 0.5f);
  EXPECT_FLOAT_EQ(size, s * std::max(c1 - c0, r1 - r0));
  std::printf("grid %d x %d cells of %g m from (%g, %g); occupied square centred (%g, %g), %g m\n",
              world_->getCellsX(), world_->getCellsZ(), static_cast<double>(s),
              static_cast<double>(world_->getOriginX()), static_cast<double>(world_->getOriginZ()),
              static_cast<double>(cx), static_cast<double>(cz), static_cast<double>(size));

  // Points on the first straight, across the road: the cell, the road's height
  // halfway between two centre vertices, and the distance to the reset line
  // (lying on the centre) equal to the offset across.
  Line* reset = line("ResetLine0");
  ASSERT_NE(reset, nullptr);
  for (int i : {0, 3, 7}) {
    for (float across : {-5.0f, -1.0f, 0.5f, 4.0f}) {
      const scenebuild::Vec3 &a = centre_[static_cast<std::size_t>(i)], &b = centre_[static_cast<std::size_t>(i + 1)];
      // The first straight runs along +x, so across is along z.
      const Vector3 p((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f - across);
      int32_t col, row;
      world_->getCellCoords(p, col, row);
      EXPECT_EQ(col, static_cast<int32_t>(column(p.x, circuit_.originX())));
      EXPECT_EQ(row, static_cast<int32_t>(column(p.z, circuit_.originZ())));
      const float ground = groundBelow(p.x, p.y, p.z);
      EXPECT_NEAR(ground, p.y, 1e-3) << i << " " << across;
      LinePosition pos;
      pos.clear();
      Line* which = nullptr;
      const float d = world_->getNearestLine(p, pos, which, true);
      EXPECT_EQ(which, reset);
      EXPECT_NEAR(d, std::fabs(across), 1e-3) << i << " " << across;
      std::printf("(%7.2f, %5.2f, %7.2f): cell (%d, %d), ground %.3f, reset line %.3f m\n", static_cast<double>(p.x),
                  static_cast<double>(p.y), static_cast<double>(p.z), col, row, static_cast<double>(ground),
                  static_cast<double>(d));
    }
  }
}

// Everywhere over the grid, on the road, in the infield and round the
// outside, a ray down finds ground: the road or kerbs where it runs, the
// paving at the ground level elsewhere. And from the middle of every
// segment, at wheel height, a ray to either side meets its wall at the road's
// edge, facing the road (a car's contact pushes it back onto the road).
TEST_F(StreetCircuitTest, GroundIsEverywhereOverTheGridAndBothWallsFaceTheRoad) {
  const float x0 = circuit_.originX(), z0 = circuit_.originZ();
  const float x1 = x0 + static_cast<float>(circuit_.cellsX()) * circuit_.cellSize;
  const float z1 = z0 + static_cast<float>(circuit_.cellsZ()) * circuit_.cellSize;
  const float top = 2.0f * circuit_.hillHeight + 1.0f;
  int holes = 0;
  for (float x = x0 + 0.5f; x < x1; x += 2.5f)
    for (float z = z0 + 0.5f; z < z1; z += 2.5f) {
      const float g = groundBelow(x, top, z);
      if (std::isnan(g) || g < scenebuild::StreetCircuit::kGroundLevel - 1e-3f) {
        if (++holes <= 5) ADD_FAILURE() << "no ground under (" << x << ", " << z << ")";
      }
    }
  EXPECT_EQ(holes, 0);

  const float wall = circuit_.roadHalfWidth + circuit_.kerbWidth;
  const std::size_t n = centre_.size();
  int misses = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const scenebuild::Vec3 &a = centre_[i], &b = centre_[(i + 1) % n];
    const scenebuild::Vec3 p{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    float dx = b.x - a.x, dz = b.z - a.z;
    const float l = std::hypot(dx, dz);
    dx /= l;
    dz /= l;
    for (float side : {1.0f, -1.0f}) {
      // The driver's left is (dz, 0, -dx).
      GroupCollisionData g;
      g.maxCollisionType = 2;
      g.reset();
      g.resize(1);
      const Vector3 towards(dz * side, 0, -dx * side);
      g.update(Vector3(p.x, p.y + 0.3f, p.z), towards, wall + 2.0f);
      world_->collide(g);
      const float d = g.collisionDataList[0].hitDistance;
      const float facing = g.collisionDataList[0].hitNormal.dot(towards);
      if ((std::fabs(d - wall) > 0.1f || facing > -0.9f) && ++misses <= 5)
        ADD_FAILURE() << "segment " << i << (side > 0 ? " left" : " right") << ": wall at " << d
                      << " m, its normal along the ray " << facing;
      g.collisionDataList.release();
    }
  }
  EXPECT_EQ(misses, 0);
}

TEST_F(StreetCircuitTest, SnappingPutsTheRacingLineJustAboveTheRoad) {
  Line* racing = line("RacingLine0");
  ASSERT_NE(racing, nullptr);
  const int n = racing->getNumVertices();
  ASSERT_EQ(n, static_cast<int>(centre_.size()) + 1);
  world_->snapLines("*", 0.25f);
  for (int i = 0; i < n; ++i) {
    const Vector3& v = racing->getVertex(i);
    const float road = groundBelow(v.x, v.y - 0.25f, v.z);
    EXPECT_NEAR(v.y - road, 0.25f, 1e-4) << "vertex " << i;
    // Halfway between the centre line's vertices the road is at their mean;
    // the racing line runs against the centre line's order.
    const int m = n - 1, k = (m - i % m) % m;
    const scenebuild::Vec3 &a = centre_[static_cast<std::size_t>(k)],
                           &b = centre_[static_cast<std::size_t>((k + 1) % m)];
    if (a.z == b.z) {
      EXPECT_NEAR(v.y, (a.y + b.y) * 0.5f + 0.25f, 1e-3) << "vertex " << i;
    }
  }
  EXPECT_GT(racing->getLength(), 1000.0f);
}

std::vector<int> touched;
void checkpointListener(int value, void*, Sceno::Movable* body) {
  if (body) touched.push_back(value);
}

// Each building is an instance of its kind's block, standing clear of the
// road and listed by the cell under its centre; the road pieces are the ground
// of the top classification, and none of them is a top, nor is the paving.
TEST_F(StreetCircuitTest, BuildingsStandBesideTheRoadInTheCellsUnderThem) {
  const Array<Sceno::StaticInstance*>& buildings = Base<Sceno::StaticInstance>::instances;
  ASSERT_GT(buildings.size(), 20);
  LinePosition pos;
  Line* which = nullptr;
  int tall = 0;
  for (Sceno::StaticInstance* b : buildings) {
    const Math::Box box = b->getBBox();
    ASSERT_TRUE(box.isValid()) << b->getName();
    const float height = box.max.y - box.min.y;
    bool known = false;
    for (const auto& kind : scenebuild::StreetCircuit::kBuildings)
      known = known || std::fabs(height - kind.height) < 1e-3f;
    EXPECT_TRUE(known) << b->getName() << " " << height;
    tall += height > 30.0f;
    const Vector3 c = b->getCenter(Math::Matrix4::identity);
    pos.clear();
    const float d = world_->getNearestLine(c, pos, which, true);
    EXPECT_GT(d, circuit_.roadHalfWidth + circuit_.kerbWidth + circuit_.buildingSetback) << b->getName();
    Sceno::GridCell* under = world_->getCell(c);
    ASSERT_NE(under, nullptr) << b->getName();
    const PointersArray<Sceno::Static>& listed = under->getStaticGeometryList();
    EXPECT_NE(std::find(listed.begin(), listed.end(), b), listed.end()) << b->getName();
  }
  EXPECT_GT(tall, 0);

  Sceno::GridCell::setTopCalculation(true, 10.0f);
  Sceno::GridCell::initAll();
  Sceno::GridCell::setTopCalculation(false, -1.0f);
  const Array<Sceno::StaticNoClipGeo*>& road = Base<Sceno::StaticNoClipGeo>::instances;
  ASSERT_GT(road.size(), 0);
  for (Sceno::StaticNoClipGeo* g : road)
    EXPECT_EQ(g->getFlags() & (Sceno::GridCell::kClassified | Sceno::GridCell::kTop), Sceno::GridCell::kClassified)
        << g->getName();
  const Array<Sceno::StaticGeo*>& paving = Base<Sceno::StaticGeo>::instances;
  ASSERT_GT(paving.size(), 0);
  for (Sceno::StaticGeo* g : paving) EXPECT_EQ(g->getFlags() & Sceno::GridCell::kTop, 0u) << g->getName();
}

// Every static the cells list has its mesh: a road piece two triangles of
// road, four of kerbs and four of walls per segment, under a placement at its
// middle; a building four fronts and a roof; the paving one quad per cell,
// in every cell of the occupied rectangle.
TEST_F(StreetCircuitTest, TheCellsStaticsHaveMeshes) {
  const int segments = static_cast<int>(centre_.size());
  int pieceSegments = 0;
  for (Sceno::StaticNoClipGeo* g : Base<Sceno::StaticNoClipGeo>::instances) {
    const int triangles = g->getNumberOfTriangles();
    EXPECT_EQ(triangles % 10, 0) << g->getName();
    EXPECT_LE(triangles, 10 * circuit_.segmentsPerMesh) << g->getName();
    pieceSegments += triangles / 10;
    EXPECT_FLOAT_EQ(g->transform(0, 0), 0.001f) << g->getName();
    const Math::Box box = static_cast<const Sceno::Static*>(g)->getBBox();
    EXPECT_TRUE(box.contains(Vector3(g->transform.m[12], box.min.y, g->transform.m[14]))) << g->getName();
    EXPECT_FLOAT_EQ(box.min.y, scenebuild::StreetCircuit::kGroundLevel) << g->getName();
  }
  EXPECT_EQ(pieceSegments, segments);
  for (Sceno::StaticInstance* b : Base<Sceno::StaticInstance>::instances) EXPECT_EQ(b->getNumberOfTriangles(), 10) << b->getName();
  int cells = 0, paved = 0;
  for (Sceno::GridCell* cell : world_->getGridCells()) {
    if (!cell) continue;
    ++cells;
    for (Sceno::Static* s : cell->getStaticGeometryList()) {
      EXPECT_GT(s->getNumberOfTriangles(), 0);
      paved += s->isStaticGeo() && !s->asStaticGeo()->isA(Base<Sceno::StaticNoClipGeo>::descriptor.classId) &&
               s->getNumberOfTriangles() == 2;
    }
  }
  EXPECT_EQ(paved, cells);
  EXPECT_EQ(Base<Sceno::StaticGeo>::instances.size(), cells);
}

TEST_F(StreetCircuitTest, ACarSizedSweepOverTheStartLineTouchesCheckpointZero) {
  Array<Sceno::Trigger*>& checkpoints = Base<Sceno::Trigger>::findMatching("cp*@*");
  ASSERT_GE(checkpoints.size(), 8);
  for (int i = 0; i < checkpoints.size(); ++i) {
    const char* name = checkpoints[i]->getName();
    checkpoints[i]->addListener(checkpointListener, std::atoi(name + 2), nullptr);
    checkpoints[i]->setIgnoreCollision(true);
  }
  auto* body = static_cast<Sceno::Movable*>(ee::heapMalloc(16));
  const scenebuild::Vec3& start = centre_[0];
  for (int notify : {1, 0}) {
    // A car 2 m before the line heading along +x: four wheels down, four
    // body rays forward 4 m.
    GroupCollisionData q;
    q.maxCollisionType = 1;
    q.notifyTriggers = notify;
    q.setBodyMovable(body);
    q.reset();
    q.resize(8);
    for (float side : {-0.8f, 0.8f})
      for (float along : {-3.2f, -0.8f}) {
        q.update(Vector3(start.x + along, start.y + 0.5f, start.z + side), Vector3(0, -1, 0), 1.0f);
        q.update(Vector3(start.x + along, start.y + 0.6f, start.z + side), Vector3(1, 0, 0), 4.0f);
      }
    touched.clear();
    world_->collide(q);
    EXPECT_EQ(touched, notify ? std::vector<int>{0} : std::vector<int>{}) << notify;
    // The wheels stand on the road; the trigger did not block the body rays.
    EXPECT_NEAR(q.collisionDataList[0].hitPoint.y, start.y, 5e-3);
    EXPECT_LT(q.collisionDataList[3].hitDistance, 0.0f);
    q.collisionDataList.release();
  }
  ee::heapFree(body);
}

}  // namespace
