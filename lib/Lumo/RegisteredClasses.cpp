/*
 * Runs the static registerClass step of the listed painter, texture, light, mesh and other scene
 * classes, and prints a start-up line with a registry total and three object sizes. The two
 * functions do not call each other: registerClasses does its work on the first call and returns at
 * once on later ones, while init walks the descriptor registry as it stands when called. A class
 * newly added to the library's list needs both its include and its call here.
 */
#include "lib/Lumo/Base.h"

#include "console/ee/Console.h"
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

namespace Lumo {

void registerClasses() {
  static bool done = false;
  if (done) return;
  // Set before the calls below, so a call that came back in while they are running would return at
  // once instead of registering classes twice.
  done = true;
  BillboardPainter::registerClass();
  XformMultitexturePainter::registerClass();
  TriMesh::registerClass();
  Texture::registerClass();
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

void init() {
  int loaded = 0;
  // A descriptor without a count function adds 0, so it can sit in the registry without being
  // called through a null pointer.
  for (BaseDescriptor* d : BaseDescriptor::registry()) loaded += d->count ? d->count() : 0;
  // The sizes are cast to int because %d reads an int from the variable arguments, and size_t may
  // be wider.
  ee::consolePrintf("Lumo::init() %d sizeof(DrawTriMesh)=%d sizeof(TriMesh)=%d sizeof(Geometry)=%d\n", loaded,
                    static_cast<int>(sizeof(DrawTriMesh)), static_cast<int>(sizeof(TriMesh)), static_cast<int>(sizeof(Geometry)));
}

}  // namespace Lumo
