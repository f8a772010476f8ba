// The lit painters' VU1 constants: the group chosen, the rows in object space,
// the colour rows, the ambient, the point lights, the model-matrix cache and
// what reaches the packet.
#include "lib/Lumo/LitPainterData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/tests/RenderStateFixture.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using Math::Matrix4;
using Math::Vector3;
using Math::Vector4;

// Feeds LitPainterData lights, a material and model matrices through the render state, then
// compares its constants, or the words read back from the packet, with values worked out by hand.
// The fixture sets the global ambient and the material that those expected numbers are built on.
// Tests that look at object space load a matrix first, call updateModel and only then setLights.
// Tests that look at uploads reset the packet beforehand, so the reader sees just the pieces under
// test.
void expectNear(const Vector4& v, const Vector4& e, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], e[i], 1e-5f) << what << " component " << i;
}

// Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0. Going through
// memcpy avoids the undefined behaviour of a pointer cast.
float wordAsFloat(uint32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

class LitData : public WithRenderState {
 protected:
  void SetUp() override {
    WithRenderState::SetUp();
    // The global ambient is static and outlives the test, so TearDown puts the saved value back
    // for the tests that follow.
    saved_ = Light::globalAmbientColor;
    Light::globalAmbientColor = Vector4(0.2f, 0.2f, 0.2f, 1.0f);
    // The channels of the ambient, diffuse and specular colours all differ, so a swapped channel
    // or the wrong colour changes the result.
    material.ambientColor = Vector4(10, 20, 30, 40);
    material.diffuseColor = Vector4(100, 50, 25, 127);
    material.specularColor = Vector4(2, 4, 8, 16);
    material.emissiveColor = Vector4(1, 1, 1, 0);
  }
  void TearDown() override {
    WithRenderState::TearDown();
    Light::globalAmbientColor = saved_;
  }
  // Returns the record for the matrix just loaded; a test can keep the pointer and go back to it
  // later with setModelRecord.
  ModelRecord* record(const Matrix4& m) {
    ts().model->load(m);
    return ts().getModelRecord();
  }

  Material material;
  LitPainterData data;
  Vector4 saved_;
};

TEST_F(LitData, GroupAndEntryChoice) {
  struct GroupCase {
    bool own, override_, fallback;
    int expected;  // 0 own, 1 override, 2 default, -1 none
  } groups[] = {
      {true, true, true, 0}, {false, true, true, 1}, {false, false, true, 2}, {false, false, false, -1},
  };
  LightGroup own, over, def;
  LightGroup* expected[] = {&own, &over, &def};
  // The order of preference is the family's own group, the override, then the default. With
  // override and default both set and no own group, the override must win; with nothing set the
  // result is null.
  for (const GroupCase& c : groups) {
    rs->overrideLightGroup = c.override_ ? &over : nullptr;
    rs->defaultLightGroup = c.fallback ? &def : nullptr;
    LightGroup* g = LitPainterData::chooseGroup(c.own ? &own : nullptr, *rs);
    EXPECT_EQ(g, c.expected < 0 ? nullptr : expected[c.expected]) << "case " << c.expected;
  }
  // The render state lives on in the fixture while these groups are locals, so it must not keep
  // their addresses.
  rs->overrideLightGroup = rs->defaultLightGroup = nullptr;

  // Near, the number of point lights decides: entry 8 without any, 0 with one or two. Far, that
  // number makes no difference and the fade decides: 23 plain, 18 faded.
  struct EntryCase {
    bool nearEntry;
    int points;
    bool faded;
    int entry;
  } entries[] = {
      {true, 0, false, 8}, {true, 1, false, 0}, {true, 2, false, 0}, {false, 0, false, 23},
      {false, 2, false, 23}, {false, 0, true, 18}, {false, 2, true, 18},
  };
  for (const EntryCase& c : entries)
    EXPECT_EQ(LitPainterData::programEntry(c.nearEntry, c.points, c.faded), c.entry)
        << "near " << c.nearEntry << " points " << c.points << " faded " << c.faded;
}

TEST_F(LitData, RowsInObjectSpaceWithColoursOfDirectionalSlotsOnly) {
  DirectionalLight sun;
  sun.setDirection(Vector3(1, 0, 0));
  sun.halfVector = Vector3(0, 1, 0);
  sun.diffuseColor = Vector4(0.5f, 1, 1, 1);
  sun.specularColor = Vector4(1, 0.5f, 0.25f, 1);
  sun.ambientColor = Vector4(0.1f, 0.1f, 0.1f, 0);
  PointLight lamp;
  LightGroup g;
  g.addLight(&sun);
  g.addLight(&lamp);
  // The object turned a quarter about y: its local +z points along world +x.
  Matrix4 turn;
  turn.setRotationY(Math::Angle(1.5707964f));
  record(turn);
  EXPECT_TRUE(data.updateModel(*rs));
  data.setLights(&g, material, *rs);
  const LitPainterData::Constants& c = data.constants();

  // Both lights count here, though the lamp's diffuse and specular rows stay zero, as the loop
  // below checks.
  EXPECT_EQ(c.header[0], 2);
  // Qword j holds component j of the four lights: light 0 is +z in object space.
  expectNear(c.directions[2], Vector4(1, 0, 0, 0), "z components of the directions");
  expectNear(c.directions[0], Vector4(0, 0, 0, 0), "x components of the directions");
  // A turn about y leaves the y axis alone, so the half vector is still (0, 1, 0) in object space.
  expectNear(c.halfVectors[1], Vector4(1, 0, 0, 0), "y components of the half vectors");
  // Light times material, component by component: 0.5 × 100, 1 × 50, 1 × 25 and 1 × 127. The
  // specular row works the same way: 1 × 2, 0.5 × 4 and 0.25 × 8 all give 2.
  expectNear(c.diffuse[0], Vector4(50, 50, 25, 127), "diffuse of the sun");
  expectNear(c.specular[0], Vector4(2, 2, 2, 16), "specular of the sun");
  for (int i = 1; i < 4; ++i) {
    expectNear(c.diffuse[i], Vector4(), "diffuse row " + std::to_string(i));
    expectNear(c.specular[i], Vector4(), "specular row " + std::to_string(i));
  }
  // (global 0.2 + the sun's 0.1) × the material's ambient + emissive; the point
  // light's ambient (0) counts too.
  expectNear(c.ambient, Vector4(0.3f * 10 + 1, 0.3f * 20 + 1, 0.3f * 30 + 1, 2 * 40), "ambient");

  // Without a group: zero rows, no lights, the global ambient.
  data.setLights(nullptr, material, *rs);
  // The reference c shows the second setLights call as well, so rows left over from the first
  // group would be caught here.
  EXPECT_EQ(c.header[0], 0);
  expectNear(c.directions[2], Vector4(), "no group: directions");
  expectNear(c.diffuse[0], Vector4(), "no group: diffuse");
  expectNear(c.ambient, Vector4(0.2f * 10 + 1, 0.2f * 20 + 1, 0.2f * 30 + 1, 40), "no group: ambient");
}

TEST_F(LitData, ModelInverseOncePerPassAndRecord) {
  Matrix4 moved;
  moved.setTranslation(Vector3(5, 0, 0));
  ModelRecord* first = record(moved);
  EXPECT_TRUE(data.updateModel(*rs));
  Vector4 origin(5, 0, 0, 1);
  // The model puts the object's origin at (5, 0, 0), so the inverse has to bring that point back
  // to zero.
  expectNear(data.invModel.transform(origin), Vector4(0, 0, 0, 1), "the inverse undoes the model");
  expectNear(data.invModelT.getRow(3), data.invModel.getColumn(3), "the transpose");

  // Another mesh of the same object in the same pass shares it.
  EXPECT_FALSE(data.updateModel(*rs));
  // Another record recomputes; so does the first record in the next pass.
  record(Matrix4::identity);
  EXPECT_TRUE(data.updateModel(*rs));
  // Going back to the first record computes again although its inverse was worked out earlier in
  // this pass: only the latest record is remembered. The repeated call after it finds the cache
  // filled.
  ts().setModelRecord(first);
  EXPECT_TRUE(data.updateModel(*rs));
  EXPECT_FALSE(data.updateModel(*rs));
  // The pass number is part of the cache key, so the same record counts as new once the counter
  // moves.
  ++frameGlobals.passCounter;
  EXPECT_TRUE(data.updateModel(*rs));
}

TEST_F(LitData, PointLightsFirstTwoOfTheFamily) {
  PointLight lamps[3];
  for (int i = 0; i < 3; ++i) {
    // Position and attenuation tell the lamps apart: 1 and 0.5 for the first, 2 and 1 for the
    // second, 3 and 1.5 for the third. A wrong order, or the third lamp being sent, would show.
    lamps[i].position = Vector3(float(i + 1), 0, 0);
    lamps[i].diffuseColor = Vector4(1, 0.5f, 0.25f, 1);
    lamps[i].ooLinearAttenuation = 0.5f * float(i + 1);
  }
  struct Case {
    int listed;
    float scale;
    int sent;
  } cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 128, 2}, {3, 1, 2}};
  for (const Case& c : cases) {
    Array<PointLight*> list;
    for (int i = 0; i < c.listed; ++i) list.append(&lamps[i]);
    rs->currentPacket->reset();
    EXPECT_EQ(data.setPointLights(&list, material, c.scale), c.sent) << c.listed << " listed";
    EXPECT_EQ(data.pointLightCount(), c.sent);
    data.uploadPointLights(*rs);
    lumotest::PacketReader r(*rs->currentPacket);
    ASSERT_EQ(r.fault(), "");
    auto positions = r.unpacksTo(LitPainterData::kPointPositions);
    auto colours = r.unpacksTo(LitPainterData::kPointColours);
    if (c.sent == 0) {
      EXPECT_TRUE(positions.empty() && colours.empty()) << "no point lights: no upload";
      continue;
    }
    ASSERT_EQ(positions.size(), 1u);
    ASSERT_EQ(colours.size(), 1u);
    // Two qwords go up even for a single light; the unused one must be zeros.
    ASSERT_EQ(positions[0]->data.size(), 8u);
    for (int i = 0; i < 2; ++i) {
      const bool filled = i < c.sent;
      EXPECT_FLOAT_EQ(wordAsFloat(positions[0]->data[4 * i]), filled ? float(i + 1) : 0.0f);
      // Light times material times scale: with a scale of 128 the red is 1 × 100 × 128 = 12,800
      // and the green 0.5 × 50 × 128 = 3,200.
      EXPECT_FLOAT_EQ(wordAsFloat(colours[0]->data[4 * i]), filled ? 100 * c.scale : 0.0f);
      EXPECT_FLOAT_EQ(wordAsFloat(colours[0]->data[4 * i + 1]), filled ? 25 * c.scale : 0.0f);
      // The fourth component carries the attenuation, not an alpha, and the scale must leave it
      // alone: the second lamp sends 1.0 even when the scale is 128.
      EXPECT_FLOAT_EQ(wordAsFloat(colours[0]->data[4 * i + 3]), filled ? 0.5f * float(i + 1) : 0.0f);
    }
    list.release();
  }
  // No family data at all.
  EXPECT_EQ(data.setPointLights(nullptr, material), 0);
}

TEST_F(LitData, UploadsLandWhereTheLitProgramsReadThem) {
  Matrix4 moved;
  moved.setTranslation(Vector3(1, 2, 3));
  record(moved);
  rs->cameraPosition = Vector4(7, 8, 9, 1);
  rs->cameraDirection = Vector4(0, 0, -1, 0);
  data.updateModel(*rs);
  data.setLights(nullptr, material, *rs);
  data.setMatrices(*rs);
  data.setPointLights(nullptr, material);
  data.setHeader(3, 128);
  rs->currentPacket->reset();
  // The whole block goes first, then its three parts; the checks below rely on this order, with
  // unpack 0 as the whole and 1 to 3 as header, lighting and matrices.
  data.uploadConstants(*rs);
  data.uploadHeader(*rs);
  data.uploadLighting(*rs);
  data.uploadMatrices(*rs);
  lumotest::PacketReader r(*rs->currentPacket);
  ASSERT_EQ(r.fault(), "");
  const std::vector<lumotest::Unpack>& u = r.unpacks();
  // Stops the test here on a mismatch, because the loop below indexes four unpacks.
  ASSERT_EQ(u.size(), 4u);
  struct Expected {
    uint32_t address, num;
  } pieces[] = {{10, 28}, {10, 1}, {11, 17}, {28, 10}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(u[i].address, pieces[i].address) << "piece " << i;
    EXPECT_EQ(u[i].num, pieces[i].num) << "piece " << i;
    EXPECT_EQ(u[i].format, 12u) << "V4-32";
  }
  // Indexed in words from address 10, so the qword at address a starts at word 4 × (a − 10): the
  // ambient at 27 starts at 4 × 17 = 68.
  const std::vector<uint32_t>& all = u[0].data;
  EXPECT_EQ(all[0], 0u);
  EXPECT_EQ(all[1], 0u);
  EXPECT_EQ(all[2], 4u) << "shininess power + 1";
  EXPECT_EQ(all[3], 128u);
  // 27 ambient, 28 to 31 the inverse transposed (its bottom row carries the
  // translation back), 32 to 35 the model (translation in qword 35), 36 and 37 the camera.
  EXPECT_FLOAT_EQ(wordAsFloat(all[4 * 17]), 0.2f * 10 + 1);
  // The model moves x by 1, so the inverse moves it by -1; transposing puts that in the fourth
  // component of the first row.
  EXPECT_FLOAT_EQ(wordAsFloat(all[4 * 18 + 3]), -1.0f);
  EXPECT_FLOAT_EQ(wordAsFloat(all[4 * 25 + 2]), 3.0f);
  EXPECT_FLOAT_EQ(wordAsFloat(all[4 * 26 + 1]), 8.0f);
  EXPECT_FLOAT_EQ(wordAsFloat(all[4 * 27 + 2]), -1.0f);
  // The pieces carry the same words as the whole.
  EXPECT_TRUE(std::equal(u[2].data.begin(), u[2].data.end(), all.begin() + 4));
  EXPECT_TRUE(std::equal(u[3].data.begin(), u[3].data.end(), all.begin() + 4 * 18));
}

}  // namespace
