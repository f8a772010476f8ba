// RawPainter in the packet: the entries and programs of its base, further
// and reflection passes for its pass count, group count, distance and fade,
// the headlight pass, the lights at the fixed scale of 127, what it sends
// again after another painter, the flat-colour draw, the shininess from the
// material, and its record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/LitPainterData.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/Lumo/tests/PainterPacketFixture.h"
#include "tools/scenebuild/LitPainterWriters.h"
#include "tools/scenebuild/TextureImages.h"

namespace {

using paintertest::Call;
using paintertest::Uploads;
using Calls = std::vector<Call>;

// The mesh's owner in a family lit by one light towards +z.
class RawPainterTest : public paintertest::PainterPackets {
 protected:
  void SetUp() override {
    PainterPackets::SetUp();
    // What was last sent and the light data are static, so they outlive a painter. Without this
    // reset a test would inherit the previous test's state, and the first draw could leave out
    // uploads that the tests expect.
    RawPainter::sent = ReflectLitPainter::Sent();
    RawPainter::litData = LitPainterData();
    ReflectLitPainter::sent = ReflectLitPainter::Sent();
    ReflectLitPainter::litData = LitPainterData();
    material.uniqueID = 1;
    owner.familyData = &family;
    family.zoneLightGroup = &group;
    family.zoneStamp = family.lightingStamp = frameGlobals.lightContext;
    sun.setDirection(Math::Vector3(0, 0, 1));
    group.addLight(&sun);
    painter.material = &material;
    owner.lodDistance = 50;
  }
  void TearDown() override {
    painter.textures.release();
    painter.channels.release();
    painter.passes.release();
    family.pointLights.release();
    PainterPackets::TearDown();
  }
  void setSlots(const std::vector<Texture*>& slots) { paintertest::setSlots(painter, slots); }
  // Word k of the header the last draw uploaded. A missing or short header gives ~0u, which
  // differs from the values expected here; k has to lie within the uploaded words.
  uint32_t headerWord(int k) const {
    const std::vector<uint32_t> h = uploaded(LitPainterData::kHeader);
    return h.size() >= 4 ? h[std::size_t(k)] : ~0u;
  }
  void draw() {
    fresh();
    painter.draw(&mesh, all, *rs);
  }
  // Finds the first upload to a fixed address that covers the quadword and reads one of its four
  // floats. With 17 quadwords uploaded at 11, floatAt(15, 3) reads word 4 * (15 - 11) + 3 = 19.
  // Relative uploads are passed over because their addresses are offsets, not places in this
  // range. If nothing covers the quadword the result is -1, a value no expectation here uses.
  float floatAt(uint32_t qword, int component) const {
    lumotest::PacketReader r = read();
    for (const lumotest::Unpack& u : r.unpacks()) {
      if (u.relative || u.address > qword || u.address + u.data.size() / 4 <= qword) continue;
      float f;
      std::memcpy(&f, &u.data[4 * (qword - u.address) + uint32_t(component)], 4);
      return f;
    }
    return -1.0f;
  }

  Material material;
  DirectionalLight sun;
  LightGroup group;
  Sceno::FamilyData family;
  ImageTexture images[4], environment, buildings;
  RawPainter painter;
};

// Each expected call is a pair of first batch and program entry. A group takes one batch per
// texture plus one, and at least two, so pass p of group g starts at batch g * step + p: with
// three textures the step is 4 and pass 1 of the second group is batch 5. Within a draw the order
// is the environment reflection over the groups, then the building reflection on the group's last
// batch, then the texture passes. The distances are squared metres: 400 stands for 20 m, and 50
// lies within 10 m.
TEST_F(RawPainterTest, EntriesAndProgramsForPassesGroupsDistanceAndFade) {
  struct Case {
    const char* what;
    int slots;
    int groups;
    bool reflection, building, faded, multiPass, specularHidden;
    float distance;
    Calls calls;
    bool params;
    int32_t baseMode;
  } cases[] = {
      {"three textures, no reflection: the plain base entry on every pass", 3, 2, false, false, false, true, false, 50,
       {{0, 43}, {4, 43}, {1, 43}, {5, 43}, {2, 43}, {6, 43}}, false, ImageTexture::TEXTURE_MODULATE},
      {"one texture, no reflection", 1, 3, false, false, false, true, false, 50, {{0, 43}, {2, 43}, {4, 43}}, false,
       ImageTexture::TEXTURE_MODULATE},
      {"no texture: one pass, groups of two", 0, 2, false, false, false, true, false, 50, {{0, 43}, {2, 43}}, false,
       -1},
      {"two textures under a reflection, near", 2, 2, true, false, false, true, false, 50,
       {{0, 33}, {3, 33}, {0, 8}, {3, 8}, {1, 8}, {4, 8}}, true, ImageTexture::TEXTURE_HIGHLIGHT2},
      {"a reflection beyond 20 m: the far entry", 2, 2, true, false, false, true, false, 400,
       {{0, 23}, {3, 23}, {1, 23}, {4, 23}}, false, ImageTexture::TEXTURE_HIGHLIGHT2},
      {"multi-pass off under a reflection: reflection and far base only", 2, 2, true, false, false, false, false, 50,
       {{0, 33}, {3, 33}, {0, 23}, {3, 23}}, true, ImageTexture::TEXTURE_HIGHLIGHT2},
      {"specular hidden: the reflection stays, the base goes far", 1, 2, true, false, false, true, true, 50,
       {{0, 33}, {2, 33}, {0, 23}, {2, 23}}, true, ImageTexture::TEXTURE_HIGHLIGHT2},
      {"both reflections within 10 m", 1, 2, true, true, false, true, false, 50,
       {{0, 33}, {2, 33}, {1, 531}, {3, 531}, {0, 8}, {2, 8}}, true, ImageTexture::TEXTURE_HIGHLIGHT2},
      {"faded: the base pass alone, modulated", 2, 2, true, true, true, true, false, 50, {{0, 18}, {3, 18}}, false,
       ImageTexture::TEXTURE_MODULATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Texture*> slots;
    for (int i = 0; i < c.slots; ++i) {
      // Reset before each case, so that a highlight mode found afterwards was set by this draw and
      // not left by the case before.
      images[i].mode = ImageTexture::TEXTURE_MODULATE;
      slots.push_back(&images[i]);
    }
    setSlots(slots);
    // groupStep() depends on the slots, so the slots have to be set before the batches are
    // counted.
    setBatches(c.groups * painter.groupStep());
    painter.reflectionTexture = c.reflection ? &environment : nullptr;
    painter.buildingReflectionTexture = c.building ? &buildings : nullptr;
    painter.multiPassEnabled = c.multiPass ? 1 : 0;
    RawPainter::specularPassHidden = c.specularHidden ? 1 : 0;
    owner.faded = c.faded;
    owner.lodDistance = c.distance;
    {
      ee::ConsoleCapture quiet;
      draw();
    }
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(!read().unpacksTo(ReflectLitPainter::kVu1ReflectionParams).empty(), c.params);
    // A negative mode marks the case without textures, where no image takes part in the draw.
    if (c.baseMode >= 0) {
      EXPECT_EQ(images[0].mode, c.baseMode);
    }
    EXPECT_EQ(rs->blendSrc[rs->currentContext], Lumo::BLEND_SRC_ALPHA) << "blending restored";
    EXPECT_EQ(rs->lastPainter, &painter);
  }
  // This flag is static and would otherwise stay in force for later tests.
  RawPainter::specularPassHidden = 0;
  owner.faded = false;

  // A null slot below C skips its pass: slots 0 and 2 make two passes.
  setSlots({&images[0], nullptr, &images[2]});
  // Two non-null slots make C = 2 and a step of 3, so the draw looks at slots 0 and 1. Slot 1 is
  // null, which leaves pass 0 alone, at batches 0 and 3; the image in slot 2 is not reached.
  ASSERT_EQ(painter.groupStep(), 3);
  setBatches(6);
  painter.reflectionTexture = painter.buildingReflectionTexture = nullptr;
  painter.multiPassEnabled = 1;
  {
    ee::ConsoleCapture quiet;
    draw();
  }
  EXPECT_EQ(calls(), (Calls{{0, 43}, {3, 43}}));
}

// Program 87 replaces 43 on the last pass only when the painter has a headlight pass and the
// headlights are on. That pass is then modulated instead of highlighted, while the pass before it
// stays highlighted in the three cases.
TEST_F(RawPainterTest, TheLastFurtherPassIsTheHeadlightPassWhileTheyAreOn) {
  setSlots({&images[0], &images[1], &images[2]});
  setBatches(4);
  struct Case {
    bool headlightPass;
    int32_t on;
    int program;
    int32_t mode;
  } cases[] = {{true, 1, 87, ImageTexture::TEXTURE_MODULATE},
               {true, 0, 43, ImageTexture::TEXTURE_HIGHLIGHT2},
               {false, 1, 43, ImageTexture::TEXTURE_HIGHLIGHT2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.headlightPass ? "headlight pass" : "no headlight pass") + (c.on ? ", on" : ", off"));
    painter.setHeadlightPass(c.headlightPass);
    painter.setHeadlightsOn(c.on);
    // An impossible mode, so the value checked below must have been written by the draw.
    images[2].mode = -1;
    {
      ee::ConsoleCapture quiet;
      draw();
    }
    EXPECT_EQ(calls(), (Calls{{0, 43}, {1, 43}, {2, c.program}}));
    EXPECT_EQ(images[1].mode, ImageTexture::TEXTURE_HIGHLIGHT2);
    EXPECT_EQ(images[2].mode, c.mode);
    const lumotest::PacketReader r = read();
    auto colour = r.unpacksTo(Lumo::Vu1::kFlatColor);
    // The flat colour is uploaded for program 87 alone. Asserting the count first also protects
    // the index below.
    ASSERT_EQ(colour.size(), c.program == 87 ? 1u : 0u);
    if (!colour.empty()) {
      EXPECT_EQ(colour[0]->data, (std::vector<uint32_t>{255, 255, 255, 128}));
    }
  }

  // The flat colour runs on batch C of every whole group.
  setBatches(9);
  const float red[4] = {1.0f, 0.0f, 0.0f, 0.5f};
  fresh();
  painter.drawSolidColor(&mesh, red, *rs);
  // With three textures the step is 4 and C is batch 3 of a group, so nine batches give 3 and 7;
  // the next would be 11, past the end.
  EXPECT_EQ(calls(), (Calls{{3, 87}, {7, 87}})) << "the third group lacks its batch 3";
  const lumotest::PacketReader r = read();
  ASSERT_EQ(r.unpacksTo(Lumo::Vu1::kFlatColor).size(), 1u);
  // Colour channels are scaled by 255 but alpha by 128, so an alpha of 0.5 becomes 64. One upload
  // serves both groups.
  EXPECT_EQ(r.unpacksTo(Lumo::Vu1::kFlatColor)[0]->data, (std::vector<uint32_t>{255, 0, 0, 64}));
}

TEST_F(RawPainterTest, LightsAtTheFixedScaleAndAFixedPower) {
  setSlots({&images[0]});
  setBatches(2);
  sun.diffuseColor = Math::Vector4(1.0f, 0.5f, 0.0f, 1.0f);
  sun.specularColor = Math::Vector4(0.5f, 0.5f, 0.5f, 0.5f);
  // The material's colours are deliberately unlike the light's. If they were multiplied in, the
  // diffuse red would be 12.7 instead of 127 and the specular would be 0 instead of 63.5.
  material.diffuseColor = Math::Vector4(0.1f, 0.2f, 0.3f, 1.0f);
  material.specularColor = Math::Vector4(0.0f, 0.0f, 0.0f, 0.0f);
  painter.shininessPower = 2;
  {
    ee::ConsoleCapture quiet;
    draw();
  }
  EXPECT_EQ(uploads(), (Uploads{{10, 1}, {11, 17}, {28, 10}})) << "no painter before: everything";
  const float diffuse[4] = {floatAt(15, 0), floatAt(15, 1), floatAt(15, 2), floatAt(15, 3)};
  // The light's alpha of 1 does not come through: the fourth component is 0, as it is for the
  // ambient colour below. The specular colour keeps its fourth component.
  EXPECT_EQ(std::vector<float>(diffuse, diffuse + 4), (std::vector<float>{127.0f, 63.5f, 0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(floatAt(23, 3), 63.5f) << "specular times 127 in all four";
  const Math::Vector4 ambient = group.getTotalAmbient();
  EXPECT_FLOAT_EQ(floatAt(27, 0), ambient.x * 127.0f);
  EXPECT_FLOAT_EQ(floatAt(27, 3), 0.0f);
  EXPECT_EQ(headerWord(2), 6u);
  painter.shininessPower = 6;
  {
    ee::ConsoleCapture quiet;
    draw();
  }
  EXPECT_EQ(headerWord(2), 6u) << "whatever shininessPower holds";
  // The header goes out with each draw, but the lights and the block after them are skipped while
  // the same painter draws with unchanged values.
  EXPECT_EQ(uploads(), (Uploads{{10, 1}})) << "nothing changed";

  // A reflect-lit draw in between: everything again.
  ReflectLitPainter other;
  other.material = &material;
  other.textures.append(&images[1]);
  other.initMultitexture();
  {
    ee::ConsoleCapture quiet;
    other.draw(&mesh, all, *rs);
    draw();
  }
  EXPECT_EQ(uploads(), (Uploads{{10, 1}, {11, 17}, {28, 10}}));
  other.textures.release();
  other.passes.release();
}

// Each expected power is the smallest n with 2^n at least the shininess, held between 0 and 7. For
// example 5.7 lies between 4 and 8, which gives 3, and 200 would need 8 but stops at 7.
TEST_F(RawPainterTest, ShininessFromTheMaterial) {
  const struct {
    float shininess;
    int32_t power;
  } cases[] = {{1.0f, 0}, {0.5f, 0}, {1.5f, 1}, {3.0f, 2}, {5.7f, 3}, {100.0f, 7}, {128.0f, 7}, {200.0f, 7}};
  for (const auto& c : cases) {
    material.shininess = c.shininess;
    painter.setShininessFromMaterial();
    EXPECT_EQ(painter.getShininessPower(), c.power) << c.shininess;
  }
  painter.material = nullptr;
  // The loop left the power at 7, so a 4 that survives the next call shows the value was not
  // touched.
  painter.setShininessPower(4);
  painter.setShininessFromMaterial();
  EXPECT_EQ(painter.getShininessPower(), 4) << "no material, no change";
}

TEST_F(RawPainterTest, AClonesFieldsAreItsOwn) {
  setSlots({&images[0], &images[1]});
  painter.channels.append(0);
  painter.channels.append(1);
  painter.reflectionTexture = &environment;
  painter.buildingReflectionTexture = &buildings;
  painter.setReflectionParam(2, 0.75f);
  painter.multiPassEnabled = 0;
  painter.headlightPass = true;
  painter.headlightsOn = 1;
  std::unique_ptr<Painter> copy(painter.clone());
  auto* c = static_cast<RawPainter*>(copy.get());
  // Different storage with equal contents: the clone can be changed or released without touching
  // the original's arrays.
  EXPECT_NE(c->textures.begin(), painter.textures.begin());
  EXPECT_EQ(c->textures[1], &images[1]);
  EXPECT_EQ(c->channels[1], 1);
  EXPECT_EQ(c->passCount(), 2);
  EXPECT_EQ(c->getReflectionTexture(), &environment);
  EXPECT_EQ(c->getBuildingReflectionTexture(), &buildings);
  EXPECT_FLOAT_EQ(c->getReflectionParam(2), 0.75f);
  EXPECT_EQ(c->getMultiPassEnabled(), 0);
  EXPECT_TRUE(c->getHeadlightPass());
  EXPECT_EQ(c->getHeadlightsOn(), 1);
  // The clone's arrays are released here, while it still exists; TearDown() releases those of the
  // original.
  c->textures.release();
  c->channels.release();
  c->passes.release();
}

using RawPainterFile = paintertest::PainterFile;

TEST_F(RawPainterFile, TheRecordLoadsAndAPainterWithoutMaterialIsReported) {
  scenebuild::SceneFile file;
  scenebuild::MaterialDesc paintDesc;
  paintDesc.name = "paint";
  scenebuild::Ref paint = scenebuild::addMaterial(file, paintDesc);
  const int32_t checkerAt = scenebuild::addImageTexture(file, scenebuild::checkerImage());
  // A reference is a class index with an object index. Using the same texture twice still makes
  // two passes, and so a group step of 3.
  const scenebuild::Ref checker{file.classIndex("ImageTexture"), checkerAt};
  scenebuild::RawPainterDesc lamp;
  lamp.name = "lamp";
  lamp.material = paint;
  lamp.textures = {checker, checker};
  lamp.channels = {0, 1};
  lamp.shininessPower = 3;
  lamp.headlightPass = true;
  scenebuild::addRawPainter(file, lamp);
  scenebuild::RawPainterDesc bare;
  bare.name = "bare";
  scenebuild::addRawPainter(file, bare);
  const std::string log = load(file);

  RawPainter* p = Base<RawPainter>::find("lamp");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->material, Base<Material>::find("paint"));
  EXPECT_EQ(p->passCount(), 2);
  EXPECT_EQ(p->groupStep(), 3);
  ASSERT_EQ(p->channels.size(), 2);
  EXPECT_EQ(p->channels[1], 1);
  EXPECT_EQ(p->shininessPower, 3);
  EXPECT_TRUE(p->headlightPass);
  // The description above sets neither this nor the multi-pass flag, so both checks are about the
  // values a loaded painter has when nothing is said.
  EXPECT_EQ(p->headlightsOn, 0);
  EXPECT_EQ(p->multiPassEnabled, 1);
  ASSERT_NE(Base<RawPainter>::find("bare"), nullptr);
  EXPECT_EQ(Base<RawPainter>::find("bare")->passCount(), 0);
  EXPECT_NE(log.find("RawPainter 'bare' has no material; it draws with a neutral one"), std::string::npos) << log;
  EXPECT_EQ(log.find("'lamp' has no material"), std::string::npos);
}

}  // namespace
