// The view pass of the world: the view triangle on the ground plane, its
// cells row by row, then the cells the visibility lists allow, or the nearest
// first under the polygon budget; each chosen cell adds its statics and
// movables to the drawing lists.
#include <cmath>
#include <memory>

#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/math/Quaternion.h"
#include "lib/scene/DistanceSwitch.h"
#include "lib/scene/Movable.h"
#include "lib/scene/VisibilityLists.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"

namespace Sceno {

namespace {

// A node of the nearest-first queue: a tree sorted by key, equal keys to the
// right so that they keep their order of insertion.
struct QueueNode {
  GridCell* cell;
  int32_t slot;
  // The squared distance in cells from the camera's cell: with the camera at column 3, row 3, a
  // cell at column 5, row 4 gets 4 + 1 = 5.
  int32_t key;
  QueueNode* left;
  QueueNode* right;
  QueueNode* parent;
};

// One block serves the whole program: it is allocated on the first call, and a new queue
// overwrites the nodes of the last.
QueueNode* queueBlock() {
  static std::unique_ptr<QueueNode[]> block;
  if (!block) block = std::make_unique<QueueNode[]>(World::kQueueNodes);
  return block.get();
}

// The two edges of the field of view: d turned about y by -f/2 and +f/2,
// flattened and normalised in x and z.
void viewEdges(const Math::Vector3& d, float fov, Math::Vector3& a, Math::Vector3& b) {
  // Turning about y leaves the height of d alone, so the flattened edges stay fov apart however
  // steep the view. A vertical d has nothing to normalise, hence the early return in
  // buildDrawingLists.
  Math::Quaternion q;
  q.setRotationY(Math::Angle(-fov * 0.5f));
  Math::Quaternion::rotate(a, q, d);
  q.setRotationY(Math::Angle(fov * 0.5f));
  Math::Quaternion::rotate(b, q, d);
  for (Math::Vector3* e : {&a, &b}) {
    e->y = 0.0f;
    e->normalize();
  }
}

}  // namespace

World::~World() { delete visibilityLists; }

void World::initVisibilityLists(const char* path, bool hiRes) {
  // The pointer is cleared before the size test, so the early return leaves null and
  // buildDrawingLists takes its nearest-first path.
  delete visibilityLists;
  visibilityLists = nullptr;
  // The product is taken in 64 bits: 70,000 x 70,000 cells would overflow 32.
  if (int64_t(cellsX) * cellsZ > VisibilityListsBase::kMaxCells) {
    LOG_MESSAGE(LOG_WARNING, "World::initVisibilityLists - a grid of " << cellsX << " x " << cellsZ
                                                                      << " cells is more than the "
                                                                      << VisibilityListsBase::kMaxCells
                                                                      << " lists can name; cells are drawn nearest first");
    return;
  }
  if (hiRes)
    visibilityLists = new VisibilityListsHiRes(this, path);
  else
    visibilityLists = new VisibilityLists(this, path);
}

// Widens the column span of the rows the ray crosses. Called for the three sides of the view
// triangle, it leaves the whole triangle marked: it is convex, so the columns between a row's ends
// lie inside.
void World::markRowSpans(float x, float z, float dx, float dz, float length) {
  rayWalker.start(x, z, dx, dz, 0, length);
  int32_t* lo = rowMin.begin();
  int32_t* hi = rowMax.begin();
  for (int guard = 0; !rayWalker.isFinished() && guard < 1 << 20; ++guard) {
    const int32_t row = rayWalker.cellV, col = rayWalker.cellU;
    // Rows off the grid have no span to widen, but columns off it are kept: a row from column -3
    // to 5 must still give 0 to 5 when eachCell clamps it.
    if (row >= 0 && row < cellsZ) {
      if (col < lo[row]) lo[row] = col;
      if (col > hi[row]) hi[row] = col;
    }
    rayWalker.step();
  }
}

void World::buildDrawingLists(Lumo::RenderState& rs) {
  if (rowMin.size() != (cellsZ > 0 ? cellsZ : 0)) init();
  if (cellsX <= 0 || cellsZ <= 0) return;
  if (rs.cullingDisabled) {
    for (int32_t i = 0; i < gridCells.size(); ++i)
      if (GridCell* c = gridCells[i]) c->buildDrawingLists(rs, true);
    return;
  }
  for (DistanceSwitch* s : distanceSwitches) s->update(rs);
  // An empty span has its minimum above its maximum, so a row that no side touches gives eachCell
  // no columns, and the first cell marked sets both ends.
  for (int32_t r = 0; r < cellsZ; ++r) {
    rowMin[r] = INT32_MAX;
    rowMax[r] = INT32_MIN;
  }

  Camera* camera = rs.camera;
  if (!camera) return;
  const Math::Vector3 p = camera->getPosition();
  const Math::Vector3 d = camera->getDirection();
  // Straight up or down: no cell.
  if (d.x * d.x + d.z * d.z < 1e-8f) return;
  Math::Vector3 a, b;
  viewEdges(d, camera->fov.radians, a, b);
  const float L = viewDistance;
  // The vector between the two far corners. With a 60 degree view and L = 1000 its length C is 2 x
  // 1000 x sin 30 = 1000.
  const float ex = (b.x - a.x) * L, ez = (b.z - a.z) * L;
  const float C = std::sqrt(ex * ex + ez * ez);
  markRowSpans(p.x, p.z, a.x, a.z, L);
  markRowSpans(p.x, p.z, b.x, b.z, L);
  if (C > 0.0f) markRowSpans(p.x + a.x * L, p.z + a.z * L, ex / C, ez / C, C);

  // Found in quarter cells and shifted back to whole ones: quarter 14 is column 3.
  const int32_t cameraCol = gridCoordinate(p.x, originX, invCellSize * 4.0f) >> 2;
  const int32_t cameraRow = gridCoordinate(p.z, originZ, invCellSize * 4.0f) >> 2;
  // Each occupied slot under the triangle, rows upwards, then columns.
  auto eachCell = [&](auto visit) {
    for (int32_t r = 0; r < cellsZ; ++r) {
      const int32_t c0 = rowMin[r] > 0 ? rowMin[r] : 0;
      const int32_t c1 = rowMax[r] < cellsX - 1 ? rowMax[r] : cellsX - 1;
      for (int32_t c = c0; c <= c1; ++c)
        if (GridCell* cell = gridCells[c + r * cellsX]) visit(cell, c, r);
    }
  };

  int32_t topOnly = 0;
  if (useVisibilityLists && visibilityLists) {
    visibilityLists->setViewpoint(p, visibilityMode);
    // The lists decide when they show the viewpoint's own cell as visible; otherwise control falls
    // through to the queue. The polygon budget is not consulted on this path.
    if (visibilityLists->isVisible(visibilityLists->currentCell, topOnly)) {
      eachCell([&](GridCell* cell, int32_t c, int32_t r) {
        int32_t top = 0;
        if (visibilityLists->isVisible(c + r * cellsX, top)) cell->buildDrawingLists(rs, top != 0);
      });
      return;
    }
  }

  QueueNode* nodes = queueBlock();
  int32_t used = 0, asked = 0;
  QueueNode* root = nullptr;
  eachCell([&](GridCell* cell, int32_t c, int32_t r) {
    // Cells beyond the block are not queued but still counted, so that the error below can give
    // the full number.
    if (asked++ >= kQueueNodes) return;
    QueueNode* n = &nodes[used++];
    const int32_t dc = c - cameraCol, dr = r - cameraRow;
    *n = {cell, c + r * cellsX, dc * dc + dr * dr, nullptr, nullptr, nullptr};
    QueueNode** link = &root;
    QueueNode* parent = nullptr;
    while (*link) {
      parent = *link;
      link = n->key < parent->key ? &parent->left : &parent->right;
    }
    n->parent = parent;
    *link = n;
  });
  if (asked > kQueueNodes)
    FATAL_ERROR("World::buildDrawingLists - the nearest-first queue holds %d cells, the view asks for %d",
                kQueueNodes, asked);
  // In order, smallest key first.
  QueueNode* n = root;
  while (n && n->left) n = n->left;
  // The next node is the leftmost of the right subtree or, without one, the first ancestor reached
  // from its left side. Climbing past the root gives null, which ends the loop.
  while (n) {
    // Tested before a cell is drawn, so the cell that crosses the budget is drawn whole and the
    // farther ones are dropped.
    if (rs.triangleCount >= maxDrawPolys) break;
    n->cell->buildDrawingLists(rs, false);
    if (n->right) {
      n = n->right;
      while (n->left) n = n->left;
    } else {
      while (n->parent && n->parent->right == n) n = n->parent;
      n = n->parent;
    }
  }
}

void GridCell::buildDrawingLists(Lumo::RenderState& rs, bool topOnly) {
  if (hidden) return;
  passStamp = frameGlobals.passCounter;
  if (drawTrace) drawTrace(drawTraceContext, *this, topOnly, nullptr);
  MatrixStack& model = *rs.transformStack->model;
  // The statics are drawn under the cell's matrix, the movables after the pop. The loop between
  // must not return early, or the stack would stay one deeper.
  model.push(toFloatMat);
  model.markChanged();

  const Math::Vector3 centre = boundingSphere.getCentre();
  const float dx = rs.cameraPosition.x - centre.x, dy = rs.cameraPosition.y - centre.y,
              dz = rs.cameraPosition.z - centre.z;
  float d = std::sqrt(dx * dx + dy * dy + dz * dz) * rs.inverseZoomSquared;
  const float radius = boundingSphere.getRadius();
  const bool cutOff = rs.lodEnabled && radius < d;
  // From here d is the squared distance to the sphere's surface, to match getMaxDistanceSquared:
  // radius 10 and d = 40 give 900. Without cutOff d is not read again.
  if (cutOff) d = (d - radius) * (d - radius);
  for (Static* s : staticGeometryList) {
    if (!s) continue;
    if (staticInstancesHidden && s->asStaticInstance()) continue;
    if (StaticGeo* g = s->asStaticGeo(); g && (g->getFlags() & kClassified)) {
      const bool top = (g->getFlags() & kTop) != 0;
      if (!ignoreTopDrawFlag && topOnly && !top) continue;
      if (!(top ? showCellTopGeos : showCellBottomGeos)) continue;
    }
    // This ends the loop instead of skipping one static, so the list must run from the longest
    // maximum distance to the shortest; a longer one placed later would be lost.
    if (cutOff && s->getMaxDistanceSquared() < d) break;
    if (drawTrace) drawTrace(drawTraceContext, *this, topOnly, s);
    s->buildDrawingLists(rs);
  }
  model.pop();
  model.markChanged();

  if (rs.skipWorld || hideMovables) return;
  for (MovableChainNode* n = movableChain.next; n; n = n->next) {
    Movable* m = n->movable;
    // A null onlyInView lets the movable draw in any view; otherwise it must equal the current
    // one.
    if (m && m->topMovable && (!m->onlyInView || m->onlyInView == rs.currentView)) m->draw(rs);
  }
}

void World::drawTopViewOverlay(Lumo::RenderState& rs) {
  MatrixStack& model = *rs.transformStack->model;
  // With the identity loaded, the vertices below are world coordinates.
  model.load(Math::Matrix4::identity);
  model.markChanged();
  rs.setTexturing(0);
  rs.setDepthTest(0);
  rs.setDepthWrite(0);
  if (rs.colorPolysMode != 0) rs.colorPolysMode = 0;
  Camera* camera = rs.camera;
  if (!camera || cellsX <= 0 || cellsZ <= 0) return;

  const Math::Vector3 p = camera->getPosition();
  // Straight up or down the heading is nothing: the triangle's lines have no length.
  Math::Vector3 c = camera->getDirection();
  c.y = 0.0f;
  c.normalize();
  Math::Vector3 a, b;
  viewEdges(c, camera->fov.radians, a, b);
  const float L = viewDistance;
  auto line = [&](float x0, float z0, float x1, float z1, float y) {
    Im::vertex(rs, Math::Vector4(x0, y, z0, 1.0f));
    Im::vertex(rs, Math::Vector4(x1, y, z1, 1.0f));
  };
  Im::begin(rs, Im::LINES);
  Im::color3f(rs, 0.0f, 0.0f, 1.0f);
  for (const Math::Vector3* e : {&c, &a, &b}) line(p.x, p.z, p.x + e->x * L, p.z + e->z * L, p.y);
  Im::end(rs);

  const float x1 = originX + float(cellsX) * cellSize, z1 = originZ + float(cellsZ) * cellSize;
  // One more line than there are cells, to close the far side.
  for (int32_t i = 0; i <= cellsX; ++i) {
    const float x = originX + float(i) * cellSize;
    Im::begin(rs, Im::LINES);
    Im::color3f(rs, 1.0f, 0.0f, 0.0f);
    line(x, originZ, x, z1, 0.0f);
    Im::end(rs);
  }
  for (int32_t j = 0; j <= cellsZ; ++j) {
    const float z = originZ + float(j) * cellSize;
    Im::begin(rs, Im::LINES);
    Im::color3f(rs, 1.0f, 0.0f, 0.0f);
    line(originX, z, x1, z, 0.0f);
    Im::end(rs);
  }

  int32_t topOnly = 0;
  // setViewpoint must run before currentCell is read, and the order of the && terms sees to that.
  // A viewpoint without a visible cell of its own highlights nothing.
  if (highlightExclusions && visibilityLists && visibilityLists->setViewpoint(p, visibilityMode) &&
      visibilityLists->isVisible(visibilityLists->currentCell, topOnly)) {
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    for (int32_t col = 0; col < cellsX; ++col)
      for (int32_t row = 0; row < cellsZ; ++row)
        if (!visibilityLists->isVisible(col + row * cellsX, topOnly)) highlightCell(red, col, row);
  }
}

}  // namespace Sceno
