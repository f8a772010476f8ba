// Ribbons built while the game runs: skid marks and water marks. A ribbon is a
// ring of points, each with a left and a right edge vertex across the
// direction of travel and a texture coordinate `v` that grows with the
// distance along the left edge; the oldest point is overwritten when the ring
// is full.
//
// `DynamicGeometry` draws in immediate mode, vertex by vertex, and keeps
// bounding boxes from a class-wide pool of 409 ("DynamicGeometry::allocator")
// shared by consecutive points, so stretches lying in cells the current pass
// did not draw are skipped. `FadingDynamicGeometry` keeps vertex arrays per
// frame parity and draws the whole ring in one VU1 strip call with an alpha
// ramp (a shared `FadeColourTable`) that fades the old end out.
//
// Texture coordinates stay within +-31: a point whose coordinate would pass 31
// splits into two coincident points, the second starting a new strip with the
// coordinate reduced by a multiple of 62 (the texture repeats in t).
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/math/Box.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"

class Texture;
namespace Lumo {
class RenderState;
}

namespace Sceno {

struct DynamicBoundingBox {
  DynamicBoundingBox* next = nullptr;
  DynamicBoundingBox* previous = nullptr;
  Math::Box bounds;
  // x0, z0, x1, z1: the cells `bounds` overlaps; all 0 off the grid.
  int32_t cellRange[4] = {0, 0, 0, 0};
  int32_t references = 0;
};

struct RibbonPoint {
  Math::Vector3 left;
  Math::Vector3 right;
  DynamicBoundingBox* box = nullptr;
  float v = 0.0f;
  // The strip ends here; the next point starts a new one.
  int32_t breakAfter = 0;
};

// An alpha ramp shared by every fading ribbon with the same parameters; made
// once, it keeps its place for the run. Its grey is 128 (the texture as it
// is) for textured ribbons, 0 for untextured ones.
struct FadeColourTable {
  Array<uint32_t> colours;
  float maxAlpha = 0.0f;
  float fadeCutoff = 0.0f;
  int32_t fadePoints = 0;
  uint32_t grey = 0;
};

class DynamicGeometry {
 public:
  static constexpr int32_t kPoolBytes = 32768;
  static constexpr int32_t kBoxBytes = 80;
  static constexpr int32_t kPoolBoxes = kPoolBytes / kBoxBytes;

  // A ring of n points (at least 2), appended to the class-wide list.
  explicit DynamicGeometry(int32_t n);
  // Releases the boxes and leaves the class-wide list.
  virtual ~DynamicGeometry();
  DynamicGeometry(const DynamicGeometry&) = delete;
  DynamicGeometry& operator=(const DynamicGeometry&) = delete;

  // An image texture is set to repeat in t, not in s.
  void setTexture(Texture* t);
  Texture* getTexture() const { return texture; }

  // A point p moving along d over a surface of normal m; with `spacing` the
  // points lie 0.05 apart instead of 1. Nearer points slide the newest one.
  virtual void addPoint(const Math::Vector3& p, const Math::Vector3& d, const Math::Vector3& m, int32_t spacing);
  virtual void draw(Lumo::RenderState& rs);
  virtual void clear();
  virtual void setFade(int32_t on) { fade = on; }
  virtual void setMaxAlpha(float a) { maxAlpha = a; }
  virtual void setFadeCutoff(float a) { fadeCutoff = a; }
  // At least 1.
  virtual void setFadePoints(int32_t n) { fadePoints = n < 1 ? 1 : n; }

  // The next point starts a new strip.
  void breakRibbon();

  // Every ribbon, grouped so the batch is flushed only when the texture changes.
  static void drawAll(Lumo::RenderState& rs);
  // Makes ribbons of one texture adjacent, in order of first appearance.
  static void sortByTexture();
  static void flipParity() { parity ^= 1; }
  static int32_t getParity() { return parity; }
  static const Array<DynamicGeometry*>& all() { return list(); }
  // Boxes on the free list.
  static int32_t freeBoxes();
  // Every box back on the free list, parity 0, the one-time report re-armed
  // (for a new run; the ribbons must be cleared first).
  static void resetPool();

  int32_t capacity() const { return ring.size(); }
  // Points held: 0 to capacity.
  int32_t count() const;
  const RibbonPoint& point(int32_t index) const { return ring[index]; }
  int32_t getHead() const { return head; }
  int32_t getTail() const { return tail; }

  float width = 0.35f;
  float textureLength = 0.4f;

 protected:
  // Whether the point advances the ring, and whether it wants a new box.
  bool decideAdvance(const Math::Vector3& p, int32_t spacing, bool& newBox) const;
  // The head moves to the next slot, dropping the oldest point when full;
  // true when a point was lost.
  bool advanceHead();
  // Places the head's edges: 0 updated in place, 1 advanced, 2 split.
  int32_t pointStep(const Math::Vector3& p, const Math::Vector3& d, const Math::Vector3& m, bool advanced);
  int32_t previousIndex(int32_t i) const { return i == 0 ? ring.size() - 1 : i - 1; }
  static void release(DynamicBoundingBox* box);
  static DynamicBoundingBox* takeBox();
  static Array<DynamicGeometry*>& list();

  // Texture, blending and alpha test as the ribbons draw.
  void applyState(Lumo::RenderState& rs) const;

  Array<RibbonPoint> ring;
  Math::Vector3 last;
  int32_t head = -1;
  int32_t tail = -1;
  Texture* texture = nullptr;
  int32_t fade = 0;
  float maxAlpha = 0.35f;
  float fadeCutoff = 0.15f;
  int32_t fadePoints = 3;

  static inline int32_t parity = 0;
};

class FadingDynamicGeometry : public DynamicGeometry {
 public:
  // Looks its colour table up at once, and again at the next point once a
  // setter or a texture changed what the table must be.
  explicit FadingDynamicGeometry(int32_t n);
  ~FadingDynamicGeometry() override;

  void addPoint(const Math::Vector3& p, const Math::Vector3& d, const Math::Vector3& m, int32_t spacing) override;
  void draw(Lumo::RenderState& rs) override;
  void clear() override;
  void setFade(int32_t on) override;
  void setMaxAlpha(float a) override;
  void setFadeCutoff(float a) override;
  void setFadePoints(int32_t n) override;

  const Array<int32_t>& getStripLengths() const { return stripLengths; }
  const FadeColourTable* getColourTable() const { return colourTable; }
  const Math::Vector4* positions(int32_t p) const { return vertexPositions[p].begin(); }
  const Math::Vector4* texCoords(int32_t p) const { return vertexTexCoords[p].begin(); }
  // The shared tables, in order of making.
  static const Array<FadeColourTable*>& colourTables() { return tables(); }

 private:
  void copyPending();
  void writeEntry(int32_t index);
  void lookUpColours();
  static Array<FadeColourTable*>& tables();

  Array<Math::Vector4> vertexPositions[2];
  Array<Math::Vector4> vertexTexCoords[2];
  Array<int32_t> stripLengths;
  int32_t pendingParity = -1;
  int32_t pendingCount = 0;
  int32_t coloursCurrent = 1;
  FadeColourTable* colourTable = nullptr;
};

}  // namespace Sceno
