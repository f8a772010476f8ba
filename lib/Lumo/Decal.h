// A texture projected onto the meshes under it for one drawing pass.
//
// The scene makes decals while it places its objects for a pass (`create`) and
// attaches each to the meshes it touches (`DrawTriMesh::addDecal`). A mesh
// drawn in the pass records itself, with the model record current at that
// moment, in every decal attached to it. After the solid and transparent items
// of each layer the view calls `drawAll`, which draws every recorded mesh of
// that layer once more through its painter's `drawDecal`: decals of pass 0
// first, then those of pass 1, each group in creation order.
//
// Decals, their lists and their records live in three bump pools that are only
// rewound as a whole when a pass begins (`beginPass`); nothing outlives its
// pass. The pools hold 16 decals, 2560 recorded meshes and 5120 attachments
// per pass; a request past a pool's end is a fatal error naming the pool.
#pragma once

#include <cstdint>

#include "lib/math/Matrix4.h"

class DrawTriMesh;
class Geometry;
class Texture;
struct ModelRecord;
namespace Lumo {
class RenderState;
}

// Fixed storage handed out by advancing a cursor; rewound as a whole.
class BumpPool {
 public:
  BumpPool(const char* name, uint32_t bytes, const char* holds);
  ~BumpPool();
  BumpPool(const BumpPool&) = delete;
  BumpPool& operator=(const BumpPool&) = delete;

  // `bytes` at the cursor, first moved up to a multiple of `align`; past the
  // end is a fatal error naming the pool and the request.
  void* allocate(uint32_t bytes, uint32_t align = 1);
  void rewind() { cursor_ = 0; }
  uint32_t used() const { return cursor_; }
  uint32_t size() const { return size_; }

 private:
  const char* name_;
  const char* holds_;
  uint32_t size_;
  uint32_t cursor_ = 0;
  uint8_t* base_;
};

class Decal {
 public:
  static constexpr int kMaxDecals = 16;
  static constexpr int kMaxDrawMeshes = 2560;
  static constexpr int kMaxAttachments = 5120;

  // One recorded mesh: the mesh and the model record current when it was drawn.
  struct DrawMesh {
    DrawMesh* next;
    DrawMesh* previous;
    DrawTriMesh* mesh;
    ModelRecord* record;
  };
  // A node of the list of the pass's decals.
  struct ListNode {
    ListNode* next;
    ListNode* previous;
    Decal* decal;
  };

  // A new decal of the pass, at the tail of the decal list.
  static Decal* create(const Math::Matrix4& matrix, Texture* texture, Geometry* projector, int pass, int twoPass);
  // Records the mesh with the current model record (from DrawTriMesh::draw).
  static void addDrawMesh(Decal* decal, DrawTriMesh* mesh, Lumo::RenderState& rs);
  // The layer's recorded meshes of every decal: pass 0, then pass 1.
  static void drawAll(Lumo::RenderState& rs, int layer);
  static void draw(Decal* decal, Lumo::RenderState& rs, int layer);
  // Empties the decal list and rewinds the decal and record pools.
  static void resetAll();
  // resetAll, the frame stamp advanced, the attachment pool rewound.
  static void beginPass();

  // An attachment node for DrawTriMesh::addDecal, from the attachment pool.
  static void* allocateAttachment(uint32_t bytes);
  // The stamp of the current pass: attachments made under another stamp do
  // not count.
  static uint32_t frameStamp() { return frameStamp_; }
  // The decals of the pass in creation order.
  static ListNode* first() { return head_; }
  static int count() { return count_; }

  // The projector; the first member, read by Painter::drawDecal.
  Math::Matrix4 matrix;
  Texture* texture = nullptr;
  // Null, or the object that renders into the texture before the decal draws.
  Geometry* projector = nullptr;
  // 0 or 1: the group drawAll draws the decal in; any other value never draws.
  int32_t pass = 0;
  // 0: the projected texture in one batch pass; else alpha first, then colour.
  int32_t twoPass = 0;
  DrawMesh* drawMeshesHead = nullptr;
  DrawMesh* drawMeshesTail = nullptr;
  int32_t drawMeshCount = 0;

  static BumpPool& allocator();
  static BumpPool& drawMeshAllocator();
  static BumpPool& attachmentAllocator();

 private:
  static inline ListNode* head_ = nullptr;
  static inline ListNode* tail_ = nullptr;
  static inline int32_t count_ = 0;
  static inline uint32_t frameStamp_ = 0;
};
