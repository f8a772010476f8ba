/*
 * Keeps a tree of drawable nodes with local and world transforms, cached bounds and links into the
 * world's grid cells. A transform change goes through updateWorldTransform, which recomputes world
 * matrices down the tree, marks bounds stale up it and relinks top movables and props, at once or
 * through the list that updateCellChainsAll empties. Bounds are rebuilt only when asked for, so
 * code that changes a box, a matrix or the children has to mark the caches stale. checkLoaded
 * turns the children lists of a file into proper trees, which the recursive methods rely on to
 * end.
 */
#include "lib/scene/Movable.h"

#include <cstring>

#include "console/ee/Heap.h"
#include "console/vu/Macro.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"

namespace Sceno {

namespace {

// Applied to the axes of the draw matrix but not to its translation: a vertex at 2500 along an
// axis is drawn 2.5 units from the movable's position, if the world matrix is unscaled.
constexpr float kDrawScale = 0.001f;

}  // namespace

// The heap is asked for the class's own alignment because boxInView loads box and matrix members
// as whole quadwords. Memory from here has to go back through the matching operator delete.
void* Movable::operator new(std::size_t size) {
  void* p = ee::heapMemalign(alignof(Movable), size);
  if (!p) FATAL_ERROR("Movable: out of heap for a movable of %d bytes", static_cast<int>(size));
  return p;
}

void Movable::operator delete(void* p) { ee::heapFree(p); }

Movable::Movable() {
  const int registered = Base<Movable>::instances.capacity();
  if (allMovables.capacity() < registered) allMovables.reserve(registered);
  allMovables.append(this);
  // A negative radius marks the world bounds as not built; getWorldBounds tests for it.
  worldBounds.radius.x = -1.0f;
  for (MovableChainNode& node : chainNodes) node.movable = this;
}

// Takes the movable out of each list and link that could still lead to it: cells, parent,
// children, the relink and decal lists, and the two global arrays.
Movable::~Movable() {
  unlinkCells();
  // Neither the parent nor the children keep a pointer to this node. Either
  // may have gone first without knowing of it (a clone keeps its original's
  // parent without being its child; a file's children list may disagree
  // with a child's parent), so only living nodes are touched.
  auto alive = [](const Movable* m) {
    for (const Movable* other : allMovables)
      if (other == m) return true;
    return false;
  };
  if (parent && alive(parent)) parent->removeChild(this);
  for (Movable* child : children)
    if (child && alive(child) && child->parent == this) {
      child->parent = nullptr;
      child->topMovable = 1;
    }
  children.setSize(0);
  // `at` points to the link rather than the node, so removing the head needs no special case. A
  // node left here would be followed by updateCellChainsAll after it was freed.
  for (Movable** at = &relinkHead; *at; at = &(*at)->relinkNext)
    if (*at == this) {
      *at = relinkNext;
      break;
    }
  for (Movable** at = &decalHead; *at; at = &(*at)->decalNext)
    if (*at == this) {
      *at = decalNext;
      break;
    }
  for (Array<Movable*>* list : {&allMovables, &topMovables}) {
    int kept = 0;
    for (int i = 0; i < list->size(); ++i)
      if ((*list)[i] != this) (*list)[kept++] = (*list)[i];
    list->setSize(kept);
  }
}

Qz::FieldList Movable::fields() {
  return {Qz::field("transformMatrix", &transformMatrix), Qz::field("topMovable", &topMovable),
          Qz::field("enabled", &enabled),
          Qz::field("drawAlways", &drawAlways),
          Qz::field("animated", &animated),
          Qz::field("prop", &prop),
          Qz::field("fragment", &fragment),
          Qz::field("mass", &mass),
          Qz::field("children", &children)};
}

// Makes sure that each loaded movable has at most one parent in the file and that no chain of
// parents closes on itself. The first pass records which children list claims each movable and
// empties slots that break the rule; the second walks up the claims to find cycles. The recursive
// methods would never come to an end on a cycle.
void Movable::checkLoaded(QzIn& in) {
  rt::vector<Movable*> file;
  Base<Movable>::forEachSinceSnapshot([&file](Movable* m) { file.push_back(m); });
  // Where each movable stands in the file's list (looked up, never walked).
  rt::map<const Movable*, int> position;
  for (int i = 0; i < static_cast<int>(file.size()); ++i) position[file[i]] = i;
  auto name = [](const Movable* m) { return m->getName() ? m->getName() : ""; };
  // The movable whose children list claims each one, and where.
  struct Claim {
    int parent = -1;
    int slot = -1;
  };
  rt::vector<Claim> claims(file.size());
  for (int i = 0; i < static_cast<int>(file.size()); ++i) {
    Movable* m = file[i];
    for (int k = 0; k < m->children.size(); ++k) {
      auto found = position.find(m->children[k]);
      if (found == position.end()) continue;
      Claim& claim = claims[static_cast<std::size_t>(found->second)];
      if (found->second == i) {
        in.fault("movable '%s' is its own child", name(m));
      } else if (claim.parent >= 0) {
        // The first claim in file order wins: if A and then B both list C, A keeps it and B's slot
        // becomes null. A parent that lists the same child twice loses the second entry in the
        // same way.
        in.fault("movable '%s' is a child of both '%s' and '%s'", name(m->children[k]),
                 name(file[static_cast<std::size_t>(claim.parent)]), name(m));
      } else {
        claim = {i, k};
        continue;
      }
      // The slot is emptied, not removed, so the slot numbers already stored in `claims` stay
      // right. Code that walks children therefore has to expect null entries.
      m->children[k] = nullptr;
    }
  }
  // Every movable has one parent at most now: a walk up from each one either
  // ends or comes back to a movable of its own walk.
  enum : uint8_t { kUnseen, kOnWalk, kDone };
  // A walk stops at any movable seen before, so each one is stepped through once however many
  // walks lead to it.
  rt::vector<uint8_t> state(file.size(), kUnseen);
  rt::vector<std::size_t> walk;
  for (std::size_t start = 0; start < file.size(); ++start) {
    walk.clear();
    std::size_t at = start;
    while (state[at] == kUnseen) {
      state[at] = kOnWalk;
      walk.push_back(at);
      if (claims[at].parent < 0) break;
      at = static_cast<std::size_t>(claims[at].parent);
    }
    // Stopping on a movable of this same walk means a cycle, unless it is a root, which ends its
    // walk while still marked kOnWalk. If A and B are each other's child, the walk A, B, A stops
    // at A; A leaves B's children and becomes the root, with B still below it.
    if (state[at] == kOnWalk && claims[at].parent >= 0) {
      // A cycle through `at`: named child first, up to eight of them.
      rt::string names;
      std::size_t c = at;
      int listed = 0;
      do {
        if (listed == 8) {
          names += ", ...";
          break;
        }
        names += listed++ ? ", '" : "'";
        names += name(file[c]);
        names += "'";
        c = static_cast<std::size_t>(claims[c].parent);
      } while (c != at);
      in.fault("movables %s are each a child of the next, the last of the first", names.c_str());
      Claim& cut = claims[at];
      file[static_cast<std::size_t>(cut.parent)]->children[cut.slot] = nullptr;
      cut = {};
    }
    for (std::size_t w : walk) state[w] = kDone;
  }
}

void Movable::init() {
  for (Movable* child : children) {
    if (!child) continue;
    child->parent = this;
    // The fragments of a prop start disabled and its other children enabled.
    if (prop) child->setEnabled(!child->fragment);
  }
  for (MovableChainNode& node : chainNodes) node.movable = this;
  boundsBottomLift = 0.0f;
  drawMatrixValid = false;
  worldBoundsValid = false;
  invalidateBounds();
  // Movables can be initialised in any order: whichever of parent and child comes last computes
  // the child's matrix with the parent link in place. Cell links are only queued here.
  updateWorldTransform(true, true, kWholeTree);
  animators = nullptr;
}

void Movable::reinit() {
  Geometry::init();
  init();
}

void Movable::invalidateBounds() {
  treeBox.setEmpty();
  worldBox.setEmpty();
  worldBounds.radius.x = -1.0f;
}

// An ancestor's tree box contains this movable's box, so a change here makes the boxes stale all
// the way up.
void Movable::invalidateAncestors() {
  for (Movable* p = parent; p; p = p->parent) p->invalidateBounds();
}

// Bounds

const Math::Box& Movable::computeTreeBBox() {
  // Merges the children's boxes, each carried by its local transform into this movable's space.
  // `part` is a copy, so the child's own cache stays in the child's space. Animated and excluded
  // children are left out. If this movable has no valid box, the first valid child box is taken
  // over whole: adding to an empty box is avoided.
  if (treeBox.isValid()) return treeBox;
  treeBox = bbox;
  for (int i = children.size() - 1; i >= 0; --i) {
    Movable* child = children[i];
    if (!child || child->animated || child->excludeFromBounds) continue;
    Math::Box part = child->computeTreeBBox();
    part.transform(child->transformMatrix);
    if (!part.isValid()) continue;
    if (treeBox.isValid())
      treeBox.add(part);
    else
      treeBox = part;
  }
  return treeBox;
}

Math::Box* Movable::getBBox() {
  if (!worldBox.isValid()) {
    worldBox = computeTreeBBox();
    worldBox.transform(worldMatrix);
  }
  return &worldBox;
}

void Movable::setBBox(const Math::Box& box) {
  bbox = box;
  invalidateBounds();
  invalidateAncestors();
}

const Math::OrientedBox& Movable::getWorldBounds() {
  if (worldBounds.getRadius() < 0.0f) {
    const Math::Box& box = computeTreeBBox();
    Math::Vector3 lo = box.min, hi = box.max;
    for (int a = 0; a < 3; ++a) {
      // The length of a matrix axis is the scale along it. The extents take the scale here, so the
      // transform applied further down must carry none.
      const float scale = Math::Vector3(worldMatrix.m[4 * a], worldMatrix.m[4 * a + 1], worldMatrix.m[4 * a + 2]).length();
      lo[a] *= scale;
      hi[a] *= scale;
    }
    Math::Vector3 centre = lo + (hi - lo) * 0.5f;
    // The box is shrunk by 5 per cent, then its bottom is raised while its top stays. A height of
    // 0 to 10 gives centre 5 and half 4.75; a lift of 1 makes them 6 and 3.75, so the bottom moves
    // from 0.25 to 2.25 and the top stays at 9.75. A lift above half.y is ignored, as it would
    // turn the box inside out.
    Math::Vector3 half = (hi - lo) * (0.5f * 0.95f);
    if (boundsBottomLift <= half.y) {
      centre.y += boundsBottomLift;
      half.y -= boundsBottomLift;
    }
    worldBounds.set(centre, Math::Matrix4::identity, half);
    worldBoundsValid = false;
  }
  if (!worldBoundsValid) {
    // The axes carried by a scaled matrix; the extents are scaled already.
    Math::Matrix4 unit = worldMatrix;
    for (int a = 0; a < 3; ++a) {
      Math::Vector3 axis(unit.m[4 * a], unit.m[4 * a + 1], unit.m[4 * a + 2]);
      const float l = axis.length();
      if (l > 0.0f)
        for (int k = 0; k < 3; ++k) unit.m[4 * a + k] /= l;
    }
    worldBounds.setTransform(unit);
    worldBoundsValid = true;
  }
  return worldBounds;
}

// Box routines

int Movable::boxInViewSoftware(const Math::Box& box, const Math::Matrix4& m) {
  // One bit for each clip plane; `common` keeps the planes that every corner so far lies outside
  // of. Corners with 0x01 and 0x05 leave 0x01, and a further one with 0x04 leaves 0, so the box
  // counts as in view. The answer is 0 only if all eight corners are beyond the same plane, so a
  // box past a corner of the view may still give 1.
  uint32_t common = 0x3F;
  for (int k = 0; k < 8; ++k) {
    Math::Vector4 p((k & 1) ? box.min.x : box.max.x, (k & 2) ? box.min.y : box.max.y,
                    (k & 4) ? box.min.z : box.max.z, 1.0f);
    m.transform(p);
    uint32_t bits = 0;
    if (p.x > p.w) bits |= 0x01;
    if (p.x < -p.w) bits |= 0x02;
    if (p.y > p.w) bits |= 0x04;
    if (p.y < -p.w) bits |= 0x08;
    if (p.z > p.w) bits |= 0x10;
    if (p.z < -p.w) bits |= 0x20;
    common &= bits;
    if (common == 0) return 1;
  }
  return 0;
}

int Movable::boxInView(const Math::Box& box, const Math::Matrix4& m) {
  if (!Math::Box::useVu0) return boxInViewSoftware(box, m);
  // The loads move whole quadwords, so the box and the matrix have to be 16-byte aligned, and the
  // cull microprogram has to be in VU0 before this runs.
  vu::macro::lqc2(1, &box.min);
  vu::macro::lqc2(2, &box.max);
  for (int r = 0; r < 4; ++r) vu::macro::lqc2(3 + r, &m.m[4 * r]);
  vu::macro::ctc2(1, 7);
  vu::macro::vcallms(Lumo::Vu0Program::kBoxCull);
  return static_cast<int>(vu::macro::cfc2i(1));
}

// Transforms

void Movable::setWorldParts() {
  // Has to follow every write to worldMatrix, since position, rotation and the two flags are
  // derived from it. worldRotation keeps any scale the matrix has.
  worldPosition.set(worldMatrix.m[12], worldMatrix.m[13], worldMatrix.m[14]);
  std::memcpy(worldRotation.m, worldMatrix.m, sizeof worldRotation.m);
  for (int c = 0; c < 3; ++c) worldRotation.m[4 * c + 3] = 0.0f;
  drawMatrixValid = false;
  worldBoundsValid = false;
}

void Movable::setTransform(const Math::Matrix4& local, bool queue, int depth) {
  transformMatrix = local;
  updateWorldTransform(true, queue, depth);
}

void Movable::setWorldTransform(const Math::Matrix4& world, bool queue, int depth) {
  // transformMatrix is left as it was, so the next recompute, for instance when the parent moves,
  // replaces this matrix with one made from the local transform.
  worldMatrix = world;
  setWorldParts();
  updateWorldTransform(false, queue, depth);
}

void Movable::updateWorldTransform(bool recompute, bool queue, int depth) {
  if (recompute) {
    if (parent)
      worldMatrix.setProduct(parent->worldMatrix, transformMatrix);
    else
      worldMatrix = transformMatrix;
    setWorldParts();
  }
  // The movable's own treeBox stays: it is in local space and a move does not change it. The
  // ancestors' tree boxes hold this one at its old place and are cleared.
  worldBox.setEmpty();
  worldBounds.radius.x = -1.0f;
  invalidateAncestors();
  // A depth of 0 leaves the children's world matrices as they are; each level passes on one less.
  if (depth > 0)
    for (int i = children.size() - 1; i >= 0; --i)
      if (children[i]) children[i]->updateWorldTransform(true, queue, depth - 1);
  if ((topMovable || prop) && enabled) {
    if (!queue) {
      update();
    } else if (!queued) {
      // The `queued` flag keeps a movable from entering the list twice, which would overwrite its
      // relinkNext and break the chain.
      relinkNext = relinkHead;
      relinkHead = this;
      queued = true;
    }
  }
}

// Children

void Movable::staleBounds() {
  invalidateBounds();
  invalidateAncestors();
  drawMatrixValid = false;
  worldBoundsValid = false;
}

void Movable::addChild(Movable* child) {
  if (!child) return;
  // Cells hold top movables and props, so a top movable gives up its links on becoming a child. A
  // child that already has a parent has to be removed from it first: the old list is not searched
  // here.
  if (child->topMovable) child->unlinkCells();
  if (children.size() == children.capacity())
    children.reserve(children.capacity() < 8 ? 8 : children.capacity() + children.capacity() / 2);
  children.append(child);
  child->topMovable = 0;
  child->parent = this;
  staleBounds();
}

void Movable::removeChild(Movable* child) {
  int at = -1;
  for (int i = 0; i < children.size(); ++i)
    if (children[i] == child) {
      at = i;
      break;
    }
  // A movable that is not in the list is left untouched, which lets the destructor call this for a
  // clone that its parent never listed.
  if (at < 0) return;
  for (int i = at + 1; i < children.size(); ++i) children[i - 1] = children[i];
  children.setSize(children.size() - 1);
  // transformMatrix is still relative to the old parent, but without a parent the next recompute
  // takes it as the world transform.
  child->topMovable = 1;
  child->parent = nullptr;
  staleBounds();
}

// Cells

void Movable::unlinkCells() {
  // Every node: a cell that went away has unlinked its own.
  for (MovableChainNode& node : chainNodes) {
    // A null `previous` means the node is not in a chain. Linked nodes always have one, so no cell
    // has to be looked up to take them out.
    if (!node.previous) continue;
    node.previous->next = node.next;
    if (node.next) node.next->previous = node.previous;
    node.previous = node.next = nullptr;
  }
}

int Movable::linkedCellCount() const {
  int n = 0;
  for (const MovableChainNode& node : chainNodes) n += node.previous ? 1 : 0;
  return n;
}

// Links the movable into the grid cells its world box covers, when that range of cells has
// changed. An invalid box keeps the range 0 to -1, which unlinks the old cells and links none.
void Movable::update() {
  if (!(topMovable || prop) || !enabled || placementSuspended) return;
  World* world = World::getWorld();
  if (!world) return;
  const Math::Box& box = *getBBox();
  int32_t x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  if (box.isValid()) {
    world->getCellCoords(box.min, x0, z0);
    world->getCellCoords(box.max, x1, z1);
  }
  // Beyond the grid by more than a cell count is as good as anywhere beyond it.
  const auto clampTo = [](int32_t v, int32_t n) {
    // With 64 cells, -500 becomes -1 and 900 becomes 64. This keeps the range within int16_t and
    // the loops short, and moving about far outside the grid causes no relinking.
    return static_cast<int16_t>(v < -1 ? -1 : (v > n ? n : v));
  };
  const int16_t range[4] = {clampTo(x0, world->getCellsX()), clampTo(z0, world->getCellsZ()),
                            clampTo(x1, world->getCellsX()), clampTo(z1, world->getCellsZ())};
  if (std::memcmp(range, cellRange, sizeof range) == 0) return;
  unlinkCells();
  std::memcpy(cellRange, range, sizeof range);
  if (range[2] < range[0]) return;
  int used = 0;
  for (int x = range[0]; x <= range[2]; ++x)
    for (int z = range[1]; z <= range[3]; ++z) {
      GridCell* cell = world->getCellAt(x, z);
      if (!cell) continue;
      // The range is already stored, so a movable too large for its nodes keeps the first cells
      // and is not tried again until its range changes. The message comes once per movable.
      if (used == kChainNodes) {
        if (!overflowLogged_) {
          LOG_MESSAGE(LOG_INFO1, "Movable '" << (getName() ? getName() : "") << "' spans more than "
                                             << kChainNodes << " cells; it is linked into the first "
                                             << kChainNodes);
          overflowLogged_ = true;
        }
        return;
      }
      cell->insertMovable(&chainNodes[used++]);
    }
}

void Movable::updateCellChainsAll(Lumo::RenderState& rs) {
  for (Movable* m = decalHead; m; m = m->decalNext) m->updateDecals(rs);
  // The list is detached first and each movable unmarked before its update, so one queued again
  // meanwhile goes into a fresh list for the next call.
  Movable* m = relinkHead;
  relinkHead = nullptr;
  while (m) {
    Movable* next = m->relinkNext;
    m->relinkNext = nullptr;
    m->queued = false;
    m->update();
    m = next;
  }
}

void Movable::setEnabled(bool on) {
  enabled = on ? 1 : 0;
  // Switching off leaves the cell links in place, since update returns at once; draw skips a
  // disabled top movable instead.
  update();
}

// Drawing

MatrixStack& Movable::pushDrawMatrix(Lumo::RenderState& rs) {
  if (!drawMatrixValid) {
    drawMatrix = worldMatrix;
    for (int i = 0; i < 12; ++i) drawMatrix.m[i] *= kDrawScale;
    drawMatrixValid = true;
  }
  MatrixStack& model = *rs.transformStack->model;
  // The caller has to pop this matrix and mark the stack changed again once its own geometry is
  // drawn.
  model.push(drawMatrix);
  model.markChanged();
  return model;
}

void Movable::draw(Lumo::RenderState& rs) {
  if (movableDrawingSuppressed || (topMovable && !enabled) || passStamp == frameGlobals.passCounter ||
      isHidden())
    return;
  // A movable linked into several cells is reached several times in a pass; the stamp lets the
  // first visit alone go on. It is set before the view test, so a culled movable is not tested
  // again either.
  passStamp = frameGlobals.passCounter;
  if (cullToView && !boxInView(*getBBox(), rs.transformStack->getViewProjection())) return;
  drawnThisFrame = 1;
  MatrixStack& model = pushDrawMatrix(rs);
  if (topMovable && !animated) selectPointLights(rs);
  if (animators) animators->evaluateForDraw(frameGlobals.time);
  Geometry::draw(rs);
  // Popped before the children are drawn, because each pushes a matrix made from its own world
  // matrix, which already includes the parent's.
  model.pop();
  model.markChanged();
  for (Movable* child : children)
    if (child) child->draw(rs);
}

void Movable::drawSecondary(Lumo::RenderState& rs, int mode, const float* colour) {
  // Unlike draw, this neither reads nor sets the pass stamp and tests no box, so each call draws
  // the subtree again.
  if ((topMovable && !enabled) || isHidden()) return;
  MatrixStack& model = pushDrawMatrix(rs);
  // Drawn at once, outside the drawing lists: VU1 gets this level's matrix,
  // and the next recorded draw sends its own again.
  rs.appendVu1(4, rs.transformStack->getModelViewProjection().m, 4);
  rs.transformStack->setModelRecord(nullptr);
  Geometry::drawSecondary(rs, mode, colour);
  model.pop();
  model.markChanged();
  for (int i = children.size() - 1; i >= 0; --i)
    if (children[i]) children[i]->drawSecondary(rs, mode, colour);
}

// Fades and families

void Movable::setFaded(uint8_t value, bool recursive) {
  faded = value;
  if (recursive)
    for (Movable* child : children)
      if (child) child->setFaded(value, true);
}

void Movable::setFadeAlpha(uint8_t alpha, bool recursive) {
  fadeAlpha = alpha;
  if (recursive)
    for (Movable* child : children)
      if (child) child->setFadeAlpha(alpha, true);
}

bool Movable::hasAnimatedAncestor() const {
  for (const Movable* p = parent; p; p = p->parent)
    if (p->animated) return true;
  return false;
}

bool Movable::familyHasFragments() const {
  // Looks among the direct children of the family's root only; a fragment itself gets false.
  if (fragment || !familyData || !familyData->root) return false;
  for (const Movable* child : familyData->root->children)
    if (child && child != this && child->fragment) return true;
  return false;
}

bool Movable::isFragmentOfSameFamily(const Movable* other) const {
  return fragment && other && familyData && other->familyData && familyData->root == other->familyData->root;
}

// Cloning and reset

Movable* Movable::clone() {
  // Parallel arrays, shared by the whole recursion: from[i] is an original painter and to[i] its
  // copy.
  Array<Painter*> from, to;
  Movable* copy = cloneTree(from, to);
  from.release();
  to.release();
  return copy;
}

Movable* Movable::cloneTree(Array<Painter*>& from, Array<Painter*>& to) {
  auto* c = new Movable();
  c->setName(getName());
  c->lodDistance = lodDistance;
  c->center = center;
  c->flags = flags;
  c->bbox = bbox;
  for (int level = 0; level < kLevels; ++level) {
    c->lod[level].lodNearSquare = lod[level].lodNearSquare;
    c->lod[level].lodFarSquare = lod[level].lodFarSquare;
  }
  c->passStamp = passStamp;
  c->topMovable = topMovable;
  c->enabled = enabled;
  c->drawAlways = drawAlways;
  c->excludeFromBounds = excludeFromBounds;
  c->projectShadow = projectShadow;
  c->noShadow = noShadow;
  c->cullToView = cullToView;
  c->shadowTexture = shadowTexture;
  c->headlight = headlight;
  // The copy of the root keeps the original's parent, so that init computes the same world matrix,
  // but it is not added to that parent's children. Copies further down have their parent replaced
  // in the loop below.
  c->parent = parent;
  c->animated = animated;
  c->prop = prop;
  c->fragment = fragment;
  c->mass = mass;
  c->faded = faded;
  c->drawnThisFrame = drawnThisFrame;
  c->fadeAlpha = fadeAlpha;
  c->onlyInView = onlyInView;
  c->treeBox = treeBox;
  c->worldBox = worldBox;
  c->worldBounds = worldBounds;
  c->transformMatrix = transformMatrix;
  c->worldMatrix = worldMatrix;
  c->worldPosition = worldPosition;
  c->worldRotation = worldRotation;
  c->drawMatrix = drawMatrix;
  c->boundsBottomLift = boundsBottomLift;
  c->drawMatrixValid = drawMatrixValid;
  c->worldBoundsValid = worldBoundsValid;
  c->projectHook = projectHook;
  c->children.reserve(children.size() > 0 ? children.size() : 1);
  for (Movable* child : children) {
    // A null slot stays a null slot, so a child has the same index in the copy as in the original.
    Movable* copy = child ? child->cloneTree(from, to) : nullptr;
    if (copy) {
      copy->topMovable = 0;
      copy->parent = c;
    }
    c->children.append(copy);
  }
  c->cloneLods(*this);
  for (int level = 0; level < kLevels; ++level)
    for (DrawTriMesh* mesh : c->lod[level].triMeshes) {
      Painter* painter = mesh ? mesh->getPainter() : nullptr;
      if (!painter) continue;
      Painter* shared = nullptr;
      // A painter met before gives the copy made then: two meshes sharing P, even in different
      // movables of the tree, both end up with the one clone of P and still share it.
      for (int i = 0; i < from.size() && !shared; ++i)
        if (from[i] == painter) shared = to[i];
      if (!shared) {
        shared = painter->clone();
        from.append(painter);
        to.append(shared);
      }
      mesh->setPainter(shared);
    }
  // No animators: interpolators link only into the movables they were loaded
  // for, so a copy keeps the pose it was cloned in until its owner moves it.
  c->init();
  // Copies of the children were appended by their own calls, so they stand before their parent in
  // the list.
  Base<Movable>::instances.append(c);
  return c;
}

void Movable::resetAll() {
  for (Movable* m : allMovables) {
    // Each living movable is visited, so boxes and draw matrices are all rebuilt at their next
    // use. A family's stamp is reset once for each member, to the same value.
    m->staleBounds();
    if (m->familyData) m->familyData->lightingStamp = -1;
  }
}

}  // namespace Sceno
