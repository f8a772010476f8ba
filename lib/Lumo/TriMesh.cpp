/*
 * Checks the strip and fan lists of a collision mesh and runs ray queries against them on VU0. A
 * query keeps its state outside the mesh, in VU0 data memory, in vi11 and in the two file-level
 * counters here, so only one query can be open at a time. beginCollisionTest sets that state up,
 * testCollision may then follow for several meshes, passing strips and fans on to run, and
 * endCollisionTest reads the records back. A run that was started without waiting is caught up by
 * waitForRun before the next run or readback touches VU0.
 */
#include "lib/Lumo/TriMesh.h"

#include <cstdio>
#include <cstring>

#include "console/vu/Macro.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/CollisionGeometry.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/util/ErrorStream.h"

namespace {

namespace vu0 = vu::macro;

// VU0 integer registers of the ray test.
constexpr int kViRays = 1, kViFirst = 2, kViCount = 3, kViFan = 4, kViHits = 9, kViCountOnly = 10,
              kViTotal = 11, kViUpload = 15;
constexpr int kVfBoxMin = 28, kVfBoxMax = 29, kVfTag = 30;

// The vertices of the last run, while it may still be working; and the qwords
// the current query's rays take.
int pendingVertices = 0;
int rayQwords = 0;

// Bounds are inclusive, so boxes that merely touch overlap; a flat box around an axis-aligned
// strip can still be found.
bool overlaps(const Math::Box& a, const Math::Box& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
         a.min.z <= b.max.z && a.max.z >= b.min.z;
}

void waitForRun() {
  if (pendingVertices) {
    // The interlocked read stalls until the micro-program has ended; its value is dropped here,
    // since vi11 has already added up the hits.
    vu0::cfc2i(kViHits);
    pendingVertices = 0;
  }
}

void storeQword(float x, float y, float z, float w) {
  vu0::setVf(1, x, y, z, w);
  // The store advances vi15 by one qword, so successive calls fill data memory in order. vf1 is
  // overwritten each time.
  vu0::vsqi(1, kViUpload);
}

}  // namespace

TriMesh::~TriMesh() {
  // The owner's pointer is cleared first, so it does not keep the address of a deleted mesh.
  if (owner) owner->collisionMesh = nullptr;
  delete[] floatPosList.data;
  delete[] bboxList.data;
  indexList.release();
  meshLengthList.release();
}

Qz::FieldList TriMesh::fields() {
  return {Qz::field("floatPosList", &floatPosList), Qz::field("indexList", &indexList),
          Qz::field("meshLengthList", &meshLengthList), Qz::field("bboxList", &bboxList),
          Qz::field("bbox", &bbox)};
}

// testCollision and run index boxes, indices and positions without checks of their own and rely on
// these conditions. `text` is written only when a fault is found.
bool TriMesh::fault(char* text, std::size_t size) const {
  if (bboxList.size != meshLengthList.size()) {
    std::snprintf(text, size, "%d strip boxes for %d strips and fans", bboxList.size, meshLengthList.size());
    return true;
  }
  int64_t total = 0;
  for (int k = 0; k < meshLengthList.size(); ++k) {
    int n = meshLengthList[k] & kLengthMask;
    if (n < 3) {
      std::snprintf(text, size, "%s %d has %d indices, fewer than a triangle's",
                    (meshLengthList[k] & kFanBit) ? "fan" : "strip", k, n);
      return true;
    }
    total += n;
  }
  if (total != indexList.size()) {
    std::snprintf(text, size, "the strips and fans take %lld indices, the index list holds %d",
                  static_cast<long long>(total), indexList.size());
    return true;
  }
  for (int i = 0; i < indexList.size(); ++i)
    if (indexList[i] >= floatPosList.size) {
      std::snprintf(text, size, "index %d is %u, past the %d positions", i, indexList[i], floatPosList.size);
      return true;
    }
  return false;
}

void TriMesh::validate(QzIn& in) {
  char text[160];
  if (fault(text, sizeof text)) in.fault("TriMesh '%s': %s", getName() ? getName() : "", text);
}

void TriMesh::init() {
  // A strip or fan of n indices holds n - 2 triangles: lengths 5 and 4 give 9 - 2 * 2 = 5, which
  // is 3 + 2.
  numTriangles = indexList.size() - 2 * meshLengthList.size();
  char text[160];
  if (fault(text, sizeof text)) {
    LOG_MESSAGE(LOG_WARNING, "TriMesh '" << (getName() ? getName() : "") << "': " << text << "; never tested");
    // An invalid mesh box makes testCollision return 0 before it reads any list.
    bbox.setValid(0);
  }
}

void TriMesh::beginCollisionTest(GroupCollisionData& group) {
  if (group.rayCount < 0 || group.rayCount > kMaxRays)
    FATAL_ERROR("TriMesh::beginCollisionTest() Too many rays: %d (at most %d)", group.rayCount, kMaxRays);
  pendingVertices = 0;
  // Vertices start right behind the records: with 2 rays at qword 16, leaving 240. The limit of 31
  // rays still leaves 8.
  rayQwords = Lumo::Vu0Program::kRayRecordQwords * group.rayCount;
  vu0::ctc2(kViTotal, 0);
  vu0::ctc2(kViUpload, 0);
  vu0::ctc2(kViRays, static_cast<uint32_t>(group.rayCount));
  for (int i = 0; i < group.rayCount; ++i) {
    const CollisionData& ray = group.collisionDataList[i];
    // From here the order of the stores is the record layout that rayTest and endCollisionTest
    // address by number: box, origin, direction, two hits, two normals.
    vu0::lqc2(1, &ray.bbox.min);
    vu0::vsqi(1, kViUpload);
    vu0::lqc2(1, &ray.bbox.max);
    vu0::vsqi(1, kViUpload);
    storeQword(ray.origin.x, ray.origin.y, ray.origin.z, ray.length);
    vu0::lqc2(1, &ray.direction);
    vu0::vsqi(1, kViUpload);
    storeQword(0, 0, 0, kNoNearest);
    storeQword(0, 0, 0, kNoFarthest);
    storeQword(0, 0, 0, 1);
    storeQword(0, 0, 0, 1);
  }
}

int TriMesh::run(const uint16_t* centre, const uint16_t* indices, int count, bool fan, const Math::Box& box,
                 uint32_t tag, bool countOnly, bool wait) const {
  // The previous run may still be reading the vertices and registers that are about to be
  // overwritten.
  waitForRun();
  vu::VectorUnit& unit = vu::unit(0);
  int at = rayQwords;
  if (centre) std::memcpy(unit.dataQword(static_cast<uint32_t>(at++)), &floatPosList.data[*centre], 16);
  for (int i = 0; i < count; ++i)
    std::memcpy(unit.dataQword(static_cast<uint32_t>(at++)), &floatPosList.data[indices[i]], 16);
  int vertices = at - rayQwords;
  pendingVertices = vertices;
  vu0::ctc2(kViFirst, static_cast<uint32_t>(rayQwords));
  vu0::ctc2(kViCount, static_cast<uint32_t>(vertices));
  vu0::ctc2(kViFan, fan ? 1 : 0);
  vu0::ctc2(kViCountOnly, countOnly ? 1 : 0);
  vu0::lqc2(kVfBoxMin, &box.min);
  vu0::lqc2(kVfBoxMax, &box.max);
  float tagWord[4] = {0, 0, 0, 0};
  // The tag travels as raw bits in a float lane; a numeric conversion would round large values.
  std::memcpy(&tagWord[3], &tag, 4);
  vu0::lqc2(kVfTag, tagWord);
  vu0::vcallms(Lumo::Vu0Program::kRayTest);
  // pendingVertices stays set on this path, which makes the next waitForRun wait for the run just
  // started.
  if (!wait) return 0;
  pendingVertices = 0;
  return static_cast<int>(vu0::cfc2i(kViHits));
}

int TriMesh::testCollision(GroupCollisionData& group, uint32_t tag, bool countOnly, bool wait) {
  if (!bbox.isValid() || !group.bbox.isValid() || !overlaps(bbox, group.bbox)) return 0;
  // Room behind the rays; always even, so that every part of a split strip
  // starts on a triangle of the parity it has in the whole strip.
  const int room = Lumo::Vu0Program::kDataQwords - rayQwords;
  int result = 0;
  int offset = 0;
  for (int k = 0; k < meshLengthList.size(); ++k) {
    const int n = meshLengthList[k] & kLengthMask;
    const bool fan = (meshLengthList[k] & kFanBit) != 0;
    const uint16_t* indices = indexList.begin() + offset;
    // Advanced before the box test, so that a skipped strip does not shift the indices of those
    // after it.
    offset += n;
    const Math::Box& box = bboxList.data[k];
    if (!box.isValid() || !overlaps(box, group.bbox)) continue;
    if (n <= room) {
      result += run(nullptr, indices, n, fan, box, tag, countOnly, wait);
      continue;
    }
    // Longer than the room: parts that overlap by the last two vertices of
    // the part before (a fan's later parts lead with its centre).
    if (!fan) {
      // With room for 240, a strip of 500 runs as 0-239, 238-477 and 476-499: 238 + 238 + 22 = 498
      // triangles, none lost or repeated. With countOnly a ray can count once in each part.
      for (int first = 0;; first += room - 2) {
        int count = n - first < room ? n - first : room;
        bool last = first + count == n;
        // Parts before the last are waited for in any case, so their hits are returned even when
        // `wait` is false.
        result += run(nullptr, indices + first, count, false, box, tag, countOnly, wait || !last);
        if (last) break;
      }
    } else {
      // The centre takes one place in every part, the first included, so rim vertices start at
      // index 1 and parts share one of them. With room for 240, a fan of 500 runs rim vertices
      // 1-239, 239-477 and 477-499.
      for (int first = 1;; first += room - 2) {
        int count = n - first < room - 1 ? n - first : room - 1;
        bool last = first + count == n;
        result += run(indices, indices + first, count, true, box, tag, countOnly, wait || !last);
        if (last) break;
      }
    }
  }
  return result;
}

void TriMesh::endCollisionTest(GroupCollisionData& group) {
  waitForRun();
  // A ray was hit when its farthest t was raised from the start bound; the
  // records decide alone (the 16-bit running total may wrap).
  vu::VectorUnit& unit = vu::unit(0);
  for (int i = 0; i < group.rayCount; ++i) {
    const float* nearest = reinterpret_cast<const float*>(unit.dataQword(static_cast<uint32_t>(8 * i + 4)));
    const float* farthest = reinterpret_cast<const float*>(unit.dataQword(static_cast<uint32_t>(8 * i + 5)));
    const float* nearNormal = reinterpret_cast<const float*>(unit.dataQword(static_cast<uint32_t>(8 * i + 6)));
    const float* farNormal = reinterpret_cast<const float*>(unit.dataQword(static_cast<uint32_t>(8 * i + 7)));
    // Accepted hits have t >= 0 while the start bound is negative. A ray without a hit, or one
    // tested with countOnly alone, keeps the hit fields it had before the query.
    if (!(farthest[3] >= 0.0f)) continue;
    CollisionData& ray = group.collisionDataList[i];
    ray.hitDistance = nearest[3];
    ray.hitDistance2 = farthest[3];
    ray.hitPoint.set(nearest[0], nearest[1], nearest[2]);
    ray.hitPoint2.set(farthest[0], farthest[1], farthest[2]);
    ray.hitNormal.set(nearNormal[0], nearNormal[1], nearNormal[2]);
    ray.hitNormal2.set(farNormal[0], farNormal[1], farNormal[2]);
    std::memcpy(&ray.hitInfo, &nearNormal[3], 4);
    std::memcpy(&ray.hitInfo2, &farNormal[3], 4);
  }
}

int TriMesh::hitsSinceBegin() {
  // The total is complete only after the last run has ended, hence the wait before the plain
  // register read.
  waitForRun();
  return static_cast<int>(vu0::cfc2(kViTotal));
}

void TriMesh::printCollisionStats(std::ostream& out) { out << "TriMesh::Collision::Stats\n"; }
