/*
 * Draws ribbons, strips of paired left and right points behind a moving source, from a ring that
 * overwrites its oldest point when full. addPoint asks decideAdvance whether the newest point
 * moves or a new one starts, advanceHead opens the slot, and pointStep fills in the edges and
 * texture coordinate. Plain ribbons share bounding boxes from one fixed pool, so that draw can
 * leave out parts whose grid cells were not drawn; FadingDynamicGeometry takes no boxes and keeps
 * ready-made vertices in two sets chosen by the shared parity. drawAll goes through the list that
 * each ribbon joins in its constructor.
 */
#include "lib/scene/DynamicGeometry.h"

#include <cmath>

#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"

namespace Sceno {

namespace {

static_assert(sizeof(DynamicBoundingBox) <= DynamicGeometry::kBoxBytes);

// A linked list of the free boxes within a fixed array. take unlinks from the front and append
// adds at the end; a box in use is not on the list, and its reference count tells when it comes
// back.
struct Pool {
  DynamicBoundingBox boxes[DynamicGeometry::kPoolBoxes];
  DynamicBoundingBox* first = nullptr;
  DynamicBoundingBox* last = nullptr;
  bool reported = false;

  Pool() { reset(); }
  // Makes every box free whatever still points to it, so ribbons must be cleared first: a box held
  // over would be handed out again and later appended twice.
  void reset() {
    first = last = nullptr;
    for (DynamicBoundingBox& b : boxes) {
      b = DynamicBoundingBox();
      append(&b);
    }
    reported = false;
  }
  void append(DynamicBoundingBox* b) {
    b->next = nullptr;
    b->previous = last;
    if (last)
      last->next = b;
    else
      first = b;
    last = b;
  }
  DynamicBoundingBox* take() {
    DynamicBoundingBox* b = first;
    if (!b) return nullptr;
    first = b->next;
    if (first)
      first->previous = nullptr;
    else
      last = nullptr;
    b->next = b->previous = nullptr;
    return b;
  }
};

Pool& pool() {
  static Pool p;
  return p;
}

// Whether any cell of the box's range was drawn in the current pass.
bool boxVisible(const DynamicBoundingBox* box, const World* world) {
  if (!box || !world) return true;
  const int32_t* r = box->cellRange;
  for (int32_t x = r[0]; x <= r[2]; ++x)
    for (int32_t z = r[1]; z <= r[3]; ++z) {
      if (!world->isValidCell(x, z)) continue;
      const GridCell* cell = world->getCellAt(x, z);
      // Compares with the current pass, so the cells must be drawn before the ribbons.
      if (cell && cell->passStamp == frameGlobals.passCounter) return true;
    }
  return false;
}

void emit(Lumo::RenderState& rs, const RibbonPoint& pt) {
  alignas(16) Math::Vector4 left(pt.left.x, pt.left.y, pt.left.z, 1.0f);
  alignas(16) Math::Vector4 right(pt.right.x, pt.right.y, pt.right.z, 1.0f);
  Im::texCoord(0.0f, pt.v);
  Im::vertex(rs, left);
  Im::texCoord(1.0f, pt.v);
  Im::vertex(rs, right);
}

uint32_t packColour(uint32_t grey, uint32_t alpha) {
  return grey | grey << 8 | grey << 16 | (alpha & 0xFF) << 24;
}

}  // namespace

Array<DynamicGeometry*>& DynamicGeometry::list() {
  static Array<DynamicGeometry*> all;
  return all;
}

DynamicGeometry::DynamicGeometry(int32_t n) {
  if (n < 2) FATAL_ERROR("DynamicGeometry: a ring of %d points; it needs at least 2", n);
  ring.reserve(n);
  ring.setSize(n);
  for (RibbonPoint& p : ring) p = RibbonPoint();
  list().append(this);
}

DynamicGeometry::~DynamicGeometry() {
  DynamicGeometry::clear();
  ring.release();
  Array<DynamicGeometry*>& all = list();
  int32_t kept = 0;
  for (int32_t i = 0; i < all.size(); ++i)
    if (all[i] != this) all[kept++] = all[i];
  all.setSize(kept);
  if (kept == 0) all.release();
}

void DynamicGeometry::setTexture(Texture* t) {
  texture = t;
  // The texture repeats along v, since pointStep runs v from -31 to 31, and not across, where u
  // only goes from 0 to 1.
  if (t && t->isExactly(Base<ImageTexture>::descriptor.classId)) static_cast<ImageTexture*>(t)->setRepeat(false, true);
}

int32_t DynamicGeometry::count() const {
  if (head < 0) return 0;
  int32_t c = head - tail + 1;
  // Head 2 and tail 7 in a ring of 10 give -4, so 6 points; a full ring has its head just behind
  // its tail and gives 0, so 10.
  return c <= 0 ? c + ring.size() : c;
}

void DynamicGeometry::release(DynamicBoundingBox* box) {
  if (!box) return;
  // One reference stands for one ring slot, so the box is free only when the last slot lets go.
  if (--box->references <= 0) {
    box->references = 0;
    pool().append(box);
  }
}

DynamicBoundingBox* DynamicGeometry::takeBox() { return pool().take(); }

int32_t DynamicGeometry::freeBoxes() {
  int32_t n = 0;
  for (DynamicBoundingBox* b = pool().first; b; b = b->next) ++n;
  return n;
}

void DynamicGeometry::resetPool() {
  pool().reset();
  parity = 0;
}

// True opens a new slot; false moves the newest point. The first two points always get slots;
// after that the head follows the source until it is far enough from last, the place where its
// slot was opened.
bool DynamicGeometry::decideAdvance(const Math::Vector3& p, int32_t spacing, bool& newBox) const {
  newBox = false;
  if (head < 0) {
    newBox = !fade;
    return true;
  }
  if (head == tail) return true;
  Math::Vector3 e = p - last;
  float e2 = e.lengthSquared();
  if (!ring[head].breakAfter) {
    // The copy that starts the strip after a split stays on the split: slid
    // on, it would leave a gap between the two strips.
    const RibbonPoint& previous = ring[previousIndex(head)];
    if (previous.breakAfter && previous.left == ring[head].left && previous.right == ring[head].right) return true;
    return e2 >= (spacing ? 0.0025f : 1.0f);
  }
  // After a break the next point always starts a strip. It asks for a new box when it lies 5 units
  // or more away, so that one box need not span the gap.
  newBox = !fade && e2 >= 25.0f;
  return true;
}

bool DynamicGeometry::advanceHead() {
  bool lost = false;
  if (head < 0) {
    head = tail = 0;
  } else {
    head = head + 1 == ring.size() ? 0 : head + 1;
    // The ring is full: with 4 slots, head 3 and tail 0 become head 0 and tail 1, and the oldest
    // point is lost.
    if (head == tail) {
      tail = tail + 1 == ring.size() ? 0 : tail + 1;
      lost = true;
    }
  }
  release(ring[head].box);
  ring[head].box = nullptr;
  return lost;
}

int32_t DynamicGeometry::pointStep(const Math::Vector3& p, const Math::Vector3& d, const Math::Vector3& m,
                                   bool advanced) {
  // The ribbon is width across only if m and d are unit vectors at right angles.
  Math::Vector3 s = Math::cross(m, d) * (width / 2.0f);
  Math::Vector3 left = p + s, right = p - s;
  RibbonPoint& h = ring[head];
  if (!advanced) {
    // Measured before left is overwritten, so v grows by the distance that the left edge moves.
    h.v += (left - h.left).length() / textureLength;
    h.left = left;
    h.right = right;
    h.breakAfter = 0;
    return 0;
  }
  h.left = left;
  h.right = right;
  h.breakAfter = 0;
  if (head != tail && !ring[previousIndex(head)].breakAfter) {
    const RibbonPoint& prev = ring[previousIndex(head)];
    float a = prev.v + (left - prev.left).length() / textureLength;
    h.v = a;
    // Past 31 the strip ends here and a copy of the point starts the next one, with v lowered by a
    // whole multiple of 62 so that the pattern carries on: 31.5 becomes -30.5 and 100 becomes -24.
    if (a <= 31.0f) return 1;
    h.breakAfter = 1;
    int32_t split = head;
    advanceHead();
    RibbonPoint& copy = ring[head];
    copy.left = ring[split].left;
    copy.right = ring[split].right;
    copy.box = ring[split].box;
    if (copy.box) ++copy.box->references;
    copy.v = a - 62.0f * std::ceil((a - 31.0f) / 62.0f);
    copy.breakAfter = 0;
    return 2;
  }
  h.v = -31.0f;
  return 1;
}

void DynamicGeometry::addPoint(const Math::Vector3& p, const Math::Vector3& d, const Math::Vector3& m,
                               int32_t spacing) {
  bool newBox = false;
  // The choice is made before anything changes, so a point dropped below for want of a box leaves
  // the ring as it was.
  bool advance = decideAdvance(p, spacing, newBox);
  DynamicBoundingBox* box = nullptr;
  if (!fade) {
    DynamicBoundingBox* previous = head >= 0 ? ring[head].box : nullptr;
    box = previous;
    if (newBox) {
      // With the pool empty the previous box, if there is one, goes on and grows over the new
      // strip.
      if (DynamicBoundingBox* fresh = takeBox()) {
        fresh->bounds.setEmpty();
        box = fresh;
      }
    }
    if (!box) {
      // Nothing to cover the point with: it is dropped and the run goes on.
      Pool& pl = pool();
      if (!pl.reported) {
        pl.reported = true;
        ee::consolePrintf("NULL Dynamic Bounding Box for list of size %d\n", count() + 1);
        ee::consolePrintf("Recovered by rejecting Dynamic Geometry point\n");
        LOG_MESSAGE(LOG_WARNING, "DynamicGeometry::allocator: all " << kPoolBoxes
                                                                    << " boxes are in use; ribbon points are dropped");
      }
      return;
    }
  }
  if (advance) {
    last = p;
    advanceHead();
  }
  if (box) {
    ring[head].box = box;
    box->bounds.add(p);
    // A moved head is already counted, so only a new slot adds a reference. The box is in place
    // before pointStep, which may copy it into a second slot with a reference of its own.
    if (advance) ++box->references;
    int32_t* r = box->cellRange;
    if (World* world = World::getWorld())
      world->queryCells(box->bounds, false, r[0], r[1], r[2], r[3]);
    else
      r[0] = r[1] = r[2] = r[3] = 0;
  }
  pointStep(p, d, m, advance);
}

void DynamicGeometry::breakRibbon() {
  if (head >= 0) ring[head].breakAfter = 1;
}

void DynamicGeometry::clear() {
  if (head >= 0) {
    for (int32_t i = tail;; i = i + 1 == ring.size() ? 0 : i + 1) {
      release(ring[i].box);
      ring[i].box = nullptr;
      if (i == head) break;
    }
  }
  head = tail = -1;
}

void DynamicGeometry::applyState(Lumo::RenderState& rs) const {
  if (texture) {
    rs.setTexturing(1);
    texture->bind(rs);
    rs.setBlending(1);
    rs.setAlphaTestEnable(0);
  } else {
    rs.setTexturing(0);
    rs.setBlending(0);
  }
}

void DynamicGeometry::draw(Lumo::RenderState& rs) {
  // Equal for an empty ribbon, where both are -1, and for a single point, which makes no triangle.
  if (head == tail) return;
  applyState(rs);
  const float grey = texture ? 1.0f : 0.0f;
  if (!fade) Im::color4f(rs, grey, grey, grey, 1.0f);
  const int32_t k = count();
  const int32_t q = fadePoints < k ? fadePoints : k;
  // Alpha climbs in two ramps from the tail: with 10 points, fadePoints 4, fadeCutoff 0.2 and
  // maxAlpha 1, the first 6 add 0.2 / 6 each to reach 0.2 and the last 4 add 0.2 each to reach 1.
  const float earlyStep = k == q ? 0.0f : fadeCutoff / float(k - q);
  const float lateStep = q > 0 ? (maxAlpha - fadeCutoff) / float(q) : 0.0f;
  float alpha = 0.0f;
  const World* world = fade ? nullptr : World::getWorld();
  const DynamicBoundingBox* tested = nullptr;
  bool visible = true;
  Im::begin(rs, Im::TRIANGLE_STRIP);
  for (int32_t i = tail, n = 0;; i = i + 1 == ring.size() ? 0 : i + 1, ++n) {
    const RibbonPoint& pt = ring[i];
    if (fade) {
      alpha += n < k - q ? earlyStep : lateStep;
      Im::color4f(rs, grey, grey, grey, i == head ? maxAlpha : alpha);
    }
    if (i == head) {
      emit(rs, pt);
      break;
    }
    if (!fade && (n == 0 || pt.box != tested)) {
      tested = pt.box;
      visible = boxVisible(pt.box, world);
    }
    // A ribbon changes its box only after a break, so whole strips are skipped; the head, emitted
    // above in any case, then stands alone and makes no triangle.
    if (!fade && !visible) continue;
    emit(rs, pt);
    if (pt.breakAfter) {
      Im::end(rs);
      Im::begin(rs, Im::TRIANGLE_STRIP);
    }
  }
  Im::end(rs);
}

void DynamicGeometry::drawAll(Lumo::RenderState& rs) {
  MatrixStack& model = *rs.transformStack->model;
  model.load(Math::Matrix4::identity);
  model.markChanged();
  rs.transformStack->modelViewChanged();
  rs.setDepthWrite(0);
  Im::State& im = Im::state();
  // Vertices of neighbouring ribbons with the same texture gather into one batch, flushed before a
  // ribbon with another texture changes the state.
  im.flushAtEnd = false;
  const Texture* previous = nullptr;
  for (DynamicGeometry* g : list()) {
    if (g->texture != previous) Im::flush(rs);
    previous = g->texture;
    g->draw(rs);
  }
  Im::flush(rs);
  im.flushAtEnd = true;
  rs.setDepthWrite(1);
}

// Textures A B A C B become A A B B C, which leaves drawAll fewer changes to flush at.
void DynamicGeometry::sortByTexture() {
  Array<DynamicGeometry*>& all = list();
  for (int32_t i = 0; i < all.size(); ++i) {
    // Pull the later ribbons of this texture up behind it, keeping order.
    int32_t end = i + 1;
    for (int32_t j = i + 1; j < all.size(); ++j) {
      if (all[j]->texture != all[i]->texture) continue;
      DynamicGeometry* g = all[j];
      for (int32_t k = j; k > end; --k) all[k] = all[k - 1];
      all[end++] = g;
    }
    i = end - 1;
  }
}

// The fading ribbon.

Array<FadeColourTable*>& FadingDynamicGeometry::tables() {
  // Fading ribbons with equal settings share a table, so no single ribbon may change or free one.
  static Array<FadeColourTable*> all;
  return all;
}

FadingDynamicGeometry::FadingDynamicGeometry(int32_t n) : DynamicGeometry(n) {
  for (int32_t p = 0; p < 2; ++p) {
    vertexPositions[p].reserve(2 * n);
    vertexPositions[p].setSize(2 * n);
    vertexTexCoords[p].reserve(2 * n);
    vertexTexCoords[p].setSize(2 * n);
    for (Math::Vector4& v : vertexPositions[p]) v = Math::Vector4(0.0f, 0.0f, 0.0f, 1.0f);
    for (Math::Vector4& v : vertexTexCoords[p]) v = Math::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
  }
  stripLengths.reserve(8);
  lookUpColours();
}

FadingDynamicGeometry::~FadingDynamicGeometry() {
  for (int32_t p = 0; p < 2; ++p) {
    vertexPositions[p].release();
    vertexTexCoords[p].release();
  }
  stripLengths.release();
}

void FadingDynamicGeometry::setFade(int32_t on) {
  DynamicGeometry::setFade(on);
  // The table is looked up again at the next addPoint, not in draw.
  coloursCurrent = 0;
}
void FadingDynamicGeometry::setMaxAlpha(float a) {
  DynamicGeometry::setMaxAlpha(a);
  coloursCurrent = 0;
}
void FadingDynamicGeometry::setFadeCutoff(float a) {
  DynamicGeometry::setFadeCutoff(a);
  coloursCurrent = 0;
}
void FadingDynamicGeometry::setFadePoints(int32_t n) {
  DynamicGeometry::setFadePoints(n);
  coloursCurrent = 0;
}

void FadingDynamicGeometry::clear() {
  DynamicGeometry::clear();
  stripLengths.clear();
  pendingParity = -1;
  pendingCount = 0;
}

// A point is written only to the vertex set of the current parity. Once parity has flipped, this
// copies the newest pendingCount points from the other set, which addPoint and draw both need
// before they use this one.
void FadingDynamicGeometry::copyPending() {
  if (pendingParity != parity) return;
  const int32_t other = parity ^ 1;
  for (int32_t k = 0, i = head; k < pendingCount && i >= 0; ++k, i = previousIndex(i))
    for (int32_t side = 0; side < 2; ++side) {
      vertexPositions[parity][2 * i + side] = vertexPositions[other][2 * i + side];
      vertexTexCoords[parity][2 * i + side] = vertexTexCoords[other][2 * i + side];
    }
  pendingParity = -1;
  pendingCount = 0;
}

void FadingDynamicGeometry::writeEntry(int32_t i) {
  const RibbonPoint& pt = ring[i];
  // Stored in thousandths, which draw undoes with its 0.001 scale: 1.5 is held as 1500.
  vertexPositions[parity][2 * i] = Math::Vector4(pt.left.x * 1000.0f, pt.left.y * 1000.0f, pt.left.z * 1000.0f, 1.0f);
  vertexPositions[parity][2 * i + 1] =
      Math::Vector4(pt.right.x * 1000.0f, pt.right.y * 1000.0f, pt.right.z * 1000.0f, 1.0f);
  vertexTexCoords[parity][2 * i] = Math::Vector4(0.0f, pt.v, 1.0f, 0.0f);
  vertexTexCoords[parity][2 * i + 1] = Math::Vector4(1.0f, pt.v, 1.0f, 0.0f);
}

void FadingDynamicGeometry::addPoint(const Math::Vector3& p, const Math::Vector3& d, const Math::Vector3& m,
                                     int32_t spacing) {
  copyPending();
  bool newBox = false;
  const bool advance = decideAdvance(p, spacing, newBox);
  int32_t lost = 0;
  if (advance) {
    last = p;
    lost += advanceHead() ? 1 : 0;
  }
  const int32_t before = tail;
  const int32_t result = pointStep(p, d, m, advance);
  // pointStep does not report a point lost by its own split, so the moved tail shows it.
  if (result == 2 && tail != before) ++lost;
  writeEntry(head);
  if (result == 2) writeEntry(previousIndex(head));
  // Several points in one frame all still lack from the other parity.
  const int32_t written = result == 2 ? 2 : 1;
  pendingCount = pendingParity == (parity ^ 1) ? pendingCount + written : written;
  if (pendingCount > ring.size()) pendingCount = ring.size();
  pendingParity = parity ^ 1;

  if (advance) {
    // Strip lengths count vertices, two for each point, oldest strip first: with 2 points lost and
    // lengths 2 and 8, the first strip goes and the second falls to 6.
    for (int32_t drop = 2 * lost; drop > 0 && !stripLengths.empty();) {
      int32_t take = drop < stripLengths[0] ? drop : stripLengths[0];
      stripLengths[0] -= take;
      drop -= take;
      if (stripLengths[0] == 0) {
        for (int32_t i = 1; i < stripLengths.size(); ++i) stripLengths[i - 1] = stripLengths[i];
        stripLengths.setSize(stripLengths.size() - 1);
      }
    }
    if (head == tail || ring[previousIndex(head)].breakAfter || stripLengths.empty()) stripLengths.append(0);
    stripLengths[stripLengths.size() - 1] += 2;
    // After a split the last strip holds the copy, and the point that ended the strip before is
    // counted there.
    if (result == 2 && stripLengths.size() >= 2) stripLengths[stripLengths.size() - 2] += 2;
  }
  // A table made before the texture was set has the wrong grey.
  if (!coloursCurrent || colourTable->grey != (texture ? 128u : 0u)) lookUpColours();
}

void FadingDynamicGeometry::lookUpColours() {
  const int32_t n = ring.size();
  // Two colours for each point, rounded up to a multiple of 4: 5 points need 10 and get 12. The
  // surplus stays at alpha 0.
  const int32_t c = (2 * n + 3) / 4 * 4;
  const uint32_t grey = texture ? 128 : 0;
  coloursCurrent = 1;
  for (FadeColourTable* t : tables())
    if (t->maxAlpha == maxAlpha && t->fadeCutoff == fadeCutoff && t->fadePoints == fadePoints &&
        t->colours.size() == c && t->grey == grey) {
      colourTable = t;
      return;
    }
  auto* t = new FadeColourTable();
  t->maxAlpha = maxAlpha;
  t->fadeCutoff = fadeCutoff;
  t->fadePoints = fadePoints;
  t->colours.reserve(c);
  t->colours.setSize(c);
  t->grey = grey;
  const int32_t q = fadePoints < n ? fadePoints : n;
  const float earlyStep = n == q ? 0.0f : fadeCutoff / float(n - q);
  const float lateStep = (maxAlpha - fadeCutoff) / float(q);
  float sum = 0.0f;
  for (int32_t k = 0; k < c; ++k) t->colours[k] = packColour(grey, 0);
  for (int32_t k = 0; k < n; ++k) {
    sum += k < n - q ? earlyStep : lateStep;
    const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>(sum * 128.0f));
    t->colours[2 * k] = t->colours[2 * k + 1] = packColour(grey, alpha);
  }
  tables().append(t);
  colourTable = t;
}

void FadingDynamicGeometry::draw(Lumo::RenderState& rs) {
  copyPending();
  if (head == tail) return;
  applyState(rs);
  MatrixStack& model = *rs.transformStack->model;
  Math::Matrix4 scale = Math::Matrix4::identity;
  scale.setScale(Math::Vector3(0.001f, 0.001f, 0.001f));
  model.push(scale);
  model.markChanged();
  const int32_t n = ring.size(), points = count();
  const bool full = points == n;
  // Colours are lined up at the newest point. Until the ring is full tail is 0, so 4 points of 10
  // have head 3 and start at colour 12, ending on the last pair, 18 and 19.
  const uint32_t* colours = colourTable->colours.begin() + (full ? 0 : 2 * (n - head - 1));
  Im::drawStrip(rs, stripLengths, 2 * tail, 2 * points, vertexPositions[parity].begin(), true,
                vertexTexCoords[parity].begin(), true, colours, true);
  model.pop();
  model.markChanged();
}

}  // namespace Sceno
