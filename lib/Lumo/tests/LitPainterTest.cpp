// The lit painters in the packet: the pass lists and texture slots, the lit
// entry chosen by distance, zoom, fade and point lights, the full and subset
// draws, the reflection passes in context pairs, and what ReflectLitPainter
// sends again after another painter, a decal draw or a change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/DrawTriMesh.h"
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
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/tests/PainterPacketFixture.h"
#include "lib/platform/Packet.h"
#include "tools/scenebuild/LitPainterWriters.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using paintertest::Call;
using paintertest::kNone;

// These tests draw a mesh through a lit painter and then read the packet back, so what counts is
// what was sent and not what the screen shows. A draw is judged by its calls, pairs of batch and
// program entry, and by its uploads, pairs of address and length. This fixture supplies one
// material, one sun in one group and a family whose lighting is current; ReflectLit adds a
// textured painter with a reflection on top. The last fixture goes through a scene file instead,
// and checks the pass lists that loading leaves behind.
class LitPainters : public paintertest::PainterPackets {
 protected:
  void SetUp() override {
    PainterPackets::SetUp();
    // What was last sent is static and outlives a test. Without this reset, a first draw could
    // leave out uploads because an earlier test had made them.
    ReflectLitPainter::sent = ReflectLitPainter::Sent();
    LitSimplePainter::litData = LitPainterData();
    ReflectLitPainter::litData = LitPainterData();
    material.uniqueID = 1;
    owner.familyData = &family;
    family.zoneLightGroup = &group;
    // Both stamps get the current light context along with the group. Tests that swap the group
    // set them again in the same way.
    family.zoneStamp = family.lightingStamp = frameGlobals.lightContext;
    sun.setDirection(Math::Vector3(0, 0, 1));
    group.addLight(&sun);
  }
  void TearDown() override {
    // The list holds addresses of lamps that are locals of the test bodies and no longer exist
    // here, so it is emptied before the base class tears down.
    family.pointLights.release();
    PainterPackets::TearDown();
  }
  // Takes the last header in the packet and copies its first four words, because the reader that
  // holds them ends with this call. Word 1 is the point light count, word 2 the shininess and word
  // 3 the alpha. Without a header the result is empty, so a caller that indexes it must know that
  // a draw was made.
  std::vector<uint32_t> headerWords() const {
    lumotest::PacketReader r = read();
    auto h = r.unpacksTo(LitPainterData::kHeader);
    if (h.empty()) return {};
    return std::vector<uint32_t>(h.back()->data.begin(), h.back()->data.begin() + 4);
  }

  Material material;
  DirectionalLight sun;
  LightGroup group;
  Sceno::FamilyData family;
};

// A null slot gets no pass, and a pass keeps the number of its slot: textures in slots 1, 3 and 4
// of five give passes 1, 3, 4. Without textures the lit painter still gets one pass, marked -1,
// while the reflecting one gets none.
TEST_F(LitPainters, PassListsAndTextureSlots) {
  ImageTexture a, b;
  struct Case {
    std::vector<Texture*> slots;
    bool lit;  // LitSimplePainter, else ReflectLitPainter
    // Expected texture index of each pass in drawing order; -1 is the pass without a texture.
    std::vector<int> passes;
    // Batches per group. For the reflecting painter it is one more than the passes, with at least
    // one pass counted: no pass and one pass both give 2, two passes give 3.
    int group;
  } cases[] = {
      {{}, true, {-1}, 1},
      {{nullptr}, true, {-1}, 1},
      {{&a, &b}, true, {0, 1}, 2},
      {{nullptr, &a, nullptr, &b, &a}, true, {1, 3, 4}, 3},
      {{}, false, {}, 2},
      {{nullptr, &a}, false, {1}, 2},
      {{&a, &b}, false, {0, 1}, 3},
  };
  for (const Case& c : cases) {
    LitSimplePainter lit;
    ReflectLitPainter reflect;
    PointersArray<Texture>& slots = c.lit ? lit.textures : reflect.textures;
    for (Texture* t : c.slots) slots.append(t);
    std::vector<int> got;
    if (c.lit) {
      lit.initMultitexture();
      for (const PassEntry& p : lit.passes) got.push_back(p.textureIndex);
    } else {
      reflect.initMultitexture();
      for (const PassEntry& p : reflect.passes) got.push_back(p.textureIndex);
    }
    const std::string what = std::string(c.lit ? "lit" : "reflect") + " with " + std::to_string(c.slots.size());
    EXPECT_EQ(got, c.passes) << what;
    EXPECT_EQ(c.lit ? std::max(1, lit.passCount()) : reflect.groupStep(), c.group) << what;
    // A later change of the slots leaves the pass list alone.
    if (c.lit) {
      lit.setTexture(0, &b, 0);
      EXPECT_EQ(lit.passCount(), int(c.passes.size())) << what;
    }
    // Only the chosen painter was given slots, and this reference names them. Both pass lists are
    // released, the other painter's being empty.
    slots.release();
    lit.passes.release();
    reflect.passes.release();
  }

  // The slot setters.
  ReflectLitPainter r;
  // Setting slot 2 of an empty painter grows both arrays to three and fills the gap with a null
  // texture and channel 0.
  r.setTexture(2, &a, 5);
  ASSERT_EQ(r.textures.size(), 3);
  EXPECT_EQ(r.textures[0], nullptr);
  EXPECT_EQ(r.textures[2], &a);
  ASSERT_EQ(r.channels.size(), 3);
  EXPECT_EQ(r.channels[0], 0);
  EXPECT_EQ(r.channels[2], 5);
  r.setTexture(4, &b, 1);
  EXPECT_EQ(r.textures.size(), 3) << "pass 4 changes nothing";
  // A value that no setter here writes, so that the next call can be seen to cut the channels to
  // one entry without resetting it.
  r.channels[0] = 7;
  r.setTexture(&b);
  ASSERT_EQ(r.textures.size(), 1);
  EXPECT_EQ(r.textures[0], &b);
  ASSERT_EQ(r.channels.size(), 1);
  EXPECT_EQ(r.channels[0], 7) << "channel 0 keeps its value";
  int w = -1, h = -1;
  // Slot 1 now exists but is null. The sizes start at -1, so the zeros below must have been
  // written by the call.
  r.setTexture(1, nullptr, 0);
  r.getTextureSize(1, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(r.getTexture(9), nullptr);
  r.textures.release();
  r.channels.release();

  LitSimplePainter l;
  EXPECT_EQ(l.hasTexture(), 0);
  EXPECT_EQ(l.isTransparent(), 0);
  // A texture in slot 1 alone does not make the painter textured.
  l.setTexture(1, &a, 3);
  EXPECT_EQ(l.hasTexture(), 0) << "slot 0 is still null";
  l.setTexture(&a);
  EXPECT_EQ(l.textures.size(), 1);
  EXPECT_EQ(l.hasTexture(), 1);
  l.textures.release();
}

// Fading wins over everything: entry 18 with the owner's alpha, even at distance 1e6 or with
// lamps. Otherwise the far entry 23 starts at 400 times the squared zoom, so 500 at zoom 2 is
// still near, being below 800. Near draws use entry 0 with point lights and 8 without.
TEST_F(LitPainters, LitSimpleEntryByDistanceZoomFadeAndPointLights) {
  PointLight lamp;
  struct Case {
    // The distance is a squared one, which is why it is weighed against the squared zoom.
    float distance, zoomSquared;
    bool faded;
    int points;
    int entry;
    uint32_t alpha;
  } cases[] = {
      {399, 1, false, 0, 8, 128},  {399, 1, false, 1, 0, 128}, {400, 1, false, 0, 23, 128},
      {400, 1, false, 2, 23, 128}, {500, 2, false, 0, 8, 128}, {10, 1, true, 0, 18, 60},
      {10, 1, true, 2, 18, 60},    {1e6f, 1, true, 0, 18, 60},
  };
  LitSimplePainter p;
  p.material = &material;
  // With no texture there is one pass and so one batch per group, and both batches set below are
  // drawn.
  p.initMultitexture();
  setBatches(2);
  for (const Case& c : cases) {
    owner.lodDistance = c.distance;
    rs->zoomSquared = c.zoomSquared;
    owner.faded = c.faded;
    // Set in every case, so the 128 expected of unfaded draws shows that the fade alpha is used
    // only when the owner is fading.
    owner.fadeAlpha = 60;
    family.pointLights.clear();
    // The same lamp may stand in the list twice; the count sent is the length of the list.
    for (int i = 0; i < c.points; ++i) family.pointLights.append(&lamp);
    fresh();
    p.draw(&mesh, all, *rs);
    const std::string what = "distance " + std::to_string(c.distance) + " zoom² " + std::to_string(c.zoomSquared) +
                             (c.faded ? " faded" : "") + " points " + std::to_string(c.points);
    EXPECT_EQ(calls(), (std::vector<Call>{{0, c.entry}, {1, c.entry}})) << what;
    std::vector<uint32_t> header = headerWords();
    ASSERT_EQ(header.size(), 4u) << what;
    // The count goes out even where the far or the fading entry is chosen, and the positions below
    // follow the same rule.
    EXPECT_EQ(header[1], uint32_t(c.points)) << what;
    EXPECT_EQ(header[3], c.alpha) << what;
    bool pointUpload = !read().unpacksTo(LitPainterData::kPointPositions).empty();
    EXPECT_EQ(pointUpload, c.points > 0) << what;
    EXPECT_EQ(rs->litFlag, 1);
    EXPECT_EQ(rs->lastPainter, &p);
  }
  rs->zoomSquared = 1;
  p.passes.release();
}

TEST_F(LitPainters, LitSimpleFullAndSubsetDraws) {
  // Textures live in console memory, as loaded ones do.
  auto textures = std::make_unique<ImageTexture[]>(2);
  ImageTexture &a = textures[0], &b = textures[1];
  LitSimplePainter p;
  p.material = &material;
  p.textures.append(&a);
  p.textures.append(&b);
  p.initMultitexture();
  // Two passes make groups of two, so these are three groups starting at batches 0, 2 and 4.
  setBatches(6);
  owner.lodDistance = 10;

  fresh();
  p.draw(&mesh, all, *rs);
  EXPECT_EQ(calls(), (std::vector<Call>{{0, 8}, {2, 8}, {4, 8}})) << "batch 0 of each group";
  EXPECT_EQ(uploads(), (std::vector<std::pair<uint32_t, uint32_t>>{{10, 28}}));

  // A subset names the first batch of a group, not the group's number: 0 and 4 pick the first and
  // third groups. Unlike the full draw, each picked group also runs its second pass, on batches 1
  // and 5, after a call that has no batch.
  Array<int> subset;
  subset.append(0);
  subset.append(4);
  fresh();
  p.draw(&mesh, subset, *rs);
  EXPECT_EQ(calls(), (std::vector<Call>{{0, 8}, {kNone, 1091}, {1, 67}, {4, 8}, {kNone, 1091}, {5, 67}}));

  // With the shininess override on, its value goes out instead.
  p.shininessPower = 2;
  Material::useGlobalShininess = 1;
  Material::globalShininess = 5;
  fresh();
  p.draw(&mesh, all, *rs);
  // The header carries the power plus one: the override 5 gives 6, and the painter's own 2 gives 3
  // once the override is off.
  EXPECT_EQ(headerWords()[2], 6u);
  // The switch is class-wide, so leaving it on would change the shininess of later draws by other
  // painters.
  Material::useGlobalShininess = 0;
  fresh();
  p.draw(&mesh, all, *rs);
  EXPECT_EQ(headerWords()[2], 3u);

  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  fresh();
  p.drawSolidColor(&mesh, colour, *rs);
  EXPECT_EQ(calls(), (std::vector<Call>{{0, 87}, {2, 87}, {4, 87}}));
  // The unpacks point into the reader, which must outlive them.
  const lumotest::PacketReader solid = read();
  auto flat = solid.unpacksTo(2);
  ASSERT_EQ(flat.size(), 1u);
  // Colours are scaled by 255 and cut to whole numbers, so 0.5 gives 127.5 and then 127. Alpha is
  // scaled by 128 instead.
  EXPECT_EQ(flat[0]->data, (std::vector<uint32_t>{255, 127, 0, 128}));

  // A clone draws the same and shares nothing it could free.
  std::unique_ptr<Painter> copy(p.clone());
  auto* c = static_cast<LitSimplePainter*>(copy.get());
  // The clone has an array of its own, but the entries are the same texture pointers, as the check
  // of slot 1 shows.
  EXPECT_NE(c->textures.begin(), p.textures.begin());
  EXPECT_EQ(c->textures.size(), 2);
  EXPECT_EQ(c->textures[1], &b);
  EXPECT_EQ(c->passCount(), 2);
  EXPECT_EQ(c->shininessPower, 2);
  EXPECT_EQ(c->material, &material);
  // The arrays are released by hand for clone and original alike. This works in either order
  // because neither shares storage with the other.
  c->textures.release();
  c->passes.release();
  subset.release();
  p.textures.release();
  p.passes.release();
}

// One textured pass plus the reflection gives groups of two batches: the first is drawn by the
// solid and environment passes, the second by the building reflection.
class ReflectLit : public LitPainters {
 protected:
  void SetUp() override {
    LitPainters::SetUp();
    painter.material = &material;
    painter.textures.append(&base);
    painter.initMultitexture();
    // Set after the pass list is built, since the reflection texture takes no slot and adds no
    // pass.
    painter.reflectionTexture = &environment;
    // A squared distance of 50 is about 7 m, inside the 10 m within which both reflections are
    // drawn.
    owner.lodDistance = 50;
  }
  void TearDown() override {
    painter.textures.release();
    painter.passes.release();
    LitPainters::TearDown();
  }
  ImageTexture base, environment, buildings;
  ReflectLitPainter painter;
};

// The steps run in order on one painter, and each starts from what the step before it left as
// sent. Moving or removing a step changes what the later ones should expect.
TEST_F(ReflectLit, SendsOnlyWhatChanged) {
  using Uploads = std::vector<std::pair<uint32_t, uint32_t>>;
  // The three pieces cover addresses 10 to 37, the range LitSimplePainter sends as one upload of
  // 28: 1 + 17 + 10. The single header word group at 10 goes out with every draw.
  const Uploads everything = {{10, 1}, {11, 17}, {28, 10}}, headerOnly = {{10, 1}};
  setBatches(4);
  LitSimplePainter other;
  other.material = &material;
  other.initMultitexture();
  Material second;
  second.uniqueID = 2;
  LightGroup otherGroup;
  Decal decal;

  struct Step {
    const char* what;
    // Runs before the packet is started afresh, so whatever it draws itself is not counted in the
    // expected uploads.
    std::function<void()> before;
    Uploads expected;
  } steps[] = {
      {"first draw of the frame", [] {}, everything},
      {"the same again", [] {}, headerOnly},
      {"after a lit simple draw", [&] { other.draw(&mesh, all, *rs); }, everything},
      {"after the shared decal draw", [&] { other.Painter::drawDecal(&mesh, &decal, *rs); }, everything},
      {"another material", [&] { painter.material = &second; }, {{10, 1}, {11, 17}}},
      {"another group",
       [&] {
         // A new group costs the same block of 17 as a new material, and the block at 28 stays as
         // it was.
         family.zoneLightGroup = &otherGroup;
         family.zoneStamp = family.lightingStamp = frameGlobals.lightContext;
       },
       {{10, 1}, {11, 17}}},
      {"another model record",
       [&] {
         Math::Matrix4 moved;
         moved.setTranslation(Math::Vector3(1, 0, 0));
         // The moved matrix stays loaded for the remaining steps, so the full upload in the next
         // one comes from the pass counter alone.
         ts().model->load(moved);
       },
       everything},
      {"the next pass", [] { ++frameGlobals.passCounter; }, everything},
      {"nothing new", [] {}, headerOnly},
  };
  for (const Step& s : steps) {
    s.before();
    fresh();
    painter.draw(&mesh, all, *rs);
    EXPECT_EQ(uploads(), s.expected) << s.what;
  }
  EXPECT_EQ(rs->lastPainter, &painter);

  // Point lights go out with a change of family or material, and while any.
  PointLight lamp;
  Sceno::FamilyData lit;
  // Group and material stay those of the last step, so only the family and its lamp are new and
  // the block of 17 is not sent again.
  lit.zoneLightGroup = &otherGroup;
  lit.zoneStamp = lit.lightingStamp = frameGlobals.lightContext;
  lit.pointLights.append(&lamp);
  owner.familyData = &lit;
  fresh();
  painter.draw(&mesh, all, *rs);
  EXPECT_EQ(uploads(), (Uploads{{10, 1}, {38, 2}, {42, 2}}));
  fresh();
  painter.draw(&mesh, all, *rs);
  EXPECT_EQ(uploads(), headerOnly);
  EXPECT_EQ(headerWords()[1], 1u) << "the count is in every header";
  // The local family is about to go out of scope, so the owner is pointed back at the fixture's.
  owner.familyData = &family;
  lit.pointLights.release();
  other.passes.release();
}

// Reflections are drawn before the solid pass, two groups at a time: the environment on batches 0
// and 2, then the buildings on 1 and 3. A group left over at the end of an odd count is followed
// by a call without a batch after each of its passes. With the environment alone, one such call
// closes the odd count.
TEST_F(ReflectLit, ReflectionPassesInContextPairs) {
  const int S = painter.groupStep();
  // The batch numbers in the table hold only for groups of two.
  ASSERT_EQ(S, 2);
  struct Case {
    const char* what;
    int groups;
    // Squared metres: 200 lies between 10 m (100) and 20 m (400), and 400 itself already counts as
    // beyond.
    float distance;
    bool withBuildings;
    bool faded;
    std::vector<Call> calls;
    // Whether the reflection parameters are uploaded; a draw with no reflection pass leaves them
    // out.
    bool params;
  } cases[] = {
      {"three groups, environment only", 3, 50, false, false,
       {{0, 33}, {2, 33}, {4, 33}, {kNone, 1091}, {0, 8}, {2, 8}, {4, 8}}, true},
      {"two groups, both within 10 m", 2, 50, true, false,
       {{0, 33}, {2, 33}, {1, 531}, {3, 531}, {0, 8}, {2, 8}}, true},
      {"three groups, both within 10 m", 3, 50, true, false,
       {{0, 33}, {2, 33}, {1, 531}, {3, 531}, {4, 33}, {kNone, 1091}, {5, 531}, {kNone, 1091}, {0, 8}, {2, 8},
        {4, 8}},
       true},
      {"both set, between 10 and 20 m", 2, 200, true, false, {{0, 33}, {2, 33}, {0, 8}, {2, 8}}, true},
      {"beyond 20 m", 2, 400, true, false, {{0, 23}, {2, 23}}, false},
      {"faded", 2, 50, true, true, {{0, 18}, {2, 18}}, false},
  };
  for (const Case& c : cases) {
    setBatches(c.groups * S);
    owner.lodDistance = c.distance;
    owner.faded = c.faded;
    painter.buildingReflectionTexture = c.withBuildings ? &buildings : nullptr;
    fresh();
    painter.draw(&mesh, all, *rs);
    EXPECT_EQ(calls(), c.calls) << c.what;
    EXPECT_EQ(!read().unpacksTo(ReflectLitPainter::kVu1ReflectionParams).empty(), c.params) << c.what;
    EXPECT_EQ(rs->blendSrc[rs->currentContext], Lumo::BLEND_SRC_ALPHA) << c.what << ": blending restored";
  }
  owner.faded = 0;

  // The debug switches.
  setBatches(2 * S);
  owner.lodDistance = 50;
  painter.buildingReflectionTexture = &buildings;
  ReflectLitPainter::reflectionPassHidden = 1;
  fresh();
  painter.draw(&mesh, all, *rs);
  EXPECT_EQ(calls(), (std::vector<Call>{{0, 8}, {2, 8}})) << "reflections hidden: still the near entry";
  // These switches are static too, so each is put back before the next check or test can see it.
  ReflectLitPainter::reflectionPassHidden = 0;
  ReflectLitPainter::solidPassHidden = 1;
  ReflectLitPainter::buildingReflectionPassHidden = 1;
  fresh();
  painter.draw(&mesh, all, *rs);
  EXPECT_EQ(calls(), (std::vector<Call>{{0, 33}, {2, 33}}));
  ReflectLitPainter::solidPassHidden = 0;
  ReflectLitPainter::buildingReflectionPassHidden = 0;

  const float colour[4] = {0, 0, 1, 1};
  fresh();
  painter.drawSolidColor(&mesh, colour, *rs);
  // The solid colour goes to the second batch of each group here, where LitSimplePainter uses the
  // first.
  EXPECT_EQ(calls(), (std::vector<Call>{{1, 87}, {3, 87}}));
}

// The alpha is 128 less 64 times the weight of the owner's own group: weight 0.5 gives 96 and 1
// gives 64. Weight 3 would give -64 and is held at 0. A fading owner sends its fade alpha instead.
TEST_F(ReflectLit, AlphaWordFromTheOwnersGroupWeight) {
  setBatches(2);
  struct Case {
    bool ownGroup;
    float weight;
    bool faded;
    uint32_t alpha;
  } cases[] = {{true, 0.5f, false, 96}, {true, 1.0f, false, 64}, {true, 0.0f, false, 128},
               {true, 3.0f, false, 0},  {false, 0.5f, false, 128}, {true, 0.5f, true, 77}};
  LightGroup fallback;
  rs->defaultLightGroup = &fallback;
  for (const Case& c : cases) {
    group.setWeight(c.weight);
    // Without a group of its own the family falls back on the default one, and the alpha is 128
    // whatever weight the unused group has.
    family.zoneLightGroup = c.ownGroup ? &group : nullptr;
    family.zoneStamp = family.lightingStamp = frameGlobals.lightContext;
    owner.faded = c.faded;
    owner.fadeAlpha = 77;
    fresh();
    painter.draw(&mesh, all, *rs);
    EXPECT_EQ(headerWords()[3], c.alpha) << "weight " << c.weight << (c.ownGroup ? " own" : " default");
  }
  // The default group is a local of this test and must not stay behind in the render state.
  rs->defaultLightGroup = nullptr;
}

// No batches were set, and the draw stops before even the header, which otherwise goes out every
// time.
TEST_F(ReflectLit, AMeshWithoutBatchesAppendsNothing) {
  fresh();
  painter.draw(&mesh, all, *rs);
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(uploads().empty());
}

// Holds the file's bytes for the whole test and empties the registry and the memory files
// afterwards, so names such as "paint" are free for the next load.
struct LitPainterFile : ::testing::Test {
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
  }
  std::vector<uint8_t> bytes;
};

TEST_F(LitPainterFile, BuilderRecordsLoadAndBuildTheirPasses) {
  scenebuild::SceneFile file;
  scenebuild::MaterialDesc paintDesc;
  paintDesc.name = "paint";
  scenebuild::Ref paint = scenebuild::addMaterial(file, paintDesc);
  const int32_t checkerAt = scenebuild::addImageTexture(file, scenebuild::checkerImage());
  const int32_t stripesAt = scenebuild::addImageTexture(file, scenebuild::stripesImage());
  // Adding a texture returns its index within its class, so the reference is put together here;
  // adding a material returns a finished one.
  const scenebuild::Ref checker{file.classIndex("ImageTexture"), checkerAt};
  const scenebuild::Ref stripes{file.classIndex("ImageTexture"), stripesAt};
  scenebuild::addLitSimplePainter(file, {"matt", paint, {}, 3});
  scenebuild::addLitSimplePainter(file, {"two", paint, {checker, stripes}, 0});
  scenebuild::ReflectLitPainterDesc body;
  body.name = "body";
  body.material = paint;
  // The empty reference leaves slot 0 null on purpose, and the channels run parallel to the slots.
  body.textures = {{}, checker};
  body.channels = {0, 1};
  body.shininessPower = 4;
  scenebuild::addReflectLitPainter(file, body);
  bytes = file.bytes();
  Qz::addMemoryFile("lit.qz", bytes.data(), bytes.size());
  ee::ConsoleCapture capture;
  QzIn in;
  in.open("lit.qz");
  BaseDescriptor::reserveAll();
  in.load();
  ASSERT_FALSE(in.failed()) << in.error() << capture.err();
  QzIn::initAll();
  // Pass lists are built from the slots, so this comes after loading and initialisation have
  // filled them.
  Painter::initAllMultitexture();

  Material* m = Base<Material>::find("paint");
  LitSimplePainter* matt = Base<LitSimplePainter>::find("matt");
  LitSimplePainter* two = Base<LitSimplePainter>::find("two");
  ReflectLitPainter* r = Base<ReflectLitPainter>::find("body");
  ASSERT_TRUE(matt && two && r);
  EXPECT_EQ(matt->material, m);
  EXPECT_EQ(matt->shininessPower, 3);
  ASSERT_EQ(matt->passCount(), 1);
  EXPECT_EQ(matt->passes[0].textureIndex, -1);
  ASSERT_EQ(two->textures.size(), 2);
  EXPECT_NE(two->textures[1], nullptr);
  EXPECT_EQ(two->passCount(), 2);
  int w = 0, h = 0;
  two->getTextureSize(0, w, h);
  EXPECT_EQ(w, scenebuild::checkerImage().width);
  ASSERT_EQ(r->textures.size(), 2);
  EXPECT_EQ(r->textures[0], nullptr);
  ASSERT_EQ(r->channels.size(), 2);
  EXPECT_EQ(r->channels[1], 1);
  EXPECT_EQ(r->shininessPower, 4);
  ASSERT_EQ(r->passCount(), 1);
  // One pass that still names slot 1: the null slot is skipped but the numbering is kept.
  EXPECT_EQ(r->passes[0].textureIndex, 1);
  EXPECT_EQ(r->groupStep(), 2);
}

}  // namespace
