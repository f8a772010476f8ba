/*
 * Registers the scene graph's loadable classes by calling each one's registerClass in a fixed
 * order, once per run. Static goes ahead of the three classes built on it, and StaticGeo ahead of
 * StaticNoClipGeo; a class added here belongs after its bases in the same way.
 */
#include "lib/scene/RegisteredClasses.h"

#include "lib/scene/Backdrop.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "lib/scene/MovableBillboard.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/World.h"

namespace Sceno {

void registerClasses() {
  static bool done = false;
  if (done) return;
  // Set before the first registration, so a call made from inside one of them returns at once.
  done = true;
  Trigger::registerClass();
  World::registerClass();
  Static::registerClass();
  StaticGeo::registerClass();
  StaticNoClipGeo::registerClass();
  StaticInstance::registerClass();
  MovableBillboard::registerClass();
  Movable::registerClass();
  Billboard::registerClass();
  Backdrop::registerClass();
  InterpolatorMatrixPool::registerClass();
  Interpolator::registerClass();
  MovableInterpolator::registerClass();
  PainterInterpolator::registerClass();
  TMInterpolator::registerClass();
  PositionInterpolator::registerClass();
  RotationInterpolator::registerClass();
  OrientationInterpolator::registerClass();
  AxisRotationInterpolator::registerClass();
  ScaleInterpolator::registerClass();
  MorphInterpolator::registerClass();
  UVInterpolator::registerClass();
  GridCell::registerClass();
}

}  // namespace Sceno
