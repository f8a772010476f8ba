// Small in-memory worlds for the scene tests: grids, fake statics, collision
// geometry that logs its visits, and real tri-meshes for queries over VU0.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/vu/VectorUnit.h"
#include "lib/Lumo/CollisionGeometry.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/Static.h"
#include "lib/scene/World.h"

namespace scenetest {

using Math::Vector3;

// A static with a given box, centre and drawing distance.
class FakeStatic : public Sceno::Static {
 public:
  FakeStatic(Math::Box b, Vector3 c, float d) : box(b), centre(c), distance(d) {}
  Math::Box getBBox() const override { return box; }
  Vector3 getCenter(const Math::Matrix4&) const override { return centre; }
  float getMaxDistanceSquared() const override { return distance; }
  int32_t getNumberOfTriangles() const override { return 2; }
  int32_t getNumberOfVertices() const override { return 4; }
  Math::Box box;
  Vector3 centre;
  float distance;
};

// Appends its name to the log each time a query reaches it.
class LoggingGeometry : public CollisionGeometry {
 public:
  LoggingGeometry(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  void collide(GroupCollisionData&, bool) override { log->push_back(name); }
  std::string name;
  std::vector<std::string>* log;
};

// Four corners in strip order as a two-triangle strip.
inline TriMesh* stripMesh(const Vector3 (&corners)[4]) {
  auto* mesh = new TriMesh();
  mesh->floatPosList.growTo(4);
  mesh->bboxList.growTo(1);
  for (int i = 0; i < 4; ++i) {
    mesh->floatPosList.data[i] = corners[i];
    mesh->indexList.append(static_cast<uint16_t>(i));
    mesh->bboxList.data[0].add(corners[i]);
    mesh->bbox.add(corners[i]);
  }
  mesh->meshLengthList.append(4);
  mesh->init();
  return mesh;
}

// A flat rectangle [x0,x1] x [z0,z1] at height y.
inline TriMesh* quadMesh(float x0, float z0, float x1, float z1, float y) {
  return stripMesh({{x0, y, z0}, {x0, y, z1}, {x1, y, z0}, {x1, y, z1}});
}

// A world made in code; owns what it makes.
class SceneTest : public testing::Test {
 protected:
  void SetUp() override {
    vu::unit(0).reset();
    Lumo::Vu0Program::load();
    CollisionGeometry::ignoreCollisionFlags = false;
  }
  void TearDown() override {
    for (Sceno::GridCell* c : cells_) {
      c->lines.release();
      delete c;
    }
    for (Sceno::Static* s : statics_) delete s;
    for (CollisionGeometry* g : geometry_) delete g;
    for (Line* l : lines_) delete l;
    for (GroupCollisionData* q : queries_) {
      q->collisionDataList.release();
      delete q;
    }
  }

  // A grid of columns x rows cells of `size`, every slot empty.
  Sceno::World& grid(int columns, int rows, float size, float x = 0.0f, float z = 0.0f) {
    world_.setGrid(columns, rows, size, x, z);
    return world_;
  }
  // The cell at (col, row) of the test's world, made when empty.
  Sceno::GridCell* cell(int col, int row) {
    if (Sceno::GridCell* c = world_.getCellAt(col, row)) return c;
    cells_.push_back(new Sceno::GridCell());
    world_.setGridCell(col, row, cells_.back());
    return cells_.back();
  }
  Sceno::GridCell* looseCell() {
    cells_.push_back(new Sceno::GridCell());
    return cells_.back();
  }
  FakeStatic* fakeStatic(Math::Box box, Vector3 centre, float distance) {
    statics_.push_back(new FakeStatic(box, centre, distance));
    return static_cast<FakeStatic*>(statics_.back());
  }
  template <class G>
  G* own(G* g) {
    geometry_.push_back(g);
    return g;
  }
  // A collision shape of a flat rectangle, of the given type.
  CollisionGeometry* floor(float x0, float z0, float x1, float z1, float y, int type = 0) {
    auto* g = own(new CollisionGeometry());
    g->collisionMesh = quadMesh(x0, z0, x1, z1, y);
    g->collisionMeshType = static_cast<uint8_t>(type);
    g->init();
    return g;
  }
  Line* line(const std::vector<Vector3>& vertices, bool closed = false) {
    auto* l = new Line();
    for (const Vector3& v : vertices) l->addVertex(v);
    l->setClosed(closed);
    l->init();
    lines_.push_back(l);
    return l;
  }
  // A query of rays (origin, direction, length), type limit 1.
  GroupCollisionData& query(const std::vector<std::pair<Vector3, Vector3>>& rays, float length, int notify = 0) {
    auto* q = new GroupCollisionData();
    q->maxCollisionType = 1;
    q->notifyTriggers = notify;
    q->reset();
    q->resize(static_cast<int>(rays.size()));
    for (const auto& [o, d] : rays) q->update(o, d, length);
    queries_.push_back(q);
    return *q;
  }

  Sceno::World world_;
  std::vector<Sceno::GridCell*> cells_;
  std::vector<Sceno::Static*> statics_;
  std::vector<CollisionGeometry*> geometry_;
  std::vector<Line*> lines_;
  std::vector<GroupCollisionData*> queries_;
};

}  // namespace scenetest
