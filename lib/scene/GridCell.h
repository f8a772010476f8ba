// One square of the world grid: the statics drawn over it, the collision
// geometry that queries test there, the pieces of lines that cross it, its
// point lights and the chain of movables that overlap it.
#pragma once

#include <cstdint>

#include "lib/Lumo/Collision.h"
#include "lib/Lumo/CollisionGeometry.h"
#include "lib/Lumo/Registered.h"
#include "lib/math/Box.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Sphere.h"
#include "lib/scene/Static.h"

class Line;
class PointLight;
struct LinePosition;

namespace Sceno {

class Movable;

// A link of a movable in a cell's chain; the movable owns it.
struct MovableChainNode {
  MovableChainNode* previous = nullptr;
  MovableChainNode* next = nullptr;
  Movable* movable = nullptr;
};

class GridCell : public Registered<GridCell> {
 public:
  static constexpr const char* qzName = "Sceno::GridCell";

  // The vertices of one line whose following segment crosses the cell.
  struct LineData {
    Line* line = nullptr;
    Array<int32_t> vertexIndices;
    // 1 for a racing line, 0 for a reset line.
    int32_t is2D = 0;
  };

  // Flags of a static geometry's Geometry kept by the top classification.
  static constexpr uint32_t kClassified = 0x80;
  static constexpr uint32_t kTop = 0x40;

  GridCell() = default;
  // Unlinks the movables of its chain.
  ~GridCell() override;
  GridCell(const GridCell&) = delete;
  GridCell& operator=(const GridCell&) = delete;

  Qz::FieldList fields();
  // The box, the top classification, the sphere, the order of the statics by
  // drawing distance and the line mask.
  void init();
  // init for every registered cell.
  static void initAll();
  // Marks the static geometries classified, and top ones whose box reaches
  // higher than topHeight over the lowest ground (the static geometries whose
  // first mesh is of a layer other than 0); already classified ones stay
  // unless forced.
  void classifyTops();

  // Matrices of a cell centred at (x, z).
  void setPlacement(float x, float z);
  // Appends the other cell's statics, collision geometry and lines.
  void merge(const GridCell& other);
  // Links the node in before the first movable made later (Movable::madeIndex):
  // the chain, and so the movables' drawing, is in the order they were made,
  // wherever the heap put them.
  void insertMovable(MovableChainNode* node);
  void addPointLight(PointLight* light);
  void removePointLight(PointLight* light);

  // The vertex indices of the line's entry; null when it has none.
  Array<int32_t>* getLineData(const Line* line);
  const Array<int32_t>* getLineData(const Line* line) const;
  // Records vertex `index` of the line, making its entry (with the flag) when
  // the cell has none.
  void addLineVertex(Line* line, int32_t index, int32_t is2D);
  // The nearest point on the cell's reset lines: the squared distance, the
  // largest float when the cell has none. Ties go to the later entry.
  float getNearestLine(const Math::Vector3& p, LinePosition& pos, Line*& line) const;

  // Adds the statics (farthest-reaching first, cut off by distance with the
  // level-of-detail switch; with topOnly only top geometry of the classified
  // ones) and the movables to the drawing lists; a hidden cell adds nothing.
  void buildDrawingLists(Lumo::RenderState& rs, bool topOnly);
  // The debug dump's view of the pass: called with a null static for each
  // cell that draws, then for each static it asks, in order.
  using DrawTrace = void (*)(void* context, const GridCell& cell, bool topOnly, const Static* s);
  static inline DrawTrace drawTrace = nullptr;
  static inline void* drawTraceContext = nullptr;

  // The query against every collision geometry of the cell, in list order.
  void collide(GroupCollisionData& query);

  int32_t getNumberOfTriangles() const;
  int32_t getNumberOfVertices() const;

  static void setTopCalculation(bool force, float height) {
    forceTopCalc = force ? 1 : 0;
    topHeight = height;
  }
  static void setHideMovables(bool on) { hideMovables = on ? 1 : 0; }

  const PointersArray<Static>& getStaticGeometryList() const { return staticGeometryList; }
  const Math::Box& getBBox() const { return bbox; }
  const Math::Matrix4& getToFloatMat() const { return toFloatMat; }
  const Math::Matrix4& getToShortMat() const { return toShortMat; }
  const Array<PointLight*>& getPointLights() const { return pointLights; }
  const MovableChainNode& getMovableChain() const { return movableChain; }
  int32_t getPassStamp() const { return passStamp; }
  void setHidden(bool on) { hidden = on ? 1 : 0; }

  // Height over a cell's ground above which a static geometry is a top one;
  // negative: no classification unless forced.
  static inline float topHeight = -1.0f;
  static inline int32_t forceTopCalc = 0;
  static inline int32_t ignoreTopDrawFlag = 0;
  static inline int32_t hideMovables = 0;
  // The debug menu's switches of the cells' drawing: static instances left
  // out while staticInstancesHidden is set; classified static geometries
  // drawn only while the switch of their class (top or not) is set.
  static inline int32_t staticInstancesHidden = 0;
  static inline int32_t showCellTopGeos = 1;
  static inline int32_t showCellBottomGeos = 1;

  Math::Box bbox;
  Math::Matrix4 toFloatMat = Math::Matrix4::identity;
  Math::Matrix4 toShortMat = Math::Matrix4::identity;
  PointersArray<Static> staticGeometryList;
  Math::Sphere boundingSphere;
  MovableChainNode movableChain;
  Array<PointLight*> pointLights;
  PointersArray<CollisionGeometry> collisionGeometryList;
  // Its field handler reads and resolves the entries.
  struct LineDataArray : Array<LineData> {};
  LineDataArray lines;
  int32_t lineMask = 0;
  int32_t passStamp = -1;
  int32_t hidden = 0;
};

}  // namespace Sceno
