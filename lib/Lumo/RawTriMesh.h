// A mesh whose geometry stays in main memory as float arrays: an unindexed
// triangle list (vertices 3t, 3t + 1 and 3t + 2 form triangle t) with a
// position, a normal and a colour per vertex and up to five passes, each a
// texture with its own texture coordinates. It is always solid.
//
// Coordinates that pass 3 or pass 4 needs and the file does not carry are
// generated once: planar ones for pass 3 from `projectionMatrix`, and for the
// decal of pass 4 ones fitted to the largest rectangle that lies inside the
// mesh's outline. A pass without coordinates of its own shares set 0.
//
// Drawing is immediate: the solid item that the draw lists replay lays pass 0
// and then passes 1 to 4 (without touching the frame buffer's alpha) over one
// another through `Im::drawRawMesh`, handing the arrays over by reference, and
// with a reflection texture ends with an environment pass blended by the
// alpha already in the frame buffer. The arrays must stay as they are until
// the frame's packet has been sent.
//
// `blend`, `smoothNormals` and the pass and copy operations are for content
// tools; the game calls none of them.
#pragma once

#include <cstdint>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Registered.h"
#include "lib/math/Matrix4.h"

class RawPainter;
class Texture;

class RawTriMesh : public Registered<RawTriMesh, DrawTriMesh> {
 public:
  static constexpr const char* qzName = "RawTriMesh";
  static constexpr int kPasses = 5;
  static constexpr int kPlanarPass = 3;
  static constexpr int kDecalPass = 4;

  // (u, v) in the 16-byte form, so that drawing hands the sets over by reference.
  using Coordinates = QzArray<Math::PaddedVector2>;
  struct Pass {
    Coordinates* coordinates;
    Texture* texture;
  };
  // A sub-rectangle of pass 4's texture in normalised coordinates.
  struct Rect {
    float uMin, vMin, uMax, vMax;
  };

  RawTriMesh();
  ~RawTriMesh() override;

  Qz::FieldList fields();
  void init() { finalize(); }
  // After every load: five texture slots and at least five coordinate sets,
  // pass 0's texture from the painter when the file gives coordinates but no
  // texture, the pass table, and the mesh forced opaque.
  void finalize();

  int vertexCount() const { return posList1.size; }
  uint16_t* getStartIndex(int t) override;
  int getNumMeshes() override { return vertexCount() / 3; }
  int getMeshLength(int) override { return 3; }
  int isMeshFan(int) override { return 0; }
  int getMeshLengthCombined(int) override { return 3; }
  // Each component rounded half away from zero.
  Math::Vector3 getShortPos(int i) override;
  StaticArray<Math::Vector3>* getFloatPosList() override { return positions; }
  Array<Math::Vector3>* getNormalList() override { return normals; }
  // The file's set of that pass (not the pass table's); null past the sets.
  Coordinates* getSTList(int pass) override;
  QzArray<uint32_t>* getColorList() override { return &colorList; }
  Math::Vector3 getShortNormal(int i) override;

  // Adds the solid item to the key entry (nothing while solids are hidden);
  // a raw mesh has no transparent path and no decals.
  void draw(Lumo::RenderState& rs) override;
  // The whole mesh untextured and unlit in one colour; no state changes.
  void drawSolidColor(Lumo::RenderState& rs, const float* colour) override;
  void drawDecal(Lumo::RenderState&, Decal*) override {}
  // The multi-pass draw.
  void drawSolid(Lumo::RenderState& rs) override;
  void drawTransparent(Lumo::RenderState&, const Array<int>&) override {}

  // The planar coordinates of pass 3 and the fitted ones of pass 4, each
  // only when its pass has a texture and its set is empty.
  void generateCoordinates();

  void setReflectionTexture(Texture* t) { reflectionTexture = t; }
  Texture* getReflectionTexture() const { return reflectionTexture; }
  const Pass& pass(int i) const { return passTable[i]; }

  // Positions = B + (A − B) × x into the position array not in use; the
  // pass table, projection and decal rectangle from A when x ≥ 0.5, else
  // from B; the generated sets of passes 3 and 4 emptied to be made again.
  // B has at least A's vertex count.
  void blend(RawTriMesh& a, RawTriMesh& b, float x);

  // Normals from smoothing groups over the meshes of the first call's list
  // (later lists are ignored): faces meeting at more than 60 degrees are
  // kept apart, the others share their vertices' normals, which are written
  // at the 0.001 drawing scale into each mesh's other normal array.
  static void smoothNormals(const Array<RawTriMesh*>& meshes);

  // A new mesh (registered nowhere) named `name`, with copies of this one's
  // arrays, passes, projection and decal rectangle, finalised.
  RawTriMesh* copyAs(const char* name) const;
  // A new RawPainter for the mesh: the old painter's material (its specular
  // colour 127 in every channel) and the mesh's textures of passes 0 to 3.
  // The old painter stays its owner's.
  RawPainter* giveNewPainter();

  // Where pass 3's planar coordinates come from: a plane through `centre`
  // facing `direction`, `up` its v axis, a square of 1 + scaleU by 1 + scaleV
  // units (each at least 0.00001) spanning the texture once.
  struct Projection {
    Math::Vector3 centre{0.0f, 0.0f, 0.0f};
    Math::Vector3 up{0.0f, 1.0f, 0.0f};
    Math::Vector3 direction{0.0f, 0.0f, 1.0f};
    float scaleU = 0.0f, scaleV = 0.0f;
  };
  // Pass 3's texture with the projection. Each change of the placement
  // empties pass 3's set, unless pass 0 shares it, so the next draw makes the
  // coordinates again.
  void setPlanarTexture(Texture* texture, const Projection& placement);
  // Moves the centre in the plane by (du, dv) of its axes.
  void moveProjection(float du, float dv);
  // Turns the direction about the up vector by quarter turns.
  void turnProjection(int quarters);
  const Projection& getProjection() const { return projection; }

  // The texture of one of this mesh's own passes; out-of-range passes are ignored.
  Texture* getPassTexture(int pass) const;
  void setPassTexture(int pass, Texture* texture);
  void clearPassTexture(int pass) { setPassTexture(pass, nullptr); }
  // The pass table's textures and coordinate sets copied into the mesh's own
  // slots and sets (after generating coordinates).
  void bakePasses();
  // Pass 0 of another mesh (texture and coordinates) as this mesh's pass 2.
  void copyPass0To2(const RawTriMesh& from);
  // The box of the positions in use; false without vertices.
  bool getBounds(Math::Vector3& min, Math::Vector3& max) const;
  // Pass 4's texture with the decal rectangle in texels, each corner over
  // the texture's width − 1 or height − 1.
  void setDecalTexture(Texture* texture, float u0, float v0, float u1, float v1);

  QzStaticArray<Math::Vector3> posList1;
  QzStaticArray<Math::Vector3> blendPositions;
  StaticArray<Math::Vector3>* positions = &posList1;
  QzArray<Math::Vector3> nrmList1;
  QzArray<Math::Vector3> smoothedNormals;
  QzArray<Math::Vector3>* normals = &nrmList1;
  QzArray<uint32_t> colorList;
  Pass ownPasses[kPasses];
  Pass* passTable = ownPasses;
  QzStaticArray<Coordinates> stLists;
  PointersArray<Texture> textures;
  Texture* reflectionTexture = nullptr;
  Math::Matrix4 projectionMatrix = Math::Matrix4::identity;
  Projection projection;
  Rect decalRect{0.0f, 0.0f, 1.0f, 1.0f};

 private:
  void placeProjection();
  void fitDecal(const Array<int>& triangles, bool mirror, Coordinates& set);
};
