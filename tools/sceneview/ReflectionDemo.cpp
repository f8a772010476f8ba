/*
 * Finds a car, a sun and a camera by name among the loaded objects, gives the car a reflection
 * texture and then moves car and camera by frame number. start must succeed before step, which
 * uses both pointers unchecked.
 */
#include "tools/sceneview/ReflectionDemo.h"

#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/scene/Movable.h"
#include "tools/scenebuild/ReflectionScene.h"
#include "tools/sceneview/Named.h"
#include "tools/sceneview/SceneHost.h"

namespace sceneview {

namespace {

using Names = scenebuild::ReflectionSceneNames;

Math::Vector3 vec(const scenebuild::Vec3& v) { return Math::Vector3(v.x, v.y, v.z); }

}  // namespace

bool ReflectionDemo::start(Lumo::RenderState& rs, SceneHost& host, std::string& error) {
  Sceno::Movable* car = named<Sceno::Movable>(Names::kCar);
  DirectionalLight* sun = named<DirectionalLight>(Names::kSun);
  Camera* camera = named<Camera>(Names::kCamera);
  if (!car || !sun || !camera) {
    error = "the car, its sun or its chase camera is not in the loaded files (--scene reflection has them)";
    return false;
  }
  texture_ = host.addDynamicReflection(car, Names::kCar);
  if (!texture_) {
    error = std::string("the car '") + Names::kCar + "' has no dynamic reflect-lit painter";
    return false;
  }
  sunlight_.clear();
  sunlight_.addLight(sun);
  // The render state now points at a member of this object, so the demo must outlive its drawing.
  rs.defaultLightGroup = &sunlight_;
  inset_ = std::make_unique<Sprite>(texture_, kInsetX, kInsetY, 0, 0, 0, 0);
  inset_->setTextureRect(0.0f, 0.0f, 256.0f, 256.0f);
  // The whole 256-texel square shrinks to the inset's size: 128 / 256 gives a scale of 0.5.
  inset_->setScale(float(kInsetSize) / 256.0f);
  car_ = car;
  camera_ = camera;
  return true;
}

void ReflectionDemo::step(int frame) {
  // The place comes from the frame number alone, with nothing summed up: frame 10 is at 15 metres.
  const float metres = kMetresPerFrame * float(frame);
  Math::Matrix4 m = Math::Matrix4::identity;
  m.setTranslation(vec(scenebuild::reflectionCarPosition(metres)));
  car_->setTransform(m);
  camera_->setPosition(vec(scenebuild::reflectionCameraPosition(metres)));
}

}  // namespace sceneview
