/*
 * Groups solid draws by the state they need and replays them group by group. A mesh's state is
 * packed into a key, the key finds or creates an entry in one global map, and finalizeInit copies
 * the map into the array that buildLayers walks. During a view, nodes from a fixed pool are
 * chained onto the entries, sorted into the layer arrays, drawn and dropped. The map, arrays and
 * pool are static, so one view must be finished and reset before the next one adds items.
 */
#include "lib/Lumo/DrawList.h"

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/util/ErrorStream.h"

// The higher a component's shift, the more it weighs in the sort, so entries with one image
// texture end up next to each other. The bit ranges must not overlap.
SolidItemKeyCreator SolidItemKey::texture1{"texture1", 10, 42};
SolidItemKeyCreator SolidItemKey::texture2{"texture2", 10, 32};
SolidItemKeyCreator SolidItemKey::painter{"painter", 10, 15};
SolidItemKeyCreator SolidItemKey::lodK{"lodK", 10, 5};
SolidItemKeyCreator SolidItemKey::fog{"fog", 1, 4};
SolidItemKeyCreator SolidItemKey::flash{"flash", 1, 3};
SolidItemKeyCreator SolidItemKey::zUpdate{"zUpdate", 1, 2};
SolidItemKeyCreator SolidItemKey::forceNoTransparent{"forceNoTransparent", 1, 1};
SolidItemKeyCreator SolidItemKey::combineDraw{"CombineDraw", 1, 0};

uint32_t SolidItemKeyCreator::id(uintptr_t value) {
  auto it = ids_.find(value);
  if (it != ids_.end()) return it->second;
  uint32_t next = static_cast<uint32_t>(ids_.size()) + 1;
  // Id 0 is never handed out, so a 10-bit component numbers 1023 values and the 1024th new one
  // stops here.
  if (next >= (1u << bits_)) FATAL_ERROR("SolidItemKeyCreator - out of hash keys for key '%s' bits=%d", name_, bits_);
  ids_.emplace(value, next);
  return next;
}

rt::map<uint64_t, SolidItemEntry*>& SolidItemKey::keyMap() {
  static rt::map<uint64_t, SolidItemEntry*> map;
  return map;
}

uint64_t SolidItemKey::compose(const void* image, const void* texture, const void* painterObject, int16_t k, bool fogOn,
                               bool flashOn, uint8_t meshFlags) {
  // If every part is the first value its component meets and only fog is on, each id is 1 and the
  // key is 0x40100008030.
  uint64_t key = texture1.place(reinterpret_cast<uintptr_t>(image));
  key |= texture2.place(reinterpret_cast<uintptr_t>(texture));
  key |= painter.place(reinterpret_cast<uintptr_t>(painterObject));
  key |= lodK.place(static_cast<uintptr_t>(static_cast<intptr_t>(k)));
  key |= fog.placeFlag(fogOn);
  key |= flash.placeFlag(flashOn);
  key |= zUpdate.placeFlag(meshFlags & DrawTriMesh::kNoZUpdate);
  key |= forceNoTransparent.placeFlag(meshFlags & DrawTriMesh::kForceNoTransparent);
  key |= combineDraw.placeFlag(meshFlags & DrawTriMesh::kCombineDraw);
  return key;
}

uint64_t SolidItemKey::keyOf(DrawTriMesh* mesh) {
  Geometry* owner = mesh->getOwner();
  Painter* p = mesh->getPainter();
  Texture* texture = p ? p->getTexture(0) : nullptr;
  ImageTexture* image = texture ? texture->getImageTexture() : nullptr;
  // The defaults without an owner match those drawWithState uses, so the key describes the state
  // really set.
  bool fogOn = owner ? owner->getFog() : true;
  bool flashOn = owner ? owner->getFlash() : false;
  return compose(image, texture, p, mesh->getLodK(), fogOn, flashOn, mesh->getFlags());
}

SolidItemEntry* SolidItemKey::create(DrawTriMesh* mesh) { return entryFor(keyOf(mesh)); }

SolidItemEntry* SolidItemKey::entryFor(uint64_t key) {
  rt::map<uint64_t, SolidItemEntry*>& map = keyMap();
  auto it = map.find(key);
  if (it != map.end()) return it->second;
  auto* entry = new SolidItemEntry();
  entry->key = key;
  map.emplace(key, entry);
  if (finalized)
    LOG_MESSAGE(LOG_WARNING, "SolidItemKey::create - key 0x" << std::hex << key << std::dec
                                 << " first met after finalizeInit: its items are not drawn");
  return entry;
}

// Keys are rebuilt first because painters or flags may have changed since they were made. Entries
// whose key no mesh uses any more stay in the map, and buildLayers passes over them. The flag is
// lowered meanwhile so that new keys raise no warning.
void SolidItemKey::finalizeInit() {
  finalized = false;
  DrawTriMesh::rebuildAllKeys();
  rt::map<uint64_t, SolidItemEntry*>& map = keyMap();
  DrawList::entries.clear();
  DrawList::entries.reserve(static_cast<int>(map.size()));
  for (auto& [key, entry] : map) DrawList::entries.append(entry);
  finalized = true;
}

void SolidItemKey::resetAll() {
  // This reads entries through the layer arrays, so it must come before they are deleted. Meshes
  // still hold pointers to the deleted entries afterwards and need their keys built again before
  // they draw.
  DrawList::resetAll();
  for (auto& [key, entry] : keyMap()) delete entry;
  keyMap().clear();
  DrawList::entries.release();
  for (Array<SolidItemEntry*>& layer : DrawList::layers) layer.release();
  for (SolidItemKeyCreator* c : {&texture1, &texture2, &painter, &lodK}) c->clear();
  finalized = false;
}

SolidItemKeyData* DrawList::takeNode() {
  // The pool is allocated on first use and then kept; a reset only rewinds the cursor.
  if (!pool_) pool_ = new SolidItemKeyData[kPoolNodes];
  if (poolUsed_ >= kPoolNodes)
    FATAL_ERROR("DrawList::addSolidItem - the item pool holds %d nodes: node %d asked for", kPoolNodes, poolUsed_ + 1);
  return &pool_[poolUsed_++];
}

void DrawList::addSolidItem(SolidItem* item, Lumo::RenderState& rs, SolidItemEntry* entry, int layer, Painter* data) {
  SolidItemKeyData* node = takeNode();
  *node = {item, rs.transformStack->getModelRecord(), data, entry->lists[layer]};
  // Pushing on the front means that items added as A, B, C are replayed as C, B, A.
  entry->lists[layer] = node;
  entry->empty = 0;
}

void DrawList::buildLayers() {
  for (Array<SolidItemEntry*>& layer : layers) layer.clear();
  for (SolidItemEntry* entry : entries) {
    // This is only a shortcut. An entry that has been drawn can keep empty at 0 with all its lists
    // null, so each list is still tested below.
    if (entry->empty) continue;
    for (int layer = 0; layer < kDrawLayers; ++layer)
      if (entry->lists[layer]) layers[layer].append(entry);
  }
}

void DrawList::drawLayer(Lumo::RenderState& rs, int layer) {
  for (SolidItemEntry* entry : layers[layer]) drawEntry(entry, rs, layer);
  layers[layer].clear();
}

void DrawList::drawAllLayers(Lumo::RenderState& rs) {
  for (int layer = 0; layer < kDrawLayers; ++layer) drawLayer(rs, layer);
}

void DrawList::restoreRecord(Lumo::RenderState& rs, ModelRecord* record) {
  const Math::Matrix4* mvp = nullptr;
  if (rs.transformStack->restoreModelRecord(record, &mvp) && mvp) rs.appendVu1(4, mvp->m, 4);
}

void DrawList::drawEntry(SolidItemEntry* entry, Lumo::RenderState& rs, int layer) {
  SolidItemKeyData* first = entry->lists[layer];
  if (!first) return;
  // With no current record, the first item's record counts as a change and its matrix is uploaded.
  rs.transformStack->setModelRecord(nullptr);
  // The first node can speak for the whole list because the painter and the CombineDraw flag are
  // both part of the key.
  if (first->data) {
    first->data->drawCombined(first, rs);
  } else {
    for (SolidItemKeyData* node = first; node; node = node->next) {
      restoreRecord(rs, node->record);
      node->item->drawSolid(rs);
    }
  }
  entry->lists[layer] = nullptr;
}

void DrawList::resetAll() {
  // Entries are reached only through the layer arrays, so buildLayers has to run after the last
  // item is added for their lists to be cleared here.
  for (Array<SolidItemEntry*>& layer : layers) {
    for (SolidItemEntry* entry : layer) {
      for (SolidItemKeyData*& list : entry->lists) list = nullptr;
      entry->empty = 1;
    }
    layer.clear();
  }
  poolUsed_ = 0;
}
