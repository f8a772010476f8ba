// The scene objects that never move: buildings, road pieces, barriers, props.
// Grid cells list them; the cell pass asks each to draw itself.
//
//   Static            the interface; its fallbacks answer "hidden, empty, none"
//   StaticGeo         a static that is itself a Geometry, drawn in its cell's frame
//   StaticNoClipGeo   a StaticGeo under a placement matrix of its own
//   StaticInstance    a placement of a shared geometry, drawn within a distance
//
// Placement matrices are S(0.001) x W: W's axes scaled to the mesh units
// (thousandths), its translation in world units.
#pragma once

#include <cstdint>

#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Registered.h"
#include "lib/math/Box.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"

namespace Lumo {
class RenderState;
}

namespace Sceno {

class StaticGeo;
class StaticInstance;

class Static : public Registered<Static> {
 public:
  static constexpr const char* qzName = "Sceno::Static";

  virtual bool isStaticGeo() const { return false; }
  virtual bool isStaticInstance() const { return false; }
  virtual StaticGeo* asStaticGeo() { return nullptr; }
  virtual StaticInstance* asStaticInstance() { return nullptr; }
  virtual void setHidden(bool) {}
  virtual bool isHidden() const { return true; }
  // In world units; an empty box when there is nothing to bound.
  virtual Math::Box getBBox() const { return Math::Box(); }
  virtual Math::Vector3 getCenter(const Math::Matrix4&) const { return Math::Vector3(); }
  virtual float getMaxDistanceSquared() const { return -1.0f; }
  virtual int32_t getNumberOfTriangles() const { return -1; }
  virtual int32_t getNumberOfVertices() const { return -1; }
  virtual void buildDrawingLists(Lumo::RenderState&) {}
};

// Its hidden state is the geometry's hidden bit.
class StaticGeo : public Registered<StaticGeo, Geometry, Static> {
 public:
  static constexpr const char* qzName = "Sceno::StaticGeo";

  bool isStaticGeo() const override { return true; }
  StaticGeo* asStaticGeo() override { return this; }
  void setHidden(bool on) override { Geometry::setHidden(on); }
  bool isHidden() const override { return Geometry::isHidden(); }
  Math::Box* getBBox() override { return &bbox; }
  Math::Box getBBox() const override { return bbox; }
  // The geometry's centre carried by m.
  Math::Vector3 getCenter(const Math::Matrix4& m) const override { return Geometry::getCenter(m); }
  float getMaxDistanceSquared() const override { return Geometry::getMaxDistanceSquared(); }
  int32_t getNumberOfTriangles() const override { return getTriangleCount(); }
  int32_t getNumberOfVertices() const override { return getVertexCount(); }
  // Draws the geometry in the current model matrix.
  void buildDrawingLists(Lumo::RenderState& rs) override { draw(rs); }
};

class StaticNoClipGeo : public Registered<StaticNoClipGeo, StaticGeo> {
 public:
  static constexpr const char* qzName = "Sceno::StaticNoClipGeo";

  Qz::FieldList fields() { return {Qz::field("transform", &transform)}; }

  // The geometry's own centre; m is not used.
  Math::Vector3 getCenter(const Math::Matrix4& m) const override;
  // Once per drawing pass, under its own transform.
  void buildDrawingLists(Lumo::RenderState& rs) override;

  int32_t passStamp = -1;
  Math::Matrix4 transform = Math::Matrix4::identity;
};

class StaticInstance : public Registered<StaticInstance, Static> {
 public:
  static constexpr const char* qzName = "Sceno::StaticInstance";

  Qz::FieldList fields();

  bool isStaticInstance() const override { return true; }
  StaticInstance* asStaticInstance() override { return this; }
  void setHidden(bool on) override { hidden = on ? 1 : 0; }
  bool isHidden() const override { return hidden != 0; }
  // The geometry's box carried into world units. Without a geometry an
  // instance has an empty box, counts nothing and never draws.
  Math::Box getBBox() const override;
  // The placement's translation.
  Math::Vector3 getCenter(const Math::Matrix4&) const override;
  float getMaxDistanceSquared() const override { return maxDistanceSquared; }
  int32_t getNumberOfTriangles() const override { return instance ? instance->getTriangleCount() : 0; }
  int32_t getNumberOfVertices() const override { return instance ? instance->getVertexCount() : 0; }
  // Once per drawing pass, under its own transform, while the scaled squared
  // camera distance is below maxDistanceSquared; the geometry chooses its
  // level by that distance.
  void buildDrawingLists(Lumo::RenderState& rs) override;

  // Stores S(0.001) x world.
  void setTransform(const Math::Matrix4& world);
  Geometry* getInstance() const { return instance; }
  void setInstance(Geometry* g) { instance = g; }
  void setMaxDistanceSquared(float d) { maxDistanceSquared = d; }

  int32_t hidden = 0;
  Geometry* instance = nullptr;
  int32_t passStamp = -1;
  float maxDistanceSquared = 1e20f;
  Math::Matrix4 transform = Math::Matrix4::identity;
};

}  // namespace Sceno
