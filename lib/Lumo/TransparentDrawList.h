// The transparent parts of one draw layer, collected during a view and drawn
// back to front after the layer's solid entries. The render state owns one
// list per layer and empties them all when a frame begins.
//
// Adding an entry is the mesh's own work: it writes `entries[count]` and
// increments `count` (more than `capacity` is a fatal error, `add` checks it).
// `draw` sorts the entries by key and replays them, the consecutive parts of
// one mesh placement in one call.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"

struct ModelRecord;
namespace Lumo {
class RenderState;
}

// What a transparent list replays: the listed parts of a mesh, in list order.
class TransparentItem {
 public:
  virtual void drawTransparent(Lumo::RenderState& rs, const Array<int>& parts) = 0;

 protected:
  ~TransparentItem() = default;
};

class TransparentDrawList {
 public:
  struct Entry {
    TransparentItem* item;
    int32_t part;
    ModelRecord* record;
    // Negated squared distance from the camera: the farthest part has the smallest key.
    float key;
  };

  // Storage for `capacity` entries from the scratch pad when it fits there,
  // else from the general allocator, which gets it back with the list (the
  // scratch pad never does).
  TransparentDrawList(int32_t layer, int32_t capacity);
  ~TransparentDrawList();
  TransparentDrawList(const TransparentDrawList&) = delete;
  TransparentDrawList& operator=(const TransparentDrawList&) = delete;

  void reset() { count = 0; }
  // The next free entry; a full list is a fatal error naming the layer.
  Entry& add();
  // Sorts the entries by ascending key, then draws them group by group: a group
  // is a run of entries of one item and one model record, drawn in one call
  // after the record's matrix went to VU1 (when the record changed, and for
  // the first group). `count` is left as it is.
  void draw(Lumo::RenderState& rs);
  // The sort of `draw`, a quicksort whose order of equal keys is its own.
  void sort();

  int32_t layer;
  Entry* entries;
  int32_t capacity;
  int32_t count;
};
