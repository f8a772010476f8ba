// The program's classes alone in the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/QzIn.h"
#include "lib/program/RegisteredClasses.h"

namespace {

// Must follow the calls in registerClasses() one for one. The name at i gets class index i + 1, so
// Sceno::World at i = 3 gets 4.
const std::vector<std::string> kRegistrationOrder = {
    "Driving::RacingLineData", "BillboardPainter", "Sceno::Trigger", "Sceno::World", "Sceno::Static",
    "Sceno::StaticGeo", "Sceno::StaticNoClipGeo", "Sceno::StaticInstance", "Sceno::MovableBillboard",
    "Sceno::Movable", "Sceno::Billboard", "Sceno::Backdrop", "Sceno::InterpolatorMatrixPool",
    "Sceno::Interpolator", "Sceno::MovableInterpolator", "Sceno::PainterInterpolator", "Sceno::TMInterpolator",
    "Sceno::PositionInterpolator", "Sceno::RotationInterpolator", "Sceno::OrientationInterpolator",
    "Sceno::AxisRotationInterpolator", "Sceno::ScaleInterpolator", "Sceno::MorphInterpolator",
    "Sceno::UVInterpolator", "Sceno::GridCell", "XformMultitexturePainter", "TriMesh", "Texture", "ImageTexture",
    "CropImageTexture", "SharedImageTexture", "CropSharedImageTexture", "AnimatedTexture", "CLUT",
    "CollisionGeometry", "ColorFlashPainter", "CoplanarSimplePainter", "SimplePainter",
    "SimpleMultitexturePainter", "ReflectPainter", "DynamicReflectLitPainter", "RawPainter", "ReflectLitPainter",
    "RawTriMesh", "Painter", "Material", "LitSimplePainter", "Line", "Light", "DirectionalLight", "PointLight",
    "SpotLight", "Geometry", "Font", "FadeTriMesh", "DrawTriMesh", "DeformTriMesh", "MorphTriMesh", "Camera"};

// The same 59 names after the sort. Places 1 to 6, 9, 10, 29, 31 and 32 differ from the list
// above: RacingLineData, for one, goes from first to 32nd, and Sceno::World from fourth to first.
const std::vector<std::string> kInitOrder = {
    "Sceno::World", "ImageTexture", "SharedImageTexture", "CropSharedImageTexture", "Sceno::MovableBillboard",
    "Sceno::Movable", "Sceno::StaticNoClipGeo", "Sceno::StaticInstance", "Sceno::StaticGeo", "Sceno::Static",
    "Sceno::Billboard", "Sceno::Backdrop", "Sceno::InterpolatorMatrixPool", "Sceno::Interpolator",
    "Sceno::MovableInterpolator", "Sceno::PainterInterpolator", "Sceno::TMInterpolator",
    "Sceno::PositionInterpolator", "Sceno::RotationInterpolator", "Sceno::OrientationInterpolator",
    "Sceno::AxisRotationInterpolator", "Sceno::ScaleInterpolator", "Sceno::MorphInterpolator",
    "Sceno::UVInterpolator", "Sceno::GridCell", "XformMultitexturePainter", "TriMesh", "Texture",
    "Sceno::Trigger", "CropImageTexture", "BillboardPainter", "Driving::RacingLineData", "AnimatedTexture",
    "CLUT", "CollisionGeometry", "ColorFlashPainter", "CoplanarSimplePainter", "SimplePainter",
    "SimpleMultitexturePainter", "ReflectPainter", "DynamicReflectLitPainter", "RawPainter",
    "ReflectLitPainter", "RawTriMesh", "Painter", "Material", "LitSimplePainter", "Line", "Light",
    "DirectionalLight", "PointLight", "SpotLight", "Geometry", "Font", "FadeTriMesh", "DrawTriMesh",
    "DeformTriMesh", "MorphTriMesh", "Camera"};

// Reads the registry as it stands at the call, and copies the names, so a later sort does not
// change a list already taken.
std::vector<std::string> registryNames() {
  std::vector<std::string> names;
  for (BaseDescriptor* d : BaseDescriptor::registry()) names.push_back(d->name);
  return names;
}

// Nothing here fills the registry before the first check, so the names found were put there by a
// static initialiser ahead of main. Whole lists are compared, so an extra class fails the test as
// well as a missing one. A class index of -1 means that initAll() has not numbered the classes
// yet.
TEST(RegisteredClasses, RegisterBeforeMainInTheirOrder) {
  EXPECT_EQ(registryNames(), kRegistrationOrder);
  for (BaseDescriptor* d : BaseDescriptor::registry()) {
    EXPECT_EQ(d->classId, -1) << d->name;
    EXPECT_EQ(d->count(), 0) << d->name;
  }
  // Registering again changes nothing.
  drav::registerClasses();
  EXPECT_EQ(registryNames().size(), kRegistrationOrder.size());
}

TEST(RegisteredClasses, InitAllSortsIntoTheInitialisationOrder) {
  ee::ConsoleCapture capture;
  QzIn::initAll();
  EXPECT_EQ(registryNames(), kInitOrder);
  // The registry is sorted by now, so each class is looked up by name. Its index still follows
  // registration: Sceno::StaticGeo stands ninth after the sort but keeps 6.
  for (std::size_t i = 0; i < kRegistrationOrder.size(); ++i)
    EXPECT_EQ(BaseDescriptor::find(kRegistrationOrder[i].c_str())->classId, static_cast<int>(i + 1));
  // The registry is shared by the whole process; this call brings back the registration order,
  // which would otherwise stay sorted for whatever runs next.
  BaseDescriptor::clearAll(false);
  EXPECT_EQ(registryNames(), kRegistrationOrder);
}

}  // namespace
