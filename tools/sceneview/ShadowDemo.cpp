/*
 * Finds the scene's car, shadow geometry, headlight texture and sun by name, and changes nothing
 * until all four are there. The render state and the car are then given the addresses of the
 * demo's own light group and headlight, so the demo must stay in place while they use them.
 */
#include "tools/sceneview/ShadowDemo.h"

#include "lib/Lumo/Light.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/scene/Movable.h"
#include "tools/scenebuild/ShadowScene.h"
#include "tools/sceneview/Named.h"

namespace sceneview {

namespace {

using Names = scenebuild::ShadowSceneNames;

}  // namespace

bool ShadowDemo::start(Lumo::RenderState& rs, const std::string& mode, std::string& error) {
  if (mode != "blob" && mode != "projected") {
    error = "the mode is 'blob' or 'projected', not '" + mode + "'";
    return false;
  }
  Sceno::Movable* car = named<Sceno::Movable>(Names::kCar);
  Geometry* shadow = named<Geometry>(Names::kShadowGeometry);
  Texture* pool = named<Texture>(Names::kHeadlightTexture);
  DirectionalLight* sun = named<DirectionalLight>(Names::kSun);
  if (!car || !shadow || !pool || !sun) {
    error = "the car, its shadow, its headlight texture or the sun is not in the loaded files (--scene shadows has them)";
    return false;
  }
  sun->setCastsShadows(1);
  // Emptying the group first leaves the sun as its only light, even if start() runs twice.
  sunlight_.clear();
  sunlight_.addLight(sun);
  rs.defaultLightGroup = &sunlight_;
  if (mode == "blob")
    car->setShadowGeometry(shadow);
  else
    car->setProjectShadowGeometry(true, Math::Vector4(0.0f, 0.0f, 0.0f, 0.6f));
  // Low at the nose, wide, tipped down a little onto the road.
  headlight_.texture = pool->getImageTexture();
  headlight_.offset = Math::Vector3(2.2f, 0.5f, 0.0f);
  headlight_.pitch = -0.2f;
  headlight_.fov = 2.4f;
  car->setHeadlight(&headlight_);
  // Set last, so active() stays false after a failed start.
  car_ = car;
  return true;
}

}  // namespace sceneview
