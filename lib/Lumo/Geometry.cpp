/*
 * Chooses which of three mesh lists to draw from the squared camera distance. init claims the
 * meshes and derives the greatest drawing distance; draw and drawSecondary then pick a level
 * through levelAt, unless detail switching is off, which means level 0. All ranges are stored
 * squared, so choosing a level needs no square root. setLodRange and cloneLods change the levels
 * afterwards, and null mesh entries are skipped throughout.
 */
#include "lib/Lumo/Geometry.h"

#include <cmath>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"

Geometry::Geometry() {
  // This value marks the distance as not set until init or setLodRange replaces it.
  center.w = kFarAway;
  lod[0].lodNearSquare = 0.0f;
}

Geometry::~Geometry() {
  for (DrawTriMesh* clone : clones_) delete clone;
  clones_.release();
  for (int level = kLevels - 1; level >= 0; --level) lod[level].triMeshes.release();
}

Qz::FieldList Geometry::fields() {
  return {Qz::field("flags", &flags),
          Qz::field("lod[0].triMeshes", &lod[0].triMeshes),
          Qz::field("lod[1].triMeshes", &lod[1].triMeshes),
          Qz::field("lod[2].triMeshes", &lod[2].triMeshes),
          Qz::field("lod[0].lodNearSquare", &lod[0].lodNearSquare),
          Qz::field("lod[1].lodNearSquare", &lod[1].lodNearSquare),
          Qz::field("lod[2].lodNearSquare", &lod[2].lodNearSquare),
          Qz::field("lod[0].lodFarSquare", &lod[0].lodFarSquare),
          Qz::field("lod[1].lodFarSquare", &lod[1].lodFarSquare),
          Qz::field("lod[2].lodFarSquare", &lod[2].lodFarSquare),
          Qz::field("center", &center),
          Qz::field("bbox", &bbox)};
}

void Geometry::init() {
  float maxDistance = 0.0f;
  bool allEmpty = true;
  for (Lod& level : lod) {
    for (DrawTriMesh* mesh : level.triMeshes)
      if (mesh) mesh->setOwner(this);
    // Empty levels do not count towards the distance, so a geometry without meshes ends with 0.
    if (level.triMeshes.size() > 0) {
      allEmpty = false;
      if (level.lodFarSquare > maxDistance) maxDistance = level.lodFarSquare;
    }
  }
  center.w = maxDistance;
  if (allEmpty) flags |= kAllEmpty;
}

Math::Vector3 Geometry::getCenter(const Math::Matrix4& m) const {
  Math::Vector3 out;
  Math::Matrix4::transformPoint(out, m, center);
  return out;
}

float Geometry::cameraDistanceSquared(Lumo::RenderState& rs) const {
  const Math::Vector4& camera = rs.cameraPosition;
  return Math::Matrix4::distanceSquared(center, rs.transformStack->model->top(),
                                        Math::Vector3(camera.x, camera.y, camera.z));
}

int Geometry::levelAt(float d) const {
  for (int i = 0; i < kLevels; ++i)
    if (lod[i].lodNearSquare <= d && d <= lod[i].lodFarSquare) return i;
  return -1;
}

void Geometry::draw(Lumo::RenderState& rs) {
  if (flags & kHidden) return;
  // A distance given through setLodDistance is used as it stands, without zoom or detail scale. It
  // serves one draw, as the flag is cleared at the end.
  if (!(flags & kLodDistanceValid)) {
    lodDistance = cameraDistanceSquared(rs) * (rs.inverseZoomSquared * rs.lodScale);
    flags |= kLodDistanceValid;
  }
  int level = 0;
  if (rs.lodEnabled && (flags & kLodOn)) level = levelAt(lodDistance);
  if (level >= 0) {
    PointersArray<DrawTriMesh>& meshes = lod[level].triMeshes;
    for (int i = meshes.size() - 1; i >= 0; --i)
      if (meshes[i]) meshes[i]->draw(rs);
  }
  flags &= ~uint32_t(kLodDistanceValid);
}

void Geometry::drawSecondary(Lumo::RenderState& rs, int level, const float* colour) {
  int chosen = level;
  if (level < 0) {
    flags |= kLodDistanceValid;
    lodDistance = 0.0f;
    chosen = 0;
    if (rs.lodEnabled && (flags & kLodOn)) {
      lodDistance = cameraDistanceSquared(rs);
      chosen = levelAt(lodDistance);
      if (chosen < 0) return;
    }
  } else if (level == 3) {
    return;
  } else if (level > 3) {
    chosen = getLastLod();
  }
  for (DrawTriMesh* mesh : lod[chosen].triMeshes)
    if (mesh) mesh->DrawTriMesh::drawSolidColor(rs, colour);
}

void Geometry::setLodRange(int level, float nearDistance, float farDistance) {
  if (level < 0 || level >= kLevels) return;
  if (level == 0) nearDistance = 0.0f;
  if (farDistance < nearDistance) farDistance = nearDistance;
  Lod& l = lod[level];
  l.lodNearSquare = nearDistance * nearDistance;
  l.lodFarSquare = farDistance * farDistance;
  // Anything above 1.0e10 counts as not set and is replaced; otherwise the distance only grows
  // here.
  if (center.w > 1.0e10f || center.w < l.lodFarSquare) center.w = l.lodFarSquare;
  if (level < kLevels - 1) lod[level + 1].lodNearSquare = l.lodFarSquare;
  if (level > 0) lod[level - 1].lodFarSquare = l.lodNearSquare;
  // Goes from the last level down, because each level is trimmed to the already corrected start of
  // the next. With squared ranges 0 to 100, 100 to 400 and 400 to 900, setting level 1 to
  // distances 10 and 40 asks for 100 to 1600; level 2 shrinks to 900 to 900 and level 1 ends at
  // 900.
  for (int i = kLevels - 1; i >= 0; --i) {
    float nextNear = i < kLevels - 1 ? lod[i + 1].lodNearSquare : lod[i].lodFarSquare;
    if (nextNear < lod[i].lodFarSquare) lod[i].lodFarSquare = nextNear;
    if (lod[i].lodFarSquare < lod[i].lodNearSquare) lod[i].lodNearSquare = lod[i].lodFarSquare;
  }
}

void Geometry::cloneLods(const Geometry& other) {
  for (int level = 0; level < kLevels; ++level) {
    PointersArray<DrawTriMesh>& mine = lod[level].triMeshes;
    const PointersArray<DrawTriMesh>& theirs = other.lod[level].triMeshes;
    int n = theirs.size();
    // The list only grows: entries beyond the other's count stay in place. Clones replaced by a
    // repeated call live on in clones_ until the destructor.
    if (mine.size() < n) {
      mine.reserve(n);
      mine.setSize(n);
    }
    for (int j = 0; j < n; ++j) {
      DrawTriMesh* clone = theirs[j] ? theirs[j]->clone() : nullptr;
      if (clone) {
        clone->setOwner(this);
        clones_.append(clone);
      }
      mine[j] = clone;
    }
  }
}

int Geometry::getLastLod() const {
  for (int level = kLevels - 1; level > 0; --level)
    if (lod[level].triMeshes.size() > 0) return level;
  return 0;
}

int Geometry::getTriangleCount() const {
  int n = 0;
  for (DrawTriMesh* mesh : lod[0].triMeshes)
    if (mesh) n += mesh->getNumTriangles();
  return n;
}

int Geometry::getVertexCount() const {
  int n = 0;
  for (DrawTriMesh* mesh : lod[0].triMeshes)
    if (mesh) n += mesh->getNumVertices();
  return n;
}

Material* Geometry::findMaterial(int id) const {
  for (DrawTriMesh* mesh : lod[0].triMeshes) {
    Painter* painter = mesh ? mesh->getPainter() : nullptr;
    Material* material = painter ? painter->material : nullptr;
    // Only the low 16 bits are compared, so 65537 finds a material with id 1.
    if (material && int16_t(material->getId()) == int16_t(id)) return material;
  }
  return nullptr;
}

float Geometry::getMaxDistance() const { return std::sqrt(center.w); }
float Geometry::getLodNear(int level) const { return std::sqrt(lod[level].lodNearSquare); }
float Geometry::getLodFar(int level) const { return std::sqrt(lod[level].lodFarSquare); }
