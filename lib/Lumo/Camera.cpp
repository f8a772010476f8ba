/*
 * Derives the projection and view from the camera's position, orientation and horizontal field of
 * view. Setters that touch the angle or the aspect ratio call update, and applyToRenderState
 * refreshes both again from the viewport before it loads the matrices. setViewBox works backwards,
 * from a box to a position and an angle.
 */
#include "lib/Lumo/Camera.h"

#include <cmath>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"

namespace {
constexpr float kPalAspect = 1.1428572f;  // 8 / 7
}

Camera::Camera() { update(); }

void Camera::update() {
  // Each line needs the one before it. With fov 60 degrees and aspect 4/3, halfWidth is 0.577,
  // times 0.75 is 0.433, and vfov comes out near 46.8 degrees.
  inverseAspectRatio = 1.0f / aspectRatio;
  halfWidth = std::tan(fov * 0.5f);
  vfov = 2.0f * std::atan(halfWidth * inverseAspectRatio);
  halfHeight = std::tan(vfov * 0.5f);
}

void Camera::setFov(const Math::Angle& angle) {
  fov = angle;
  update();
}

void Camera::setAspectRatio(float aspect) {
  aspectRatio = aspect;
  update();
}

void Camera::setWindow(float left, float right, float bottom, float top) {
  viewWindow[0] = left;
  viewWindow[1] = right;
  viewWindow[2] = bottom;
  viewWindow[3] = top;
}

void Camera::restoreFov() {
  fov = savedFov;
  update();
}

Math::Vector3 Camera::getDirection() {
  Math::Vector3 out;
  return Math::Quaternion::rotate(out, orientationQuat, Math::Vector3(0.0f, 0.0f, -1.0f));
}

Math::Vector3 Camera::getUp() {
  Math::Vector3 out;
  return Math::Quaternion::rotate(out, orientationQuat, Math::Vector3(0.0f, 1.0f, 0.0f));
}

Math::Vector3 Camera::getRight() {
  Math::Vector3 out;
  return Math::Quaternion::rotate(out, orientationQuat, Math::Vector3(1.0f, 0.0f, 0.0f));
}

Math::Matrix4 Camera::viewMatrix() {
  Math::Quaternion inverse = orientationQuat;
  inverse.invert();
  Math::Matrix4 rotation = inverse.toMatrix4();
  Math::Matrix4 translation;
  translation.setTranslation(-position);
  Math::Matrix4 view;
  view.setProduct(rotation, translation);
  return view;
}

void Camera::applyToRenderState(Lumo::RenderState& rs) {
  // Without a viewport in pixels the aspect ratio stays as it is.
  if (rs.viewport && rs.viewport->pixelWidth > 0 && rs.viewport->pixelHeight > 0) {
    float a = static_cast<float>(rs.viewport->pixelWidth) / static_cast<float>(rs.viewport->pixelHeight);
    if (frameGlobals.palMode) a *= kPalAspect;
    setAspectRatio(a);
  } else {
    update();
  }
  TransformStack& ts = *rs.transformStack;
  if (projectionMode == 0) {
    // Zoom scales the near distance and the window on it alike, so it moves the near plane without
    // changing the angle of view. halfWidth and halfHeight hold sizes on that plane from here
    // until the next update.
    float n = nearClipping * rs.zoom;
    halfWidth = std::tan(fov * 0.5f) * n;
    halfHeight = std::tan(vfov * 0.5f) * n;
    // Window edges are fractions of the full view: 0 to 1 gives -halfWidth to halfWidth, 0.5 to 1
    // the right half.
    float left = (2.0f * viewWindow[0] - 1.0f) * halfWidth;
    float right = (2.0f * viewWindow[1] - 1.0f) * halfWidth;
    float bottom = (2.0f * viewWindow[2] - 1.0f) * halfHeight;
    float top = (2.0f * viewWindow[3] - 1.0f) * halfHeight;
    TransformStack::setFrustum(*ts.projection, left, right, bottom, top, n, farClipping);
    frustumWidth = std::fabs(right - left);
    frustumHeight = std::fabs(top - bottom);
  } else {
    // Here the tangent is itself the half width in world units; setViewBox relies on that.
    float h = std::tan(fov * 0.5f);
    TransformStack::setOrtho(*ts.projection, -h, h, -h / aspectRatio, h / aspectRatio, nearClipping, farClipping);
  }
  ts.projectionChanged();
  if (light) light->draw(rs);
  ts.view->load(viewMatrix());
  rs.setCamera(this);
}

void Camera::setViewBox(const Math::Box& box) {
  if (projectionMode == 0) return;
  Math::Vector3 d = getDirection();
  float diagonal = (box.max - box.min).length();
  // Two diagonals back from the centre keeps every corner in front of the camera.
  position.setXYZ(box.getCentre() - d * (2.0f * diagonal));
  Math::Matrix4 ortho;
  // With a half width of 1, x keeps its camera-space size while y comes out multiplied by
  // aspectRatio, which is why the vertical shift below divides by it.
  ortho.setOrtho(-1.0f, 1.0f, -1.0f / aspectRatio, 1.0f / aspectRatio, 1.0f, 1000.0f);
  Math::Matrix4 m;
  m.setProduct(ortho, viewMatrix());
  float xmin = INFINITY, xmax = -INFINITY, ymin = INFINITY, ymax = -INFINITY;
  for (int k = 0; k < 8; ++k) {
    Math::Vector4 corner(k & 1 ? box.min.x : box.max.x, k & 2 ? box.min.y : box.max.y,
                         k & 4 ? box.min.z : box.max.z, 1.0f);
    m.transform(corner);
    xmin = std::fmin(xmin, corner.x);
    xmax = std::fmax(xmax, corner.x);
    ymin = std::fmin(ymin, corner.y);
    ymax = std::fmax(ymax, corner.y);
  }
  position.setXYZ(position + getRight() * ((xmin + xmax) * 0.5f) + getUp() * ((ymin + ymax) * 0.5f / aspectRatio));
  // Makes tan(fov / 2) equal s / 2, the half width the orthographic projection uses. A 4 by 2 view
  // of the box at aspect 4/3 has extents 4 and 2.67, so the half width is 2 and the half height
  // 1.5.
  float s = std::fmax(xmax - xmin, ymax - ymin);
  setFov(Math::Angle(2.0f * std::atan(s * 0.5f)));
}
