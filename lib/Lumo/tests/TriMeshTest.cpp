// Collision tri-meshes and collision geometry: the query protocol over VU0.
#include "lib/Lumo/TriMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "console/ee/GuestMemory.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/CollisionGeometry.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/Lumo/tests/QzTestSupport.h"
#include "lib/scene/Trigger.h"
#include "tools/scenebuild/WorldWriters.h"

namespace {

using Math::Vector3;

// Builds collision meshes in code or through scene files, sends groups of rays at them and checks
// the recorded hits. A query runs in a fixed order: beginCollisionTest, testCollision for the
// meshes or collide for the geometries, then endCollisionTest, after which the rays' records are
// read. The VU0 and its program are shared, so the fixture sets them up anew for each test. Meshes
// made by mesh() belong to the fixture; those given to a geometry come straight from makeMesh,
// because the geometry deletes its mesh and TearDown would delete it again.
struct Ray {
  Vector3 origin, direction;
  float length;
};

std::vector<scenebuild::Vec3> vec3s(const std::vector<Vector3>& points) {
  std::vector<scenebuild::Vec3> out;
  for (const Vector3& p : points) out.push_back({p.x, p.y, p.z});
  return out;
}

// A mesh made in code as a file would give it, then initialised.
TriMesh* makeMesh(const std::vector<Vector3>& positions, const std::vector<scenebuild::StripDesc>& strips) {
  auto* mesh = new TriMesh();
  mesh->floatPosList.growTo(static_cast<int>(positions.size()));
  for (std::size_t i = 0; i < positions.size(); ++i) mesh->floatPosList.data[i] = positions[i];
  mesh->bboxList.growTo(static_cast<int>(strips.size()));
  for (std::size_t k = 0; k < strips.size(); ++k) {
    const scenebuild::StripDesc& s = strips[k];
    // The fan flag shares the 16-bit word with the length, so an index count must stay below
    // kFanBit.
    mesh->meshLengthList.append(static_cast<uint16_t>(s.indices.size() | (s.fan ? TriMesh::kFanBit : 0)));
    for (uint16_t i : s.indices) {
      mesh->indexList.append(i);
      // Boxes grow from indexed vertices, so a position no strip uses widens neither the strip's
      // box nor the mesh's. The index is not checked here: it must be below positions.size().
      mesh->bboxList.data[k].add(positions[i]);
      mesh->bbox.add(positions[i]);
    }
  }
  mesh->init();
  return mesh;
}

GroupCollisionData* makeQuery(const std::vector<Ray>& rays, int level = 1) {
  auto* q = new GroupCollisionData();
  q->maxCollisionType = level;
  q->reset();
  q->resize(static_cast<int>(rays.size()));
  for (const Ray& r : rays) q->update(r.origin, r.direction, r.length);
  return q;
}

// Rays straight down from y = 10 through (x, z).
std::vector<Ray> downAt(const std::vector<std::pair<float, float>>& points) {
  std::vector<Ray> rays;
  // The direction has unit length, so distances are drops from y = 10: a surface at y = 3 is hit
  // at 7, one at y = 0 at 10, and the ray ends at y = -10.
  for (auto [x, z] : points) rays.push_back({{x, 10, z}, {0, -1, 0}, 20});
  return rays;
}

void expectVector(const Vector3& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-5) << what;
  EXPECT_NEAR(v.y, y, 1e-5) << what;
  EXPECT_NEAR(v.z, z, 1e-5) << what;
}

// Keeps meshes and queries until TearDown. The vectors hold pointers, so references handed out
// stay valid when the vectors grow.
class TriMeshTest : public QzTest {
 protected:
  void SetUp() override {
    QzTest::SetUp();
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
    // The flag is static and one test changes it; without the reset its value would carry over
    // into the next test.
    CollisionGeometry::ignoreCollisionFlags = false;
  }
  void TearDown() override {
    for (GroupCollisionData* q : queries_) {
      q->collisionDataList.release();
      delete q;
    }
    for (TriMesh* m : meshes_) delete m;
    QzTest::TearDown();
  }
  TriMesh* mesh(const std::vector<Vector3>& positions, const std::vector<scenebuild::StripDesc>& strips) {
    meshes_.push_back(makeMesh(positions, strips));
    return meshes_.back();
  }
  GroupCollisionData& query(const std::vector<Ray>& rays, int level = 1) {
    queries_.push_back(makeQuery(rays, level));
    return *queries_.back();
  }
  // One whole query over the meshes; the hits of the runs waited for.
  int collide(GroupCollisionData& q, const std::vector<TriMesh*>& meshes, bool countOnly = false,
              bool wait = true, uint32_t tag = 7) {
    // One begin and one end enclose the tests of all the meshes, so hits from several meshes
    // compete for the nearest and farthest place of the same ray. With wait false the returned
    // count can stay 0, and the hits are to be read from the records.
    TriMesh::beginCollisionTest(q);
    int hits = 0;
    for (TriMesh* m : meshes) hits += m->testCollision(q, tag, countOnly, wait);
    TriMesh::endCollisionTest(q);
    return hits;
  }

  std::vector<TriMesh*> meshes_;
  std::vector<GroupCollisionData*> queries_;
};

// Two layers: a strip of two triangles over [0,2]x[0,1] at y = 0 and one
// triangle over [0,2]x[0,2] at y = 3.
const std::vector<Vector3> kLayers = {{0, 0, 0}, {0, 0, 1}, {2, 0, 0}, {2, 0, 1}, {0, 3, 0}, {0, 3, 4}, {4, 3, 0}};
// The first strip gives triangles 0, 1, 2 and 1, 2, 3. The upper triangle covers x + z < 4, so a
// ray at (1, 2.5) meets it and passes beside the lower strip, whose z ends at 1.
const std::vector<scenebuild::StripDesc> kLayerStrips = {{{0, 1, 2, 3}, false}, {{4, 5, 6}, false}};

// A strip or fan of n indices has n - 2 triangles: 10 and 5 indices give 8 + 3 = 11.
TEST_F(TriMeshTest, InitCountsTheTriangles) {
  std::vector<Vector3> positions(10);
  for (int i = 0; i < 10; ++i) positions[i] = Vector3(static_cast<float>(i), 0, static_cast<float>(i % 2));
  TriMesh* m = mesh(positions, {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false}, {{0, 2, 4, 6, 8}, true}});
  EXPECT_EQ(m->numTriangles, 11);
  EXPECT_EQ(m->meshLengthList[1], 5 | TriMesh::kFanBit);
  TriMesh empty;
  EXPECT_FALSE(empty.bbox.isValid());
  EXPECT_EQ(empty.floatPosList.size, 0);
}

TEST_F(TriMeshTest, NearestAndFarthestHitsReachTheRays) {
  TriMesh* m = mesh(kLayers, kLayerStrips);
  // Through both layers; through the upper one only; through neither.
  GroupCollisionData& q = query(downAt({{0.5f, 0.25f}, {1, 2.5f}, {-1, -1}}));
  // Hits are counted per triangle met, not per ray: 2 + 1 + 0 = 3.
  EXPECT_EQ(collide(q, {m}, false, true, 0xC0FFEE), 3);
  const CollisionData& both = q.collisionDataList[0];
  EXPECT_FLOAT_EQ(both.hitDistance, 7);
  EXPECT_FLOAT_EQ(both.hitDistance2, 10);
  expectVector(both.hitPoint, 0.5f, 3, 0.25f, "nearest");
  expectVector(both.hitPoint2, 0.5f, 0, 0.25f, "farthest");
  EXPECT_EQ(both.hitInfo, 0xC0FFEEu);
  EXPECT_EQ(both.hitInfo2, 0xC0FFEEu);
  const CollisionData& one = q.collisionDataList[1];
  // A lone hit fills both the nearest and the farthest place.
  EXPECT_FLOAT_EQ(one.hitDistance, 7);
  EXPECT_FLOAT_EQ(one.hitDistance2, 7);
  expectVector(one.hitPoint, 1, 3, 2.5f, "single");
  expectVector(one.hitPoint2, 1, 3, 2.5f, "single");
  expectVector(one.hitNormal, one.hitNormal2.x, one.hitNormal2.y, one.hitNormal2.z, "single");
  const CollisionData& none = q.collisionDataList[2];
  // A ray without a hit keeps the distance -1 in both places and tag 0; the tests tell a miss by
  // the negative distance.
  EXPECT_EQ(none.hitDistance, -1.0f);
  EXPECT_EQ(none.hitDistance2, -1.0f);
  EXPECT_EQ(none.hitInfo, 0u);
}

TEST_F(TriMeshTest, TheSecondTriangleOfAStripReportsItsNegatedNormal) {
  // Triangle 1 is (0,0,1), (2,0,0), (2,0,1): (b - a) x (c - a) = (2,0,-1) x
  // (2,0,0) points down; the strip reports it up, as triangle 0.
  TriMesh* m = mesh(kLayers, {kLayerStrips[0]});
  // On the strip, x / 2 + z < 1 is triangle 0: (0.25, 0.25) gives 0.375, and (1.75, 0.75) gives
  // 1.625, which lies in triangle 1.
  GroupCollisionData& q = query(downAt({{0.25f, 0.25f}, {1.75f, 0.75f}}));
  EXPECT_EQ(collide(q, {m}), 2);
  expectVector(q.collisionDataList[0].hitNormal, 0, 1, 0, "triangle 0");
  expectVector(q.collisionDataList[1].hitNormal, 0, 1, 0, "triangle 1");
}

TEST_F(TriMeshTest, BoxesRejectMeshesAndStrips) {
  struct Case {
    const char* what;
    bool invalidMesh, wrongStripBox;
    std::vector<Ray> rays;
    int hits;
  } const cases[] = {
      {"boxes meet", false, false, downAt({{0.5f, 0.25f}}), 2},
      {"the mesh box is invalid", true, false, downAt({{0.5f, 0.25f}}), 0},
      {"the lower strip's box misses the query", false, true, downAt({{0.5f, 0.25f}}), 1},
      {"the query misses the mesh box", false, false, {{{0.5f, 10, 0.25f}, {0, 1, 0}, 5}}, 0},
  };
  for (const Case& c : cases) {
    TriMesh* m = mesh(kLayers, kLayerStrips);
    if (c.invalidMesh) m->bbox.setValid(0);
    // The triangles stay where they are, under the ray, and just the box moves away; the hit count
    // falling from 2 to 1 shows that the box alone rejects the strip.
    if (c.wrongStripBox) m->bboxList.data[0].set(Vector3(5, 5, 5), Vector3(6, 6, 6));
    GroupCollisionData& q = query(c.rays);
    EXPECT_EQ(collide(q, {m}), c.hits) << c.what;
    EXPECT_EQ(q.collisionDataList[0].hitDistance >= 0, c.hits > 0) << c.what;
  }
}

// A fan of centre c and rim r0..r3, and the strips r0, c, r1, r2 and r2, c, r3
// over the same triangles: the same hits, the strips' normals all opposite.
TEST_F(TriMeshTest, FansAndStripsOverTheSameTriangles) {
  const std::vector<Vector3> positions = {{0, 0, 0}, {0, 0, 2}, {1, 0.5f, 2}, {2, 0, 1}, {2, 1, 0}};
  TriMesh* fan = mesh(positions, {{{0, 1, 2, 3, 4}, true}});
  // Strip 1, 0, 2 winds against the fan's 0, 1, 2. The next triangle, 0, 2, 3, winds with the fan
  // but is the strip's second, whose normal is negated, so it ends up opposite too.
  TriMesh* strip = mesh(positions, {{{1, 0, 2, 3}, false}, {{3, 0, 4}, false}});
  std::vector<std::pair<float, float>> grid;
  for (float x = 0.1f; x < 2; x += 0.3f)
    for (float z = 0.1f; z < 2; z += 0.3f) grid.push_back({x, z});
  // The grid has 7 x 7 = 49 points and a query takes at most 31 rays, so it runs as 31 and 18.
  for (std::size_t first = 0; first < grid.size(); first += 31) {
    std::vector<std::pair<float, float>> part(grid.begin() + first,
                                              grid.begin() + std::min(grid.size(), first + 31));
    GroupCollisionData& a = query(downAt(part));
    GroupCollisionData& b = query(downAt(part));
    int hits = collide(a, {fan});
    EXPECT_EQ(collide(b, {strip}), hits);
    for (int i = 0; i < a.rayCount; ++i) {
      const CollisionData& x = a.collisionDataList[i];
      const CollisionData& y = b.collisionDataList[i];
      ASSERT_EQ(x.hitDistance, y.hitDistance) << i;
      if (x.hitDistance < 0) continue;
      expectVector(y.hitPoint, x.hitPoint.x, x.hitPoint.y, x.hitPoint.z, "point");
      expectVector(y.hitNormal, -x.hitNormal.x, -x.hitNormal.y, -x.hitNormal.z, "normal");
    }
  }
}

// With 31 rays only 8 vertices fit behind them: longer strips and fans run in
// parts, and every ray gets what it gets alone (no split with one ray).
TEST_F(TriMeshTest, SplitStripsAndFansKeepTheirTrianglesAndNormalSides) {
  std::vector<Vector3> zigzag;
  // The heights cycle through 0, 0.1 and 0.2, so the normals vary along the strip instead of
  // pointing straight up.
  for (int i = 0; i < 40; ++i)
    zigzag.push_back(Vector3(0.5f * static_cast<float>(i / 2), 0.1f * static_cast<float>(i % 3),
                             static_cast<float>(i % 2)));
  std::vector<uint16_t> stripIndices(40);
  for (int i = 0; i < 40; ++i) stripIndices[i] = static_cast<uint16_t>(i);
  std::vector<Vector3> wheel = {{0, 1, 0}};
  for (int i = 0; i < 39; ++i) {
    // The rim runs through negative angles, which winds the fan's triangles so that their normals
    // point up, as the check on y below needs.
    float a = -0.05f * static_cast<float>(i);
    wheel.push_back(Vector3(4 * std::cos(a), 0, 4 * std::sin(a)));
  }
  struct Case {
    const char* what;
    const std::vector<Vector3>* positions;
    bool fan;
  } const cases[] = {{"strip", &zigzag, false}, {"fan", &wheel, true}};
  for (const Case& c : cases) {
    TriMesh* m = mesh(*c.positions, {{stripIndices, c.fan}});
    ASSERT_EQ(m->numTriangles, 38);
    // One ray through the middle of each of 31 triangles.
    std::vector<std::pair<float, float>> centres;
    for (int k = 0; k < 31; ++k) {
      // Triangle k has vertices k, k + 1, k + 2 in a strip; in a fan the first is the hub, vertex
      // 0.
      const Vector3& a = (*c.positions)[c.fan ? 0 : k];
      const Vector3& b = (*c.positions)[k + 1];
      const Vector3& d = (*c.positions)[k + 2];
      centres.push_back({(a.x + b.x + d.x) / 3, (a.z + b.z + d.z) / 3});
    }
    GroupCollisionData& all = query(downAt(centres));
    EXPECT_EQ(collide(all, {m}), 31) << c.what;
    for (int k = 0; k < 31; ++k) {
      GroupCollisionData& alone = query(downAt({centres[k]}));
      EXPECT_EQ(collide(alone, {m}), 1) << c.what << " ray " << k;
      const CollisionData& x = all.collisionDataList[k];
      const CollisionData& y = alone.collisionDataList[0];
      EXPECT_EQ(x.hitDistance, y.hitDistance) << c.what << " ray " << k;
      expectVector(x.hitNormal, y.hitNormal.x, y.hitNormal.y, y.hitNormal.z, c.what);
      // The winding of a strip alternates with the triangle's number. A later part that began
      // counting at the wrong parity would turn its normals down.
      EXPECT_GT(x.hitNormal.y, 0) << c.what << " ray " << k;
    }
  }
}

TEST_F(TriMeshTest, CountOnlyCountsAndRecordsNothing) {
  TriMesh* m = mesh(kLayers, kLayerStrips);
  // Both layers, the upper only, none: one per ray and strip.
  GroupCollisionData& q = query(downAt({{0.5f, 0.25f}, {1, 2.5f}, {-1, -1}}));
  EXPECT_EQ(collide(q, {m}, true, true), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(q.collisionDataList[i].hitDistance, -1.0f) << i;
    EXPECT_EQ(q.collisionDataList[i].hitInfo, 0u) << i;
  }
}

TEST_F(TriMeshTest, TestsThatDoNotWaitStillDeliverTheirHits) {
  TriMesh* lower = mesh(kLayers, {kLayerStrips[0]});
  TriMesh* upper = mesh(kLayers, {kLayerStrips[1]});
  GroupCollisionData& q = query(downAt({{0.5f, 0.25f}}));
  TriMesh::beginCollisionTest(q);
  // Without waiting the call returns 0 although the ray meets both meshes; the hits are in the
  // records once endCollisionTest has run. Tags 1 and 2 tell which mesh gave the nearest hit and
  // which the farthest.
  EXPECT_EQ(lower->testCollision(q, 1, false, false), 0);
  EXPECT_EQ(upper->testCollision(q, 2, false, false), 0);
  TriMesh::endCollisionTest(q);
  const CollisionData& r = q.collisionDataList[0];
  EXPECT_FLOAT_EQ(r.hitDistance, 7);
  EXPECT_EQ(r.hitInfo, 2u);
  EXPECT_FLOAT_EQ(r.hitDistance2, 10);
  EXPECT_EQ(r.hitInfo2, 1u);
}

TEST_F(TriMeshTest, LoadsFromAFileAndRefusesListsThatDoNotFit) {
  struct Case {
    const char* what;
    std::vector<scenebuild::StripDesc> strips;
    int boxes;  // -1: one per strip
    const char* fault;
  } const cases[] = {
      {"good", {{{0, 1, 2, 3}, false}, {{4, 5, 6}, true}}, -1, nullptr},
      {"an index past the positions", {{{0, 1, 7}, false}}, -1, "index 2 is 7, past the 7 positions"},
      {"a strip of two", {{{0, 1}, false}}, -1, "strip 0 has 2 indices, fewer than a triangle's"},
      {"boxes missing", {{{0, 1, 2}, false}}, 0, "0 strip boxes for 1 strips and fans"},
  };
  for (const Case& c : cases) {
    // The cases reuse the same mesh and file names, so the former case's objects and files have to
    // go first, or find() could return an old mesh.
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    scenebuild::SceneFile file;
    scenebuild::addTriMesh(file, {"ground", vec3s(kLayers), c.strips, c.boxes});
    addFile("mesh.qz", file.bytes());
    auto readers = load({"mesh.qz"});
    if (!c.fault) {
      EXPECT_EQ(errors_, "") << c.what;
      ee::ConsoleCapture quiet;
      QzIn::initAll();
      TriMesh* m = Base<TriMesh>::find("ground");
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->numTriangles, 3);
      EXPECT_EQ(m->floatPosList.size, 7);
      EXPECT_EQ(m->meshLengthList[1], 3 | TriMesh::kFanBit);
      EXPECT_TRUE(m->bbox.isValid());
      EXPECT_EQ(m->bbox.max.z, 4.0f);
      EXPECT_EQ(m->bboxList.data[1].min.y, 3.0f);
      continue;
    }
    EXPECT_NE(errors_.find("'mesh.qz'"), std::string::npos) << c.what << ": " << errors_;
    EXPECT_NE(errors_.find(std::string("TriMesh 'ground': ") + c.fault), std::string::npos) << c.what << ": " << errors_;
    EXPECT_EQ(Base<TriMesh>::count(), 0) << c.what;
  }
}

// A geometry is tested when it is enabled, has a mesh and its type is not above the query's level.
// Type 3 at level 2 is passed over, and ignoreCollisionFlags lets it through.
TEST_F(TriMeshTest, CollisionGeometryFiltersByLevelAndTagsItsHits) {
  struct Case {
    const char* what;
    int level, type;
    bool ignoreFlags, enabled, withMesh, hit;
  } const cases[] = {
      {"level 2, type 2", 2, 2, false, true, true, true},
      {"level 2, type 3", 2, 3, false, true, true, false},
      {"level 2, type 3, flags ignored", 2, 3, true, true, true, true},
      {"level 1, type 0", 1, 0, false, true, true, true},
      {"disabled", 2, 0, false, false, true, false},
      {"without a mesh", 2, 0, false, true, false, false},
  };
  for (const Case& c : cases) {
    auto* shape = new CollisionGeometry();
    auto* geometry = new Geometry();
    shape->collisionMesh = c.withMesh ? makeMesh(kLayers, kLayerStrips) : nullptr;
    shape->collisionMeshType = static_cast<uint8_t>(c.type);
    shape->origGeo = geometry;
    shape->enabled = c.enabled;
    shape->init();
    CollisionGeometry::ignoreCollisionFlags = c.ignoreFlags;
    GroupCollisionData& q = query(downAt({{0.5f, 0.25f}}), c.level);
    TriMesh::beginCollisionTest(q);
    shape->collide(q, false);
    TriMesh::endCollisionTest(q);
    const CollisionData& r = q.collisionDataList[0];
    EXPECT_EQ(r.hitDistance >= 0, c.hit) << c.what;
    if (c.hit) {
      // The tag is the guest address of origGeo, so a hit leads back to that Geometry rather than
      // to the collision shape.
      EXPECT_EQ(r.hitInfo, ee::toGuest(geometry)) << c.what;
      EXPECT_EQ(ee::fromGuest<Geometry>(r.hitInfo2), geometry) << c.what;
    }
    delete shape;  // and its mesh
    delete geometry;
  }
}

TEST_F(TriMeshTest, ATriggerKeepsTheHitCountOfItsLastTest) {
  std::vector<std::pair<float, float>> points = {{0.5f, 0.25f}, {1.5f, 0.75f}, {3.0f, 0.5f}};
  // The three points meet 2, 2 and 1 triangles, 5 in all. The count of a plain query serves as the
  // reference for the trigger's.
  int direct = collide(query(downAt(points), 2), {mesh(kLayers, kLayerStrips)});
  ASSERT_GT(direct, 0);
  Sceno::Trigger trigger;
  trigger.collisionMesh = makeMesh(kLayers, kLayerStrips);
  trigger.collisionMeshType = 2;
  trigger.init();
  GroupCollisionData& q = query(downAt(points), 2);
  TriMesh::beginCollisionTest(q);
  // lastHitCount is static; -1 is no possible count, so the check below passes only if collide
  // writes it.
  Sceno::Trigger::lastHitCount = -1;
  trigger.collide(q, false);
  EXPECT_EQ(Sceno::Trigger::lastHitCount, direct);
  // A trigger above the query's level is not tested: the count goes to 0.
  trigger.collisionMeshType = 3;
  trigger.collide(q, false);
  EXPECT_EQ(Sceno::Trigger::lastHitCount, 0);
  TriMesh::endCollisionTest(q);
}

// Two geometries share the loaded mesh; the first one initialised owns it.
// Under the sanitizers a second delete or a read of the freed mesh fails.
TEST_F(TriMeshTest, AGeometryAndItsLoadedMeshAreDeletedOnceInAnyOrder) {
  enum First { kRegistry, kOwner, kSharer };
  for (First first : {kRegistry, kOwner, kSharer}) {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    scenebuild::SceneFile file;
    scenebuild::addTriMesh(file, {"ground", vec3s(kLayers), kLayerStrips});
    scenebuild::addCollisionGeometry(file, {"ground shape", 0, 2, -1});
    scenebuild::addCollisionGeometry(file, {"ground copy", 0, 2, -1});
    addFile("world.qz", file.bytes());
    auto readers = load({"world.qz"});
    ASSERT_EQ(errors_, "");
    ee::ConsoleCapture quiet;
    QzIn::initAll();
    CollisionGeometry* owner = Base<CollisionGeometry>::find("ground shape");
    CollisionGeometry* sharer = Base<CollisionGeometry>::find("ground copy");
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(sharer, nullptr);
    ASSERT_EQ(owner->collisionMesh, Base<TriMesh>::find("ground"));
    ASSERT_EQ(sharer->collisionMesh, owner->collisionMesh);
    // Takes the geometries out of their registry, so that clearAll deletes the mesh but leaves
    // them to the deletes below.
    Base<CollisionGeometry>::instances.clear();
    if (first == kOwner) {
      // Deleting the owner deletes the mesh, which leaves the registry.
      delete owner;
      EXPECT_EQ(Base<TriMesh>::count(), 0);
      delete sharer;
    } else if (first == kSharer) {
      // The sharer leaves the mesh alone, so one is still registered for the owner to delete.
      delete sharer;
      EXPECT_EQ(Base<TriMesh>::count(), 1);
      delete owner;
      EXPECT_EQ(Base<TriMesh>::count(), 0);
    } else {
      // The mesh goes first: the owner forgets it.
      BaseDescriptor::clearAll(true);
      EXPECT_EQ(owner->collisionMesh, nullptr);
      delete owner;
      delete sharer;
    }
    BaseDescriptor::clearAll(true);
  }
}

using TriMeshDeathTest = TriMeshTest;

// A ray record takes 8 quadwords and VU0 data memory holds 256: 31 records leave 8 for vertices,
// 32 would leave none. The query is built outside EXPECT_EXIT, so the exit has to come from
// beginCollisionTest itself.
TEST_F(TriMeshDeathTest, MoreThan31RaysIsFatal) {
  std::vector<std::pair<float, float>> points(32, {0.5f, 0.5f});
  GroupCollisionData& q = query(downAt(points));
  EXPECT_EXIT(TriMesh::beginCollisionTest(q), ::testing::ExitedWithCode(70),
              "TriMesh::beginCollisionTest\\(\\) Too many rays: 32");
}

}  // namespace
