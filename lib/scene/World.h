// The world of a track: a regular grid of square cells over the ground plane
// (x and z; y is up). Everything that asks what is near a point goes through
// it: drawing, collision queries and line queries. The first registered world
// is the world; the others are merged into it after loading.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/Lumo/Collision.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/Registered.h"
#include "lib/math/GridRayWalker.h"
#include "lib/scene/GridCell.h"

namespace Lumo {
class RenderState;
}

namespace Sceno {

class DistanceSwitch;
class LensGlare;
class Lightning;
class VisibilityListsBase;

// A grid coordinate that lies off every grid (what NaN gives).
constexpr int32_t kOffGrid = INT32_MIN;

// The column (or row) of coordinate x: (x - origin) * invCellSize truncated
// toward zero, so a point less than a cell before the origin is in column 0.
// The product is clamped to +-1e9 first; NaN gives kOffGrid.
inline int32_t gridCoordinate(float x, float origin, float invCellSize) {
  float f = (x - origin) * invCellSize;
  if (f != f) return kOffGrid;
  if (f > 1e9f) f = 1e9f;
  if (f < -1e9f) f = -1e9f;
  return static_cast<int32_t>(f);
}

class World : public Registered<World> {
 public:
  static constexpr const char* qzName = "Sceno::World";
  static constexpr int qzInitOrder = 100;
  // Columns or rows a world read from a file may have.
  static constexpr int32_t kMaxCells = 4096;
  // Slots a grid grown to cover other worlds or movables may have.
  static constexpr int64_t kMaxGrownSlots = 1 << 20;

  World();
  // Deletes the visibility lists.
  ~World() override;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Qz::FieldList fields();
  void validate(QzIn& in);
  // A fault when combining this world with those loaded before it would grow
  // the first one's grid past kMaxCells a side or kMaxGrownSlots.
  void checkCombinedGrid(QzIn& in) const;
  // The walker, the row arrays, the switches and invCellSize.
  void init();

  // The first registered world; null when none is.
  static World* getWorld();

  // Grows the grid until it covers the rectangle.
  void ensureGridSize(float minX, float minZ, float maxX, float maxZ);
  // Places the cell at the slot's centre and stores it there; a slot off the
  // grid is a fatal error.
  void setGridCell(int32_t col, int32_t row, GridCell* cell);

  // The cell under the position; null over an empty slot or off the grid.
  GridCell* getCell(const Math::Vector3& p) const;
  GridCell* getCellAt(int32_t col, int32_t row) const;
  GridCell* getCellByIndex(int32_t index) const;
  bool isValidCell(int32_t col, int32_t row) const {
    return col >= 0 && row >= 0 && col < cellsX && row < cellsZ;
  }
  int32_t getSlotIndex(int32_t col, int32_t row) const;
  // Slot index and coordinates without a bounds test (off the grid they lie
  // outside it; kOffGrid for NaN).
  int32_t getCellIndex(const Math::Vector3& p) const;
  void getCellCoords(const Math::Vector3& p, int32_t& col, int32_t& row) const;
  // The same with the quarter cell (0 to 15) inside the cell.
  int32_t getHiResCellIndex(const Math::Vector3& p, int32_t& quarter) const;
  void getHiResCellCoords(const Math::Vector3& p, int32_t& col, int32_t& row, int32_t& quarter) const;
  // Over the grid, both far edges included.
  bool isInside(const Math::Vector3& p) const;
  // The first and last column and row that the box covers (the last may equal
  // the count on the far edge); all 0 when the box reaches off the grid and
  // grow is not set, else the grid grows first.
  void queryCells(const Math::Box& box, bool grow, int32_t& col0, int32_t& row0, int32_t& col1, int32_t& row1);
  // The centre and size of the square around the occupied slots; false when
  // none is.
  bool getOccupiedBounds(float& centerX, float& centerZ, float& size) const;

  // Merges every registered world into the first, prepares the cells and
  // places the point lights.
  static void combineWorlds();
  // Appends every registered point light to the cell under it; lights off the
  // grid or over empty slots stay in none.
  void linkPointLights();
  // Takes the point lights marked triggered (they light through their group)
  // out of the cells under them.
  void unlinkPointLights();

  // Runs the query against every cell under its box.
  void collide(GroupCollisionData& query);

  // Lines: registration in the cells, snapping onto the road and the queries.
  void initLines();
  void initLine(Line* line, int32_t is2D);
  void snapLines(const char* pattern, float offset);
  GridCell* getCellLineData(const Line* line, int32_t col, int32_t row, Array<int32_t>*& indices) const;
  float getNearestPointOnLine(const Math::Vector3& p, const Line* line, LinePosition& pos, bool finish) const;
  float getNearestLine(const Math::Vector3& p, LinePosition& pos, Line*& line, bool finish) const;
  float getNearestPointOnLines(const Math::Vector3& p, const Array<Line*>& lines, LinePosition& pos, bool finish,
                               Line** which = nullptr) const;
  float getNearestPointOnLineWindowed(const Math::Vector3& p, const Line* line, LinePosition& pos, bool finish,
                                      float window) const;

  void addDistanceSwitch(DistanceSwitch* s) { distanceSwitches.append(s); }

  // The view pass (WorldDrawing.cpp). The lists: high-resolution when hiRes;
  // a null path leaves them empty. A grid of more cells than an entry can
  // name gets none (reported), so the pass goes nearest first.
  void initVisibilityLists(const char* path, bool hiRes);
  // Fills the lists from the file (VisibilityLists.cpp); a file that does not
  // open, or is not for this grid's cell size, leaves them as they are. Bad
  // records are skipped and reported with the file and the line.
  void loadVisibilityLists(VisibilityListsBase& lists, const char* path) const;
  // The cells under the view triangle: by the lists where they cover the
  // camera's cell, else nearest first under maxDrawPolys.
  void buildDrawingLists(Lumo::RenderState& rs);
  // Widens rowMin and rowMax by the cells the segment passes.
  void markRowSpans(float x, float z, float dx, float dz, float length);
  // The grid and the view triangle in lines.
  void drawTopViewOverlay(Lumo::RenderState& rs);
  // The overlay's hook for a cell the lists exclude; draws nothing.
  void highlightCell(const float* /*colour*/, int32_t /*col*/, int32_t /*row*/) {}
  // Nodes of the nearest-first queue; a view that needs more is fatal.
  static constexpr int32_t kQueueNodes = 2000;
  void printStatistics(std::ostream& out) const { out << "WORLD:\n"; }

  int32_t getCellsX() const { return cellsX; }
  int32_t getCellsZ() const { return cellsZ; }
  float getCellSize() const { return cellSize; }
  void setCellSize(float size) {
    cellSize = size;
    invCellSize = 1.0f / size;
  }
  float getOriginX() const { return originX; }
  float getOriginZ() const { return originZ; }
  void setOrigin(float x, float z) {
    originX = x;
    originZ = z;
  }
  // Sets the grid's shape with every slot empty.
  void setGrid(int32_t columns, int32_t rows, float size, float x, float z);
  PointersArray<GridCell>& getGridCells() { return gridCells; }

  int32_t visibilityMode = 0;
  int32_t cellsX = -1;
  int32_t cellsZ = -1;
  float cellSize = -1.0f;
  float invCellSize = -1.0f;
  float originX = 0.0f;
  float originZ = 0.0f;
  PointersArray<GridCell> gridCells;
  Math::GridRayWalker rayWalker;
  Array<int32_t> rowMin;
  Array<int32_t> rowMax;
  float viewDistance = 1000.0f;
  int32_t maxDrawPolys = 20000;
  Lightning* lightning = nullptr;
  LensGlare* lensGlare = nullptr;
  VisibilityListsBase* visibilityLists = nullptr;
  int32_t useVisibilityLists = 1;
  int32_t highlightExclusions = 0;
  // The debug menu's cell statistics switch; nothing draws them yet.
  int32_t showCellStats = 0;
  Array<DistanceSwitch*> distanceSwitches;

 private:
  // The 3 x 3 search of the line queries after the home cell's test: `test`
  // runs one neighbour into a cleared record; a strictly nearer result is
  // copied to pos (and its line to the slot).
  template <class Test>
  float searchNeighbours(const Math::Vector3& p, LinePosition& pos, float best, bool outside, Line** slot,
                         Test test) const;
};

}  // namespace Sceno
