// The world's lines: their registration in the cells, snapping onto the road
// and the nearest-point queries over the 3 x 3 cells around a position.
#include <cfloat>
#include <cmath>

#include "lib/scene/World.h"

namespace Sceno {

namespace {

// The squared distance the per-line queries start from and return when the line is not found near
// the position; its root, 1e10, is the answer with the finish switch.
constexpr float kNothing = 1e20f;

// The nearest point lies beyond an end of its segment, so a segment in a neighbouring cell may
// well be nearer; searchNeighbours then visits neighbours whatever their distance.
bool outsideSegment(const LinePosition& pos) { return pos.param < 0.0f || pos.param > 1.0f; }

void clearAll(LinePosition& pos) {
  pos.clear();
  pos.point = Math::Vector3();
  pos.direction = Math::Vector3();
}

// The value a query returns: with the finish switch the distance and a unit
// direction, else the squared distance. Nothing found leaves the record alone.
float finished(float best, LinePosition& pos, bool finish) {
  if (!finish) return best;
  pos.direction.normalize();
  return std::sqrt(best);
}

}  // namespace

void World::initLines() {
  Array<Line*>& resets = Base<Line>::findMatchingWithGroups("ResetLine*");
  // The search hands back a reference to an array kept elsewhere, so the matches are copied before
  // initLine and the next search run.
  Array<Line*> found;
  for (Line* l : resets) found.append(l);
  for (Line* l : found) initLine(l, 0);
  found.clear();
  for (Line* l : Base<Line>::findMatchingWithGroups("RacingLine*")) found.append(l);
  for (Line* l : found) initLine(l, 1);
  found.release();
}

void World::initLine(Line* line, int32_t is2D) {
  const int n = line->getNumVertices();
  if (n < 2) return;
  Math::Box box;
  for (int i = 0; i < n; ++i) box.add(line->getVertex(i));
  // This may change the grid's size and origin, so it must come before the walker is given them;
  // otherwise segments would be entered in the wrong cells.
  ensureGridSize(box.min.x, box.min.z, box.max.x, box.max.z);
  rayWalker.setGrid(cellsX, cellsZ, originX, originZ, cellSize, cellSize);
  for (int i = 0; i + 1 < n; ++i) {
    const Math::Vector3& a = line->getVertex(i);
    const Math::Vector3& b = line->getVertex(i + 1);
    // Enters segment i, named by its first vertex, in the cells it crosses, so a line of 5
    // vertices registers indices 0 to 3. Unlike in markRowSpans, the walker gets an end point
    // here, not a direction and a length.
    for (rayWalker.start(a.x, a.z, b.x, b.z, 1); !rayWalker.isFinished(); rayWalker.step()) {
      if (!isValidCell(rayWalker.cellU, rayWalker.cellV)) continue;
      GridCell* cell = getCellAt(rayWalker.cellU, rayWalker.cellV);
      // A line may cross ground that has no cell yet, so one is made to hold it.
      if (!cell) {
        cell = new GridCell();
        setGridCell(rayWalker.cellU, rayWalker.cellV, cell);
      }
      cell->addLineVertex(line, i, is2D);
    }
  }
}

void World::snapLines(const char* pattern, float offset) {
  // Only the drivable surfaces count; the query fires triggers, with no body.
  static GroupCollisionData* query = nullptr;
  if (!query) query = new GroupCollisionData();
  Array<Line*> lines;
  for (Line* l : Base<Line>::findMatchingWithGroups(pattern)) lines.append(l);
  for (Line* line : lines) {
    for (int i = 0; i < line->getNumVertices(); ++i) {
      const Math::Vector3 v = line->getVertex(i);
      // One query object serves all vertices, so its settings are put in afresh for each.
      query->reset();
      query->maxCollisionType = 1;
      query->notifyTriggers = 1;
      query->setBodyMovable(nullptr);
      query->resize(2);
      // The order of the two updates fixes the results read below: entry 0 is upwards, entry 1
      // downwards.
      query->update(v, Math::Vector3(0, 1, 0), 200.0f);
      query->update(v, Math::Vector3(0, -1, 0), 200.0f);
      collide(*query);
      const CollisionData& up = query->collisionDataList[0];
      const CollisionData& down = query->collisionDataList[1];
      const CollisionData* hit = nullptr;
      // A negative distance is a miss. The nearer hit wins, and a tie goes down: up 3 and down 1.5
      // takes down, up 2 and down -1 takes up. With two misses the vertex stays where it is.
      if (up.hitDistance >= 0.0f)
        hit = down.hitDistance >= 0.0f && down.hitDistance <= up.hitDistance ? &down : &up;
      else if (down.hitDistance >= 0.0f)
        hit = &down;
      if (hit) line->setVertex(i, Math::Vector3(hit->hitPoint.x, hit->hitPoint.y + offset, hit->hitPoint.z));
    }
    line->init();
  }
  lines.release();
}

// Callers must test the returned cell and not indices, which is left untouched when there is no
// cell at all and set to null when the cell lacks the line.
GridCell* World::getCellLineData(const Line* line, int32_t col, int32_t row, Array<int32_t>*& indices) const {
  GridCell* cell = getCellAt(col, row);
  if (!cell) return nullptr;
  for (int i = cell->lines.size() - 1; i >= 0; --i)
    if (cell->lines[i].line == line) {
      indices = &cell->lines[i].vertexIndices;
      return cell;
    }
  indices = nullptr;
  return nullptr;
}

// Improves on best, a squared distance, from the eight cells around p's own. pos and slot change
// on a nearer hit and are otherwise left alone. A test that finds nothing must return a value no
// smaller than best, or it would count as a hit.
template <class Test>
float World::searchNeighbours(const Math::Vector3& p, LinePosition& pos, float best, bool outside, Line** slot,
                              Test test) const {
  int32_t col, row;
  getCellCoords(p, col, row);
  if (col == kOffGrid || row == kOffGrid) return best;
  const float minX = originX + static_cast<float>(col) * cellSize, minZ = originZ + static_cast<float>(row) * cellSize;
  const float maxX = minX + cellSize, maxZ = minZ + cellSize;
  // Squared distances to the four sides of the cell. With p 2 from the west side and 8 from the
  // east, and best = 9, the west column is searched (4 < 9) and the east is not (64), unless the
  // best point lies outside its segment.
  const float dW = (p.x - minX) * (p.x - minX), dE = (maxX - p.x) * (maxX - p.x);
  const float dS = (p.z - minZ) * (p.z - minZ), dN = (maxZ - p.z) * (maxZ - p.z);
  auto visit = [&](int32_t c, int32_t r) {
    const GridCell* cell = getCellAt(c, r);
    if (!cell) return;
    LinePosition scratch;
    clearAll(scratch);
    Line* line = nullptr;
    const float d = test(cell, scratch, line);
    // Strictly less, so on a tie the point found first stays. Both best and outside are renewed,
    // which narrows the visits still to come.
    if (d < best) {
      best = d;
      pos = scratch;
      if (slot) *slot = line;
      outside = outsideSegment(pos);
    }
  };
  if (outside || dW < best) {
    if (outside || dS < best) visit(col - 1, row - 1);
    visit(col - 1, row);
    if (outside || dN < best) visit(col - 1, row + 1);
  }
  if (outside || dS < best) visit(col, row - 1);
  if (outside || dN < best) visit(col, row + 1);
  if (outside || dE < best) {
    if (outside || dS < best) visit(col + 1, row - 1);
    visit(col + 1, row);
    if (outside || dN < best) visit(col + 1, row + 1);
  }
  return best;
}

float World::getNearestPointOnLine(const Math::Vector3& p, const Line* line, LinePosition& pos, bool finish) const {
  int32_t col, row;
  getCellCoords(p, col, row);
  Array<int32_t>* indices = nullptr;
  float best = kNothing;
  bool outside = outsideSegment(pos);
  if (getCellLineData(line, col, row, indices)) {
    best = line->getNearestPoint(p, *indices, pos, 0);
    outside = outsideSegment(pos);
  }
  best = searchNeighbours(p, pos, best, outside, nullptr, [&](const GridCell* cell, LinePosition& scratch, Line*&) {
    const Array<int32_t>* list = cell->getLineData(line);
    return list ? line->getNearestPoint(p, *list, scratch, 0) : Line::kNotFound;
  });
  if (best >= kNothing) return finish ? 1e10f : kNothing;
  return finished(best, pos, finish);
}

float World::getNearestLine(const Math::Vector3& p, LinePosition& pos, Line*& line, bool finish) const {
  float best = FLT_MAX;
  // Without a home cell there is no point to judge by, so the neighbours are searched regardless
  // of distance.
  bool outside = true;
  if (const GridCell* home = getCell(p)) {
    best = home->getNearestLine(p, pos, line);
    outside = outsideSegment(pos);
  }
  best = searchNeighbours(p, pos, best, outside, &line, [&](const GridCell* cell, LinePosition& scratch, Line*& l) {
    return cell->getNearestLine(p, scratch, l);
  });
  // Nothing found is -1 here, unlike the per-line queries, which return a huge value.
  if (best == FLT_MAX) return -1.0f;
  return finished(best, pos, finish);
}

float World::getNearestPointOnLines(const Math::Vector3& p, const Array<Line*>& lines, LinePosition& pos, bool finish,
                                    Line** which) const {
  if (lines.empty()) return -1.0f;
  float best = -1.0f;
  for (Line* line : lines) {
    LinePosition scratch;
    clearAll(scratch);
    // Asked for squared distances, which compare just as well; the root is taken once, for the
    // winner. A line not found gives 1e20, so a real hit beats it.
    const float r = getNearestPointOnLine(p, line, scratch, false);
    if (r >= 0.0f && (best < 0.0f || r < best)) {
      best = r;
      pos = scratch;
      if (which) *which = line;
    }
  }
  if (finish && best > 0.0f) return finished(best, pos, true);
  return best;
}

float World::getNearestPointOnLineWindowed(const Math::Vector3& p, const Line* line, LinePosition& pos, bool finish,
                                           float window) const {
  // Saved because a hit overwrites pos.distance, while the window search in the neighbours must
  // start from the caller's value, put into the cleared scratch record.
  const float entry = pos.distance;
  int32_t col, row;
  getCellCoords(p, col, row);
  Array<int32_t>* indices = nullptr;
  float best = kNothing;
  bool outside = false;
  if (getCellLineData(line, col, row, indices)) {
    best = line->getNearestPointInWindow(p, *indices, pos, 0, window);
    outside = outsideSegment(pos);
  }
  best = searchNeighbours(p, pos, best, outside, nullptr, [&](const GridCell* cell, LinePosition& scratch, Line*&) {
    scratch.distance = entry;
    const Array<int32_t>* list = cell->getLineData(line);
    return list ? line->getNearestPointInWindow(p, *list, scratch, 0, window) : Line::kNotFound;
  });
  if (best >= kNothing) return finish ? 1e10f : kNothing;
  return finished(best, pos, finish);
}

}  // namespace Sceno
