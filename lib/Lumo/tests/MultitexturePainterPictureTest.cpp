// The unlit multi-pass painters on the screen: a square of two texture
// channels facing the camera. A later pass of an opaque texture covers the
// first, so a two-pass draw shows what a single pass of its second texture
// shows: with the transform painter, through the same texture matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/tests/TestPictures.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/PainterVU1Data.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/SimpleMultitexturePainter.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/Lumo/Window.h"
#include "lib/Lumo/XformMultitexturePainter.h"
#include "lib/scene/Movable.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

// A 600-unit square at the origin in the xy plane, texture (0, 0) at its
// top left; `channels` batches of the same vertices.
DrawTriMesh::DrawDataList square(int channels) {
  PainterVU1Data builder(PainterVU1Data::kColours, channels);
  // Strip order: top left, bottom left, top right, bottom right, as x, y, z.
  const int16_t positions[12] = {-300, 300, 0, -300, -300, 0, 300, 300, 0, 300, -300, 0};
  // The GS treats 128 as one in texture modulation, so the texture's own colours come through
  // unchanged.
  const uint8_t colours[16] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
  // The texture spans the square once from 0 to 4096, with the second coordinate running downwards
  // like the picture.
  const int16_t st[8] = {0, 0, 0, 4096, 4096, 0, 4096, 4096};
  PainterVU1Data::Strip strip;
  strip.count = 4;
  strip.positions = positions;
  strip.colours = colours;
  // Every channel points at the same coordinates, which is what lets a draw from one batch be
  // compared with a draw from another.
  for (int c = 0; c < channels; ++c) strip.st[c] = st;
  builder.addStrip(strip);
  builder.closeBatch();
  DrawTriMesh::DrawDataList out;
  for (const DrawDataEntry& e : builder.entries()) out.append(e);
  // The entries now belong to the returned list, so the builder lets go of its own without keeping
  // a second claim on them.
  builder.entries().drop();
  return out;
}

// Gives each test a display, a camera facing the square and two opaque textures loaded from a file
// in memory. A test calls show once for each way of drawing and compares the pictures.
class MultitexturePicture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The frame globals are shared by the process, so they are reset here and again in TearDown.
    frameGlobals = FrameGlobals();
    quiet_ = std::make_unique<ee::ConsoleCapture>();
    lumotest::Display display;
    display.attachWindow = true;
    runner_ = std::make_unique<lumotest::FrameRunner>(display);
    // The square lies at the origin, 1000 units in front of the camera and well inside the far
    // plane.
    camera.setPosition({0.0f, 0.0f, 1000.0f});
    camera.setFarClipping(5000.0f);
    mesh.owner = &owner;
    const scenebuild::ImageDesc checker = scenebuild::checkerImage(), stripes = scenebuild::stripesImage();
    scenebuild::SceneFile file;
    scenebuild::addImageTexture(file, checker);
    scenebuild::addImageTexture(file, stripes);
    bytes_ = file.bytes();
    Qz::addMemoryFile("multi.qz", bytes_.data(), bytes_.size());
    QzIn in;
    in.open("multi.qz");
    BaseDescriptor::reserveAll();
    in.load();
    ASSERT_FALSE(in.failed()) << in.error();
    QzIn::initAll();
    first = Base<ImageTexture>::find(checker.name.c_str());
    second = Base<ImageTexture>::find(stripes.name.c_str());
    ASSERT_TRUE(first && second);
    // The covering tests rest on this: a transparent second texture would let the first pass show
    // through.
    ASSERT_FALSE(first->isTransparent() || second->isTransparent());
  }
  void TearDown() override {
    mesh.drawDataList.release();
    // The runner goes before the textures are cleared from the registry, so no frame is left that
    // draws with them.
    runner_.reset();
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    frameGlobals = FrameGlobals();
  }

  // Draws the same thing in two frames and then takes the displayed picture, so the result does
  // not depend on which of the two is on the screen.
  gs::Picture show(const std::string& name, const std::function<void(Lumo::RenderState&)>& draw) {
    for (int f = 0; f < 2; ++f) {
      EXPECT_TRUE(runner_->frame([&](Lumo::RenderState& rs) {
        Painter::loadMicroProgram(*rs.currentPacket);
        Lumo::Viewport viewport;
        // Black outside the square matters: expectDrawn and the search for the square's edges both
        // take a black pixel as not drawn.
        viewport.clearColor[0] = viewport.clearColor[1] = viewport.clearColor[2] = 0.0f;
        viewport.apply(rs, 1, 1, 1);
        camera.apply(rs);
        rs.transformStack->model->load(Math::Matrix4::identity);
        // The product is taken from the stack, so it is sent only after the camera and the
        // identity model matrix are in place.
        rs.appendVu1(Lumo::Vu1::kMatrix, rs.transformStack->getModelViewProjection().m, 4);
        // With no last painter on record, the draw cannot count on state left by a painter of the
        // frame before.
        rs.lastPainter = nullptr;
        draw(rs);
      })) << runner_->fault();
    }
    gs::Picture shown;
    EXPECT_TRUE(lumotest::displayedPicture(shown));
    std::string error;
    EXPECT_TRUE(gs::writePng(testpictures::path("multi-" + name + ".png"), shown, error))
        << error;
    return shown;
  }
  // Enough of the square is drawn to compare.
  static void expectDrawn(const gs::Picture& p) {
    // The middle of a 640 by 448 picture, where the centre of the square falls.
    lumotest::Rgb centre = lumotest::pixelAt(p, 320, 224);
    EXPECT_GT(int(centre.r) + centre.g + centre.b, 0) << "the square is drawn";
  }

  std::unique_ptr<ee::ConsoleCapture> quiet_;
  std::unique_ptr<lumotest::FrameRunner> runner_;
  Camera camera;
  Sceno::Movable owner;
  DrawTriMesh mesh;
  Array<int> all;
  std::vector<uint8_t> bytes_;
  ImageTexture* first = nullptr;
  ImageTexture* second = nullptr;
};

// Three painters draw the same mesh: both textures, the second alone and the first alone. The
// two-pass picture must equal the second to the last bit and must differ from the first, which
// rules out a second pass that never ran.
TEST_F(MultitexturePicture, TheSecondPassOfASignCoversTheFirst) {
  mesh.drawDataList = square(2);
  SimpleMultitexturePainter sign, only, base;
  sign.textures.append(first);
  sign.textures.append(second);
  only.textures.append(second);
  base.textures.append(first);
  for (SimpleMultitexturePainter* p : {&sign, &only, &base}) p->initMultitexture();
  gs::Picture both = show("sign-two-passes", [&](Lumo::RenderState& rs) { sign.draw(&mesh, all, rs); });
  // The single-pass references draw batch 0 of each group only; the
  // coordinates of both channels are the same.
  gs::Picture alone = show("sign-second-texture", [&](Lumo::RenderState& rs) { only.draw(&mesh, all, rs); });
  gs::Picture under = show("sign-first-texture", [&](Lumo::RenderState& rs) { base.draw(&mesh, all, rs); });
  expectDrawn(both);
  lumotest::PictureDiff d = lumotest::comparePictures(both, alone, 0);
  EXPECT_TRUE(d.matches()) << d.describe(both, alone);
  EXPECT_FALSE(lumotest::comparePictures(both, under, 0).matches());
  for (SimpleMultitexturePainter* p : {&sign, &only, &base}) {
    p->textures.release();
    p->passes.release();
  }
}

// The same comparison for the painter with a texture matrix, with a third picture at scale 1 to
// show that the matrix has an effect and to check which texel it picks.
TEST_F(MultitexturePicture, ALaterTransformPassDrawsAsASinglePassThroughTheSameMatrix) {
  XformMultitexturePainter two, one, unscaled;
  // Fills one entry in each parameter array, so all passes of a painter share one matrix. Offsets
  // and angles are zero, leaving the u scale as the only difference.
  auto set = [](XformMultitexturePainter& p, std::vector<ImageTexture*> slots, float uScale) {
    for (ImageTexture* t : slots) p.textures.append(t);
    for (QzArray<float>* a : {&p.uOffset, &p.vOffset, &p.uAngle, &p.vAngle, &p.wAngle}) a->append(0.0f);
    p.uScale.append(uScale);
    p.vScale.append(1.0f);
    p.initMultitexture();
  };
  set(two, {first, second}, 2.0f);
  set(one, {second}, 2.0f);
  set(unscaled, {second}, 1.0f);
  mesh.drawDataList = square(2);
  gs::Picture both = show("xform-two-passes", [&](Lumo::RenderState& rs) { two.draw(&mesh, all, rs); });
  // The single pass runs every batch through the matrix; the two channels'
  // batches hold the same vertices.
  gs::Picture alone = show("xform-one-pass", [&](Lumo::RenderState& rs) { one.draw(&mesh, all, rs); });
  gs::Picture plain = show("xform-unscaled", [&](Lumo::RenderState& rs) { unscaled.draw(&mesh, all, rs); });
  expectDrawn(both);
  lumotest::PictureDiff d = lumotest::comparePictures(both, alone, 0);
  EXPECT_TRUE(d.matches()) << d.describe(both, alone);
  EXPECT_FALSE(lumotest::comparePictures(alone, plain, 0).matches()) << "uScale 2 changes the picture";
  // The texel shown at s is the unscaled picture's at 2s - 0.5, wrapped.
  int left = 0, right = 639;
  while (left < 639 && lumotest::pixelAt(plain, left, 224).g + lumotest::pixelAt(plain, left, 224).b == 0) ++left;
  while (right > 0 && lumotest::pixelAt(plain, right, 224).g + lumotest::pixelAt(plain, right, 224).b == 0) --right;
  // The search found a first and a last lit column on row 224, which are the edges of the square.
  // If it had found none, the columns computed below would mean nothing.
  ASSERT_LT(left, right);
  // Maps 0 to 1 across the square to a screen column, cut to a whole pixel.
  const auto column = [&](float s) { return left + int(s * float(right - left)); };
  for (float s : {0.3f, 0.4f, 0.6f, 0.9f}) {
    // Scaling by 2 about the middle, 2(s - 0.5) + 0.5. So 0.6 reads from 0.7, and 0.9 gives 1.3,
    // which wraps to 0.3.
    float scaled = 2.0f * s - 0.5f;
    scaled -= std::floor(scaled);
    lumotest::Rgb got = lumotest::pixelAt(alone, column(s), 224), want = lumotest::pixelAt(plain, column(scaled), 224);
    // Columns are whole pixels, so the two samples may fall slightly apart on the texture; the
    // tolerance of 8 allows for that.
    EXPECT_NEAR(got.g, want.g, 8) << "s " << s;
    EXPECT_NEAR(got.b, want.b, 8) << "s " << s;
  }
  // The textures stay in the registry for TearDown to clear; only the painters' own arrays are
  // released here.
  for (XformMultitexturePainter* p : {&two, &one, &unscaled}) {
    p->textures.release();
    for (Array<float>* a : {&p->uOffset, &p->vOffset, &p->uScale, &p->vScale, &p->uAngle, &p->vAngle, &p->wAngle})
      a->release();
    p->passes.release();
  }
}

}  // namespace
