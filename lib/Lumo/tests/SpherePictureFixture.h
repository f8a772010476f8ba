// A picture test of a lit sphere of radius 300 at the origin, seen from 1000
// units along +z: frames through a runner on a window, the console kept
// quiet, an ambient of 0.2 (put back after), and a material as loading
// leaves it (colours x 127) under one directional light in a group.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/tests/TestPictures.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/QzFiles.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PictureCompare.h"

constexpr float kSphereRadius = 300.0f, kSphereDistance = 1000.0f;

class SpherePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    frameGlobals = FrameGlobals();
    quiet_ = std::make_unique<ee::ConsoleCapture>();
    savedAmbient_ = Light::globalAmbientColor;
    Light::globalAmbientColor = Math::Vector4(0.2f, 0.2f, 0.2f, 1.0f);
    lumotest::Display display;
    display.attachWindow = true;
    runner_ = std::make_unique<lumotest::FrameRunner>(display);
    camera.setPosition({0.0f, 0.0f, kSphereDistance});
    camera.setFarClipping(5000.0f);
    material.ambientColor = Math::Vector4(1, 1, 1, 1);
    material.diffuseColor = Math::Vector4(0.5f, 0.5f, 0.5f, 1);
    material.specularColor = Math::Vector4(0.2f, 0.2f, 0.2f, 1);
    material.emissiveColor = Math::Vector4(0, 0, 0, 0);
    material.scaleColours();
    group.addLight(&sun);
  }
  void TearDown() override {
    runner_.reset();
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    Light::globalAmbientColor = savedAmbient_;
    frameGlobals = FrameGlobals();
  }

  // The displayed picture, also written as "<kind>-<name>.png" to the test
  // folder for a look.
  static gs::Picture displayed(const char* kind, const std::string& name) {
    gs::Picture picture;
    EXPECT_TRUE(lumotest::displayedPicture(picture));
    std::string error;
    EXPECT_TRUE(gs::writePng(testpictures::path(kind + ("-" + name) + ".png"),
                             picture, error))
        << error;
    return picture;
  }
  // The screen pixel of the sphere's point at (x, y) of its disc, in radii
  // from the centre. Seen from 1000 units its silhouette is a little smaller
  // than its radius; the points asked for lie well inside it.
  lumotest::Rgb at(const gs::Picture& p, float x, float y) {
    const double h = std::tan(double(camera.fov) * 0.5) * kSphereDistance,
                 v = std::tan(double(camera.vfov) * 0.5) * kSphereDistance;
    return lumotest::pixelAt(p, int(320.0 + 320.0 * x * kSphereRadius / h), int(224.0 - 224.0 * y * kSphereRadius / v));
  }

  // Where the view ray through a point of the disc (x, y as for `at`) meets
  // the sphere, and the surface normal there.
  struct Hit {
    double p[3], n[3];
  };
  static Hit hit(float x, float y) {
    const double px = double(x) * kSphereRadius, py = double(y) * kSphereRadius, cz = kSphereDistance;
    // |C + t (P - C)|² = R², C = (0, 0, cz), P = (px, py, 0).
    const double a = px * px + py * py + cz * cz, b = -2.0 * cz * cz,
                 c = cz * cz - double(kSphereRadius) * kSphereRadius;
    const double t = (-b - std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
    Hit h{{t * px, t * py, cz * (1.0 - t)}, {}};
    for (int k = 0; k < 3; ++k) h.n[k] = h.p[k] / kSphereRadius;
    return h;
  }

  std::unique_ptr<ee::ConsoleCapture> quiet_;
  std::unique_ptr<lumotest::FrameRunner> runner_;
  Camera camera;
  Math::Vector4 savedAmbient_;
  Material material;
  DirectionalLight sun;
  LightGroup group;
};
