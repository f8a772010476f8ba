// A simple painter with the blend factors and texture function of a script
// object of the class "ConfiguredSimplePainter":
//
//   ConfiguredSimplePainter glow;
//   glow.replaceGeos = {"sign*"};
//   glow.blendFuncSrc = ConfiguredSimplePainter::BLEND_SRC_ALPHA;
//   glow.blendFuncDst = ConfiguredSimplePainter::BLEND_ONE;
//
// `replaceAll` (once, from the viewer's constructor) gives every first-level
// mesh of the named geometries drawn by a plain simple painter a configured
// one, one per distinct painter replaced, carrying that painter's texture.
// The object model sees a simple painter: the class test answers
// SimplePainter's id, so a later object may replace a configured painter too.
#pragma once

#include <cstdint>

#include "lib/Lumo/SimplePainter.h"
#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class ConfiguredSimplePainter : public SimplePainter, public ConfigObject {
 public:
  using SimplePainter::getName;
  using SimplePainter::setName;
  using ConfigObject::setName;

  Class* getClass() override { return describe(); }
  // The fields count from the whole object, not from its configuration part.
  void* getObject() override { return this; }
  static Class* describe();

  // The painter this one replaces; this one takes its texture of pass 0.
  void copyTextureFrom(SimplePainter* painter);
  static void replaceAll();
  // As the simple painter, with the texture function or-ed into TEX0 and the
  // blend factors for the mesh, both put back after it.
  void draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) override;

  int32_t blendFuncSrc = -1;
  int32_t blendFuncDst = -1;
  int32_t textureFunc = -1;
  rt::vector<rt::string> replaceGeos;
  SimplePainter* replacedPainter = nullptr;
};
