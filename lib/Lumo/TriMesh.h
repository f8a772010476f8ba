// The collision shape: triangle strips and fans over shared vertex positions,
// with a box per strip or fan and one for the whole mesh. Never drawn.
//
// A query runs in three steps: beginCollisionTest uploads its rays to VU0 data
// memory once, testCollision runs the VU0 ray test over each strip or fan of a
// mesh whose box meets the query's, endCollisionTest copies each ray's nearest
// and farthest hit back into its record. Nothing else may use VU0 in between.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/Lumo/Collision.h"
#include "lib/Lumo/Registered.h"

class CollisionGeometry;

class TriMesh : public Registered<TriMesh> {
 public:
  static constexpr const char* qzName = "TriMesh";
  // 8 qwords per ray and the vertices under test share VU0's 256 qwords.
  static constexpr int kMaxRays = 31;
  // Bit 15 of a meshLengthList entry marks a fan; bits 0-14 count its indices.
  static constexpr uint16_t kFanBit = 0x8000;
  static constexpr uint16_t kLengthMask = 0x7FFF;
  // The search bounds a query starts with.
  static constexpr float kNoNearest = 9999999.0f;
  static constexpr float kNoFarthest = -9999999.0f;

  ~TriMesh() override;

  Qz::FieldList fields();
  void validate(QzIn& in);
  // numTriangles = indices - 2 x strips and fans. A mesh whose lists do not
  // fit together is reported, naming it, and is never tested.
  void init();
  // Describes the first fault of the lists into `text` (an index past the
  // positions, lengths that do not add up to the indices, a box list of
  // another length, a strip of fewer than three indices); false when they fit.
  bool fault(char* text, std::size_t size) const;

  static void beginCollisionTest(GroupCollisionData& group);
  // Tests the mesh against the query's rays and tags its hits. With countOnly
  // a ray counts its first hit per run and nothing is recorded. Returns the
  // hits of the runs waited for: all of them with wait set.
  int testCollision(GroupCollisionData& group, uint32_t tag, bool countOnly, bool wait);
  static void endCollisionTest(GroupCollisionData& group);
  // The hits of every run since beginCollisionTest, counted and uncounted
  // ones alike (VU0's running total, 16 bits).
  static int hitsSinceBegin();
  static void printCollisionStats(std::ostream& out);

  int32_t numTriangles = 0;
  QzStaticArray<Math::Vector3> floatPosList;
  QzArray<uint16_t> indexList;
  QzArray<uint16_t> meshLengthList;
  QzStaticArray<Math::Box> bboxList;
  Math::Box bbox;
  // The collision geometry that owns the mesh (deleting either tells the other).
  CollisionGeometry* owner = nullptr;

 private:
  // One VU0 run over the positions of `centre` (when given) and `indices`;
  // waits for it when asked and returns its hits then (else 0).
  int run(const uint16_t* centre, const uint16_t* indices, int count, bool fan, const Math::Box& box, uint32_t tag,
          bool countOnly, bool wait) const;
};
