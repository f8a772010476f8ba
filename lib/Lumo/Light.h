// The lights of a scene: a base with three colours, the directional light
// that lights whole objects from one direction, the point light with a
// position and a range, and the spot light, a point light with a cone.
//
// Lights are not drawn. Light groups gather them, and the lit painters take
// the colours, the object-space directions and the half vectors from a group.
// The one per-view step is the directional light's half vector (`draw`),
// computed before each view against the current view matrix.
//
// Colours are floats, 1.0 full intensity. Every light record of a file also
// carries the class-wide `globalAmbientColor`: the last one read wins. The
// point light's attenuation and the spot light's cone are only stored here;
// the lighting programs decide how they shade.
#pragma once

#include <cstdint>

#include "lib/Lumo/Registered.h"
#include "lib/math/Angle.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"

namespace Lumo {
class RenderState;
}

class DirectionalLight;

class Light : public Registered<Light> {
 public:
  static constexpr const char* qzName = "Light";

  // The ambient light added to every group's ambient sum.
  static inline Math::Vector4 globalAmbientColor{0.0f, 0.0f, 0.0f, 1.0f};
  // Advanced by the light groups' trigger callback; the vehicle physics clears
  // it before a collision step and reads it after.
  static inline int32_t triggerHitCount = 0;
  // The inverse of the view matrix, shared by the directional lights, and the
  // render pass it was computed for.
  static inline Math::Matrix4 viewToWorld = Math::Matrix4::identity;
  static inline int32_t viewToWorldStamp = -1;

  Qz::FieldList fields() {
    return {Qz::field("ambientColor", &ambientColor), Qz::field("diffuseColor", &diffuseColor),
            Qz::field("specularColor", &specularColor), Qz::field("globalAmbientColor", &globalAmbientColor)};
  }

  // Colour blend, all four components of the three colours: a at t = 0, b at 1.
  virtual void interpolate(const Light& a, const Light& b, float t);
  // The unit direction from the point towards the light; (1, 0, 0) here.
  virtual Math::Vector3 getDirection(const Math::Vector3& point);
  // The per-view work of the light; a plain light has none.
  virtual void draw(Lumo::RenderState&) {}

  void setAmbientColor(float r, float g, float b, float a) { ambientColor.set(r, g, b, a); }
  void setDiffuseColor(float r, float g, float b, float a) { diffuseColor.set(r, g, b, a); }
  // Copies the colour; its fourth component becomes the mean of r, g and b.
  void setSpecularColor(const Math::Vector4& c);
  const Math::Vector4& getAmbientColor() const { return ambientColor; }
  const Math::Vector4& getDiffuseColor() const { return diffuseColor; }
  const Math::Vector4& getSpecularColor() const { return specularColor; }
  int getCastsShadows() const { return castsShadows; }
  void setCastsShadows(int on) { castsShadows = on; }

  // The light as a directional light when it is a kind of one, else null. A
  // C++ type test: it holds before the object model hands out class ids, for
  // lights that code makes as well as loaded ones.
  static const DirectionalLight* asDirectional(const Light* light);

  static const Math::Vector4& getGlobalAmbientColor() { return globalAmbientColor; }
  static void setGlobalAmbientColor(const Math::Vector4& c) { globalAmbientColor = c; }

  int32_t castsShadows = 0;
  Math::Vector4 ambientColor{0.0f, 0.0f, 0.0f, 1.0f};
  Math::Vector4 diffuseColor{1.0f, 1.0f, 1.0f, 1.0f};
  Math::Vector4 specularColor{1.0f, 1.0f, 1.0f, 1.0f};
};

class DirectionalLight : public Registered<DirectionalLight, Light> {
 public:
  static constexpr const char* qzName = "DirectionalLight";

  Qz::FieldList fields() { return {Qz::field("direction", &direction)}; }

  using Light::interpolate;
  // Direction and half vector blended and normalised, then the colour blend.
  virtual void interpolate(const DirectionalLight& a, const DirectionalLight& b, float t);
  Math::Vector3 getDirection(const Math::Vector3&) override { return direction; }
  // The half vector between the direction and the viewer of the current view.
  void draw(Lumo::RenderState& rs) override;

  const Math::Vector3& getDirection() const { return direction; }
  void setDirection(const Math::Vector3& d) { direction = d; }
  const Math::Vector3& getHalfVector() const { return halfVector; }

  // Unit, from lit surfaces towards the light, in world space.
  Math::Vector3 direction{0.0f, 0.0f, 1.0f};
  // Unit, in world space, fourth component 0.
  Math::Vector3 halfVector;
};

class PointLight : public Registered<PointLight, Light> {
 public:
  static constexpr const char* qzName = "PointLight";

  Qz::FieldList fields() {
    return {Qz::field("position", &position),
            Qz::field("constantAttenuation", &constantAttenuation),
            Qz::field("linearAttenuation", &linearAttenuation),
            Qz::field("ooLinearAttenuation", &ooLinearAttenuation),
            Qz::field("quadraticAttenuation", &quadraticAttenuation),
            Qz::field("clampDistanceSquared", &clampDistanceSquared)};
  }

  Math::Vector3 getDirection(const Math::Vector3& point) override;

  const Math::Vector3& getPosition() const { return position; }
  void setPosition(const Math::Vector3& p) { position = p; }
  void setConstantAttenuation(float a) { constantAttenuation = a; }
  void setQuadraticAttenuation(float a) { quadraticAttenuation = a; }
  // Also sets the reciprocal: 1/x, or 1.0 for 0.
  void setLinearAttenuation(float x);
  // Stores the square of the range.
  void setClampDistance(float d) { clampDistanceSquared = d * d; }
  float getOoLinearAttenuation() const { return ooLinearAttenuation; }
  float getClampDistanceSquared() const { return clampDistanceSquared; }
  int getTriggered() const { return triggered; }
  void setTriggered(int on) { triggered = on; }

  Math::Vector3 position;
  float constantAttenuation = 1.0f;
  float linearAttenuation = 0.0f;
  float ooLinearAttenuation = 1.0f;
  float quadraticAttenuation = 0.0f;
  // The scene graph considers the light for an object only within this.
  float clampDistanceSquared = 10000.0f;
  // Set for the point lights of a group bound to scene triggers: they light
  // only through their group.
  int32_t triggered = 0;
};

class SpotLight : public Registered<SpotLight, PointLight> {
 public:
  static constexpr const char* qzName = "SpotLight";

  Qz::FieldList fields() {
    return {Qz::field("direction", &direction), Qz::field("cutOff", &cutOff), Qz::field("exponent", &exponent)};
  }

  // Writes "SpotLight::draw\n" to the console.
  void draw(Lumo::RenderState& rs) override;

  void setDirection(const Math::Vector3& d) { direction = d; }
  void setCutOff(const Math::Angle& a) { cutOff = a; }
  void setExponent(float e) { exponent = e; }
  float getExponent() const { return exponent; }

  // The axis of the cone.
  Math::Vector3 direction{0.0f, 0.0f, -1.0f};
  Math::Angle cutOff{3.1415927f};
  float exponent = 0.0f;
};

inline const DirectionalLight* Light::asDirectional(const Light* light) {
  return dynamic_cast<const DirectionalLight*>(light);
}
