#include "tools/scenebuild/AnimatedScene.h"

#include "tools/scenebuild/InterpolatorWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace scenebuild {

namespace {

// A movable with a box (metres, in its own frame) at a translation.
MovableDesc boxMovable(const char* name, Vec3 min, Vec3 max, Vec3 at, bool top = true) {
  MovableDesc m;
  m.geometry.name = name;
  m.geometry.boxMin = min;
  m.geometry.boxMax = max;
  m.geometry.boxValid = true;
  m.transform[12] = at.x;
  m.transform[13] = at.y;
  m.transform[14] = at.z;
  m.topMovable = top;
  return m;
}

}  // namespace

void animatedScene(SceneFile& file) {
  addStreetCircuit(file, StreetCircuit{});
  const int32_t slider = addMovable(file, boxMovable("slider", {-2, -1, -1}, {2, 1, 1}, {-60, 1, -130}));
  // The arm turns about the post's top and reaches 8 m across the road; the
  // lamp sits at its far end.
  MovableDesc lamp = boxMovable("armLamp", {-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.2f}, {0, 0, 8}, false);
  const int32_t lampAt = addMovable(file, lamp);
  MovableDesc arm = boxMovable("barrierArm", {-0.1f, -0.1f, 0}, {0.1f, 0.1f, 8}, {0, 0.5f, 0}, false);
  arm.animated = true;
  arm.children = {lampAt};
  const int32_t armAt = addMovable(file, arm);
  MovableDesc post = boxMovable("barrierPost", {-0.2f, -0.5f, -0.2f}, {0.2f, 0.5f, 0.2f}, {20, 0.5f, -138});
  post.children = {armAt};
  addMovable(file, post);
  const int32_t door = addMovable(file, boxMovable("door", {0, -1.5f, -0.1f}, {2, 1.5f, 0.1f}, {40, 1.5f, -138}));

  MatrixPoolWriter pool(file, "animatedCurves");
  InterpolatorDesc drive{"Sceno::PositionInterpolator", "sliderDrive",
                         {{0, 4, 8}, {{-60, 1, -130}, {0, 1, -130}, {60, 1, -130}}, KeyedCurve::kSmooth}};
  drive.target = {"Sceno::Movable", slider};
  addInterpolator(file, pool, drive);
  InterpolatorDesc swing{"Sceno::AxisRotationInterpolator", "barrierSwing", {{0, 2, 4}, {{0}, {-1.4f}, {0}}}};
  swing.target = {"Sceno::Movable", armAt};
  swing.axis = 0;
  swing.endTreatment = 2;
  addInterpolator(file, pool, swing);
  InterpolatorDesc open{"Sceno::OrientationInterpolator", "doorOpen",
                        {{0, 3}, {{0, 0, 0}, {0, -1.5f, 0}}, KeyedCurve::kSmooth}};
  open.target = {"Sceno::Movable", door};
  open.endTreatment = 3;
  open.evaluationPhase = 2;
  addInterpolator(file, pool, open);
  pool.write();
}

}  // namespace scenebuild
