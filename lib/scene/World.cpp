/*
 * Keeps a ground-plane grid of cell pointers and turns positions into slots, stored row by row as
 * column + row * cellsX. A world read from a file is checked by `validate`, then `init` derives
 * the inverse cell size, the ray walker's grid and the row arrays from the fields. `combineWorlds`
 * grows the first world over the others, moves or merges their cells into it, and only then
 * prepares the cells and links the point lights. Lookups go through `gridCoordinate`, so they
 * depend on `invCellSize` matching `cellSize`. A null slot means that no cell lies there.
 */
#include "lib/scene/World.h"

#include <algorithm>
#include <cmath>

#include "lib/Lumo/Light.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/util/ErrorStream.h"

namespace Sceno {

namespace {

bool finiteBox(const Math::Box& b) {
  return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) && std::isfinite(b.max.x) &&
         std::isfinite(b.max.y) && std::isfinite(b.max.z);
}

}  // namespace

World::World() = default;

// invCellSize, the ray walker and the row arrays are not among the fields, so they have to be
// derived in `init` once these values are set.
Qz::FieldList World::fields() {
  return {Qz::field("cellsX", &cellsX),     Qz::field("cellsZ", &cellsZ),   Qz::field("cellSize", &cellSize),
          Qz::field("originX", &originX),   Qz::field("originZ", &originZ), Qz::field("gridCells", &gridCells)};
}

// The slot count is taken in 64 bits, so large sides cannot overflow before they are compared. A
// side of zero or less counts as no slots, which lets an empty world pass with an empty cell array
// and any cell size. The chain reports only the first fault, and the combined check runs last
// because it computes with the size and origin tested before it.
void World::validate(QzIn& in) {
  const int64_t slots = int64_t(cellsX > 0 ? cellsX : 0) * int64_t(cellsZ > 0 ? cellsZ : 0);
  if (gridCells.size() != slots)
    in.fault("world '%s' has %d cell references where its grid of %d x %d has %lld slots",
             getName() ? getName() : "", gridCells.size(), cellsX, cellsZ, static_cast<long long>(slots));
  else if (slots > 0 && !(cellSize > 0.0f && std::isfinite(cellSize)))
    in.fault("world '%s' has a cell size of %g", getName() ? getName() : "", static_cast<double>(cellSize));
  else if (cellsX > kMaxCells || cellsZ > kMaxCells)
    in.fault("world '%s' has a grid of %d x %d cells, more than %d a side", getName() ? getName() : "", cellsX,
             cellsZ, kMaxCells);
  else if (!std::isfinite(originX) || !std::isfinite(originZ))
    in.fault("world '%s' has its origin at (%g, %g)", getName() ? getName() : "", static_cast<double>(originX),
             static_cast<double>(originZ));
  else
    checkCombinedGrid(in);
}

// Finds at load time a growth that would otherwise end in the fatal error of `ensureGridSize`.
// Extending by a world already in the list changes nothing, since the bounds are only minima and
// maxima.
void World::checkCombinedGrid(QzIn& in) const {
  // The grid that combineWorlds makes of the first world and every later one,
  // this one included, in the first world's cells.
  if (instances.empty() || cellsX <= 0 || cellsZ <= 0) return;
  const World& w0 = *instances[0];
  const double s0 = w0.cellSize;
  if (!(s0 > 0.0) || w0.cellsX <= 0 || w0.cellsZ <= 0) return;
  double minX = w0.originX, minZ = w0.originZ;
  double maxX = minX + s0 * w0.cellsX, maxZ = minZ + s0 * w0.cellsZ;
  // The inset of 1 on each side matches the rectangle that `combineWorlds` asks for.
  auto extend = [&](const World& w) {
    if (w.cellsX <= 0 || w.cellsZ <= 0) return;
    minX = std::min(minX, double(w.originX) + 1.0);
    minZ = std::min(minZ, double(w.originZ) + 1.0);
    maxX = std::max(maxX, double(w.originX) + double(w.cellSize) * w.cellsX - 1.0);
    maxZ = std::max(maxZ, double(w.originZ) + double(w.cellSize) * w.cellsZ - 1.0);
  };
  for (int i = 1; i < instances.size(); ++i) extend(*instances[i]);
  extend(*this);
  // Worked in doubles, so the product cannot overflow. A first world over 0 to 200 with cells of
  // 20 and a second over 200 to 300 give bounds of 0 to 299, hence ceil(14.95) = 15 columns.
  const double columns = std::ceil((maxX - minX) / s0), rows = std::ceil((maxZ - minZ) / s0);
  if (columns > kMaxCells || rows > kMaxCells || columns * rows > double(kMaxGrownSlots))
    in.fault("world '%s' at (%g, %g) would grow the first world '%s' to a grid of %g x %g cells, more than %d a "
             "side or %lld slots",
             getName() ? getName() : "", static_cast<double>(originX), static_cast<double>(originZ),
             w0.getName() ? w0.getName() : "", columns, rows, kMaxCells, static_cast<long long>(kMaxGrownSlots));
}

// Must run again when the shape or origin changes, since the walker and the row arrays hold the
// old one. It also turns the visibility lists back on and the exclusion highlight off.
void World::init() {
  rayWalker.setGrid(cellsX, cellsZ, originX, originZ, cellSize, cellSize);
  const int rows = cellsZ > 0 ? cellsZ : 0;
  rowMin.reserve(rows);
  rowMin.setSize(rows);
  rowMax.reserve(rows);
  rowMax.setSize(rows);
  useVisibilityLists = 1;
  highlightExclusions = 0;
  invCellSize = 1.0f / cellSize;
}

World* World::getWorld() { return instances.empty() ? nullptr : instances[0]; }

void World::setGrid(int32_t columns, int32_t rows, float size, float x, float z) {
  cellsX = columns;
  cellsZ = rows;
  setCellSize(size);
  setOrigin(x, z);
  const int slots = columns * rows;
  gridCells.reserve(slots);
  gridCells.setSize(slots);
  for (int i = 0; i < slots; ++i) gridCells[i] = nullptr;
  init();
}

// Grows by whole cells on each side, so existing cells keep their ground and cellSize stays the
// same. A rectangle already covered, or a cell size that is not positive, leaves the grid alone.
void World::ensureGridSize(float minX, float minZ, float maxX, float maxZ) {
  const int32_t cX = cellsX > 0 ? cellsX : 0, cZ = cellsZ > 0 ? cellsZ : 0;
  const float s = cellSize;
  if (!(s > 0.0f)) return;
  // Whole cells plus one: an extent of 99 with cells of 20 gives 5, and one of exactly 100 gives
  // 6. The cap keeps a huge or infinite extent from overflowing the conversion, and its 1000001
  // cells then exceed the limit below.
  auto cells = [s](float extent) {
    float k = extent / s;
    return k < 1e6f ? static_cast<int32_t>(k) + 1 : 1000001;
  };
  const int32_t front = minX < originX ? cells(originX - minX) : 0;
  const int32_t top = minZ < originZ ? cells(originZ - minZ) : 0;
  const float farX = originX + static_cast<float>(cX) * s, farZ = originZ + static_cast<float>(cZ) * s;
  const int32_t back = maxX > farX ? cells(maxX - farX) : 0;
  const int32_t bottom = maxZ > farZ ? cells(maxZ - farZ) : 0;
  if (!front && !top && !back && !bottom) return;
  const int64_t newX = int64_t(cX) + front + back, newZ = int64_t(cZ) + top + bottom;
  if (newX > kMaxCells || newZ > kMaxCells || newX * newZ > kMaxGrownSlots)
    FATAL_ERROR("World::ensureGridSize - a grid of %lld x %lld cells is more than the %d a side or %lld slots a "
                "grown world holds",
                static_cast<long long>(newX), static_cast<long long>(newZ), kMaxCells,
                static_cast<long long>(kMaxGrownSlots));
  // The row stride changes with the column count, so moving pointers within the same array could
  // overwrite some not yet moved.
  Array<GridCell*> old;
  old.reserve(gridCells.size());
  for (GridCell* c : gridCells) old.append(c);
  gridCells.reserve(static_cast<int>(newX * newZ));
  gridCells.setSize(static_cast<int>(newX * newZ));
  for (GridCell*& c : gridCells) c = nullptr;
  // With 10 columns and 2 added in front, the cell at (3, 1) moves from index 13 to 5 + 1 * 12 =
  // 17.
  for (int32_t i = 0; i < cZ; ++i)
    for (int32_t j = 0; j < cX; ++j)
      gridCells[static_cast<int>((j + front) + (i + top) * newX)] = old[j + i * cX];
  old.release();
  cellsX = static_cast<int32_t>(newX);
  cellsZ = static_cast<int32_t>(newZ);
  // Moving the origin back by the added cells cancels the index shift: old column 3 began at 60,
  // and new column 5 begins at -40 + 5 * 20 = 60.
  originX -= static_cast<float>(front) * s;
  originZ -= static_cast<float>(top) * s;
}

// The cell must not be null. It replaces whatever the slot held, so a caller that wants to keep an
// occupant merges first, as `combineWorlds` does.
void World::setGridCell(int32_t col, int32_t row, GridCell* cell) {
  if (!isValidCell(col, row))
    FATAL_ERROR("World::setGridCell - slot (%d, %d) lies outside the grid of %d x %d cells", col, row, cellsX,
                cellsZ);
  cell->setPlacement(originX + (static_cast<float>(col) + 0.5f) * cellSize,
                     originZ + (static_cast<float>(row) + 0.5f) * cellSize);
  gridCells[col + row * cellsX] = cell;
}

int32_t World::getSlotIndex(int32_t col, int32_t row) const {
  // Wrapped as the console computes it: off-grid coordinates give off-grid
  // indices, never undefined arithmetic.
  return static_cast<int32_t>(static_cast<uint32_t>(col) + static_cast<uint32_t>(row) * static_cast<uint32_t>(cellsX));
}

// Column and row are tested separately because an index alone can name the wrong cell: with 10
// columns, (10, 0) gives index 10, which is the slot of (0, 1).
GridCell* World::getCellAt(int32_t col, int32_t row) const {
  return isValidCell(col, row) ? gridCells[col + row * cellsX] : nullptr;
}

GridCell* World::getCellByIndex(int32_t index) const {
  return index >= 0 && index < gridCells.size() ? gridCells[index] : nullptr;
}

void World::getCellCoords(const Math::Vector3& p, int32_t& col, int32_t& row) const {
  col = gridCoordinate(p.x, originX, invCellSize);
  row = gridCoordinate(p.z, originZ, invCellSize);
}

GridCell* World::getCell(const Math::Vector3& p) const {
  int32_t col, row;
  getCellCoords(p, col, row);
  return getCellAt(col, row);
}

int32_t World::getCellIndex(const Math::Vector3& p) const {
  int32_t col, row;
  getCellCoords(p, col, row);
  return getSlotIndex(col, row);
}

// Counts in quarter cells, then splits the number. With origin 0 and cells of 20, the point x =
// 33, z = 7 has quarter coordinates 6 and 1, so column 1, row 0 and quarter 2 + 4 * 1 = 6. The
// shift rounds down, so x = -7 gives column -1 here where `getCellCoords` truncates to 0.
void World::getHiResCellCoords(const Math::Vector3& p, int32_t& col, int32_t& row, int32_t& quarter) const {
  const int32_t qx = gridCoordinate(p.x, originX, invCellSize * 4.0f);
  const int32_t qz = gridCoordinate(p.z, originZ, invCellSize * 4.0f);
  col = qx >> 2;
  row = qz >> 2;
  quarter = (qx & 3) | ((qz & 3) << 2);
}

int32_t World::getHiResCellIndex(const Math::Vector3& p, int32_t& quarter) const {
  int32_t col, row;
  getHiResCellCoords(p, col, row, quarter);
  return getSlotIndex(col, row);
}

// Differs from `getCell` at the borders: a point just before the origin is outside here though it
// truncates to column 0, and one on the far edge is inside though its column equals cellsX.
bool World::isInside(const Math::Vector3& p) const {
  return originX <= p.x && p.x <= originX + static_cast<float>(cellsX) * cellSize && originZ <= p.z &&
         p.z <= originZ + static_cast<float>(cellsZ) * cellSize;
}

void World::queryCells(const Math::Box& box, bool grow, int32_t& col0, int32_t& row0, int32_t& col1,
                       int32_t& row1) {
  if (isInside(box.min) && isInside(box.max)) {
    getCellCoords(box.min, col0, row0);
    getCellCoords(box.max, col1, row1);
    return;
  }
  col0 = row0 = col1 = row1 = 0;
  // An infinite box would run into the fatal limit of `ensureGridSize`, so it gets the zeros
  // instead.
  if (grow && finiteBox(box)) {
    ensureGridSize(box.min.x, box.min.z, box.max.x, box.max.z);
    // The second call has grow off, so it ends after one retry even if the grid could not grow.
    queryCells(box, false, col0, row0, col1, row1);
  }
}

bool World::getOccupiedBounds(float& centerX, float& centerZ, float& size) const {
  if (cellsX <= 0 || cellsZ <= 0) return false;
  // The bounds start inverted, so the first occupied slot sets all four, and highCol stays -1 only
  // when no slot is occupied.
  int32_t lowCol = cellsX, highCol = -1, lowRow = cellsZ, highRow = -1;
  for (int32_t c = 0; c < cellsX; ++c)
    for (int32_t r = 0; r < cellsZ; ++r) {
      if (!gridCells[c + r * cellsX]) continue;
      if (c < lowCol) lowCol = c;
      if (c > highCol) highCol = c;
      if (r < lowRow) lowRow = r;
      if (r > highRow) highRow = r;
    }
  if (highCol < 0) return false;
  // The middle between the low edge of the first column and the high edge of the last: columns 2
  // to 5 of 20 cover 40 to 120, and (2 + 5 + 1) * 10 = 80.
  centerX = originX + static_cast<float>(lowCol + highCol + 1) * cellSize * 0.5f;
  centerZ = originZ + static_cast<float>(lowRow + highRow + 1) * cellSize * 0.5f;
  const int32_t span = highCol - lowCol > highRow - lowRow ? highCol - lowCol : highRow - lowRow;
  size = cellSize * static_cast<float>(span);
  return true;
}

void World::combineWorlds() {
  Array<World*>& worlds = instances;
  if (worlds.size() >= 2) {
    World* w0 = worlds[0];
    for (int i = 1; i < worlds.size(); ++i) {
      const World* w = worlds[i];
      if (w->cellsX <= 0 || w->cellsZ <= 0) continue;
      // The inset keeps a shared border from adding an empty column: a world ending at 300 beside
      // a grid ending at 200 needs 99 / 20, which gives 5 cells, where the full 100 would give 6.
      w0->ensureGridSize(w->originX + 1.0f, w->originZ + 1.0f,
                         w->originX + w->cellSize * static_cast<float>(w->cellsX) - 1.0f,
                         w->originZ + w->cellSize * static_cast<float>(w->cellsZ) - 1.0f);
    }
    // A second pass, because each growth can move the first world's origin and the offsets below
    // need its final place.
    for (int i = 1; i < worlds.size(); ++i) {
      const World* w = worlds[i];
      if (w->cellsX <= 0 || w->cellsZ <= 0) continue;
      if (w->cellSize != w0->cellSize)
        LOG_MESSAGE(LOG_WARNING, "World::combineWorlds - world '" << (w->getName() ? w->getName() : "")
                                                                  << "' has cells of " << w->cellSize
                                                                  << " m where the first world's have "
                                                                  << w0->cellSize << " m");
      // Measured from the middle of the world's first cell, so rounding cannot slip a column:
      // origin 60 against -40 with cells of 20 gives 5.5 and truncates to 5, where the bare edge
      // could fall just under 5.
      const int32_t offCol = gridCoordinate(w->originX + w->cellSize * 0.5f, w0->originX, 1.0f / w->cellSize);
      const int32_t offRow = gridCoordinate(w->originZ + w->cellSize * 0.5f, w0->originZ, 1.0f / w->cellSize);
      for (int32_t k = 0; k < w->cellsZ; ++k)
        for (int32_t j = 0; j < w->cellsX; ++j) {
          GridCell* cell = w->gridCells[j + k * w->cellsX];
          if (!cell) continue;
          const int32_t col = j + offCol, row = k + offRow;
          // `setGridCell` would stop the program on a slot off the grid, so such a cell is passed
          // over.
          if (!w0->isValidCell(col, row)) continue;
          if (GridCell* target = w0->getCellAt(col, row))
            target->merge(*cell);
          else
            w0->setGridCell(col, row, cell);
        }
    }
    w0->init();
  }
  // Runs for a single world too, and after the merging, so cells are prepared with their final
  // contents. The lights come last because they are looked up in the finished grid.
  GridCell::initAll();
  if (World* w = getWorld()) w->linkPointLights();
}

void World::linkPointLights() {
  for (PointLight* light : Base<PointLight>::instances)
    if (GridCell* cell = getCell(light->getPosition())) cell->addPointLight(light);
}

// Finds the cell from the light's present position, so it reaches the cell chosen by
// `linkPointLights` only while neither the light nor the grid has moved.
void World::unlinkPointLights() {
  for (PointLight* light : Base<PointLight>::instances)
    if (light->getTriggered())
      if (GridCell* cell = getCell(light->getPosition())) cell->removePointLight(light);
}

// The begin and end calls are made even when the box is rejected, so they stay paired.
void World::collide(GroupCollisionData& query) {
  TriMesh::beginCollisionTest(query);
  const Math::Box& box = query.bbox;
  if (box.isValid() && finiteBox(box) && cellsX > 0 && cellsZ > 0) {
    // Unlike `queryCells`, a box partly off the grid is clipped: with 10 columns of 20, x from 190
    // to 230 gives columns 9 to 11, cut to 9. A box wholly beyond an edge leaves the first index
    // above the last, and the loops do nothing.
    int32_t col0 = gridCoordinate(box.min.x, originX, invCellSize);
    int32_t row0 = gridCoordinate(box.min.z, originZ, invCellSize);
    int32_t col1 = gridCoordinate(box.max.x, originX, invCellSize);
    int32_t row1 = gridCoordinate(box.max.z, originZ, invCellSize);
    if (col0 < 0) col0 = 0;
    if (row0 < 0) row0 = 0;
    if (col1 > cellsX - 1) col1 = cellsX - 1;
    if (row1 > cellsZ - 1) row1 = cellsZ - 1;
    for (int32_t c = col0; c <= col1; ++c)
      for (int32_t r = row0; r <= row1; ++r)
        if (GridCell* cell = getCellAt(c, r)) cell->collide(query);
  }
  TriMesh::endCollisionTest(query);
}

}  // namespace Sceno
