// Lit and environment raw meshes on the screen: a sphere of triangles with
// normals, seen from 1000 units. Lit and untextured, the side towards the
// directional light brightens with N·L over the ambient whatever the model's
// turn, and without any light group only the ambient shows. With environment
// shading the texture coordinates come from the reflected view ray: the four
// coloured squares of a strip texture appear across the sphere in the order of
// the reflection's x, dimmed by the given group's weight.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Window.h"
#include "lib/Lumo/tests/SpherePictureFixture.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRadius = kSphereRadius, kDistance = kSphereDistance;

// A triangle list over a sphere at the origin, with its normals.
struct Sphere {
  std::vector<Math::Vector4> positions, normals, texCoords;
  Sphere() {
    const int bands = 24, segments = 48;
    auto add = [&](int b, int s) {
      const float lat = kPi * (float(b) / bands - 0.5f), lon = 2.0f * kPi * float(s) / segments;
      const Math::Vector4 n(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon), 0.0f);
      normals.push_back(n);
      positions.push_back(Math::Vector4(kRadius * n.x, kRadius * n.y, kRadius * n.z, 1.0f));
      texCoords.push_back(Math::Vector4());
    };
    for (int b = 0; b < bands; ++b)
      for (int s = 0; s < segments; ++s) {
        for (auto [db, ds] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}}) add(b + db, s + ds);
        for (auto [db, ds] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{0, 1}}) add(b + db, s + ds);
      }
  }
  int count() const { return int(positions.size()); }
};

class ImPicture : public SpherePicture {
 protected:
  void SetUp() override {
    SpherePicture::SetUp();
    Im::init(Im::kDefaultBufferSize, false);
  }

  // Two frames of the drawing over a black screen, the camera applied, the
  // light's half vector for this view and the model turned by `turn` about y.
  gs::Picture show(const std::string& name, float turn, const std::function<void(Lumo::RenderState&)>& draw) {
    for (int f = 0; f < 2; ++f)
      EXPECT_TRUE(runner_->frame([&](Lumo::RenderState& rs) {
        Painter::loadMicroProgram(*rs.currentPacket);
        Im::beginFrame();
        Lumo::Viewport viewport;
        viewport.clearColor[0] = viewport.clearColor[1] = viewport.clearColor[2] = 0.0f;
        viewport.apply(rs, 1, 1, 1);
        camera.apply(rs);
        sun.draw(rs);
        Math::Matrix4 model;
        model.setRotationY(Math::Angle(turn));
        rs.transformStack->model->load(model);
        draw(rs);
      })) << runner_->fault();
    return displayed("im", name);
  }
  void drawSphere(Lumo::RenderState& rs, LightGroup* given, bool environment) {
    Im::drawRawMesh(rs, 3, sphere.count(), sphere.positions.data(), false, sphere.texCoords.data(), false, nullptr,
                    false, sphere.normals.data(), false, &material, given, nullptr, false, environment);
  }

  Sphere sphere;
  std::vector<uint8_t> bytes_;
};

TEST_F(ImPicture, ALitMeshBrightensTowardsTheLight) {
  // 0.2 x 127 ambient and 0.5 x 127 diffuse x N·L; no highlight while
  // specular lighting is off.
  const double ambient = 0.2 * 127, diffuse = 0.5 * 127;
  struct Case {
    const char* name;
    float lightX;
    float turn;
    bool withGroup;
  } cases[] = {
      {"light-right", 1.0f, 0.0f, true},
      {"light-left", -1.0f, 0.0f, true},
      // The normals turn with the model; the light stays where it is.
      {"light-right-turned", 1.0f, 0.5f * kPi, true},
      {"no-group", 1.0f, 0.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    sun.setDirection(Math::Vector3(k.lightX, 0, 0));
    gs::Picture shown = show(k.name, k.turn, [&](Lumo::RenderState& rs) {
      rs.setTexturing(0);
      drawSphere(rs, k.withGroup ? &group : nullptr, false);
    });
    for (float x : {-0.6f, -0.3f, 0.0f, 0.3f, 0.6f})
      for (float y : {-0.4f, 0.0f, 0.4f}) {
        const Hit h = hit(x, y);
        const double facing = std::max(0.0, h.n[0] * double(k.lightX));
        const double want = ambient + (k.withGroup ? diffuse * facing : 0.0);
        const lumotest::Rgb p = at(shown, x, y);
        EXPECT_NEAR(p.r, want, 3) << "at " << x << ", " << y;
        EXPECT_EQ(p.r, p.g);
        EXPECT_EQ(p.g, p.b);
      }
  }
  EXPECT_EQ(lumotest::pixelAt(show("outside", 0.0f, [&](Lumo::RenderState& rs) { drawSphere(rs, &group, false); }),
                              5, 5),
            (lumotest::Rgb{0, 0, 0}));
}

TEST_F(ImPicture, AnEnvironmentMeshShowsTheReflection) {
  // Modulated, so the grey level shows.
  scenebuild::ImageDesc strip = scenebuild::stripImage();
  strip.mode = ImageTexture::TEXTURE_MODULATE;
  scenebuild::SceneFile file;
  scenebuild::addImageTexture(file, strip);
  bytes_ = file.bytes();
  Qz::addMemoryFile("im.qz", bytes_.data(), bytes_.size());
  QzIn in;
  in.open("im.qz");
  BaseDescriptor::reserveAll();
  in.load();
  ASSERT_FALSE(in.failed()) << in.error();
  QzIn::initAll();
  ImageTexture* texture = Base<ImageTexture>::find("strip");
  ASSERT_NE(texture, nullptr);

  struct Case {
    const char* name;
    float weight;  // of the group given; < 0 for none
    int grey;
  } cases[] = {{"environment", -1.0f, 128}, {"environment-weight", 0.5f, 96}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    group.setWeight(k.weight);
    gs::Picture shown = show(k.name, 0.0f, [&](Lumo::RenderState& rs) {
      rs.textureContextMode = 2;
      texture->bind(rs);
      drawSphere(rs, k.weight < 0.0f ? nullptr : &group, true);
    });
    int squares = 0;
    for (float x : {-0.5f, -0.4f, -0.15f, 0.0f, 0.15f, 0.4f, 0.5f}) {
      // The view ray reflected at the surface; s = 0.5 + 0.5 r.x picks the square.
      const Hit h = hit(x, 0.0f);
      double view[3], dot = 0.0, length = 0.0;
      for (int c = 0; c < 3; ++c) view[c] = h.p[c] - (c == 2 ? double(kDistance) : 0.0);
      for (int c = 0; c < 3; ++c) dot += view[c] * h.n[c];
      double r[3];
      for (int c = 0; c < 3; ++c) r[c] = view[c] - 2.0 * dot * h.n[c];
      for (double c : r) length += c * c;
      const double s = 0.5 + 0.5 * r[0] / std::sqrt(length);
      if (std::fabs(s * 4.0 - std::round(s * 4.0)) < 0.1) continue;  // near a square's edge
      ++squares;
      const uint32_t texel = scenebuild::kStripColours[int(s * 4.0)];
      const lumotest::Rgb p = at(shown, x, 0.0f);
      const int got[3] = {p.r, p.g, p.b};
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], int(texel >> (8 * c) & 0xFF) * k.grey / 128, 3) << "channel " << c << " at " << x;
    }
    EXPECT_GE(squares, 5);
  }
}

}  // namespace
