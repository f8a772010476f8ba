/*
 * Fills the class registry by one fixed run of registerClass calls. The sequence here is the one
 * found in BaseDescriptor::registry() until QzIn::initAll() sorts it. RegisteredClassesTest.cpp
 * spells out the names in both orders, so a class added, dropped or moved here needs the matching
 * change there.
 */
#include "lib/program/RegisteredClasses.h"

#include "lib/Lumo/BillboardPainter.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/CollisionGeometry.h"
#include "lib/Lumo/ColorFlashPainter.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/DynamicReflectLitPainter.h"
#include "lib/Lumo/FadeTriMesh.h"
#include "lib/Lumo/Font.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/LitSimplePainter.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/MorphTriMesh.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/RawTriMesh.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/ReflectPainter.h"
#include "lib/Lumo/SimpleMultitexturePainter.h"
#include "lib/Lumo/SimplePainter.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/Lumo/XformMultitexturePainter.h"
#include "lib/driving/RacingLineData.h"
#include "lib/driving/RegisteredClasses.h"
#include "lib/scene/Backdrop.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "lib/scene/MovableBillboard.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/World.h"

namespace drav {

// The place of a call settles the class index that QzIn::initAll() gives: RacingLineData gets 1,
// BillboardPainter 2, Trigger 3, and Camera, the last, 59. A call put in the middle raises the
// index of each class below it by one.
void registerClasses() {
  static bool done = false;
  if (done) return;
  // Set before the first registration, not after the last, so a call that came back here from one
  // of them would return at once instead of starting the list over.
  done = true;
  Driving::RacingLineData::registerClass();
  // Takes no class index: the expected names go straight from RacingLineData to BillboardPainter,
  // so this call adds no entry of its own to the registry.
  Driving::linkScriptClasses();
  BillboardPainter::registerClass();
  Sceno::Trigger::registerClass();
  Sceno::World::registerClass();
  Sceno::Static::registerClass();
  Sceno::StaticGeo::registerClass();
  Sceno::StaticNoClipGeo::registerClass();
  Sceno::StaticInstance::registerClass();
  Sceno::MovableBillboard::registerClass();
  Sceno::Movable::registerClass();
  Sceno::Billboard::registerClass();
  Sceno::Backdrop::registerClass();
  Sceno::InterpolatorMatrixPool::registerClass();
  Sceno::Interpolator::registerClass();
  Sceno::MovableInterpolator::registerClass();
  Sceno::PainterInterpolator::registerClass();
  Sceno::TMInterpolator::registerClass();
  Sceno::PositionInterpolator::registerClass();
  Sceno::RotationInterpolator::registerClass();
  Sceno::OrientationInterpolator::registerClass();
  Sceno::AxisRotationInterpolator::registerClass();
  Sceno::ScaleInterpolator::registerClass();
  Sceno::MorphInterpolator::registerClass();
  Sceno::UVInterpolator::registerClass();
  Sceno::GridCell::registerClass();
  XformMultitexturePainter::registerClass();
  TriMesh::registerClass();
  Texture::registerClass();
  // A place in this list is not the place at initialisation: ImageTexture is 29th here and second
  // once initAll() has sorted the registry.
  ImageTexture::registerClass();
  CropImageTexture::registerClass();
  SharedImageTexture::registerClass();
  CropSharedImageTexture::registerClass();
  AnimatedTexture::registerClass();
  CLUT::registerClass();
  CollisionGeometry::registerClass();
  ColorFlashPainter::registerClass();
  CoplanarSimplePainter::registerClass();
  SimplePainter::registerClass();
  SimpleMultitexturePainter::registerClass();
  ReflectPainter::registerClass();
  DynamicReflectLitPainter::registerClass();
  RawPainter::registerClass();
  ReflectLitPainter::registerClass();
  RawTriMesh::registerClass();
  Painter::registerClass();
  Material::registerClass();
  LitSimplePainter::registerClass();
  Line::registerClass();
  Light::registerClass();
  DirectionalLight::registerClass();
  PointLight::registerClass();
  SpotLight::registerClass();
  Geometry::registerClass();
  Font::registerClass();
  FadeTriMesh::registerClass();
  DrawTriMesh::registerClass();
  DeformTriMesh::registerClass();
  MorphTriMesh::registerClass();
  Camera::registerClass();
}

}  // namespace drav
