// The drawable unit of the scene and car files: up to three levels of detail,
// each a list of draw tri-meshes valid over a range of squared camera
// distances, with a centre, a bounding box and a flags word.
//
// Drawing records: `draw` picks one level by the scaled squared distance of the
// centre from the camera and hands each of its meshes to the draw lists; the
// painters emit the VU1 data when the lists are replayed. The scene graph's
// movables, statics and backdrops derive from it and override the virtual
// queries below.
//
// Meshes read from a file belong to their class's registry; the clones that
// `cloneLods` makes belong to the geometry, which deletes them with itself.
#pragma once

#include <cstdint>

#include "lib/Lumo/Registered.h"
#include "lib/math/Box.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"

class DrawTriMesh;
class Decal;
class LightGroup;
class Material;
class Texture;
namespace Lumo {
class RenderState;
}
namespace Sceno {
struct FamilyData;
}

class Geometry : public Registered<Geometry> {
 public:
  static constexpr const char* qzName = "Geometry";
  static constexpr int kLevels = 3;
  // The "not set" distance of the constructor.
  static constexpr float kFarAway = 1.0e20f;

  enum Flag : uint32_t {
    kHidden = 0x001,
    kFog = 0x002,
    kShadowDecals = 0x004,
    kLodOn = 0x008,
    kGroundDecals = 0x010,
    // Drawn with the render state's colour scaling off.
    kFlash = 0x020,
    kCellFlagA = 0x040,
    kCellFlagB = 0x080,
    kLodDistanceValid = 0x100,
    kAllEmpty = 0x200,
  };

  struct Lod {
    PointersArray<DrawTriMesh> triMeshes;
    float lodNearSquare = kFarAway;
    float lodFarSquare = kFarAway;
  };

  Geometry();
  ~Geometry() override;

  Qz::FieldList fields();
  // Makes the geometry the owner of its meshes, computes maxDistanceSquared
  // and the all-empty flag.
  void init();

  virtual Math::Box* getBBox() { return &bbox; }
  virtual void setBBox(const Math::Box& box) { bbox = box; }
  virtual Sceno::FamilyData* getFamilyData() { return nullptr; }
  virtual LightGroup* getLightGroup(Lumo::RenderState&) { return nullptr; }
  // The centre carried as a point by the matrix.
  virtual Math::Vector3 getCenter(const Math::Matrix4& m) const;
  virtual void projectIntoTexture(Lumo::RenderState&, Texture*, Decal*) {}
  // Records the meshes of the level that the camera distance chooses.
  virtual void draw(Lumo::RenderState& rs);
  // Draws one level's meshes at once in a flat RGBA colour: level < 0 the level
  // of the unscaled distance, 0 to 2 that level, 3 nothing, 4 or more the last
  // non-empty level.
  virtual void drawSecondary(Lumo::RenderState& rs, int level, const float* colour);
  virtual int isFaded() { return 0; }
  virtual int getFadeAlpha() { return 128; }

  // Sets one level's range from plain distances and keeps the three ranges
  // ordered and touching.
  void setLodRange(int level, float nearDistance, float farDistance);
  // This geometry's levels become clones of the other's meshes.
  void cloneLods(const Geometry& other);
  // The last non-empty level among 2 and 1, else 0.
  int getLastLod() const;
  // The level-0 meshes' sums.
  int getTriangleCount() const;
  int getVertexCount() const;
  // The material of the first level-0 mesh whose painter's material has this id.
  Material* findMaterial(int id) const;

  // The squared distance of the centre, carried by the current model matrix,
  // from the camera.
  float cameraDistanceSquared(Lumo::RenderState& rs) const;
  // The first level whose range holds the distance (bounds included), or -1.
  int levelAt(float distanceSquared) const;

  void setLodDistance(float d) {
    lodDistance = d;
    flags |= kLodDistanceValid;
  }
  float getLodDistance() const { return lodDistance; }
  float getMaxDistanceSquared() const { return center.w; }
  void setMaxDistanceSquared(float d) { center.w = d; }
  float getMaxDistance() const;
  float getLodNearSquare(int level) const { return lod[level].lodNearSquare; }
  float getLodFarSquare(int level) const { return lod[level].lodFarSquare; }
  float getLodNear(int level) const;
  float getLodFar(int level) const;
  void setCenter(float x, float y, float z) { center.set(x, y, z); }
  Math::Vector3* getCenterAddress() { return &center; }
  DrawTriMesh* getTriMesh(int level, int index) const { return lod[level].triMeshes[index]; }
  int getTriMeshCount(int level) const { return lod[level].triMeshes.size(); }

  uint32_t getFlags() const { return flags; }
  void setFlags(uint32_t f) { flags = f; }
  bool getFlag(uint32_t bit) const { return (flags & bit) != 0; }
  void setFlag(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
  bool isHidden() const { return getFlag(kHidden); }
  void setHidden(bool on) { setFlag(kHidden, on); }
  bool getFog() const { return getFlag(kFog); }
  void setFog(bool on) { setFlag(kFog, on); }
  bool getLodEnabled() const { return getFlag(kLodOn); }
  void setLodEnabled(bool on) { setFlag(kLodOn, on); }
  bool getFlash() const { return getFlag(kFlash); }
  void setFlash(bool on) { setFlag(kFlash, on); }
  bool getShadowDecals() const { return getFlag(kShadowDecals); }
  void setShadowDecals(bool on) { setFlag(kShadowDecals, on); }
  bool getGroundDecals() const { return getFlag(kGroundDecals); }
  void setGroundDecals(bool on) { setFlag(kGroundDecals, on); }
  // The grid cells' pair: true sets both bits, false clears A and sets B.
  void setCellFlags(bool on) { flags = on ? (flags | kCellFlagA | kCellFlagB) : ((flags & ~kCellFlagA) | kCellFlagB); }
  bool isAllEmpty() const { return getFlag(kAllEmpty); }
  uint8_t getValue16() const { return static_cast<uint8_t>(flags >> 16); }
  // The section type of the collision surfaces that name this geometry: the
  // flags' top 8 bits.
  int32_t getSectionType() const { return static_cast<int32_t>(flags >> 24); }
  void setValue16(uint8_t v) { flags = (flags & ~0x00FF0000u) | (uint32_t(v) << 16); }
  uint8_t getValue24() const { return static_cast<uint8_t>(flags >> 24); }
  void setValue24(uint8_t v) { flags = (flags & ~0xFF000000u) | (uint32_t(v) << 24); }

  float lodDistance = 0.0f;
  // Its w holds maxDistanceSquared.
  Math::Vector3 center;
  Lod lod[kLevels];
  uint32_t flags = kFog | kLodOn;
  Math::Box bbox;

 private:
  // The clones made by cloneLods.
  Array<DrawTriMesh*> clones_;
};
