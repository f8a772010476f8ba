// The base of every painter: how a mesh is drawn. A painter sets GS state,
// puts constants into VU1 data memory and starts a VU1 program entry on each
// of the mesh's prebuilt batches through `callBatch`.
//
// Virtual operations in slot order after the object model's six: 6
// reservedQuery, 7 isTransparent, 8 hasTexture, 9 and 10 setTexture, 11
// getTexture, 12 getTextureSize, 13 draw, 14 drawCombined, 15 drawSolidColor,
// 16 drawDecal, 17 resetDeform, 18 clone, 19 canShareWith. The base versions of
// setTexture, draw, resetDeform and clone halt: a painter class must override
// them.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/Registered.h"

class Decal;
class DrawTriMesh;
class MicroProgram;
class Texture;
struct DrawDataEntry;
struct SolidItemKeyData;
namespace Lumo {
class RenderState;
}
namespace Psx2 {
class Packet;
}
namespace Sceno {
class Interpolator;
}

class Painter : public Registered<Painter> {
 public:
  static constexpr const char* qzName = "Painter";

  Qz::FieldList fields() { return {Qz::field("material", &material)}; }

  // Not settled beyond answering 0; kept so that the slots keep their order.
  virtual int32_t reservedQuery() const { return 0; }
  virtual int32_t isTransparent() const { return 0; }
  virtual int32_t hasTexture() const { return 0; }
  virtual void setTexture(Texture* texture);
  virtual void setTexture(int pass, Texture* texture, int channel);
  virtual Texture* getTexture(int pass);
  // Writes the width and height of the texture of a pass (0 and 0 here).
  virtual void getTextureSize(int pass, int& width, int& height);
  // Draws the mesh's batches: all of them for an empty index list, else the
  // listed ones. The item's model-view-projection is already at VU1 4 to 7.
  virtual void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs);
  // Draws a whole list of items that share this painter, uploading each
  // item's matrix itself.
  virtual void drawCombined(SolidItemKeyData* items, Lumo::RenderState& rs);
  // Draws the mesh in one colour (red, green, blue, alpha from 0 to 1).
  virtual void drawSolidColor(DrawTriMesh* mesh, const float colour[4], Lumo::RenderState& rs);
  // Draws the mesh with texture coordinates projected through the decal's
  // matrix, in one or two passes (the shared decal draw).
  virtual void drawDecal(DrawTriMesh* mesh, Decal* decal, Lumo::RenderState& rs);
  virtual void resetDeform(DrawTriMesh* mesh);
  // A new copy that no registry knows.
  virtual Painter* clone();
  // Whether this painter can take the other's place on the other's meshes;
  // `compare` asks for the textures to be compared.
  virtual int32_t canShareWith(const Painter* other, int compare) const;

  // Appends what runs one batch at a program entry: a DMA ref tag to the
  // batch's VIF1 data, then a cnt tag carrying MSCALF of the entry and FLUSHE.
  static void callBatch(Psx2::Packet& packet, const DrawDataEntry& entry, int programEntry);
  // A program entry started without a batch (1091 between passes).
  static void callProgram(Psx2::Packet& packet, int programEntry);
  // The multi-pass painters' post-load step, class by class in a fixed order.
  static void initAllMultitexture();
  // Called every frame; the VU1 microprogram goes into the first frame's
  // packet only, followed by the flat colour (128, 128, 128, 128) at VU1 2.
  static void loadMicroProgram(Psx2::Packet& packet);
  static const MicroProgram& microProgram();

  Material* material = nullptr;
  // While set, SimplePainter's draw skips its state set-up.
  int32_t skipStateSetup = 0;
  // The interpolators that drive this painter, the last initialised first.
  Sceno::Interpolator* interpolators = nullptr;
  // An earlier painter of the same class that can draw this one's meshes.
  Painter* duplicateOf = nullptr;
};

// The painter counters: the painters add to them as they draw; a print shows
// them and clears them.
struct PainterStats {
  int32_t simpleTris = 0;
  int32_t simpleItems = 0;
  int32_t multiTris = 0;
  int32_t multiPassTris = 0;
  int32_t multiItems = 0;
  int32_t reflectTris = 0;
  int32_t reflectItems = 0;
  int32_t litTris = 0;
  int32_t litItems = 0;
  int32_t extraCount = 0;

  static PainterStats counters;
  static void print(std::ostream& out);
};
