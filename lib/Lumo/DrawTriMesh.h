// One drawable mesh of a geometry level: prebuilt VU1 batches read from a QZ
// file, the painter that turns them into VIF1 data, a draw layer, a flags byte
// and one object-space centre per part (for sorting transparent parts).
//
// Drawing is deferred. `draw`, called by the owning geometry once per view,
// only records the mesh: a solid one as an item of its key's entry, a
// transparent one as one entry per part in its layer's transparent list. The
// lists call back `drawSolid` or `drawTransparent`, which set the render state
// for the mesh and call the painter.
//
// The batches belong to the mesh that read them from a file; a clone shares
// them (and so shows every edit of a deforming or morphing mesh), and batches
// handed to a mesh in code stay their maker's.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/Registered.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/math/Vector2.h"
#include "lib/math/Vector3.h"

class Decal;
class Geometry;
class Painter;

// One prebuilt VU1 batch of a mesh: its VIF1 data (qwc qwords, 16-byte
// aligned, in guest memory) and what it draws.
struct DrawDataEntry {
  uint32_t address;
  uint16_t qwc;
  uint16_t triangles;
  uint16_t vertices;
};

class DrawTriMesh : public Registered<DrawTriMesh>, public SolidItem, public TransparentItem {
 public:
  static constexpr const char* qzName = "DrawTriMesh";
  // The most qwords one batch may hold: one VU1 input buffer.
  static constexpr int kMaxBatchQwords = 431;
  static constexpr int16_t kDefaultLodK = -75;

  using DrawDataList = Array<DrawDataEntry>;
  enum Flag : uint8_t {
    kTransparent = 0x01,
    kSolidAlways = 0x02,
    kForceTransparent = 0x04,
    kForceNoTransparent = 0x08,
    kNoZUpdate = 0x10,
    kCombineDraw = 0x20,
  };

  // A decal attached for the current pass, from the decal attachment pool.
  struct DecalNode {
    Decal* decal;
    DecalNode* next;
  };

  // What draw recorded since the last print: meshes, their triangles, the
  // triangles of the transparent ones, their vertices.
  struct Stats {
    int32_t meshes;
    int32_t triangles;
    int32_t triangles2;
    int32_t vertices;
  };
  static inline Stats stats{};

  // Class-wide switches of the debug menu.
  static inline int32_t hideSolids = 0;
  static inline int32_t hideTransparents = 0;
  static inline int32_t useMeshLodK = 1;

  DrawTriMesh() = default;
  ~DrawTriMesh() override;
  DrawTriMesh(const DrawTriMesh&) = delete;
  DrawTriMesh& operator=(const DrawTriMesh&) = delete;

  Qz::FieldList fields();
  void validate(QzIn& in);
  void init() { finalize(); }

  // A new plain mesh (whatever this one's class) with this one's fields, its
  // own centres and this one's batches; registered nowhere.
  virtual DrawTriMesh* clone();
  // Copies this mesh's part of a clone into `c`.
  void copyInto(DrawTriMesh* c) const;
  // The mesh-data queries of meshes that keep vertex lists; neutral here.
  virtual uint16_t* getStartIndex(int) { return nullptr; }
  virtual int getNumMeshes() { return 0; }
  virtual int getMeshLength(int) { return 0; }
  virtual int isMeshFan(int) { return 0; }
  virtual int getMeshLengthCombined(int) { return 0; }
  virtual Math::Vector3 getShortPos(int) { return {}; }
  virtual StaticArray<Math::Vector3>* getFloatPosList() { return nullptr; }
  virtual Array<Math::Vector3>* getNormalList() { return nullptr; }
  virtual QzArray<Math::PaddedVector2>* getSTList(int) { return nullptr; }
  virtual QzArray<uint32_t>* getColorList() { return nullptr; }
  virtual Math::Vector3 getShortNormal(int) { return {}; }
  virtual void setPainter(Painter* p) { painter = p; }
  virtual void setFadeScale(float) {}
  // Records the mesh in the draw lists.
  virtual void draw(Lumo::RenderState& rs);
  // At once, through the painter.
  virtual void drawSolidColor(Lumo::RenderState& rs, const float* colour);
  virtual void drawDecal(Lumo::RenderState& rs, Decal* decal);

  // The replays of the lists: the whole mesh, or the listed parts.
  void drawSolid(Lumo::RenderState& rs) override;
  void drawTransparent(Lumo::RenderState& rs, const Array<int>& parts) override;

  void setSolidAlways(bool on) { setFlag(kSolidAlways, on); }
  void setForceTransparent(bool on) { setFlag(kForceTransparent, on); }
  void setForceNoTransparent(bool on) { setFlag(kForceNoTransparent, on); }
  void setNoZUpdate(bool on) { setFlag(kNoZUpdate, on); }
  // Only a mesh whose painter is exactly a SimplePainter draws combined.
  void setCombineDraw(bool on);
  // Flag 0x01 = (force transparent or the painter's transparency) and not
  // force-not-transparent; returned.
  bool updateTransparency();
  // Transparency, then the key entry (none for a transparent mesh unless it
  // is solid-always).
  void buildKey();
  // The key, then the triangle and vertex sums (16-bit).
  void finalize();
  // The mesh's lodK (or the global K) into its pass-0 image texture.
  void applyLodK();
  // Attaches a decal for the current pass (the decal frame stamp): when this
  // mesh is drawn in the pass, the decal records it.
  void addDecal(Decal* decal);

  // buildKey of every registered mesh and of every member of the groups.
  static void rebuildAllKeys();
  // Marks each painter that an earlier one of its class can stand for, and
  // hands the earlier one its meshes.
  static void shareSimplePainters();
  // "Msh=%3d Tri=%5d(%4d) vtx=%5d v/t=%3.1f", then the counters go to 0.
  static void printStats(std::ostream& out);

  uint8_t getLayer() const { return layer; }
  void setLayer(uint8_t l) { layer = l; }
  int16_t getLodK() const { return lodK; }
  void setLodK(int16_t k) { lodK = k; }
  Geometry* getOwner() const { return owner; }
  void setOwner(Geometry* g) { owner = g; }
  Painter* getPainter() const { return painter; }
  int16_t getNumVertices() const { return numVertices; }
  int16_t getNumTriangles() const { return numTriangles; }
  DrawDataList& getDrawDataList() { return drawDataList; }
  uint8_t getFlags() const { return flags; }
  bool isTransparent() const { return flags & kTransparent; }
  bool isSolidAlways() const { return flags & kSolidAlways; }
  bool isForceTransparent() const { return flags & kForceTransparent; }
  bool isForceNoTransparent() const { return flags & kForceNoTransparent; }
  bool isNoZUpdate() const { return flags & kNoZUpdate; }
  bool isCombineDraw() const { return flags & kCombineDraw; }
  // The batches' data, readable and writable in guest memory.
  uint8_t* batchData(int entry) const;

  Geometry* owner = nullptr;
  Painter* painter = nullptr;
  uint8_t layer = 2;
  uint8_t flags = 0;
  // The decal frame stamp the attachments were made under.
  uint32_t decalFrame = 0xFFFFFFFF;
  int16_t lodK = kDefaultLodK;
  QzStaticArray<Math::Vector3> centersList;
  // A painter that draws several passes keeps them interleaved: batch j of
  // pass p is entry j × passes + p.
  DrawDataList drawDataList;
  DecalNode* decals = nullptr;
  int16_t numTriangles = 0;
  int16_t numVertices = 0;
  SolidItemEntry* keyEntry = nullptr;

 protected:
  // Fog, colour scaling, depth write and K around the painter's draw; a
  // transparent replay switches depth write before colour scaling.
  void drawWithState(Lumo::RenderState& rs, const Array<int>& parts, bool depthFirst);
  void setFlag(uint8_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

 private:
  // Set by the file reader: the batches' blocks are freed with the mesh.
  bool ownsBatches_ = false;
};
