/*
 * Draws an unindexed triangle mesh kept in main memory as a stack of texture passes, and holds the
 * tools that edit such meshes. Loading ends in `finalize`, which builds the pass table that
 * drawing reads; `draw` only queues the mesh, and `drawSolid` later fills empty coordinate sets
 * and sends the passes. Positions and normals each exist twice with a pointer to the array in use:
 * `blend` and the smoothing engine write the other array, then or first switch the pointer. The
 * projection and decal code works by emptying or filling coordinate sets, an empty one being the
 * sign that it must be made.
 */
#include "lib/Lumo/RawTriMesh.h"

#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/Multitexture.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"

namespace {

// Only ever lengthens: elements already there keep their values and an array longer than n stays
// as it is.
template <class T>
void growArray(Array<T>& a, int n) {
  a.reserve(n);
  while (a.size() < n) a.append(T());
}

// Clears pointer and size as well, so that nothing that looks at the array afterwards sees freed
// memory.
template <class T>
void releaseStatic(StaticArray<T>& a) {
  delete[] a.data;
  a.data = nullptr;
  a.size = 0;
}

// Adding the half on the side of the sign before truncating gives 2.5 → 3 and −2.5 → −3. The
// result has to fit 16 signed bits.
int16_t roundAway(float x) { return static_cast<int16_t>(x >= 0.0f ? std::trunc(x + 0.5f) : std::trunc(x - 0.5f)); }

// The shared index table of getStartIndex: 0, 1, ... n − 1 for the vertex
// count of the mesh that asked last.
Array<uint16_t> indexTable;

// The decal fit's lists and maps, reused from call to call.
struct DecalWork {
  // Each entry is the index of a triangle's first vertex, not a triangle number.
  Array<int> below, above;
  std::vector<Math::Vector3> points;
  std::unordered_map<uint32_t, std::vector<int>> weld;
  // For each point, the index of the first point welded with it; a point that matched none holds
  // its own index.
  std::vector<int> canonical;
  std::unordered_map<uint64_t, int> edgeCount;
  // Each distinct edge once, in the direction it was first met; `edgeCount` tells how many
  // triangles use it.
  std::vector<std::pair<int, int>> edges;
};
DecalWork& decalWork() {
  static DecalWork work;
  return work;
}

// An edge of two welded vertices, whichever way round.
uint64_t edgeKey(int a, int b) { return a < b ? (uint64_t(a) << 32) | uint32_t(b) : (uint64_t(b) << 32) | uint32_t(a); }

// The weld's key of a point: its |x| and |y| truncated, 16 bits each.
uint32_t weldKey(const Math::Vector3& q) {
  // The bucket ignores signs, so (3, 5) and (−3, 5) share one and the caller's distance test must
  // tell them apart. The clamp keeps each half within its 16 bits.
  return (uint32_t(std::fmin(std::fabs(q.x), 65535.0f)) << 16) | uint32_t(std::fmin(std::fabs(q.y), 65535.0f));
}

// Outline edge A→B against rectangle side C→D, in x and y: both parameters
// in [0, 1], ends included. An edge without extent in x never crosses.
bool crosses(const Math::Vector3& a, const Math::Vector3& b, float cx, float cy, float dx, float dy) {
  const float ex = b.x - a.x;
  if (ex == 0.0f) return false;
  // Puts the side's point C + t(D − C) into the edge's line and solves for t, then gets u from x
  // alone. Edge (0, 0)→(2, 2) against side (0, 1)→(2, 1): slope 1, denominator 2, t = 0.5 and u =
  // 0.5, so they cross. A zero denominator means the two are parallel.
  const float slope = (b.y - a.y) / ex;
  const float denominator = (dx - cx) * slope - (dy - cy);
  if (denominator == 0.0f) return false;
  const float t = (cy - a.y - (cx - a.x) * slope) / denominator;
  const float u = (cx - a.x + t * (dx - cx)) / ex;
  return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

// The smoothing engine: faces of every listed mesh, the vertices they share
// and each face's group mask.
class Smoother {
 public:
  explicit Smoother(const Array<RawTriMesh*>& meshes) : meshes_(meshes.begin(), meshes.end()) {}

  // A mesh being destroyed leaves the list.
  void forget(const RawTriMesh* mesh) { std::erase(meshes_, mesh); }

  // Each step feeds the next: faces and shared vertices first, then the masks, then the normals
  // summed by mask. All of it is rebuilt on each run, so positions changed since the last one are
  // picked up.
  void run() {
    build();
    groups();
    write();
  }

 private:
  // The cosine of 60 degrees; it is compared with the dot product of unit face normals.
  static constexpr float kThreshold = 0.5f;
  struct Face {
    // `raw` is the plain cross product, whose length is twice the triangle's area, so summing it
    // weights large faces more. `normal` is its unit form for the angle test.
    Math::Vector3 normal, raw;
    int vertices[3];
    // One bit per smoothing group; two faces share normals at a common vertex when their masks
    // have a bit in common.
    uint32_t mask;
  };
  struct Reference {
    Math::Vector3 raw;
    // Both halves have 16 bits, so mesh positions and vertex indices must stay below 65536.
    uint32_t vertex;  // mesh position << 16 | vertex index
    int face;
  };
  struct Shared {
    Math::Vector3 position;
    std::vector<Reference> references;
  };

  // Finds a stored vertex within a squared distance of 0.1, or adds one. The key is the squared
  // length of half the point, which lets the ordered map narrow the search to similar distances
  // from the origin: (6, 8, 0) gives 25 and looks at keys 15 to 35. The first match is taken, not
  // the nearest.
  int sharedVertex(const Math::Vector3& p) {
    const Math::Vector3 half(0.5f * p.x, 0.5f * p.y, 0.5f * p.z);
    const int64_t key = int64_t(std::fmin(half.lengthSquared(), 1e15f));
    for (auto it = byKey_.lower_bound(key - 10); it != byKey_.end() && it->first <= key + 10; ++it)
      for (int s : it->second)
        if ((shared_[std::size_t(s)].position - p).lengthSquared() < 0.1f) return s;
    shared_.push_back({p, {}});
    byKey_[key].push_back(int(shared_.size() - 1));
    return int(shared_.size() - 1);
  }

  void build() {
    faces_.clear();
    shared_.clear();
    byKey_.clear();
    for (std::size_t mi = 0; mi < meshes_.size(); ++mi) {
      RawTriMesh& m = *meshes_[mi];
      const Math::Vector3* p = m.positions->data;
      for (int first = 0; first + 2 < m.vertexCount(); first += 3) {
        Face f;
        f.raw.setCross(p[first + 1] - p[first], p[first + 2] - p[first]);
        f.normal = f.raw;
        f.normal.normalize();
        // Every face starts in the same group, so everything is smooth until `groups` splits it.
        f.mask = 1;
        // The face is appended only after its corners are referenced, so this is the index it is
        // about to get.
        const int index = int(faces_.size());
        for (int k = 0; k < 3; ++k) {
          f.vertices[k] = sharedVertex(p[first + k]);
          shared_[std::size_t(f.vertices[k])].references.push_back(
              {f.raw, uint32_t(mi) << 16 | uint32_t(first + k), index});
        }
        faces_.push_back(f);
      }
    }
  }

  // A face with two corners welded together has collapsed to an edge or a point, and takes no part
  // in splitting groups.
  bool leftOut(const Face& f) const {
    return f.vertices[0] == f.vertices[1] || f.vertices[1] == f.vertices[2] || f.vertices[0] == f.vertices[2];
  }
  // Calls fn(face index) for each reference at the face's vertices.
  template <class Fn>
  void around(int face, const Fn& fn) const {
    for (int v : faces_[std::size_t(face)].vertices)
      for (const Reference& ref : shared_[std::size_t(v)].references) fn(ref.face);
  }
  float dot(int a, int b) const { return faces_[std::size_t(a)].normal.dot(faces_[std::size_t(b)].normal); }
  uint32_t& mask(int f) { return faces_[std::size_t(f)].mask; }

  // Splits face r from each neighbour f that shares a group with it but meets it too sharply. For
  // two faces with mask 1 at 90 degrees, bit 1 is taken, so r moves to mask 2 and f stays at 1. A
  // neighbour smooth with r gets mask 3 and goes on sharing with both.
  void groups() {
    for (int r = 0; r < int(faces_.size()); ++r) {
      if (leftOut(faces_[std::size_t(r)])) continue;
      around(r, [&](int f) {
        if (leftOut(faces_[std::size_t(f)]) || !(mask(f) & mask(r)) || dot(r, f) >= kThreshold) return;
        // Collects the bits the new group must not use: those of f, of neighbours that are not
        // smooth with r, and of faces that a smooth neighbour d is already apart from. Reusing one
        // of the last kind would join d with such a face again.
        uint32_t h = mask(f);
        around(r, [&](int d) {
          if (d == r || d == f) return;
          if (!(mask(d) & mask(r)) || dot(r, d) < kThreshold) {
            h |= mask(d);
          } else {
            around(d, [&](int e) {
              if (!(mask(e) & mask(d))) h |= mask(e);
            });
          }
        });
        // With all 32 bits taken the split is given up and r keeps its groups. Going on would
        // shift the bit out to 0 and leave r in no group at all.
        if (h == 0xFFFFFFFFu) return;
        uint32_t bit = 1;
        while (h & bit) bit <<= 1;
        // Must run before r's own mask is replaced, because the test for sharing reads the old
        // one. The neighbours keep their earlier bits and gain the new one.
        around(r, [&](int g) {
          if (g != r && g != f && (mask(g) & mask(r)) && dot(r, g) >= kThreshold) mask(g) |= bit;
        });
        mask(r) = bit;
      });
    }
  }

  // Switches every mesh to its other normal array before filling it. Nothing is lost by that, as
  // the sums come from the face normals taken from the positions.
  void write() {
    for (RawTriMesh* m : meshes_) {
      QzArray<Math::Vector3>& other = m->normals == &m->nrmList1 ? m->smoothedNormals : m->nrmList1;
      growArray(other, m->vertexCount());
      m->normals = &other;
    }
    for (const Shared& s : shared_)
      for (const Reference& ref : s.references) {
        // The sum includes the reference's own face, so a vertex that shares with no other face
        // gets that face's flat normal. Where the sum is zero there is no direction to normalise,
        // and straight up stands in.
        Math::Vector3 n;
        for (const Reference& o : s.references)
          if (mask(o.face) & mask(ref.face)) n += o.raw;
        if (n.lengthSquared() > 0.0f) {
          n.normalize();
        } else {
          n = Math::Vector3(0.0f, 1.0f, 0.0f);
        }
        n *= 0.001f;
        RawTriMesh& m = *meshes_[ref.vertex >> 16];
        (*m.normals)[int(ref.vertex & 0xFFFF)] = n;
      }
  }

  std::vector<RawTriMesh*> meshes_;
  std::vector<Face> faces_;
  std::vector<Shared> shared_;
  // Ordered, because `sharedVertex` walks a range of neighbouring keys.
  std::map<int64_t, std::vector<int>> byKey_;
};

}  // namespace

namespace {
// Null until the first smoothing, which is why the mesh destructor tests it.
Smoother* smoother = nullptr;
}  // namespace

void RawTriMesh::smoothNormals(const Array<RawTriMesh*>& meshes) {
  // Kept for the whole run: meshes destroyed at exit still find it.
  if (!smoother) smoother = new Smoother(meshes);
  smoother->run();
}

RawTriMesh::RawTriMesh() {
  for (Pass& p : ownPasses) p = {nullptr, nullptr};
  textures.reserve(kPasses);
}

// Leaves the smoother's list first, or a later run would read the positions of a destroyed mesh.
RawTriMesh::~RawTriMesh() {
  if (smoother) smoother->forget(this);
  releaseStatic(posList1);
  releaseStatic(blendPositions);
  nrmList1.release();
  smoothedNormals.release();
  colorList.release();
  for (int i = 0; i < stLists.size; ++i) stLists.data[i].release();
  releaseStatic(stLists);
  textures.release();
}

// Neither the blend positions nor the smoothed normals are listed; `copyAs` makes a mesh that
// holds the arrays in use as its plain ones.
Qz::FieldList RawTriMesh::fields() {
  return {Qz::field("posList1", &posList1), Qz::field("colorList", &colorList), Qz::field("nrmList1", &nrmList1),
          Qz::field("stLists", &stLists), Qz::field("textures", &textures)};
}

// The order matters: the table built below points into `stLists.data`, so the sets must be grown
// before it and must not move afterwards.
void RawTriMesh::finalize() {
  blendPositions.growTo(vertexCount());
  while (textures.size() < kPasses) textures.append(nullptr);
  textures.setSize(kPasses);
  stLists.growTo(kPasses);
  if (!textures[0] && !stLists.data[0].empty() && painter) textures[0] = painter->getTexture(0);
  for (int i = 0; i < kPasses; ++i) {
    ownPasses[i].texture = textures[i];
    ownPasses[i].coordinates = stLists.data[i].empty() ? &stLists.data[0] : &stLists.data[i];
  }
  setForceNoTransparent(true);
  buildKey();
}

// The table is rebuilt only when the vertex count differs from the last caller's, so the pointer
// holds until a mesh of another size asks. Triangle 2 starts at entry 6 and reads 6, 7, 8. Indices
// are 16 bits wide, which bounds the vertex count.
uint16_t* RawTriMesh::getStartIndex(int t) {
  const int n = vertexCount();
  if (indexTable.size() != n) {
    indexTable.release();
    indexTable.reserve(n);
    for (int i = 0; i < n; ++i) indexTable.append(static_cast<uint16_t>(i));
  }
  return indexTable.begin() + 3 * t;
}

Math::Vector3 RawTriMesh::getShortPos(int i) {
  const Math::Vector3& p = positions->data[i];
  return Math::Vector3(roundAway(p.x), roundAway(p.y), roundAway(p.z));
}

RawTriMesh::Coordinates* RawTriMesh::getSTList(int pass) {
  return pass >= 0 && pass < stLists.size ? &stLists.data[pass] : nullptr;
}

// Not rounded, unlike the position: a smoothed normal is only 0.001 long and would round to zero.
Math::Vector3 RawTriMesh::getShortNormal(int i) {
  const Math::Vector3& n = (*normals)[i];
  return Math::Vector3(n.x, n.y, n.z);
}

void RawTriMesh::draw(Lumo::RenderState& rs) {
  if (hideSolids || !keyEntry) return;
  DrawList::addSolidItem(this, rs, keyEntry, layer, nullptr);
}

namespace {

// The cast relies on each Vector3 taking the 16 bytes of a Vector4, since the arrays are walked in
// place and not converted.
const Math::Vector4* vectors(const Math::Vector3* v) { return reinterpret_cast<const Math::Vector4*>(v); }
const Math::Vector4* vectors(const RawTriMesh::Coordinates* set) {
  return set && !set->empty() ? reinterpret_cast<const Math::Vector4*>(set->begin()) : nullptr;
}

// Changes the image itself, not just this draw, and is called ahead of the bind so that the bind
// works with the new function. Textures that give no image are left alone.
void setHighlight(Texture* texture) {
  if (ImageTexture* image = texture->getImageTexture())
    Multitexture::setFunction(image, ImageTexture::TEXTURE_HIGHLIGHT2, image->tcc);
}

}  // namespace

void RawTriMesh::drawSolid(Lumo::RenderState& rs) {
  rs.lastPainter = painter;
  generateCoordinates();
  // Batched flushing for the passes; the flag goes back as it was found, or a
  // later begin/end primitive would wait for a flush that may never come.
  const bool flushAtEnd = Im::state().flushAtEnd;
  Im::state().flushAtEnd = false;
  if (rs.litFlag) rs.litFlag = 0;

  const int n = vertexCount();
  const Math::Vector4* at = vectors(positions->data);
  const Math::Vector4* normalsAt = vectors(normals->begin());
  Material* material = painter ? painter->material : nullptr;
  LightGroup* group = owner ? owner->getLightGroup(rs) : nullptr;
  const Math::Vector4 none(0.0f, 0.0f, 0.0f, 0.0f);
  int drawn = 0;

  // Pass 0, the base: lit under a reflection, else flat in the material's colour.
  const Pass& base = passTable[0];
  if (reflectionTexture) {
    if (base.texture) {
      setHighlight(base.texture);
      base.texture->bind(rs);
    }
    // The base must lay down both colour and alpha unblended, since the environment pass at the
    // end takes its weight from that alpha.
    rs.setBlending(0);
    rs.setAlphaTestEnable(0);
  } else if (base.texture) {
    base.texture->bind(rs);
  }
  // A base without a texture would otherwise sample whatever was bound last.
  if (!base.texture) rs.setTexturing(0);
  // Written into the painter's material itself, so whoever else uses that material sees the
  // change, and it stays after the draw.
  if (material) material->specularColor = Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f);
  const Math::Vector4* baseCoordinates = base.texture ? vectors(base.coordinates) : nullptr;
  rs.setDepthTest(1);
  if (reflectionTexture) {
    Im::drawRawMesh(rs, Im::TRIANGLES, n, at, true, baseCoordinates, true, nullptr, false, normalsAt, true, material,
                    group, &none, false, false);
  } else {
    // Loaded materials hold 0 to 127; immediate mode takes 0 to 1.
    const Math::Vector4 diffuse =
        material ? material->diffuseColor * (1.0f / 127.0f) : Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    // A stored 64 becomes about 0.504. The alpha is 1 whatever the material holds.
    const Math::Vector4 flat(diffuse.x, diffuse.y, diffuse.z, 1.0f);
    Im::drawRawMesh(rs, Im::TRIANGLES, n, at, true, baseCoordinates, true, nullptr, false, nullptr, false, material,
                    group, &flat, true, false);
  }
  drawn += n;

  // Passes 1 to 4 over it, leaving the frame buffer's alpha alone.
  for (int i = 1; i < kPasses; ++i) {
    const Pass& pass = passTable[i];
    if (!pass.texture) continue;
    rs.immediateDrawFlag = 0;
    setHighlight(pass.texture);
    pass.texture->bind(rs);
    // Left at 1 after each pass drawn, whatever it was before.
    rs.immediateDrawFlag = 1;
    rs.setColorMask(1, 1, 1, 0);
    rs.setDepthTest(1);
    Im::drawRawMesh(rs, Im::TRIANGLES, n, at, true, vectors(pass.coordinates), true, nullptr, false, normalsAt, true,
                    nullptr, group, &none, false, false);
    // Alpha writes come back on at once, or the base pass of the next mesh could not leave its own
    // alpha.
    rs.setColorMask(1, 1, 1, 1);
    drawn += n;
  }

  // The reflection, weighted by the alpha the passes left in the frame buffer.
  if (reflectionTexture) {
    reflectionTexture->bind(rs);
    rs.setBlending(1);
    // Gives reflection × A + picture × (1 − A), with A the alpha in the frame buffer: where A is a
    // quarter, a quarter of the reflection shows.
    rs.setBlendFunc(Lumo::BLEND_DST_ALPHA, Lumo::BLEND_ONE_MINUS_DST_ALPHA);
    const Math::Vector4 white(1.0f, 1.0f, 1.0f, 1.0f);
    rs.setDepthTest(1);
    Im::drawRawMesh(rs, Im::TRIANGLES, n, at, true, nullptr, false, nullptr, false, normalsAt, true, nullptr, group,
                    &white, false, true);
    // Returns the blend function to ordinary source alpha, but blending itself stays switched on.
    rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
    drawn += n;
  }
  // Counts vertices over all passes: 300 vertices with a base, two further passes and a reflection
  // add 1200 vertices and 400 triangles.
  rs.vertexCount += drawn;
  rs.triangleCount += drawn / 3;
  Im::state().flushAtEnd = flushAtEnd;
}

void RawTriMesh::drawSolidColor(Lumo::RenderState& rs, const float* colour) {
  const Math::Vector4 c(colour[0], colour[1], colour[2], colour[3]);
  Im::drawRawMesh(rs, Im::TRIANGLES, vertexCount(), vectors(positions->data), true, nullptr, false, nullptr, false,
                  nullptr, false, nullptr, nullptr, &c, true, false);
}

// The test is on the set the pass table points at, so once filled it is left alone by later draws
// until something empties it.
void RawTriMesh::generateCoordinates() {
  const int n = vertexCount();
  const Pass& decal = passTable[kDecalPass];
  if (decal.texture && decal.coordinates && decal.coordinates->empty()) {
    DecalWork& w = decalWork();
    w.below.clear();
    w.above.clear();
    w.below.reserve(n / 6);
    w.above.reserve(n / 6);
    // Splits the triangles by the z of their first vertex alone, so one that straddles z = 0 goes
    // wholly to one side. Each side is fitted on its own.
    for (int t = 0; 3 * t + 2 < n; ++t) (positions->data[3 * t].z < 0.0f ? w.below : w.above).append(3 * t);
    // Sized before the fit, which writes by index. Even if no rectangle fits, the set is no longer
    // empty, so the search is not repeated on each draw.
    growArray(*decal.coordinates, n);
    // The fit shares this work space and clears the other lists in it, but must leave `below` and
    // `above` untouched while they are being read.
    fitDecal(w.below, true, *decal.coordinates);
    fitDecal(w.above, false, *decal.coordinates);
  }
  const Pass& planar = passTable[kPlanarPass];
  if (planar.texture && planar.coordinates && planar.coordinates->empty()) {
    growArray(*planar.coordinates, n);
    for (int i = 0; i < n; ++i) {
      // A copy, because the transform works in place; x and y become the coordinates and the depth
      // is dropped.
      Math::Vector3 p = positions->data[i];
      projectionMatrix.transformPoint(p);
      (*planar.coordinates)[i] = Math::PaddedVector2(p.x, p.y);
    }
  }
}

// Flattens one side's triangles onto a plane, finds the outline, searches for the largest centred
// rectangle that the outline does not cut, and maps the decal onto it. The normal is the
// area-weighted sum with its z removed, so a side facing (1, 0, 0) gets u = (0, 0, −1) and v = (0,
// 1, 0).
void RawTriMesh::fitDecal(const Array<int>& triangles, bool mirror, Coordinates& set) {
  if (triangles.empty()) return;
  DecalWork& w = decalWork();
  const Math::Vector3* p = positions->data;
  Math::Vector3 normal;
  for (int first : triangles) {
    Math::Vector3 c;
    c.setCross(p[first + 1] - p[first], p[first + 2] - p[first]);
    normal += c;
  }
  normal.z = 0.0f;
  normal.normalize();
  Math::Vector3 u, v;
  u.setCross(Math::Vector3(0.0f, 1.0f, 0.0f), normal).normalize();
  v.setCross(normal, u).normalize();

  // The listed triangles in the plane's frame, and their box.
  w.points.clear();
  Math::Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
  for (int first : triangles)
    for (int k = 0; k < 3; ++k) {
      const Math::Vector3& q = p[first + k];
      Math::Vector3 m(q.dot(u), q.dot(v), q.dot(normal));
      for (int c = 0; c < 3; ++c) {
        lo[c] = std::fmin(lo[c], m[c]);
        hi[c] = std::fmax(hi[c], m[c]);
      }
      w.points.push_back(m);
    }

  // Weld equal points, then keep the edges that only one triangle has.
  w.weld.clear();
  w.canonical.assign(w.points.size(), 0);
  for (std::size_t i = 0; i < w.points.size(); ++i) {
    const Math::Vector3& q = w.points[i];
    std::vector<int>& stored = w.weld[weldKey(q)];
    int found = -1;
    for (int j : stored)
      if ((w.points[std::size_t(j)] - q).lengthSquared() < 0.1f) {
        found = j;
        break;
      }
    if (found < 0) stored.push_back(int(i));
    w.canonical[i] = found < 0 ? int(i) : found;
  }
  w.edgeCount.clear();
  w.edges.clear();
  for (std::size_t t = 0; t < w.points.size(); t += 3)
    for (int k = 0; k < 3; ++k) {
      const int a = w.canonical[t + std::size_t(k)], b = w.canonical[t + std::size_t((k + 1) % 3)];
      // For two triangles forming a quad this lists five edges; the diagonal reaches a count of 2
      // and the four outer ones stay at 1. The counts are final only after the loop, so the search
      // below tests them again.
      if (w.edgeCount[edgeKey(a, b)]++ == 0) w.edges.emplace_back(a, b);
    }

  // Ten halving steps of the rectangle's size about the box's centre.
  const Rect& r = decalRect;
  const float cx = 0.5f * (lo.x + hi.x), cy = 0.5f * (lo.y + hi.y);
  // The factor is a share of the box's width: 0.5 first, then 0.75 or 0.25, and so on with the
  // step halved. Ten trials reach at most 1 − 1/1024 of the width.
  float f = 0.5f, s = 0.25f;
  float bx0 = 0.0f, by0 = 0.0f, bx1 = 0.0f, by1 = 0.0f;
  for (int step = 0; step < 10; ++step) {
    const float hw = (hi.x - lo.x) * f / 2.0f;
    // The texture lies a quarter turn round, u along the height and v along the width, so the
    // height follows the u span: u 0 to 1 with v 0 to 0.5 gives a rectangle twice as high as wide.
    // The v span must not be zero.
    const float hh = hw * (r.uMax - r.uMin) / (r.vMax - r.vMin);
    const float x0 = cx - hw, x1 = cx + hw, y0 = cy - hh, y1 = cy + hh;
    const float sides[4][4] = {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
    bool clear = true;
    for (const auto& e : w.edges) {
      const int a = e.first, b = e.second;
      if (w.edgeCount[edgeKey(a, b)] != 1) continue;
      for (const auto& side : sides)
        if (crosses(w.points[std::size_t(a)], w.points[std::size_t(b)], side[0], side[1], side[2], side[3]))
          clear = false;
    }
    // Keeps the rectangle before trying a larger one. Every later trial is larger than the last
    // clear one, so whatever is stored at the end is the largest that passed.
    if (clear) {
      bx0 = x0;
      by0 = y0;
      bx1 = x1;
      by1 = y1;
      f += s;
    } else {
      f -= s;
    }
    s /= 2.0f;
  }
  // No rectangle fitted: the coordinates stay zero.
  if (bx1 == bx0 || by1 == by0) return;
  // Walks the points in the order they were pushed, so i stays in step with the triangle list.
  std::size_t i = 0;
  for (int first : triangles)
    for (int k = 0; k < 3; ++k, ++i) {
      const Math::Vector3& q = w.points[i];
      const float a = (q.x - bx0) / (bx1 - bx0);
      Math::PaddedVector2& st = set[first + k];
      // With the full texture, the corner (bx0, by0) gets u = 1 and v = 0, or v = 1 when mirrored.
      // Points outside the rectangle run past its range in proportion.
      st.x = r.uMin + (1.0f - (q.y - by0) / (by1 - by0)) * (r.uMax - r.uMin);
      st.y = r.vMin + (mirror ? 1.0f - a : a) * (r.vMax - r.vMin);
    }
}

// With a at 10, b at 2 and x = 0.25 a component becomes 4. The result goes to the array not in
// use, so this mesh may itself be a or b. Normals and colours are not blended, and `vertexCount`
// still reads `posList1` whichever array is in use.
void RawTriMesh::blend(RawTriMesh& a, RawTriMesh& b, float x) {
  QzStaticArray<Math::Vector3>& target = positions == &posList1 ? blendPositions : posList1;
  const int n = a.vertexCount();
  target.growTo(n);
  for (int i = 0; i < n; ++i) {
    const Math::Vector3& pa = a.positions->data[i];
    const Math::Vector3& pb = b.positions->data[i];
    target.data[i] = Math::Vector3(pb.x + (pa.x - pb.x) * x, pb.y + (pa.y - pb.y) * x, pb.z + (pa.z - pb.z) * x);
  }
  positions = &target;
  RawTriMesh& from = x >= 0.5f ? a : b;
  // Takes the pointer, not the entries: the source mesh must outlive its use here, and coordinates
  // generated from now on land in the source's sets.
  passTable = from.passTable;
  projectionMatrix = from.projectionMatrix;
  projection = from.projection;
  decalRect = from.decalRect;
  for (int pass : {kPlanarPass, kDecalPass}) {
    Coordinates* set = passTable[pass].coordinates;
    if (set && set != passTable[0].coordinates) set->clear();
  }
}

Texture* RawTriMesh::getPassTexture(int pass) const {
  return pass >= 0 && pass < textures.size() ? textures[pass] : nullptr;
}

// Changes this mesh's own table only. While a blend has the pass table pointing at another mesh,
// drawing goes on with that mesh's textures.
void RawTriMesh::setPassTexture(int pass, Texture* texture) {
  if (pass < 0 || pass >= kPasses) return;
  while (textures.size() <= pass) textures.append(nullptr);
  textures[pass] = texture;
  ownPasses[pass].texture = texture;
}

void RawTriMesh::bakePasses() {
  // Has to come first, so that the sets copied below are already filled.
  generateCoordinates();
  stLists.growTo(kPasses);
  for (int i = 0; i < kPasses; ++i) {
    setPassTexture(i, passTable[i].texture);
    Coordinates* from = passTable[i].coordinates;
    Coordinates& to = stLists.data[i];
    // A set that is already the mesh's own must be skipped, since clearing the target would wipe
    // the source.
    if (!from || from == &to) continue;
    to.clear();
    growArray(to, from->size());
    for (int k = 0; k < from->size(); ++k) to[k] = (*from)[k];
  }
}

void RawTriMesh::copyPass0To2(const RawTriMesh& from) {
  setPassTexture(2, from.passTable[0].texture);
  stLists.growTo(kPasses);
  Coordinates& to = stLists.data[2];
  to.clear();
  if (const Coordinates* set = from.passTable[0].coordinates) {
    growArray(to, set->size());
    for (int k = 0; k < set->size(); ++k) to[k] = (*set)[k];
  }
  // Keeps the rule of `finalize` that a pass without coordinates points at set 0.
  ownPasses[2].coordinates = to.empty() ? &stLists.data[0] : &to;
}

bool RawTriMesh::getBounds(Math::Vector3& min, Math::Vector3& max) const {
  const int n = vertexCount();
  if (n == 0) return false;
  min = max = positions->data[0];
  for (int i = 1; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      min[c] = std::fmin(min[c], positions->data[i][c]);
      max[c] = std::fmax(max[c], positions->data[i][c]);
    }
  return true;
}

// A null texture only clears the pass and keeps the old rectangle. In a texture 256 wide, texel
// 255 maps to 1.0; a width or height of one texel gives 0 instead of a division by zero.
void RawTriMesh::setDecalTexture(Texture* texture, float u0, float v0, float u1, float v1) {
  setPassTexture(kDecalPass, texture);
  if (!texture) return;
  const float w = float(texture->getWidth(0) - 1), h = float(texture->getHeight(0) - 1);
  decalRect = {w > 0.0f ? u0 / w : 0.0f, h > 0.0f ? v0 / h : 0.0f, w > 0.0f ? u1 / w : 0.0f, h > 0.0f ? v1 / h : 0.0f};
}

// Textures and sets come from the mesh's own slots, not the pass table, so after a blend
// `bakePasses` must go first if the copy is to keep the passes being drawn. `finalize` stays last
// because it builds the copy's table from what was copied.
RawTriMesh* RawTriMesh::copyAs(const char* newName) const {
  auto* c = new RawTriMesh();
  copyInto(c);
  c->setName(newName);
  auto copyStatic = [](QzStaticArray<Math::Vector3>& to, const StaticArray<Math::Vector3>& from) {
    to.growTo(from.size);
    for (int i = 0; i < from.size; ++i) to.data[i] = from.data[i];
  };
  copyStatic(c->posList1, *positions);
  Multitexture::copyElements<Math::Vector3>(c->nrmList1, *normals);
  Multitexture::copyElements<uint32_t>(c->colorList, colorList);
  c->stLists.growTo(stLists.size);
  for (int i = 0; i < stLists.size; ++i) Multitexture::copyElements(c->stLists.data[i], stLists.data[i]);
  for (int i = 0; i < textures.size(); ++i) c->textures.append(textures[i]);
  c->reflectionTexture = reflectionTexture;
  c->projectionMatrix = projectionMatrix;
  c->projection = projection;
  c->decalRect = decalRect;
  c->finalize();
  return c;
}

RawPainter* RawTriMesh::giveNewPainter() {
  auto* p = new RawPainter();
  if (painter) {
    p->setName(painter->getName());
    p->material = painter->material;
  }
  // The material is shared with the old painter, not copied, so the old painter sees this colour
  // too.
  if (p->material) p->material->specularColor = Math::Vector4(127.0f, 127.0f, 127.0f, 127.0f);
  for (int i = 0; i < Multitexture::MAX_PASSES && i < textures.size(); ++i)
    if (textures[i]) p->setTexture(i, textures[i], i);
  // Builds the passes from the textures, so it must follow the loop that sets them.
  p->initMultitexture();
  painter = p;
  return p;
}

// Turns the placement into a matrix giving u = right · (p − centre) / su + 0.5, and v alike. With
// scaleU = 1 the square is 2 units wide, so the centre gets 0.5 and a point one unit to the right
// gets 1.0. `up` need not be square to the direction, as it is rebuilt here, but it must not be
// parallel to it.
void RawTriMesh::placeProjection() {
  Projection& q = projection;
  Math::Vector3 direction = q.direction, up = q.up, right;
  direction.normalize();
  right.setCross(up, direction).normalize();
  up.setCross(direction, right).normalize();
  const float su = std::fmax(1.0f + q.scaleU, 0.00001f), sv = std::fmax(1.0f + q.scaleV, 0.00001f);
  // Rows: u, v and the depth along the direction, each about the centre.
  Math::Matrix4 m = Math::Matrix4::identity;
  const Math::Vector3 rows[3] = {right * (1.0f / su), up * (1.0f / sv), direction};
  const float offsets[3] = {0.5f, 0.5f, 0.0f};
  for (int r = 0; r < 3; ++r) m.setRow(r, rows[r], offsets[r] - rows[r].dot(q.centre));
  projectionMatrix = m;
  // Made again on the next draw, as after a blend, unless pass 0 shares the set.
  Coordinates* set = passTable[kPlanarPass].coordinates;
  if (set && set != passTable[0].coordinates) set->clear();
}

void RawTriMesh::setPlanarTexture(Texture* texture, const Projection& placement) {
  setPassTexture(kPlanarPass, texture);
  projection = placement;
  placeProjection();
}

// Uses the same axes as `placeProjection`, so the shift is in mesh units and is not affected by
// the scales.
void RawTriMesh::moveProjection(float du, float dv) {
  Math::Vector3 right, up = projection.up;
  right.setCross(up, projection.direction).normalize();
  up.setCross(projection.direction, right).normalize();
  projection.centre += right * du + up * dv;
  placeProjection();
}

// The count wraps into 0 to 3, so −1 becomes three turns and 5 becomes one. With up (0, 1, 0), one
// turn takes the direction (0, 0, 1) to (1, 0, 0). The axis must have unit length for the formula
// to hold, hence the normalised copy.
void RawTriMesh::turnProjection(int quarters) {
  Math::Vector3 up = projection.up;
  up.normalize();
  // A quarter turn keeps the part along the axis and turns the rest: (d·u)u + u × d.
  for (int k = ((quarters % 4) + 4) % 4; k > 0; --k) {
    Math::Vector3 turned;
    turned.setCross(up, projection.direction);
    projection.direction = up * up.dot(projection.direction) + turned;
  }
  placeProjection();
}
