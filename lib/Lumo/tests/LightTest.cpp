// Lights: setters and blends, directions, the per-view half vector with its
// shared inverse, and the records the content builder writes.
#include "lib/Lumo/Light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/tests/QzTestSupport.h"
#include "lib/Lumo/tests/RenderStateFixture.h"
#include "tools/scenebuild/LightWriters.h"

namespace {

using Math::Vector3;
using Math::Vector4;

// The type of the expected value picks the overload. This one looks at x, y and z only, so the w
// of a half vector has to be checked apart, as `HalfVector::drawn` does. The looser tolerance is
// meant for results that went through a rotation and a normalisation.
void expectNear(const Vector3& v, const Vector3& e, const std::string& what, float tolerance = 1e-6f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], e[i], tolerance) << what << " component " << i;
}
void expectNear(const Vector4& v, const Vector4& e, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], e[i], 1e-6f) << what << " component " << i;
}

// A linear attenuation of 0 gives the reciprocal 1 instead of a division by zero; 4 gives 0.25.
// Code that assigns the field directly would leave the reciprocal behind, so changes go through
// the setter.
TEST(Light, SettersDeriveWhatTheyDerive) {
  PointLight p;
  EXPECT_FLOAT_EQ(p.getOoLinearAttenuation(), 1.0f);
  struct {
    float linear, reciprocal;
  } cases[] = {{0.0f, 1.0f}, {4.0f, 0.25f}, {0.5f, 2.0f}};
  for (const auto& c : cases) {
    p.setLinearAttenuation(c.linear);
    EXPECT_FLOAT_EQ(p.linearAttenuation, c.linear);
    EXPECT_FLOAT_EQ(p.getOoLinearAttenuation(), c.reciprocal) << c.linear;
  }
  p.setClampDistance(100.0f);
  EXPECT_FLOAT_EQ(p.getClampDistanceSquared(), 10000.0f);

  Light l;
  l.setSpecularColor(Vector4(0.3f, 0.6f, 0.9f, 0.0f));
  // The fourth component passed in was 0. The setter replaces it with 0.6, a value it derives from
  // the colour, whereas the diffuse setter below stores its fourth component untouched.
  expectNear(l.getSpecularColor(), Vector4(0.3f, 0.6f, 0.9f, 0.6f), "specular");
  l.setDiffuseColor(0.1f, 0.2f, 0.3f, 0.4f);
  expectNear(l.getDiffuseColor(), Vector4(0.1f, 0.2f, 0.3f, 0.4f), "diffuse keeps its fourth component");
}

TEST(Light, ColourBlendCoversAllFourComponents) {
  Light a, b, out;
  a.setAmbientColor(0.0f, 0.2f, 0.4f, 1.0f);
  b.setAmbientColor(1.0f, 0.6f, 0.0f, 0.0f);
  a.setDiffuseColor(1, 1, 1, 1);
  b.setDiffuseColor(0, 0, 0, 0);
  a.setSpecularColor(Vector4(0, 0, 0, 0));
  b.setSpecularColor(Vector4(0.3f, 0.6f, 0.9f, 0));
  struct {
    float t;
    Vector4 ambient, diffuse, specular;
  } cases[] = {
      {0.0f, a.ambientColor, a.diffuseColor, a.specularColor},
      {1.0f, b.ambientColor, b.diffuseColor, b.specularColor},
      {0.25f, {0.25f, 0.3f, 0.3f, 0.75f}, {0.75f, 0.75f, 0.75f, 0.75f}, {0.075f, 0.15f, 0.225f, 0.15f}},
  };
  for (const auto& c : cases) {
    out.interpolate(a, b, c.t);
    const std::string t = "t=" + std::to_string(c.t);
    expectNear(out.ambientColor, c.ambient, t + " ambient");
    expectNear(out.diffuseColor, c.diffuse, t + " diffuse");
    expectNear(out.specularColor, c.specular, t + " specular");
  }
}

// The plain average of the two directions is (0.5, 0.5, 0), of length 0.7071; dividing by that
// length gives the 0.7071 expected in x and y. The half vectors are treated likewise, while the
// colours stay a plain average.
TEST(Light, DirectionalBlendNormalisesDirectionAndHalfVector) {
  DirectionalLight a, b, out;
  a.setDirection(Vector3(1, 0, 0));
  b.setDirection(Vector3(0, 1, 0));
  a.halfVector = Vector3(0, 0, 1);
  b.halfVector = Vector3(0, 1, 0);
  a.setAmbientColor(0, 0, 0, 0);
  b.setAmbientColor(1, 1, 1, 1);
  out.interpolate(a, b, 0.5f);
  const float r = 0.70710677f;
  expectNear(out.getDirection(), Vector3(r, r, 0), "direction");
  expectNear(out.getHalfVector(), Vector3(0, r, r), "half vector");
  expectNear(out.ambientColor, Vector4(0.5f, 0.5f, 0.5f, 0.5f), "colour blend");
  // Through the base's slot only the colours blend.
  DirectionalLight plain;
  // Calling through a `Light` reference reaches the colour blend although all three objects are
  // directional. Code that wants directions blended has to hold the lights as `DirectionalLight`.
  static_cast<Light&>(plain).interpolate(a, b, 0.5f);
  expectNear(plain.getDirection(), Vector3(0, 0, 1), "direction untouched by the colour blend");
}

// A plain light answers with a fixed +x and a directional light with its own direction, wherever
// the point lies. The lamp gives (0, 4, 3) - (0, 0, 3), normalised to (0, 1, 0). The spot light
// also works from its position: (2, 0, -3) divided by the root of 13.
TEST(Light, DirectionTowardsTheLight) {
  Light plain;
  DirectionalLight sun;
  sun.setDirection(Vector3(0, 1, 0));
  PointLight lamp;
  lamp.setPosition(Vector3(0, 4, 3));
  SpotLight spot;
  spot.setPosition(Vector3(2, 0, 0));
  const Vector3 at(0, 0, 3);
  struct {
    Light* light;
    Vector3 expected;
  } cases[] = {{&plain, {1, 0, 0}}, {&sun, {0, 1, 0}}, {&lamp, {0, 1, 0}}, {&spot, {0.5547002f, 0, -0.8320503f}}};
  for (int i = 0; i < 4; ++i) expectNear(cases[i].light->getDirection(at), cases[i].expected, std::to_string(i));
}

class HalfVector : public WithRenderState {
 protected:
  void SetUp() override {
    WithRenderState::SetUp();
    // The inverse of the view is shared by all directional lights and stamped with a pass. A stamp
    // of -1 matches no pass used here, so the first draw of each test computes it afresh.
    Light::viewToWorldStamp = -1;
  }
  // Loads the view without touching the pass counter, so a test can change the view with or
  // without starting a new pass.
  void view(const Math::Matrix4& m) { rs->transformStack->view->load(m); }
  // Uses a new light for every call, so whatever carries over from one call to the next is
  // class-wide state and not the light's own.
  Vector3 drawn(const Vector3& direction) {
    DirectionalLight l;
    l.setDirection(direction);
    l.draw(*rs);
    EXPECT_EQ(l.getHalfVector().w, 0.0f);
    return l.getHalfVector();
  }
};

// The half vector is the normalised sum of the light direction and the viewer direction, which is
// +z in view space. With the identity view and a light along +x this is (1, 0, 0) + (0, 0, 1),
// normalised to (r, 0, r).
TEST_F(HalfVector, LiesBetweenTheLightAndTheViewerInWorldSpace) {
  const float r = 0.70710677f;
  // A camera turned to look along -x: its viewer direction is +x in the world.
  Math::Matrix4 turned;
  turned.setRotationY(Math::Angle(-1.5707964f));
  struct {
    Math::Matrix4 view;
    Vector3 direction, expected;
  } cases[] = {
      {Math::Matrix4::identity, {0, 0, 1}, {0, 0, 1}},
      {Math::Matrix4::identity, {1, 0, 0}, {r, 0, r}},
      {turned, {0, 0, 1}, {r, 0, r}},
      {turned, {1, 0, 0}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    view(c.view);
    // Each row loads its own view, so it needs a new pass; otherwise the inverse of the row before
    // would be used.
    ++frameGlobals.passCounter;
    expectNear(drawn(c.direction), c.expected, "", 1e-5f);
  }
}

TEST_F(HalfVector, OneInversePerRenderPass) {
  Math::Matrix4 turned;
  turned.setRotationY(Math::Angle(-1.5707964f));
  view(Math::Matrix4::identity);
  expectNear(drawn(Vector3(0, 0, 1)), Vector3(0, 0, 1), "first light of the pass");
  // The second light of the same pass keeps the pass's inverse: only its
  // view-space step sees the new view.
  view(turned);
  // In the turned view the light direction becomes (-1, 0, 0); adding the viewer's (0, 0, 1) gives
  // (-r, 0, r). The inverse kept from the identity view leaves that as it is, whereas the right
  // inverse, used after the counter moves on, turns it into (r, 0, r).
  const Vector3 stale = drawn(Vector3(0, 0, 1));
  expectNear(stale, Vector3(-0.70710677f, 0, 0.70710677f), "second light, same pass", 1e-5f);
  ++frameGlobals.passCounter;
  expectNear(drawn(Vector3(0, 0, 1)), Vector3(0.70710677f, 0, 0.70710677f), "next pass", 1e-5f);
}

TEST_F(HalfVector, SpotLightDrawOnlyWritesItsLine) {
  SpotLight spot;
  ee::ConsoleCapture capture;
  spot.draw(*rs);
  EXPECT_EQ(capture.out(), "SpotLight::draw\n");
}

class LightLoad : public QzTest {};

// Writes one record of each class, reads the file back and finds every light by name. Reading
// stores the fields as they are and skips the derivations of the setters, so the values are chosen
// to differ from what the setters would make.
TEST_F(LightLoad, BuilderRecordsOfAllFourClassesLoad) {
  // Reading any light record overwrites this class-wide colour, so it is kept here and put back at
  // the end.
  const Vector4 before = Light::globalAmbientColor;
  scenebuild::SceneFile file;
  scenebuild::LightDesc plain{"plain", {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f},
                              {0.9f, 1.0f, 0.5f, 0.25f}, {0.2f, 0.2f, 0.2f, 1.0f}};
  scenebuild::addLight(file, plain);
  scenebuild::DirectionalLightDesc sun;
  sun.name = "sun";
  sun.direction = {0, 1, 0};
  sun.globalAmbient = {0.2f, 0.2f, 0.2f, 1.0f};
  scenebuild::addDirectionalLight(file, sun);
  scenebuild::PointLightDesc lamp;
  lamp.name = "lamp";
  lamp.position = {1, 2, 3};
  lamp.linearAttenuation = 4.0f;
  // The setter would have made this 0.25 from the attenuation of 4.
  lamp.ooLinearAttenuation = 0.5f;  // stored as read, not recomputed
  lamp.quadraticAttenuation = 0.125f;
  lamp.clampDistanceSquared = 400.0f;
  lamp.globalAmbient = {0.2f, 0.2f, 0.2f, 1.0f};
  scenebuild::addPointLight(file, lamp);
  scenebuild::SpotLightDesc spot;
  spot.name = "spot";
  spot.direction = {0, -1, 0};
  spot.cutOff = 0.5f;
  spot.exponent = 2.0f;
  // The last record read sets the class-wide colour.
  spot.globalAmbient = {0.3f, 0.3f, 0.3f, 1.0f};
  scenebuild::addSpotLight(file, spot);
  addFile("lights.qz", file.bytes());
  auto readers = load({"lights.qz"});
  ASSERT_FALSE(readers[0]->failed()) << errors_;

  Light* p = Base<Light>::find("plain");
  ASSERT_NE(p, nullptr);
  expectNear(p->getAmbientColor(), Vector4(0.1f, 0.2f, 0.3f, 0.4f), "ambient");
  // The fourth component stays 0.25; `setSpecularColor` would have replaced it.
  expectNear(p->getSpecularColor(), Vector4(0.9f, 1.0f, 0.5f, 0.25f), "specular as read");
  DirectionalLight* s = Base<DirectionalLight>::find("sun");
  ASSERT_NE(s, nullptr);
  expectNear(s->getDirection(), Vector3(0, 1, 0), "direction");
  // The record does not supply a usable half vector: it depends on the view, so it stays zero
  // until the light is drawn in a pass.
  expectNear(s->getHalfVector(), Vector3(0, 0, 0), "half vector until drawn");
  PointLight* l = Base<PointLight>::find("lamp");
  ASSERT_NE(l, nullptr);
  expectNear(l->getPosition(), Vector3(1, 2, 3), "position");
  EXPECT_FLOAT_EQ(l->linearAttenuation, 4.0f);
  EXPECT_FLOAT_EQ(l->getOoLinearAttenuation(), 0.5f);
  EXPECT_FLOAT_EQ(l->quadraticAttenuation, 0.125f);
  EXPECT_FLOAT_EQ(l->getClampDistanceSquared(), 400.0f);
  EXPECT_EQ(l->getTriggered(), 0);
  SpotLight* sp = Base<SpotLight>::find("spot");
  ASSERT_NE(sp, nullptr);
  expectNear(sp->direction, Vector3(0, -1, 0), "spot direction");
  EXPECT_FLOAT_EQ(sp->cutOff, 0.5f);
  EXPECT_FLOAT_EQ(sp->getExponent(), 2.0f);
  EXPECT_FLOAT_EQ(sp->constantAttenuation, 1.0f);
  EXPECT_EQ(sp->getCastsShadows(), 0);
  expectNear(Light::getGlobalAmbientColor(), Vector4(0.3f, 0.3f, 0.3f, 1.0f), "last record wins");

  // Searching the base with its groups finds every light.
  EXPECT_EQ(Base<Light>::findMatching("*").size(), 1);
  EXPECT_EQ(Base<Light>::findMatchingWithGroups("*").size(), 4);
  EXPECT_EQ(Base<PointLight>::findMatchingWithGroups("*").size(), 2);
  Light::setGlobalAmbientColor(before);
}

}  // namespace
