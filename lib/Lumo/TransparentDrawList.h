// The transparent parts of one draw layer, collected during a view and drawn
// back to front after the layer's solid entries. The render state owns one
// list per layer and empties them all when a frame begins.
//
// Adding an entry is the mesh's own work: it writes `entries[count]` and
// increments `count` (more than `capacity` is a fatal error, `add` checks it).
// Sorting and replaying come with the transparent meshes.
#pragma once

#include <cstdint>

class TransparentItem;
struct ModelRecord;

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
  // else from the general allocator; never released.
  TransparentDrawList(int32_t layer, int32_t capacity);

  void reset() { count = 0; }
  // The next free entry; a full list is a fatal error naming the layer.
  Entry& add();

  int32_t layer;
  Entry* entries;
  int32_t capacity;
  int32_t count;
};
