// Lit painters on the screen: a sphere with normals lit by one directional
// light towards the camera and an ambient of 0.2, drawn untextured (the
// pixels are the lit vertex colours, 128 at most). Near, the centre takes the
// highlight and clamps; the back side shows the ambient alone; beyond 20 m the
// far entry draws the diffuse light without ambient or highlight. A decal draw
// between two lit draws leaves the second lit draw's picture as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/LitSimplePainter.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/PainterVU1Data.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/Movable.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/Lumo/Window.h"
#include "lib/Lumo/tests/SpherePictureFixture.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kRadius = kSphereRadius;

// A sphere of latitude strips around the origin; `channels` batches of each
// group (the same vertices), as the painter's group size asks.
DrawTriMesh::DrawDataList sphere(int channels, int dx = 0, bool auxiliary = false) {
  PainterVU1Data builder(PainterVU1Data::kNormals, channels, auxiliary);
  const int bands = 16, segments = 32;
  for (int b = 0; b < bands; ++b) {
    std::vector<int16_t> positions, normals, st;
    for (int s = 0; s <= segments; ++s) {
      for (int k = 0; k < 2; ++k) {
        float lat = kPi * (float(b + k) / bands - 0.5f), lon = 2.0f * kPi * float(s) / segments;
        float nx = std::cos(lat) * std::sin(lon), ny = std::sin(lat), nz = std::cos(lat) * std::cos(lon);
        positions.insert(positions.end(), {int16_t(std::lround(kRadius * nx) + dx), int16_t(std::lround(kRadius * ny)),
                                           int16_t(std::lround(kRadius * nz))});
        normals.insert(normals.end(), {int16_t(std::lround(32767 * nx)), int16_t(std::lround(32767 * ny)),
                                       int16_t(std::lround(32767 * nz))});
        st.insert(st.end(), {int16_t(4096 * s / segments), int16_t(4096 * (b + k) / bands)});
      }
    }
    PainterVU1Data::Strip strip;
    strip.count = int(positions.size() / 3);
    strip.positions = positions.data();
    strip.normals = normals.data();
    for (int c = 0; c < channels; ++c) strip.st[c] = st.data();
    builder.addStrip(strip);
  }
  builder.closeBatch();
  DrawTriMesh::DrawDataList out;
  for (const DrawDataEntry& e : builder.entries()) out.append(e);
  builder.entries().drop();
  return out;
}

class LitPicture : public SpherePicture {
 protected:
  void SetUp() override {
    ReflectLitPainter::sent = ReflectLitPainter::Sent();
    SpherePicture::SetUp();
    sun.setDirection(Math::Vector3(0, 0, 1));
    family.zoneLightGroup = &group;
    family.zoneStamp = family.lightingStamp = frameGlobals.lightContext;
    owner.familyData = &family;
    mesh.owner = &owner;
  }
  void TearDown() override {
    mesh.drawDataList.release();
    SpherePicture::TearDown();
  }

  // Frames of the drawing after the viewport (cleared black), the camera and
  // the half vectors of this view; the model matrix turned by `turn` about y.
  gs::Picture show(const std::string& name, const std::function<void(Lumo::RenderState&)>& draw, float turn = 0.0f) {
    for (int f = 0; f < 2; ++f) {
      EXPECT_TRUE(runner_->frame([&](Lumo::RenderState& rs) {
        Painter::loadMicroProgram(*rs.currentPacket);
        Lumo::Viewport viewport;
        viewport.clearColor[0] = viewport.clearColor[1] = viewport.clearColor[2] = 0.0f;
        viewport.apply(rs, 1, 1, 1);
        camera.apply(rs);
        sun.draw(rs);
        Math::Matrix4 model;
        model.setRotationY(Math::Angle(turn));
        rs.transformStack->model->load(model);
        rs.appendVu1(Lumo::Vu1::kMatrix, rs.transformStack->getModelViewProjection().m, 4);
        rs.lastPainter = nullptr;
        draw(rs);
      })) << runner_->fault();
    }
    return displayed("lit", name);
  }

  // Loads the builder's textures, as the viewer loads a scene.
  void loadTextures(const std::vector<scenebuild::ImageDesc>& images) {
    scenebuild::SceneFile file;
    for (const scenebuild::ImageDesc& i : images) scenebuild::addImageTexture(file, i);
    bytes_ = file.bytes();
    Qz::addMemoryFile("lit.qz", bytes_.data(), bytes_.size());
    QzIn in;
    in.open("lit.qz");
    BaseDescriptor::reserveAll();
    in.load();
    ASSERT_FALSE(in.failed()) << in.error();
    QzIn::initAll();
  }

  // N·L (the light along +z) where the ray to that screen point meets the sphere.
  static double facing(float x, float y) { return hit(x, y).n[2]; }

  Sceno::FamilyData family;
  Sceno::Movable owner;
  DrawTriMesh mesh;
  Array<int> all;
  std::vector<uint8_t> bytes_;
};

TEST_F(LitPicture, NearTheLitSideHighlightsAndTheBackShowsTheAmbient) {
  mesh.drawDataList = sphere(1);
  LitSimplePainter painter;
  painter.material = &material;
  painter.shininessPower = 2;
  painter.initMultitexture();
  const auto draw = [&](Lumo::RenderState& rs) { painter.draw(&mesh, all, rs); };

  // 0.2 × 127 ambient, 0.5 × 127 diffuse × N·L, 0.2 × 127 highlight where N·H
  // is 0.95 or more.
  const double ambient = 0.2 * 127, diffuse = 0.5 * 127, highlight = 0.2 * 127;
  owner.lodDistance = 0;
  gs::Picture front = show("near-front", draw);
  lumotest::Rgb centre = at(front, 0, 0), half = at(front, 0.5f, 0), rim = at(front, 0, 0.92f);
  EXPECT_GT(centre.r, half.r);
  EXPECT_GT(half.r, rim.r);
  EXPECT_NEAR(centre.r, ambient + diffuse + highlight, 3) << "the highlight at the centre";
  EXPECT_NEAR(half.r, ambient + diffuse * facing(0.5f, 0), 3) << "no highlight below N·H 0.95";
  EXPECT_EQ(centre.r, centre.g);
  EXPECT_EQ(centre.g, centre.b);
  EXPECT_EQ(lumotest::pixelAt(front, 5, 5), (lumotest::Rgb{0, 0, 0}));

  // The side away from the light (the light turned round, which is the
  // camera going round the sphere).
  sun.setDirection(Math::Vector3(0, 0, -1));
  gs::Picture back = show("near-back", draw);
  sun.setDirection(Math::Vector3(0, 0, 1));
  for (float x : {-0.6f, 0.0f, 0.6f})
    for (float y : {-0.6f, 0.0f, 0.6f}) EXPECT_NEAR(at(back, x, y).r, ambient, 2) << x << "," << y;

  // A brighter light clamps where the sum passes 128, and only there.
  material.diffuseColor = Math::Vector4(127, 127, 127, 127);
  gs::Picture bright = show("near-bright", draw);
  EXPECT_EQ(at(bright, 0, 0).r, 128);
  EXPECT_EQ(at(bright, 0.5f, 0).r, 128) << "ambient + 127 × N·L passes 128";
  EXPECT_NEAR(at(bright, 0, 0.92f).r, ambient + 127 * facing(0, 0.92f), 3) << "the rim stays below";
  material.diffuseColor = Math::Vector4(0.5f * 127, 0.5f * 127, 0.5f * 127, 127);

  // Beyond 20 m: entry 23, the diffuse light only.
  owner.lodDistance = 500;
  gs::Picture far = show("far-front", draw);
  EXPECT_NEAR(at(far, 0, 0).r, diffuse, 2) << "no ambient, no highlight";
  EXPECT_NEAR(at(far, 0.5f, 0).r, diffuse * facing(0.5f, 0), 2);
  painter.passes.release();
}

TEST_F(LitPicture, ADecalDrawBetweenTwoLitDrawsLeavesTheSecondAsTheFirst) {
  // Without a texture, one pass: two entries per group.
  mesh.drawDataList = sphere(2);
  DrawTriMesh elsewhere;
  elsewhere.drawDataList = sphere(1, 8000);
  ReflectLitPainter painter;
  painter.material = &material;
  painter.initMultitexture();
  Painter decalPainter;
  Decal decal;
  owner.lodDistance = 0;

  gs::Picture alone = show("reflect-lit-alone", [&](Lumo::RenderState& rs) { painter.draw(&mesh, all, rs); });
  gs::Picture between = show("reflect-lit-after-decal", [&](Lumo::RenderState& rs) {
    painter.draw(&mesh, all, rs);
    // Off the screen; it writes VU1 10 to 13 all the same.
    decalPainter.drawDecal(&elsewhere, &decal, rs);
    painter.draw(&mesh, all, rs);
  });
  EXPECT_GT(at(alone, 0, 0).r, 40) << "the sphere is lit";
  lumotest::PictureDiff d = lumotest::comparePictures(between, alone, 0);
  EXPECT_TRUE(d.matches()) << d.describe(between, alone);
  elsewhere.drawDataList.release();
  painter.passes.release();
}

scenebuild::ImageDesc plainImage(const std::string& name, uint32_t colour) {
  scenebuild::ImageDesc image;
  image.name = name;
  image.width = image.height = 32;
  image.pixels.assign(32 * 32, colour);
  image.transparent = (colour >> 24) != 0xFF;
  return image;
}

TEST_F(LitPicture, TheEnvironmentReflectionShowsUnderTheBasePass) {
  // A grey base of alpha 0x40: a quarter of the reflection stays.
  loadTextures({plainImage("base", 0x40808080u), plainImage("white", 0xFFFFFFFFu), plainImage("black", 0xFF000000u)});
  ImageTexture* base = Base<ImageTexture>::find("base");
  ImageTexture* white = Base<ImageTexture>::find("white");
  ImageTexture* black = Base<ImageTexture>::find("black");
  ASSERT_TRUE(base && white && black);
  mesh.drawDataList = sphere(2, 0, true);
  ReflectLitPainter painter;
  painter.material = &material;
  painter.textures.append(base);
  painter.initMultitexture();
  owner.lodDistance = 50;
  const auto draw = [&](Lumo::RenderState& rs) { painter.draw(&mesh, all, rs); };

  painter.reflectionTexture = white;
  gs::Picture overWhite = show("reflect-white", draw);
  painter.reflectionTexture = black;
  gs::Picture overBlack = show("reflect-black", draw);
  for (float x : {-0.5f, 0.0f, 0.5f}) {
    lumotest::Rgb w = at(overWhite, x, 0), b = at(overBlack, x, 0);
    EXPECT_GT(int(w.r), int(b.r) + 20) << "at " << x;
    EXPECT_GT(int(b.r), 10) << "the base shows over the black reflection at " << x;
  }
  EXPECT_EQ(lumotest::pixelAt(overWhite, 5, 5), (lumotest::Rgb{0, 0, 0}));

  // Without a reflection texture the base is drawn opaque, whatever the last
  // reflection was.
  painter.reflectionTexture = nullptr;
  gs::Picture none = show("reflect-none", draw);
  lumotest::PictureDiff d = lumotest::comparePictures(none, overBlack, 0);
  EXPECT_FALSE(d.matches());
  painter.textures.release();
  painter.passes.release();
}

TEST_F(LitPicture, ASubsetDrawsSecondPassDrawsWhatItsBatchesDrawAlone) {
  const scenebuild::ImageDesc checker = scenebuild::checkerImage(), stripes = scenebuild::stripesImage();
  loadTextures({checker, stripes});
  ImageTexture* first = Base<ImageTexture>::find(checker.name.c_str());
  ImageTexture* second = Base<ImageTexture>::find(stripes.name.c_str());
  ASSERT_TRUE(first && second);
  mesh.drawDataList = sphere(2);
  LitSimplePainter painter;
  painter.material = &material;
  painter.textures.append(first);
  painter.textures.append(second);
  painter.initMultitexture();
  ASSERT_EQ(painter.passCount(), 2);
  Array<int> groups;
  for (int s = 0; s < mesh.drawDataList.size(); s += 2) groups.append(s);
  owner.lodDistance = 0;

  gs::Picture lit = show("subset-first-pass", [&](Lumo::RenderState& rs) { painter.draw(&mesh, all, rs); });
  gs::Picture both = show("subset-two-passes", [&](Lumo::RenderState& rs) { painter.draw(&mesh, groups, rs); });
  // The second pass alone: the first texture (the only one a subset draw
  // binds) on the second batch of each group, white.
  gs::Picture alone = show("subset-second-pass-alone", [&](Lumo::RenderState& rs) {
    rs.textureContextMode = 1;
    first->mode = ImageTexture::TEXTURE_HIGHLIGHT2;
    first->bind(rs);
    for (int s = 1; s < mesh.drawDataList.size(); s += 2)
      Painter::callBatch(*rs.currentPacket, mesh.drawDataList[s], Lumo::Vu1::kFillFadePass);
  });
  lumotest::PictureDiff d = lumotest::comparePictures(both, alone, 0);
  EXPECT_TRUE(d.matches()) << d.describe(both, alone);
  lumotest::PictureDiff fromLit = lumotest::comparePictures(both, lit, 0);
  EXPECT_FALSE(fromLit.matches()) << "the second pass covers the lit one";
  groups.release();
  painter.textures.release();
  painter.passes.release();
}

}  // namespace
