/*
 * Collects decals and the meshes they fall on, then draws them layer by layer. Decals, list nodes
 * and mesh records live in fixed pools that are rewound as a whole, so nothing is freed singly and
 * pointers into them last only until the next reset. create comes first, addDrawMesh then records
 * meshes on the decal, and drawAll replays them.
 */
#include "lib/Lumo/Decal.h"

#include <new>

#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/util/ErrorStream.h"

namespace {

constexpr uint32_t roundUp16(uint32_t n) { return (n + 15) & ~15u; }

}  // namespace

BumpPool::BumpPool(const char* name, uint32_t bytes, const char* holds)
    : name_(name), holds_(holds), size_(bytes), base_(new (std::align_val_t(16)) uint8_t[bytes]) {}

BumpPool::~BumpPool() { ::operator delete[](base_, std::align_val_t(16)); }

void* BumpPool::allocate(uint32_t bytes, uint32_t align) {
  // Rounds the offset up: cursor 20 with align 16 starts at 32. The base is 16-byte aligned, so
  // larger alignments are not guaranteed.
  uint32_t start = (cursor_ + align - 1) / align * align;
  // Testing start first keeps size_ - start from wrapping, and subtracting avoids the overflow
  // that start + bytes could have.
  if (start > size_ || bytes > size_ - start)
    FATAL_ERROR("%s is full: it holds %u bytes (%s) and %u are used; %u more were asked for", name_, size_, holds_,
                cursor_, bytes);
  cursor_ = start + bytes;
  return base_ + start;
}

BumpPool& Decal::allocator() {
  // Decals and nodes alternate in this pool, so each size is rounded to 16 to cover the padding
  // between them.
  static BumpPool pool("Decal::allocator", kMaxDecals * (roundUp16(sizeof(Decal)) + roundUp16(sizeof(ListNode))),
                       "16 decals with their list nodes");
  return pool;
}

BumpPool& Decal::drawMeshAllocator() {
  static BumpPool pool("Decal::drawMeshAllocator", kMaxDrawMeshes * sizeof(DrawMesh), "2560 recorded meshes");
  return pool;
}

BumpPool& Decal::attachmentAllocator() {
  static BumpPool pool("DecalListNode::allocator", kMaxAttachments * sizeof(DrawTriMesh::DecalNode),
                       "5120 attachments");
  return pool;
}

void* Decal::allocateAttachment(uint32_t bytes) { return attachmentAllocator().allocate(bytes, alignof(void*)); }

Decal* Decal::create(const Math::Matrix4& matrix, Texture* texture, Geometry* projector, int pass, int twoPass) {
  auto* decal = new (allocator().allocate(sizeof(Decal), 16)) Decal();
  decal->matrix = matrix;
  decal->texture = texture;
  decal->projector = projector;
  decal->pass = pass;
  decal->twoPass = twoPass;
  auto* node = new (allocator().allocate(sizeof(ListNode), alignof(ListNode))) ListNode{nullptr, tail_, decal};
  (tail_ ? tail_->next : head_) = node;
  tail_ = node;
  ++count_;
  return decal;
}

void Decal::addDrawMesh(Decal* decal, DrawTriMesh* mesh, Lumo::RenderState& rs) {
  // Keeps the transform current at this moment, since the mesh is drawn later under other state.
  ModelRecord* record = rs.transformStack->getModelRecord();
  auto* m = new (drawMeshAllocator().allocate(sizeof(DrawMesh), alignof(DrawMesh)))
      DrawMesh{nullptr, decal->drawMeshesTail, mesh, record};
  (decal->drawMeshesTail ? decal->drawMeshesTail->next : decal->drawMeshesHead) = m;
  decal->drawMeshesTail = m;
  ++decal->drawMeshCount;
}

void Decal::drawAll(Lumo::RenderState& rs, int layer) {
  rs.immediateDrawFlag = 0;
  if (rs.litFlag) rs.litFlag = 0;
  // Pass 0 decals all go before pass 1, in creation order within each; a decal with another pass
  // value is not drawn.
  for (int pass = 0; pass <= 1; ++pass)
    for (ListNode* node = head_; node; node = node->next)
      if (node->decal->pass == pass) draw(node->decal, rs, layer);
  rs.immediateDrawFlag = 1;
}

void Decal::draw(Decal* decal, Lumo::RenderState& rs, int layer) {
  rs.transformStack->setModelRecord(nullptr);
  // GEQUAL accepts equal depth, so a decal can land on the very surface it covers.
  rs.setDepthFunc(Lumo::DEPTH_GEQUAL);
  bool first = true;
  for (DrawMesh* m = decal->drawMeshesHead; m; m = m->next) {
    if (m->mesh->getLayer() != layer) continue;
    // Texture setup waits for the first mesh in this layer, so a decal with none there skips it,
    // and runs once per decal.
    if (first) {
      first = false;
      if (decal->projector) {
        decal->projector->projectIntoTexture(rs, decal->texture, decal);
        rs.setBlending(1);
      } else if (decal->texture) {
        decal->texture->bind(rs);
      }
    }
    // Comes after the projection step, so each mesh is drawn with its own recorded transform.
    DrawList::restoreRecord(rs, m->record);
    m->mesh->drawDecal(rs, decal);
  }
}

void Decal::resetAll() {
  // The lists point into the pools, so they must be emptied before that memory is handed out
  // again.
  head_ = tail_ = nullptr;
  count_ = 0;
  allocator().rewind();
  drawMeshAllocator().rewind();
}

void Decal::beginPass() {
  resetAll();
  ++frameStamp_;
  // Only this call recycles attachments; resetAll alone leaves them in place.
  attachmentAllocator().rewind();
}
