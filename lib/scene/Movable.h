// The scene node of everything that moves or is switched on and off: a
// geometry with a local transform, a parent and children, cached world
// transform and bounds, up to four places in the world grid's cells, a fade
// state and a lighting family.
//
// Bounds are in world units of the movable's frame and carried by
// `worldMatrix`; mesh coordinates are in thousandths and carried by
// `drawMatrix`. Movables live in the console's heap, so that a collision
// query can carry one as its body.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Registered.h"
#include "lib/math/OrientedBox.h"
#include "lib/scene/FamilyData.h"
#include "lib/scene/GridCell.h"

class ImageTexture;
class MatrixStack;
class Painter;
class PointLight;
class MovableBody;

namespace Sceno {

class Headlight;
class Interpolator;
class Movable;

class Movable : public Registered<Movable, Geometry> {
 public:
  static constexpr const char* qzName = "Sceno::Movable";
  static constexpr int qzInitOrder = 1;
  static constexpr int kChainNodes = 4;
  // Depth that stands for the whole tree.
  static constexpr int kWholeTree = 999;

  using ProjectHook = void (*)(Movable& movable, Lumo::RenderState& rs, Texture* texture, Decal* decal);

  Movable();
  ~Movable() override;
  Movable(const Movable&) = delete;
  Movable& operator=(const Movable&) = delete;

  static void* operator new(std::size_t size);
  static void operator delete(void* p);

  Qz::FieldList fields();
  // Refuses a file whose movables do not form trees: a movable that is its
  // own child, a child of two parents, a cycle of children. The offending
  // links are cut, so that `init` still ends.
  static void checkLoaded(QzIn& in);
  // Parents the children (a prop enables all but its fragments), owns the
  // chain nodes, drops the caches and places the tree, queued.
  void init();
  // Geometry's and this level's initialisation again.
  void reinit();

  // Geometry's virtual operations.
  Math::Box* getBBox() override;
  void setBBox(const Math::Box& box) override;
  FamilyData* getFamilyData() override { return familyData; }
  // Inside a zone this physics frame: the family's own group while it blends,
  // else the zone's; otherwise null (the render state's lighting).
  LightGroup* getLightGroup(Lumo::RenderState& rs) override;
  void projectIntoTexture(Lumo::RenderState& rs, Texture* texture, Decal* decal) override {
    if (projectHook)
      projectHook(*this, rs, texture, decal);
    else
      renderShadow(rs, texture, decal);
  }
  // Adds the tree to the frame's drawing, once per drawing pass.
  void draw(Lumo::RenderState& rs) override;
  // Draws the tree at once in a flat colour at the given level (Geometry's).
  void drawSecondary(Lumo::RenderState& rs, int mode, const float* colour) override;
  int isFaded() override { return faded != 0; }
  int getFadeAlpha() override { return fadeAlpha; }

  // The light group of the last zone trigger a world query ran into (null
  // for none): the car step clears it before its wheels' query and gives it
  // to the car's family afterwards.
  static inline LightGroup* groundLightGroup = nullptr;
  // What the zone triggers call: setFamilyLightGroup on this movable.
  void setLightGroup(LightGroup* group) { setFamilyLightGroup(this, group); }

  // Families: every top movable's tree shares one record; a top movable that
  // has none, or one of another root, gets a new one.
  static void initAllFamilies();
  void setFamilyData(FamilyData* family);
  // With a family, the zone group stamped with the physics frame.
  static void setFamilyLightGroup(Movable* movable, LightGroup* group);
  // The family's point lights for this frame: the light group's first, then
  // the nearest in the 3 x 3 cells round the centre under the model matrix.
  void selectPointLights(Lumo::RenderState& rs);
  // Off: no family gets point lights.
  static inline bool movablePointLights = true;

  // Transforms. `queue` defers the cell relink to the next view pass; `depth`
  // is how many levels of children follow.
  void setTransform(const Math::Matrix4& local, bool queue = true, int depth = kWholeTree);
  void setWorldTransform(const Math::Matrix4& world, bool queue = true, int depth = kWholeTree);
  void updateWorldTransform(bool recompute, bool queue, int depth);

  void addChild(Movable* child);
  void removeChild(Movable* child);
  Movable* getChild(int i) const { return i >= 0 && i < children.size() ? children[i] : nullptr; }
  int getChildCount() const { return children.size(); }

  // Links a top movable or a prop into the cells of its world box, unless
  // its placement is suspended.
  void update();
  // The view pass: the decal list's decals, then the relink queue.
  static void updateCellChainsAll(Lumo::RenderState& rs);
  // Once per view for each movable of the decal list: the visibility flag
  // back to drawAlways, then the shadow and the headlight decals given to
  // their receivers (MovableShadows.cpp).
  virtual void updateDecals(Lumo::RenderState& rs);

  // Shadows and headlights. A movable joins the decal list, once, when it
  // gets a shadow texture, a projected shadow or a headlight, and stays.
  // The shadow geometry is hidden; its first mesh's image texture is the blob.
  void setShadowGeometry(Geometry* shadow);
  // The colour is the shadow colour of every projected shadow from now on.
  void setProjectShadowGeometry(bool on, const Math::Vector4& colour);
  // A field of view of pi or more is reported and clamped.
  void setHeadlight(Headlight* light);
  bool isInDecalList() const;
  // The projected shadow's silhouette, seen from the shadow light, into the
  // texture, and the decal's matrix; called by the decal drawing before the
  // decal's first receiver.
  virtual void renderShadow(Lumo::RenderState& rs, Texture* texture, Decal* decal);
  // The scenery around and above the movable into the target (its
  // reflection); no movable is drawn.
  void preRender(Lumo::RenderState& rs, ImageTexture* target);
  // The decal on the level-0 meshes of the statics flagged `receiverBit`
  // whose boxes overlap the box, in the cells the box overlaps.
  static void addDecalToReceivers(Decal* decal, const Math::Box& box, uint32_t receiverBit);
  // The light and camera of projected shadows are chosen once per run; this
  // forgets them (a new run).
  static void resetShadowCamera();

  // The box of the movable and its children in its own frame.
  const Math::Box& computeTreeBBox();
  const Math::OrientedBox& getWorldBounds();

  // 1 when the box may be in view of the clip-space matrix, else 0; on VU0
  // with Math::Box::useVu0.
  static int boxInView(const Math::Box& box, const Math::Matrix4& m);
  // The same test in software.
  static int boxInViewSoftware(const Math::Box& box, const Math::Matrix4& m);

  void setFaded(uint8_t value, bool recursive);
  void setFadeAlpha(uint8_t alpha, bool recursive);

  void setEnabled(bool on);
  bool isAnimated() const { return animated != 0; }
  bool hasAnimatedAncestor() const;
  bool familyHasFragments() const;
  bool isFragmentOfSameFamily(const Movable* other) const;

  // A deep copy of the tree; meshes that shared a painter share its clone.
  // The copy keeps the original's name, so `find` by name gives the first;
  // it has no animators and no family until the next initAllFamilies.
  Movable* clone();
  // Every movable's caches stale, every family's lighting never updated.
  static void resetAll();

  static Array<Movable*>& getAllMovables() { return allMovables; }
  // Rebuilt by initAllFamilies.
  static Array<Movable*>& getTopMovables() { return topMovables; }
  static Movable* getRelinkQueue() { return relinkHead; }
  // The movable of a cell chain's node.
  static Movable* ownerOf(const MovableChainNode* node) { return node ? node->movable : nullptr; }
  // Cells the movable is linked into, at most kChainNodes.
  int linkedCellCount() const;

  // A switch for the static pass of the pre-render: no movable draws.
  static inline bool movableDrawingSuppressed = false;

  int32_t passStamp = -1;
  // The order in which the movables were made (the files' order, then clones):
  // the order of the cells' chains.
  const uint32_t madeIndex = nextMadeIndex++;
  PointersArray<Movable> children;
  uint8_t topMovable = 1;
  uint8_t enabled = 0;
  uint8_t drawAlways = 0;
  uint8_t excludeFromBounds = 0;
  uint8_t projectShadow = 0;
  uint8_t noShadow = 0;
  uint8_t cullToView = 0;
  // While set, update leaves the cell links as they are (a car hidden or
  // seen from inside).
  uint8_t placementSuspended = 0;
  Texture* shadowTexture = nullptr;
  Headlight* headlight = nullptr;
  FamilyData* familyData = nullptr;
  Movable* parent = nullptr;
  Interpolator* animators = nullptr;
  uint8_t animated = 0;
  uint8_t prop = 0;
  uint8_t fragment = 0;
  float mass = -1.0f;
  // The race world's body that moves this node (its init records itself);
  // null for scenery. A clone has none.
  MovableBody* ownerBody = nullptr;
  // x0, z0, x1, z1 of the last cell query.
  int16_t cellRange[4] = {-1, -1, -1, -1};
  MovableChainNode chainNodes[kChainNodes];
  uint8_t faded = 0;
  uint8_t drawnThisFrame = 0;
  // 0 to 128, 128 opaque.
  uint8_t fadeAlpha = 128;
  // The only view in which the cells' pass draws the movable; null: every view.
  const void* onlyInView = nullptr;
  Math::Box treeBox;
  Math::Box worldBox;
  Math::OrientedBox worldBounds;
  Math::Matrix4 transformMatrix = Math::Matrix4::identity;
  Math::Matrix4 worldMatrix = Math::Matrix4::identity;
  Math::Vector3 worldPosition;
  Math::Matrix3 worldRotation = Math::Matrix3::identity;
  Math::Matrix4 drawMatrix = Math::Matrix4::identity;
  float boundsBottomLift = 0.0f;
  bool drawMatrixValid = false;
  bool worldBoundsValid = false;
  Movable* relinkNext = nullptr;
  bool queued = false;
  Movable* decalNext = nullptr;
  ProjectHook projectHook = nullptr;

  static inline Movable* decalHead = nullptr;

 private:
  void invalidateBounds();
  void invalidateAncestors();
  void unlinkCells();
  // Every cache of this movable stale, and its ancestors' boxes.
  void staleBounds();
  void setWorldParts();
  // The draw matrix brought up to date and pushed on the model stack.
  MatrixStack& pushDrawMatrix(Lumo::RenderState& rs);
  Movable* cloneTree(Array<Painter*>& from, Array<Painter*>& to);

  bool overflowLogged_ = false;

  static inline Array<Movable*> allMovables;
  static inline Array<Movable*> topMovables;
  static inline Movable* relinkHead = nullptr;
  static inline uint32_t nextMadeIndex = 0;
};

// Debug switches, both on at start.
inline int32_t shadowsEnabled = 1;
inline int32_t headlightsEnabled = 1;
// The colour of the projected shadows.
inline Math::Vector4 shadowColor{0.0f, 0.0f, 0.0f, 0.5f};

}  // namespace Sceno
