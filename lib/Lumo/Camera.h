// The rendering library's camera: position, orientation, field of view,
// aspect ratio, clipping distances and an optional light that follows it.
// `apply` turns it into the projection and view of the render state's
// transform stack and makes it the render state's camera.
//
// Camera space looks down -z with +y up and +x to the right. The orientation
// rotates camera space into world space.
//
// A QZ file gives the vertical field of view; it is stored in `vfov`, and the
// next `update` (any setFov, setAspectRatio, restoreFov or apply) recomputes
// `vfov` from the horizontal `fov`: a loaded camera draws with the horizontal
// field of view of its constructor (60 degrees) unless something sets `fov`.
#pragma once

#include "lib/Lumo/Light.h"
#include "lib/Lumo/Registered.h"
#include "lib/math/Angle.h"
#include "lib/math/Box.h"
#include "lib/math/Quaternion.h"
#include "lib/math/Vector3.h"


namespace Lumo {
class RenderState;
}

class Camera : public Registered<Camera> {
 public:
  static constexpr const char* qzName = "Camera";

  Camera();

  Qz::FieldList fields() {
    return {Qz::field("projectionMode", &projectionMode), Qz::field("vfov", &vfov),
            Qz::field("aspectRatio", &aspectRatio),       Qz::field("nearClipping", &nearClipping),
            Qz::field("farClipping", &farClipping),       Qz::field("position", &position),
            Qz::field("orientationQuat", &orientationQuat), Qz::field("light", &light)};
  }

  virtual void setProjectionMode(int mode) { projectionMode = mode; }
  virtual void setFov(const Math::Angle& angle);
  virtual void setAspectRatio(float aspect);
  virtual void setNearClipping(float distance) { nearClipping = distance; }
  virtual void setFarClipping(float distance) { farClipping = distance; }
  virtual void setWindow(float left, float right, float bottom, float top);
  virtual int getProjectionMode() { return projectionMode; }
  virtual float getAspectRatio() { return aspectRatio; }
  virtual float getNearClipping() { return nearClipping; }
  virtual float getFarClipping() { return farClipping; }
  virtual void setLight(Light* l) { light = l; }
  virtual Light* getLight() { return light; }
  virtual void setPosition(const Math::Vector3& p) { position.setXYZ(p); }
  virtual void setOrientation(const Math::Quaternion& q) { orientationQuat = q; }
  virtual const Math::Vector3& getPosition() { return position; }
  virtual const Math::Quaternion& getOrientation() { return orientationQuat; }
  // Orthographic cameras only: places and sizes the camera to frame the box.
  virtual void setViewBox(const Math::Box& box);
  virtual Math::Vector3 getDirection();
  virtual Math::Vector3 getUp();
  virtual Math::Vector3 getRight();
  virtual void apply(Lumo::RenderState& rs) { applyToRenderState(rs); }
  virtual void saveFov() { savedFov = fov; }
  virtual void restoreFov();

  // The derived values from fov and aspectRatio.
  void update();
  void applyToRenderState(Lumo::RenderState& rs);
  // World to camera space: translation by -position, then the inverse orientation.
  Math::Matrix4 viewMatrix();

  int32_t projectionMode = 0;
  Math::Angle fov{1.0471976f};
  Math::Angle vfov{0.0f};
  Math::Angle savedFov{0.0f};
  float halfWidth = 0.0f, halfHeight = 0.0f;
  float frustumWidth = 1.0f, frustumHeight = 1.0f;
  float aspectRatio = 1.0f;
  float inverseAspectRatio = 1.0f;
  float nearClipping = 0.75f;
  float farClipping = 1000.0f;
  Math::Vector3 position;
  Math::Quaternion orientationQuat;
  float viewWindow[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  Light* light = nullptr;
};
