/*
 * Places meshes so that they face the camera, in two stages. setupView must run first in each
 * view, as it makes the two shared rotations that the sets use; buildDrawingLists then draws the
 * solid positions at once and queues the rest as one entry in a transparent list, and draw later
 * handles that entry, sorting the positions when the set is near. init comes before all of this
 * and brings the counts and template indices into the ranges that the drawing code relies on.
 */
#include "lib/scene/Billboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/Lumo/BillboardPainter.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/util/ErrorStream.h"

namespace Sceno {

static_assert(sizeof(Math::Vector3) == 16, "positions are sent to VU1 as whole qwords");

namespace {

// The combined matrices with the camera record they were made for.
struct Combined {
  Math::Matrix4 matrix;
  const CameraRecord* record = nullptr;
};
Combined uprightCombined, facingCombined;

// Scratch arrays, grown and reused.
std::vector<uint64_t>& sortKeys() {
  static std::vector<uint64_t> keys;
  return keys;
}
std::vector<Math::Vector3>& sortedPositions() {
  static std::vector<Math::Vector3> sorted;
  return sorted;
}

// Compared as floats because the keys are negative or zero: as unsigned integers, the bits of
// negative floats sort in the opposite order.
float keyDistance(uint64_t key) {
  const uint32_t high = static_cast<uint32_t>(key >> 32);
  float f = 0.0f;
  std::memcpy(&f, &high, 4);
  return f;
}

}  // namespace

void sortFarToNear(std::vector<uint64_t>& keys, const Math::Vector3* positions, int first, const Math::Vector4& camera) {
  for (std::size_t j = 0; j < keys.size(); ++j) {
    const int i = first + static_cast<int>(j);
    const Math::Vector3& p = positions[i];
    const float dx = p.x - camera.x, dy = p.y - camera.y, dz = p.z - camera.z;
    // Negated so that the ascending sort puts the farthest first: distances 10 and 3 give -100 and
    // -9, and -100 leads. Equal distances come out in no fixed order.
    const float key = -(dx * dx + dy * dy + dz * dz);
    uint32_t high = 0;
    std::memcpy(&high, &key, 4);
    keys[j] = uint64_t(high) << 32 | uint32_t(i);
  }
  std::sort(keys.begin(), keys.end(), [](uint64_t a, uint64_t b) { return keyDistance(a) < keyDistance(b); });
}

Qz::FieldList Billboard::fields() {
  return {Qz::field("positions", &positions), Qz::field("rotAxis", &rotAxis), Qz::field("numSolids", &numSolids),
          Qz::field("singlePainter", &singlePainter)};
}

void Billboard::init() {
  const char* name = getName() ? getName() : "";
  const int n = positions.size();
  const int meshes = getTriMeshCount(0);
  // Solid position i uses mesh i, so numSolids may exceed neither count: 5 solids with 3 positions
  // and 4 meshes become 3. This precedes the template check, which uses numSolids as an index.
  if (numSolids < 0 || numSolids > n || numSolids > meshes) {
    const int kept = std::max(0, std::min({numSolids, n, meshes}));
    LOG_MESSAGE(LOG_WARNING, "Billboard::init - '" << name << "' has " << numSolids << " solids for " << n
                                                   << " positions and " << meshes << " meshes; " << kept << " are drawn");
    numSolids = kept;
  }
  if (singlePainter && (numSolids >= meshes || !getTriMesh(0, numSolids) ||
                        !dynamic_cast<BillboardPainter*>(getTriMesh(0, numSolids)->getPainter()))) {
    LOG_MESSAGE(LOG_WARNING, "Billboard::init - '" << name << "' has no template mesh " << numSolids
                                                   << " with a BillboardPainter; its transparent positions draw one by one");
    singlePainter = false;
  }
  triangleTotal = 0;
  vertexTotal = 0;
  DrawTriMesh* templateMesh = singlePainter ? getTriMesh(0, numSolids) : nullptr;
  if (templateMesh) {
    // Each position takes 4 vertices and 2 triangles, capped for int16_t: 10000 positions would
    // need 40000 vertices and get 32767. Set before the loop below adds up the counts of the
    // meshes.
    templateMesh->numVertices = static_cast<int16_t>(std::min(4 * n, 0x7FFF));
    templateMesh->numTriangles = static_cast<int16_t>(std::min(2 * n, 0x7FFF));
  }
  int triangles = 0, vertices = 0;
  for (int i = 0; i < meshes; ++i)
    if (DrawTriMesh* m = getTriMesh(0, i)) {
      triangles += m->getNumTriangles();
      vertices += m->getNumVertices();
    }
  triangleTotal = static_cast<int16_t>(std::min(triangles, 0x7FFF));
  vertexTotal = static_cast<int16_t>(std::min(vertices, 0x7FFF));
  if (templateMesh) {
    // An index beyond the templates that the batch holds would copy whatever
    // lies there: it is reported and takes template 0.
    const DrawTriMesh::DrawDataList& batches = templateMesh->getDrawDataList();
    const int templates = batches.empty() ? 0 : BillboardPainter::templatesIn(batches[0].qwc);
    for (int i = 0; i < n; ++i) {
      int32_t t = 0;
      std::memcpy(&t, &positions[i].w, 4);
      if (t < 0 || t >= templates) {
        LOG_MESSAGE(LOG_WARNING, "Billboard::init - '" << name << "' position " << i << " names template " << t
                                                       << " of the " << templates << " its template batch holds");
        t = 0;
        std::memcpy(&positions[i].w, &t, 4);
      }
    }
    // Runs after the check, which needs plain indices; draw later takes the fourth word as an
    // offset.
    BillboardPainter::preparePositions(positions.begin(), n);
  }
  for (Lod& level : lod) {
    // A negative farDistance keeps each level's own limit. farBias multiplies the square, so a
    // bias of 4 doubles the distance: 200 gives 40000, then 160000, which is 400.
    if (farDistance >= 0.0f) level.lodFarSquare = farDistance * farDistance;
    level.lodFarSquare *= farBias;
  }
}

float Billboard::getSortDistance() const { return std::sqrt(sortDistanceSquared); }

bool facingRotations(const Math::Vector3& direction, Math::Matrix4& upright, Math::Matrix4& facing) {
  const Math::Vector3 u(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
  Math::Vector3 d = direction;
  d.normalize();
  const Math::Vector3 n(-d.x, -d.y, -d.z);
  // w is the horizontal part of the direction back to the camera, and e the part of up at right
  // angles to d. Both vanish when d is vertical; the test below is written so that NaN fails it
  // too.
  Math::Vector3 w = Math::cross(u, Math::cross(n, u));
  Math::Vector3 e = Math::cross(d, Math::cross(u, d));
  if (!(w.lengthSquared() > 1e-12f && e.lengthSquared() > 1e-12f)) return false;
  w.normalize();
  e.normalize();
  upright = Math::Matrix4::identity;
  if (!(std::fabs(w.x - z.x) < 1e-5f && std::fabs(w.y - z.y) < 1e-5f && std::fabs(w.z - z.z) < 1e-5f))
    upright.setRotationBetween(z, w);
  // r1 takes z to d and carries up along to v; r2 then turns v onto e. Both v and e are at right
  // angles to d, so the second turn leaves z on d and only takes out the roll.
  Math::Matrix4 r1 = Math::Matrix4::identity, r2 = Math::Matrix4::identity;
  r1.setRotationBetween(z, d);
  Math::Vector3 v;
  Math::Matrix4::transformVector(v, r1, u);
  r2.setRotationBetween(v, e);
  facing.setProduct(r2, r1);
  return true;
}

void scaleAxes(Math::Matrix4& m) {
  // Element 3 of each row and the whole last row are left alone, so positions set there later are
  // not scaled.
  for (int i = 0; i < 12; ++i)
    if (i % 4 != 3) m.m[i] *= 0.001f;
}

void Billboard::setupView(Lumo::RenderState& rs) {
  // Straight up or down there is no horizontal direction: the previous
  // matrices stay.
  const Math::Vector3 d(rs.cameraDirection.x, rs.cameraDirection.y, rs.cameraDirection.z);
  if (facingRotations(d, uprightMatrix, facingMatrix)) {
    scaleAxes(uprightMatrix);
    scaleAxes(facingMatrix);
  }
  uprightCombined.record = nullptr;
  facingCombined.record = nullptr;
}

void Billboard::buildDrawingLists(Lumo::RenderState& rs) {
  if (billboardsHidden) return;
  // A second call in the same pass stops here, so the set is neither drawn nor queued twice.
  if (passStamp == frameGlobals.passCounter) return;
  passStamp = frameGlobals.passCounter;
  if (isHidden()) return;
  const float dx = center.x - rs.cameraPosition.x, dy = center.y - rs.cameraPosition.y,
              dz = center.z - rs.cameraPosition.z;
  const float s = (dx * dx + dy * dy + dz * dz) * rs.inverseZoomSquared;
  rs.triangleCount += triangleTotal;
  rs.vertexCount += vertexTotal;
  lodDistance = s;
  if (rs.lodEnabled && lod[0].lodFarSquare < s) return;

  MatrixStack& model = *rs.transformStack->model;
  const Math::Matrix4& facing = rotAxis == 1 ? uprightMatrix : facingMatrix;
  for (int i = 0; i < numSolids; ++i) {
    Math::Matrix4 m = facing;
    m.setPosition(positions[i].x, positions[i].y, positions[i].z);
    model.push(m);
    model.markChanged();
    if (DrawTriMesh* mesh = getTriMesh(0, i)) mesh->draw(rs);
    model.pop();
    model.markChanged();
  }
  if (transparentCount() == 0 || getTriMeshCount(0) == 0 || !getTriMesh(0, 0)) return;
  const int layer = getTriMesh(0, 0)->getLayer();
  if (!rs.transparentLists || layer >= rs.transparentListCount || !rs.transparentLists[layer]) return;
  TransparentDrawList::Entry& entry = rs.transparentLists[layer]->add();
  entry = {this, 0, rs.transformStack->getModelRecord(), -s};
}

void Billboard::draw(Lumo::RenderState& rs) {
  const int k = transparentCount();
  if (k == 0) return;
  std::vector<uint64_t>& keys = sortKeys();
  keys.resize(static_cast<std::size_t>(k));
  const Math::Vector4& c = rs.cameraPosition;
  // Far sets keep list order. Their keys carry the index in the low word just as sortFarToNear
  // leaves it, so the loops below read both kinds alike.
  if (lodDistance < sortDistanceSquared) {
    sortFarToNear(keys, positions.begin(), numSolids, c);
  } else {
    for (int j = 0; j < k; ++j) keys[static_cast<std::size_t>(j)] = uint32_t(numSolids + j);
  }

  TransformStack& stack = *rs.transformStack;
  stack.model->markChanged();
  stack.setModelRecord(stack.modelRecordAt(0));
  const Math::Matrix4& vp = stack.getViewProjection();
  Combined& combined = rotAxis == 1 ? uprightCombined : facingCombined;
  // Sets with the same choice of matrix share the product. Records are compared by address alone,
  // which is why setupView resets them to null for each view.
  if (combined.record != stack.currentCameraRecord) {
    combined.matrix.setProduct(vp, rotAxis == 1 ? uprightMatrix : facingMatrix);
    combined.record = stack.currentCameraRecord;
  }
  rs.appendVu1(4, combined.matrix.m, 4);

  if (singlePainter) {
    DrawTriMesh* templateMesh = getTriMesh(0, numSolids);
    // init leaves singlePainter set only when this mesh exists and has a BillboardPainter, which
    // the unchecked cast needs.
    auto* painter = static_cast<BillboardPainter*>(templateMesh->getPainter());
    std::vector<Math::Vector3>& sorted = sortedPositions();
    sorted.resize(static_cast<std::size_t>(k));
    // Whole qwords: the fourth word is the template's offset.
    for (int j = 0; j < k; ++j)
      std::memcpy(static_cast<void*>(&sorted[static_cast<std::size_t>(j)]),
                  &positions[static_cast<int>(uint32_t(keys[static_cast<std::size_t>(j)]))], sizeof(Math::Vector3));
    if (Texture* t = painter->texture)
      if (ImageTexture* image = t->getImageTexture()) image->lodK = t->isTransparent() ? transparentLodK : solidLodK;
    painter->drawBillboards(templateMesh, sorted.data(), k, vp, rs);
    return;
  }
  static const Array<int> none;
  for (int j = 0; j < k; ++j) {
    const int i = static_cast<int>(uint32_t(keys[static_cast<std::size_t>(j)]));
    const Math::Vector3& p = positions[i];
    Math::Vector4 at(p.x, p.y, p.z, 1.0f);
    vp.transform(at);
    // The matrix filled four qwords from 4, so 7 is its last row: each position, already
    // transformed by vp, takes the place of the translation while the rotation rows stay.
    rs.appendVu1(7, &at, 1);
    if (DrawTriMesh* mesh = i < getTriMeshCount(0) ? getTriMesh(0, i) : nullptr) mesh->drawTransparent(rs, none);
  }
}

}  // namespace Sceno
