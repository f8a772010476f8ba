// Solid draw keys and the solid draw lists.
//
// Every solid mesh carries a 64-bit key made, once after loading, from what
// decides the GS and VU1 state of its draw: image texture, texture, painter,
// texture K and five switches. Meshes of one key share an entry. During a view
// a mesh hangs an item node on its entry's list for its layer; the viewer then
// draws each layer entry by entry in ascending key order, so that the state
// changes (texture uploads above all) happen once per entry. An entry whose
// meshes allow it is drawn by its painter in one combined call.
//
// Per view: items are added during the geometry walk, then buildLayers, then
// drawLayer for each layer, then resetAll.
//
// Key bits (the rest are 0):
//   51-42 texture1  image texture behind the painter's pass-0 texture (id)
//   41-32 texture2  the painter's pass-0 texture (id)
//   24-15 painter   the painter (id)
//   14-5  lodK      the mesh's lodK (id)
//   4 fog (owner flag 0x002; 1 without owner), 3 flash (owner flag 0x020),
//   2 zUpdate (mesh flag 0x10), 1 forceNoTransparent (0x08), 0 CombineDraw (0x20)
// Ids are handed out in order of first use, from 1; a component that meets
// more values than its bits can number is a fatal error.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/util/Containers.h"

class DrawTriMesh;
class Painter;
struct ModelRecord;
namespace Lumo {
class RenderState;
}

// What a solid list replays.
class SolidItem {
 public:
  virtual void drawSolid(Lumo::RenderState& rs) = 0;

 protected:
  ~SolidItem() = default;
};

// One item of an entry's layer list: the item, the model record current when it
// was added, the painter when its mesh draws combined (else null), the next node.
struct SolidItemKeyData {
  SolidItem* item;
  ModelRecord* record;
  Painter* data;
  SolidItemKeyData* next;
};

constexpr int kDrawLayers = 5;

// One per distinct key, kept for the whole run.
struct SolidItemEntry {
  SolidItemKeyData* lists[kDrawLayers] = {};
  // 1 from creation until the first item is added.
  int32_t empty = 1;
  uint64_t key = 0;
};

// One component of the key: its width, its position and the ids of the values
// it has met.
class SolidItemKeyCreator {
 public:
  SolidItemKeyCreator(const char* name, int bits, int shift) : name_(name), bits_(bits), shift_(shift) {}
  // The value's id, a new one (the number of values met + 1) when it is new;
  // a fatal error when the id does not fit the bits.
  uint32_t id(uintptr_t value);
  // The id placed at the component's bits.
  uint64_t place(uintptr_t value) { return uint64_t(id(value)) << shift_; }
  // The value of a 1-bit switch placed at its bit.
  uint64_t placeFlag(bool on) const { return uint64_t(on ? 1 : 0) << shift_; }
  void clear() { ids_.clear(); }
  int count() const { return static_cast<int>(ids_.size()); }
  const char* name() const { return name_; }
  int bits() const { return bits_; }

 private:
  const char* name_;
  int bits_;
  int shift_;
  rt::map<uintptr_t, uint32_t> ids_;
};

class SolidItemKey {
 public:
  // The key of a draw with these parts; null pointers are values like others.
  static uint64_t compose(const void* image, const void* texture, const void* painter, int16_t lodK, bool fog,
                          bool flash, uint8_t meshFlags);
  // The mesh's key, from its painter's pass-0 texture, its owner and its flags.
  static uint64_t keyOf(DrawTriMesh* mesh);
  // The entry of the mesh's key, created when the key is new.
  static SolidItemEntry* create(DrawTriMesh* mesh);
  // The entry of a key, created when it is new. A key first met after
  // finalizeInit is warned about: its items are never drawn.
  static SolidItemEntry* entryFor(uint64_t key);
  // Rebuilds every mesh's key, then lists every entry in ascending key order.
  static void finalizeInit();
  // Forgets every key, id and entry (for tools and tests that load again).
  static void resetAll();

  static SolidItemKeyCreator texture1;
  static SolidItemKeyCreator texture2;
  static SolidItemKeyCreator painter;
  static SolidItemKeyCreator lodK;
  static SolidItemKeyCreator fog;
  static SolidItemKeyCreator flash;
  static SolidItemKeyCreator zUpdate;
  static SolidItemKeyCreator forceNoTransparent;
  static SolidItemKeyCreator combineDraw;

  static rt::map<uint64_t, SolidItemEntry*>& keyMap();
  // Set by finalizeInit.
  static inline bool finalized = false;
};

class DrawList {
 public:
  // The node pool: nodes for one view pass.
  static constexpr int kPoolNodes = 6400;

  // Pushes {item, current model record, data} on the front of the entry's
  // list for the layer; a full pool is a fatal error.
  static void addSolidItem(SolidItem* item, Lumo::RenderState& rs, SolidItemEntry* entry, int layer, Painter* data);
  // Each entry with items goes into the array of every layer it has items in,
  // in key order.
  static void buildLayers();
  static void drawLayer(Lumo::RenderState& rs, int layer);
  static void drawAllLayers(Lumo::RenderState& rs);
  // The entry's items of the layer: combined through the painter when the
  // first node carries one, else each after its model record is made current.
  static void drawEntry(SolidItemEntry* entry, Lumo::RenderState& rs, int layer);
  // Clears every listed entry's lists and rewinds the node pool.
  static void resetAll();
  // Nodes handed out since the last resetAll.
  static int poolUsed() { return poolUsed_; }

  // The model-view-projection upload of a replayed item: when the record
  // differs from the current one, the record becomes current and its matrix
  // goes to VU1 data quadwords 4 to 7.
  static void restoreRecord(Lumo::RenderState& rs, ModelRecord* record);

  // Every entry in ascending key order (finalizeInit fills it).
  static inline Array<SolidItemEntry*> entries;
  static inline Array<SolidItemEntry*> layers[kDrawLayers];

 private:
  static SolidItemKeyData* takeNode();
  static inline SolidItemKeyData* pool_ = nullptr;
  static inline int poolUsed_ = 0;
};
