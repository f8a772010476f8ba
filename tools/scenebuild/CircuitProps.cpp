#include "tools/scenebuild/CircuitProps.h"

#include <cmath>
#include <cstdint>

#include "tools/scenebuild/AnimatedScene.h"
#include "tools/scenebuild/InterpolatorWriters.h"
#include "tools/scenebuild/PainterWriters.h"

namespace scenebuild {

namespace {

// The point `left` metres to the driver's left of centre vertex i, and
// `ahead` metres on along the segment.
Vec3 beside(const std::vector<Vec3>& centre, std::size_t i, float left, float ahead) {
  const Vec3& a = centre[i % centre.size()];
  const Vec3& b = centre[(i + 1) % centre.size()];
  float dx = b.x - a.x, dz = b.z - a.z;
  const float l = std::hypot(dx, dz);
  dx /= l;
  dz /= l;
  return {a.x + dx * ahead + dz * left, a.y + (b.y - a.y) * (ahead / l), a.z + dz * ahead - dx * left};
}

}  // namespace

std::vector<CircuitProp> CircuitProps::layout(const StreetCircuit& c) {
  const std::vector<Vec3> centre = c.centre();
  std::vector<CircuitProp> props;
  // The cones: 2.5 m apart on the racing line, 30 m after the start.
  for (int i = 0; i < kCones; ++i)
    props.push_back({"cone" + std::to_string(i), beside(centre, 3, c.racingLineOffset, 2.5f * static_cast<float>(i)),
                     {0.2f, 0.35f, 0.2f}, kConeMass});
  // Barrels and crates by turns on either edge, every fourth vertex from the
  // first corner on.
  const float edge = c.roadHalfWidth - 1.0f;
  for (int i = 0; i < kEdgeProps; ++i) {
    const std::size_t vertex = 12 + static_cast<std::size_t>(i) * 4;
    const float side = i % 2 ? edge : -edge;
    if (i % 4 < 2)
      props.push_back({"barrel" + std::to_string(i / 2), beside(centre, vertex, side, 0.0f), {0.3f, 0.45f, 0.3f},
                       kBarrelMass});
    else
      props.push_back({"crate" + std::to_string(i / 2), beside(centre, vertex, side, 0.0f), {0.4f, 0.4f, 0.4f},
                       kCrateMass});
  }
  // Over the road 12 m before the start line, 2 m up: the viewer drops it.
  Vec3 drop = beside(centre, centre.size() - 2, -2.0f, 8.0f);
  drop.y += 2.0f;
  props.push_back({"dropCrate", drop, {0.4f, 0.4f, 0.4f}, kCrateMass});
  return props;
}

void addCircuitProps(SceneFile& file, const StreetCircuit& c, bool cones, bool testCars) {
  const NamedRef flat{"SimplePainter", addSimplePainter(file, {"propFlat", {}, {}})};
  for (const CircuitProp& p : CircuitProps::layout(c)) {
    if (!cones && p.name.rfind("cone", 0) == 0) continue;
    BoxColour colour{150, 110, 60};
    if (p.name.rfind("cone", 0) == 0) colour = {255, 120, 20};
    if (p.name.rfind("barrel", 0) == 0) colour = {40, 90, 200};
    MovableDesc m = boxesMovable(file, flat, p.name.c_str(), {-p.half.x, -p.half.y, -p.half.z}, p.half,
                                 {{{-p.half.x, -p.half.y, -p.half.z}, p.half, colour}},
                                 {p.at.x, p.at.y + p.half.y, p.at.z});
    m.prop = true;
    m.mass = p.mass;
    addMovable(file, m);
  }
  // The race world's test cars, hidden until it shows them: a body and a
  // darker cabin, blue for the first car, red for the others.
  for (int i = 0; testCars && i < CircuitProps::kTestCars; ++i) {
    const BoxColour paint = i == 0 ? BoxColour{40, 80, 220} : BoxColour{210, 40, 40};
    MovableDesc car = boxesMovable(file, flat, ("testCar" + std::to_string(i)).c_str(), {-2.2f, -0.6f, -0.95f},
                                   {2.2f, 0.6f, 0.95f},
                                   {{{-2.2f, -0.6f, -0.95f}, {2.2f, 0.1f, 0.95f}, paint},
                                    {{-1.2f, 0.1f, -0.85f}, {0.8f, 0.6f, 0.85f}, {60, 60, 70}}},
                                   {0, -50, 0});
    car.enabled = false;
    addMovable(file, car);
  }
  // The barrier: a 2 m post on the infield behind the wall near the end of the
  // start straight, and a 3 m arm on its top along the road that swings up and down every 4 s;
  // the arm is the prop, an animated obstacle, and stays off the road.
  const std::vector<Vec3> centre = c.centre();
  const Vec3 at = beside(centre, centre.size() - 6, -CircuitProps::barrierAcross(c), 0.0f);
  std::vector<ColouredBox> bands;
  for (int i = 0; i < 3; ++i)
    bands.push_back({{float(i), -0.1f, -0.1f}, {float(i + 1), 0.1f, 0.1f},
                     i % 2 ? BoxColour{250, 250, 250} : BoxColour{220, 30, 30}});
  MovableDesc arm = boxesMovable(file, flat, "barrierArm", {0, -0.1f, -0.1f}, {3, 0.1f, 0.1f}, bands, {0, 1.0f, 0}, false);
  arm.animated = true;
  arm.prop = true;
  arm.mass = 0.0f;
  const int32_t armAt = addMovable(file, arm);
  MovableDesc post = boxesMovable(file, flat, "barrierPost", {-0.2f, -1.0f, -0.2f}, {0.2f, 1.0f, 0.2f},
                                  {{{-0.2f, -1.0f, -0.2f}, {0.2f, 1.0f, 0.2f}, {230, 40, 40}}},
                                  {at.x, StreetCircuit::kGroundLevel + 1.0f, at.z});
  post.children = {armAt};
  addMovable(file, post);
  MatrixPoolWriter pool(file, "propCurves");
  InterpolatorDesc swing{"Sceno::AxisRotationInterpolator", "propBarrierSwing", {{0, 2, 4}, {{0}, {1.4f}, {0}}}};
  swing.target = {"Sceno::Movable", armAt};
  swing.axis = 2;
  swing.endTreatment = 2;
  addInterpolator(file, pool, swing);
  pool.write();
}

}  // namespace scenebuild
