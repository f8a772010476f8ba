/*
 * Loads, prepares and queries one square of the world grid. The field handler reads the line
 * entries with references in place of pointers, and resolve turns these into pointers. init then
 * derives the box, the top flags, the sphere, the static order and the line mask from the lists.
 * Whatever changes the lists or the placement later, such as merge or addLineVertex, leaves those
 * derived values as they were until init runs again.
 */
#include "lib/scene/GridCell.h"

#include <cfloat>
#include <cstring>
#include <string>

#include "console/ee/Console.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/SimpleWriter.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Static.h"

namespace Sceno {

namespace {

// The "lines" field: int32 n, then n entries {Line reference, int32 k, int32
// element size (4), k int32 indices, int32 2D flag}.
class LineDataWriter : public Qz::FieldHandler {
 public:
  LineDataWriter(const char* n, GridCell::LineDataArray* field) : FieldHandler(n, field) {}
  const char* typeName() const override { return "Array<Sceno::GridCell::LineData>"; }

  int read(QzIn& in) override {
    auto& lines = *static_cast<GridCell::LineDataArray*>(address);
    for (GridCell::LineData& d : lines) d.vertexIndices.release();
    lines.clear();
    int32_t n = 0;
    if (!in.readInt(n, "the entry count of a cell's lines")) return 0;
    // An entry takes at least 16 bytes, four int32 with no indices. The product is made in 64 bits
    // because a count of 268435456 would wrap to 0 in 32.
    if (n < 0 || int64_t(n) * 16 > in.remainingBound()) {
      in.fault("a cell's lines announce %d entries, more than the data holds", n);
      return 0;
    }
    lines.reserve(n);
    for (int32_t i = 0; i < n; ++i) {
      int32_t ref = -1, k = 0, size = 0, flag = 0;
      if (!in.readInt(ref, "a line reference") || !in.readInt(k, "a line's index count") ||
          !in.readInt(size, "a line's index size"))
        return 0;
      if (size != 4) {
        in.fault("entry %d of a cell's lines has indices of %d bytes where they have 4", i, size);
        return 0;
      }
      // The extra 4 bytes are the flag behind the indices: three indices need 16 bytes.
      if (k < 0 || int64_t(k) * 4 + 4 > in.remainingBound()) {
        in.fault("entry %d of a cell's lines announces %d indices, more than the data holds", i, k);
        return 0;
      }
      GridCell::LineData entry;
      entry.vertexIndices.reserve(k);
      entry.vertexIndices.setSize(k);
      if (k > 0 && !in.readExact(entry.vertexIndices.begin(), k * 4, "a line's vertex indices")) {
        entry.vertexIndices.release();
        return 0;
      }
      if (!in.readInt(flag, "a line's 2D flag")) {
        entry.vertexIndices.release();
        return 0;
      }
      // Until resolve runs, the pointer's place holds a reference number, so `line` must not be
      // followed.
      Qz::storeRef(&entry.line, ref);
      entry.is2D = flag != 0 ? 1 : 0;
      lines.append(entry);
    }
    return 1;
  }

  // "N lines [{" the line ", K indices [...]" and "2D" for a racing line "}, ...]".
  void describe(Qz::FieldValue& out) const override {
    const auto& lines = *static_cast<const GridCell::LineDataArray*>(address);
    out.text = std::to_string(lines.size()) + " lines [";
    for (int i = 0; i < lines.size() && i < 8; ++i) {
      const GridCell::LineData& d = lines[i];
      out.text += i ? ", {" : "{";
      out.reference(Qz::storedRef(&d.line));
      out.text += ", ";
      Qz::describeElements(out.text, d.vertexIndices.begin(), d.vertexIndices.size(), 4);
      out.text += d.is2D ? ", 2D}" : "}";
    }
    out.text += lines.size() > 8 ? ", ...]" : "]";
  }

  void resolve() override {
    auto& lines = *static_cast<GridCell::LineDataArray*>(address);
    // A negative reference becomes null, which is why init and getNearestLine test the pointer.
    for (GridCell::LineData& d : lines) {
      ObjectRef ref = Qz::storedRef(&d.line);
      d.line = ref < 0 ? nullptr : Base<Line>::resolvePointer(ref);
    }
  }
};

struct StaticByDistance {
  Static* object;
  float distanceSquared;
};

// Scratch of init, kept across calls and grown to the largest cell.
Array<Math::Vector3> centres;
// Both arrays are shared by all cells, so init must not run for two cells at once.
Array<StaticByDistance> pairs;

}  // namespace

Qz::FieldList GridCell::fields() {
  return {Qz::field("toFloatMat", &toFloatMat), Qz::field("toShortMat", &toShortMat),
          Qz::field("staticGeometryList", &staticGeometryList),
          Qz::field("collisionGeometryList", &collisionGeometryList), Qz::make<LineDataWriter>("lines", &lines)};
}

// The placement matrix has to be set beforehand, as the centres for the sphere are taken through
// it.
void GridCell::init() {
  bbox.setEmpty();
  for (Static* s : staticGeometryList) {
    if (!s) continue;
    const Math::Box b = s->getBBox();
    if (b.isValid()) bbox.add(b);
  }
  if (topHeight >= 0.0f || forceTopCalc) classifyTops();

  const int n = staticGeometryList.size();
  centres.reserve(n);
  centres.setSize(0);
  pairs.reserve(n);
  pairs.setSize(0);
  for (Static* s : staticGeometryList) {
    if (!s) continue;
    centres.append(s->getCenter(toFloatMat));
    pairs.append({s, s->getMaxDistanceSquared()});
  }
  boundingSphere.setFromPoints(centres.begin(), centres.size());
  // Each reach was stored once with its static, so sorting compares plain numbers: reaches of 400,
  // 900 and 100 come out as 900, 400, 100.
  pairs.sort([](const StaticByDistance& a, const StaticByDistance& b) { return a.distanceSquared > b.distanceSquared; });
  // Null entries never got a pair, so the list shrinks here: five entries with two nulls leave
  // three.
  staticGeometryList.setSize(pairs.size());
  for (int i = 0; i < pairs.size(); ++i) staticGeometryList[i] = pairs[i].object;

  lineMask = 0;
  for (const LineData& d : lines)
    if (d.line) lineMask |= d.line->getIndexBit();
}

// Two passes are needed, since the threshold depends on the lowest ground in the whole cell.
// Without valid ground no flag is touched, and a later call can still classify.
void GridCell::classifyTops() {
  // The ground: the static geometries whose first level starts with a mesh
  // of a layer other than 0.
  Math::Box ground;
  for (Static* s : staticGeometryList) {
    StaticGeo* g = s ? s->asStaticGeo() : nullptr;
    if (!g || g->getTriMeshCount(0) == 0) continue;
    const DrawTriMesh* first = g->getTriMesh(0, 0);
    if (!first || first->getLayer() == 0) continue;
    const Math::Box b = static_cast<const Static*>(g)->getBBox();
    if (b.isValid()) ground.add(b);
  }
  if (!ground.isValid()) return;
  // Ground at 2 with a topHeight of 5 gives 7; a box reaching exactly 7 is not a top one.
  const float h = ground.min.y + topHeight;
  for (Static* s : staticGeometryList) {
    StaticGeo* g = s ? s->asStaticGeo() : nullptr;
    // A geometry listed in several cells keeps the verdict of the first cell to classify it; when
    // forced, the last one decides.
    if (!g || (g->getFlag(kClassified) && !forceTopCalc)) continue;
    g->setFlag(kTop, false);
    g->setFlag(kClassified, true);
    if (static_cast<const Static*>(g)->getBBox().max.y > h) g->setFlag(kTop, true);
  }
}

void GridCell::initAll() {
  for (GridCell* c : instances) c->init();
}

// Stored coordinates count thousandths in x and z and hundredths in y: in a cell at (50, 20), the
// stored point (1000, 200, -500) lies at (51, 2, 19.5). The inverse is taken last so that it
// includes the position.
void GridCell::setPlacement(float x, float z) {
  toFloatMat = Math::Matrix4::identity;
  toFloatMat(0, 0) = 0.001f;
  toFloatMat(1, 1) = 0.01f;
  toFloatMat(2, 2) = 0.001f;
  toFloatMat.setPosition(x, 0.0f, z);
  toShortMat.setInvertedAffine(toFloatMat);
}

// Statics and collision geometry are shared by pointer. Lines are appended without a search for an
// existing entry, so one line may end up with two, of which getLineData finds the first.
void GridCell::merge(const GridCell& other) {
  staticGeometryList.reserve(staticGeometryList.size() + other.staticGeometryList.size());
  for (Static* s : other.staticGeometryList) {
    if (s)
      staticGeometryList.append(s);
    else
      ee::consoleOut() << "NULL grid cell ???\n";
  }
  for (CollisionGeometry* g : other.collisionGeometryList) collisionGeometryList.append(g);
  for (const LineData& d : other.lines) {
    LineData copy;
    copy.line = d.line;
    copy.is2D = d.is2D;
    // The indices are copied one by one so that each cell has its own array.
    copy.vertexIndices.reserve(d.vertexIndices.size());
    for (int32_t i : d.vertexIndices) copy.vertexIndices.append(i);
    lines.append(copy);
  }
}

// The nodes belong to the movables and can outlive the cell, so their links are cleared; `next` is
// saved first because clearing wipes it.
GridCell::~GridCell() {
  for (MovableChainNode* n = movableChain.next; n;) {
    MovableChainNode* next = n->next;
    n->previous = n->next = nullptr;
    n = next;
  }
}

// The chain starts with a node that has no movable, so inserting at the front needs no special
// case. Equal indices keep their order of insertion: 7 put into 3, 7, 9 lands before the 9. The
// node must not be linked elsewhere, as its old links are overwritten.
void GridCell::insertMovable(MovableChainNode* node) {
  MovableChainNode* at = &movableChain;
  const uint32_t made = node->movable->madeIndex;
  while (at->next && at->next->movable->madeIndex <= made) at = at->next;
  node->previous = at;
  node->next = at->next;
  if (at->next) at->next->previous = node;
  at->next = node;
}

void GridCell::addPointLight(PointLight* light) { pointLights.append(light); }

// Later lights move down one place, which keeps their order. Only the first match goes, so a light
// added twice stays once.
void GridCell::removePointLight(PointLight* light) {
  for (int i = 0; i < pointLights.size(); ++i) {
    if (pointLights[i] != light) continue;
    for (int j = i + 1; j < pointLights.size(); ++j) pointLights[j - 1] = pointLights[j];
    pointLights.setSize(pointLights.size() - 1);
    return;
  }
}

Array<int32_t>* GridCell::getLineData(const Line* line) {
  for (LineData& d : lines)
    if (d.line == line) return &d.vertexIndices;
  return nullptr;
}

const Array<int32_t>* GridCell::getLineData(const Line* line) const {
  return const_cast<GridCell*>(this)->getLineData(line);
}

void GridCell::addLineVertex(Line* line, int32_t index, int32_t is2D) {
  // An existing entry keeps its own flag; `is2D` counts only when the entry is made.
  if (Array<int32_t>* indices = getLineData(line)) {
    indices->append(index);
    return;
  }
  LineData entry;
  entry.line = line;
  entry.vertexIndices.append(index);
  entry.is2D = is2D;
  lines.append(entry);
}

// When no reset line is found, `pos` and `line` stay unwritten, so the caller has to check the
// result first. Walking backwards with a strict comparison is what gives ties to the later entry.
float GridCell::getNearestLine(const Math::Vector3& p, LinePosition& pos, Line*& line) const {
  float best = FLT_MAX;
  for (int i = lines.size() - 1; i >= 0; --i) {
    const LineData& d = lines[i];
    if (d.is2D || !d.line) continue;
    // A fresh position for each line keeps a farther one from overwriting the best so far.
    LinePosition scratch;
    scratch.clear();
    const float r = d.line->getNearestPoint(p, d.vertexIndices, scratch, 0);
    if (r < best) {
      best = r;
      pos = scratch;
      line = d.line;
    }
  }
  return best;
}

void GridCell::collide(GroupCollisionData& query) {
  for (CollisionGeometry* g : collisionGeometryList)
    if (g) g->collide(query, false);
}

int32_t GridCell::getNumberOfTriangles() const {
  int32_t n = 0;
  for (const Static* s : staticGeometryList)
    if (s) n += s->getNumberOfTriangles();
  return n;
}

int32_t GridCell::getNumberOfVertices() const {
  int32_t n = 0;
  for (const Static* s : staticGeometryList)
    if (s) n += s->getNumberOfVertices();
  return n;
}

}  // namespace Sceno
