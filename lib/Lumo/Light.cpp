/*
 * Blends lights, gives directions towards them and computes the directional light's half vector
 * for a view. DirectionalLight::draw reads the top of the view stack and shares one inverse matrix
 * among the lights. That inverse is tied to the pass counter, so the view must be in place before
 * the first draw of a pass.
 */
#include "lib/Lumo/Light.h"

#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"

namespace {

Math::Vector4 blend(const Math::Vector4& a, const Math::Vector4& b, float t) {
  const float s = 1.0f - t;
  return Math::Vector4(a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t);
}

Math::Vector3 blend(const Math::Vector3& a, const Math::Vector3& b, float t) {
  const float s = 1.0f - t;
  return Math::Vector3(a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t);
}

}  // namespace

void Light::interpolate(const Light& a, const Light& b, float t) {
  ambientColor = blend(a.ambientColor, b.ambientColor, t);
  diffuseColor = blend(a.diffuseColor, b.diffuseColor, t);
  specularColor = blend(a.specularColor, b.specularColor, t);
}

Math::Vector3 Light::getDirection(const Math::Vector3&) { return Math::Vector3(1.0f, 0.0f, 0.0f); }

void Light::setSpecularColor(const Math::Vector4& c) {
  specularColor = c;
  specularColor.w = (c.x + c.y + c.z) / 3.0f;
}

void DirectionalLight::interpolate(const DirectionalLight& a, const DirectionalLight& b, float t) {
  // A blend of unit vectors is shorter than 1: halfway between the x and y axes its length is
  // about 0.71.
  direction = blend(a.direction, b.direction, t).normalize();
  halfVector = blend(a.halfVector, b.halfVector, t).normalize();
  Light::interpolate(a, b, t);
}

void DirectionalLight::draw(Lumo::RenderState& rs) {
  const Math::Matrix4 view = rs.transformStack->view->top();
  if (viewToWorldStamp != frameGlobals.passCounter) {
    viewToWorld.setInverted(view);
    viewToWorldStamp = frameGlobals.passCounter;
  }
  Math::Vector3 h;
  Math::Matrix4::transformVector(h, view, direction);
  // In view space (0, 0, 1) points to the viewer, so light direction (1, 0, 0) gives a half vector
  // of about (0.71, 0, 0.71), which is then turned back to world space.
  h += Math::Vector3(0.0f, 0.0f, 1.0f);
  h.normalize();
  Math::Matrix4::transformVector(halfVector, viewToWorld, h);
  halfVector.w = 0.0f;
}

Math::Vector3 PointLight::getDirection(const Math::Vector3& point) { return (position - point).normalize(); }

void PointLight::setLinearAttenuation(float x) {
  linearAttenuation = x;
  ooLinearAttenuation = x == 0.0f ? 1.0f : 1.0f / x;
}

void SpotLight::draw(Lumo::RenderState&) { ee::consoleOut() << "SpotLight::draw\n"; }
