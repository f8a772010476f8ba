// The reflect painter and the dynamic reflect-lit painter in the packet: which
// batch of each group runs with which program, by distance, reflection scale
// and switches; the blend factors of each pass; what goes to VU1 before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/DynamicReflectLitPainter.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/ReflectPainter.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/tests/PainterPacketFixture.h"
#include "tools/scenebuild/MultitexturePainterWriters.h"
#include "tools/scenebuild/TextureImages.h"

namespace {

using paintertest::Call;
using paintertest::kNone;
using paintertest::setSlots;
using paintertest::Uploads;

// A texture that notes each bind: its name, the context mode and the blend
// factors it found.
struct Bind {
  // One record per bind call, so a vector of them gives both the order of the binds and the state
  // each one met.
  char name;
  int mode, src, dst;
  // Lets EXPECT_EQ compare whole vectors of binds. The stream operator after it makes a mismatch
  // print readable values.
  bool operator==(const Bind&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Bind& b) {
  return o << "{" << b.name << " mode " << b.mode << " blend " << b.src << "," << b.dst << "}";
}
// Keeps a reference to the caller's list, not a copy, so several textures can write to one list
// and it must outlive them.
struct NotedTexture : Texture {
  NotedTexture(char n, std::vector<Bind>& l) : name(n), log(l) {}
  void bind(Lumo::RenderState& rs) override {
    // A negative currentContext means no context is selected. The factors are then read from
    // context 0, which also keeps the index in range.
    const int c = rs.currentContext < 0 ? 0 : rs.currentContext;
    log.push_back({name, rs.textureContextMode, rs.blendSrc[c], rs.blendDst[c]});
  }
  char name;
  std::vector<Bind>& log;
};

constexpr int kOneMinusSrc = Lumo::BLEND_ONE_MINUS_SRC_ALPHA, kSrc = Lumo::BLEND_SRC_ALPHA;
constexpr uint8_t kAlpha1 = 0x42;

class ReflectPainters : public paintertest::PainterPackets {
 protected:
  // The counters and the matrix cache are static and outlive a test. Clearing them here is what
  // allows exact expectations such as 10 items or 1 inversion.
  void SetUp() override {
    PainterPackets::SetUp();
    PainterStats::counters = PainterStats();
    ReflectPainter::cache = ReflectPainter::MatrixCache();
  }
  // The draw-data entries that ref tags point at, in order.
  std::vector<int> referenced() const {
    lumotest::PacketReader r = read();
    std::vector<int> out;
    // Id 3 is the DMA ref tag, whose data stays at the tag's address instead of following in the
    // chain. entryAt turns that address back into an index in the draw list.
    for (const lumotest::DmaTag& t : r.tags())
      if (t.id == 3) out.push_back(entryAt(t.address));
    return out;
  }
  std::vector<Bind> binds;
  // The three textures share one list, so the order of binds between them can be checked, not just
  // the binds of each.
  NotedTexture base{'b', binds}, environment{'e', binds}, body{'d', binds};
};


TEST_F(ReflectPainters, ReflectionUnderTheBasePassWithinTheDistance) {
  // The reflection goes down first, and the base pass is then blended over it with the same
  // swapped factors. With no reflection beneath, the base pass uses ONE, ZERO and simply replaces
  // what is there.
  const Bind reflectionBind{'e', 3, kOneMinusSrc, kSrc}, overReflection{'b', 2, kOneMinusSrc, kSrc},
      opaque{'b', 2, Lumo::BLEND_ONE, Lumo::BLEND_ZERO};
  struct Case {
    const char* what;
    // A group is the reflection batch plus one batch per slot. Two slots give groups 0-2 and 3-5:
    // the reflection runs 0 and 3, the base pass runs 2 and 5, and batches 1 and 4 are not run.
    // With no slots the step is still two, but no base texture is bound.
    int slots;  // base texture slots
    // Five entries with a step of two leave batch 4 without its base batch. It still gets its
    // reflection, and the painter prints the message.
    int entries;
    // The limit is exclusive: 4e6 already drops the reflection, and a zoomSquared of 2 brings it
    // back. At scale 0.5 the limit falls to 40000, a hundredth of 4e6. That is a tenth of the
    // distance if the values are squared: 2000 becomes 200.
    float distance, reflectionScale, zoomSquared;
    bool reflection, passHidden;
    // Each pair is a batch and the program it runs with: 38 for the reflection, 95 for the base
    // pass. The reflection batches of the whole mesh come before the first base batch.
    std::vector<Call> calls;
    std::vector<Bind> binds;
    bool message;
  } cases[] = {
      {"one pass, six entries", 1, 6, 100, 1, 1, true, false,
       {{0, 38}, {2, 38}, {4, 38}, {1, 95}, {3, 95}, {5, 95}}, {reflectionBind, overReflection}, false},
      {"one pass, five entries", 1, 5, 100, 1, 1, true, false, {{0, 38}, {2, 38}, {4, 38}, {1, 95}, {3, 95}},
       {reflectionBind, overReflection}, true},
      {"two passes: the last batch of each group", 2, 6, 100, 1, 1, true, false, {{0, 38}, {3, 38}, {2, 95}, {5, 95}},
       {reflectionBind, overReflection}, false},
      {"no passes: a group of two", 0, 4, 100, 1, 1, true, false, {{0, 38}, {2, 38}, {1, 95}, {3, 95}},
       {reflectionBind}, false},
      {"at the limit", 1, 2, 4e6f, 1, 1, true, false, {{1, 95}}, {opaque}, false},
      {"zoomed in", 1, 2, 4e6f, 1, 2, true, false, {{0, 38}, {1, 95}}, {reflectionBind, overReflection}, false},
      {"scale 0.5 within a tenth", 1, 2, 39999, 0.5f, 1, true, false, {{0, 38}, {1, 95}},
       {reflectionBind, overReflection}, false},
      {"scale 0.5 beyond a tenth", 1, 2, 40000, 0.5f, 1, true, false, {{1, 95}}, {opaque}, false},
      {"no reflection texture", 1, 2, 0, 1, 1, false, false, {{1, 95}}, {opaque}, false},
      {"reflection pass hidden", 1, 2, 0, 1, 1, true, true, {{1, 95}}, {opaque}, false},
  };
  ReflectPainter p;
  // The ten rows below each draw this mesh once, which gives the 10 items and 30 triangles checked
  // after the loop. The counters go up per draw, not per batch or pass.
  mesh.numTriangles = 3;
  for (const Case& k : cases) {
    std::vector<Texture*> slots(k.slots, &base);
    setSlots(p, slots);
    p.reflectionTexture = k.reflection ? &environment : nullptr;
    // A static switch shared by every ReflectPainter, so it is put back to 0 after the loop.
    ReflectPainter::reflectPainterPassHidden = k.passHidden;
    owner.lodDistance = k.distance;
    rs->reflectionScale = k.reflectionScale;
    rs->zoomSquared = k.zoomSquared;
    setBatches(k.entries);
    binds.clear();
    fresh();
    // Made anew for each row, so a message printed by one row cannot satisfy or spoil the next.
    ee::ConsoleCapture capture;
    p.draw(&mesh, all, *rs);
    EXPECT_EQ(calls(), k.calls) << k.what;
    EXPECT_EQ(binds, k.binds) << k.what;
    // The ten quadwords at 28 are sent in each row, even where the reflection is skipped.
    EXPECT_EQ(uploads(), (Uploads{{28, 10}})) << k.what;
    EXPECT_EQ(capture.out(), k.message ? "ReflectPainter::Draw - odd number of draw lists: size=5 passes=2\n" : "")
        << k.what;
    EXPECT_EQ(rs->blendSrc[0], kSrc) << k.what << ": the usual factors after";
    EXPECT_EQ(rs->blendDst[0], Lumo::BLEND_ONE_MINUS_SRC_ALPHA) << k.what;
  }
  ReflectPainter::reflectPainterPassHidden = 0;
  EXPECT_EQ(PainterStats::counters.reflectItems, 10);
  EXPECT_EQ(PainterStats::counters.reflectTris, 30);
  EXPECT_EQ(rs->lastPainter, &p);

  // Hidden: nothing at all, not even the counters.
  ReflectPainter::reflectPainterHidden = 1;
  // Cleared first, because the earlier draws left &p here and a hidden draw that still set it
  // would go unnoticed.
  rs->lastPainter = nullptr;
  fresh();
  p.draw(&mesh, all, *rs);
  ReflectPainter::reflectPainterHidden = 0;
  EXPECT_EQ(read().tags().size(), 0u);
  EXPECT_EQ(PainterStats::counters.reflectItems, 10);
  EXPECT_EQ(rs->lastPainter, nullptr);

  // A copy draws the same.
  std::unique_ptr<Painter> copy(p.clone());
  auto* c = static_cast<ReflectPainter*>(copy.get());
  EXPECT_EQ(c->reflectionTexture, p.reflectionTexture);
  EXPECT_EQ(c->passCount(), 1);
  // The clone has a texture array of its own, so its arrays are released separately from those of
  // p.
  EXPECT_NE(c->textures.begin(), p.textures.begin());
  c->textures.release();
  c->channels.release();
  c->passes.release();
  p.textures.release();
  p.passes.release();
  rs->zoomSquared = 1;
  rs->reflectionScale = 1;
}

// Checks the layout of the ten quadwords at 28 and when the cached inverse is computed again.
TEST_F(ReflectPainters, ReflectMatricesOncePerFrameAndTheHorizontalViewDirection) {
  ReflectPainter p;
  setSlots(p, {&base});
  p.reflectionTexture = &environment;
  setBatches(2);
  Math::Matrix4 model;
  // Scale 2 and translation 5 make the inverse easy to check by hand: scale 1/2 = 0.5 and
  // translation -5/2 = -2.5.
  model.setScale(Math::Vector3(2, 2, 2));
  model.setPosition(5, 0, 0);
  ts().model->load(model);
  rs->cameraPosition = Math::Vector4(1, 2, 3, 1);
  struct Case {
    const char* what;
    Math::Vector4 view;
    // The expected direction is the view with y dropped and the rest normalised: (3, 0, 4) has
    // length 5 and gives (0.6, 0, 0.8). Looking straight down leaves a zero vector that cannot be
    // normalised, and the x axis is used instead.
    Math::Vector4 d;
  } cases[] = {
      {"level", {3, 0, 4, 0}, {0.6f, 0, 0.8f, 0}},
      {"looking down at an angle", {0, -0.6f, -0.8f, 0}, {0, 0, -1, 0}},
      {"straight down", {0, -1, 0, 0}, {1, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    rs->cameraDirection = k.view;
    fresh();
    p.draw(&mesh, all, *rs);
    std::vector<uint32_t> words = uploaded(28);
    // Ten quadwords of four words. The float copy below reads all 40, so a shorter upload has to
    // stop the test here.
    ASSERT_EQ(words.size(), 40u) << k.what;
    float f[40];
    std::memcpy(f, words.data(), sizeof f);
    EXPECT_FLOAT_EQ(f[0], 0.5f) << k.what << ": the inverse's block";
    EXPECT_FLOAT_EQ(f[3], -2.5f) << k.what << ": transposed, the translation in the last column";
    EXPECT_FLOAT_EQ(f[16], 2.0f) << k.what << ": the model matrix";
    // Word 28 is element 12 of the second matrix, which begins at word 16. The model matrix
    // therefore goes up untransposed, unlike the inverse, whose translation is at element 3.
    EXPECT_FLOAT_EQ(f[28], 5.0f) << k.what;
    EXPECT_FLOAT_EQ(f[33], 2.0f) << k.what << ": the camera position";
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f[36 + i], (&k.d.x)[i], 1e-6f) << k.what << " d " << i;
  }
  // The three draws changed only the camera direction, so the inverse was reused while the
  // direction was still sent afresh each time.
  EXPECT_EQ(ReflectPainter::cache.inversions, 1u) << "one frame, one record";
  ++frameGlobals.passCounter;
  p.draw(&mesh, all, *rs);
  EXPECT_EQ(ReflectPainter::cache.inversions, 1u) << "keyed by the frame, not the render pass";
  ++frameGlobals.frameCounter;
  p.draw(&mesh, all, *rs);
  EXPECT_EQ(ReflectPainter::cache.inversions, 2u);
  ts().model->load(Math::Matrix4::identity);
  p.draw(&mesh, all, *rs);
  EXPECT_EQ(ReflectPainter::cache.inversions, 3u) << "another model record";
  p.textures.release();
  p.passes.release();
}

class DynamicReflectLit : public ReflectPainters {
 protected:
  // Sets up one material, one directional light and two texture slots, the least this painter
  // needs to draw.
  void SetUp() override {
    ReflectPainters::SetUp();
    DynamicReflectLitPainter::litData = LitPainterData();
    material.uniqueID = 1;
    material.diffuseColor = Math::Vector4(0.5f, 0.5f, 0.5f, 1.0f);
    material.scaleColours();
    owner.familyData = &family;
    family.zoneLightGroup = &group;
    // Both stamps are set to the frame's current light context, so the zone light group counts as
    // up to date for this frame.
    family.zoneStamp = family.lightingStamp = frameGlobals.lightContext;
    sun.setDirection(Math::Vector3(0, 0, 1));
    group.addLight(&sun);
    p.material = &material;
    // The slot order matters: slot 0 is the reflection pass and slot 1 the lit pass.
    setSlots(p, {&environment, &body});
  }
  void TearDown() override {
    p.textures.release();
    p.passes.release();
    family.pointLights.release();
    ReflectPainters::TearDown();
  }
  std::vector<uint32_t> header() const {
    std::vector<uint32_t> h = uploaded(LitPainterData::kHeader);
    // A short upload is returned as it is, so a missing header shows up as a failed comparison and
    // not as a read past the end.
    return h.size() >= 4 ? std::vector<uint32_t>(h.begin(), h.begin() + 4) : h;
  }
  Material material;
  DirectionalLight sun;
  LightGroup group;
  Sceno::FamilyData family;
  DynamicReflectLitPainter p;
};

// Unlike ReflectPainter, this painter finishes one group before the next: reflection batch with
// 43, lit batch with 8, each followed by a call to 1091 that has no batch of its own.
TEST_F(DynamicReflectLit, TwoPassesPerGroupAfterTheWholeLitBlock) {
  const Bind reflection{'e', 2, kSrc, Lumo::BLEND_ONE_MINUS_SRC_ALPHA}, lit{'d', 2, kSrc, Lumo::BLEND_ONE_MINUS_SRC_ALPHA};
  struct Case {
    const char* what;
    int entries;
    bool faded;
    bool reflectionOn, solidOn;
    std::vector<Call> calls;
    // Kept apart from the calls because a switched-off pass still has its batches referenced; only
    // the program call is left out. An incomplete group is not referenced at all: three entries
    // give one group, batches 0 and 1.
    std::vector<int> referenced;
  } cases[] = {
      {"two groups", 4, false, true, true,
       {{0, 43}, {kNone, 1091}, {1, 8}, {kNone, 1091}, {2, 43}, {kNone, 1091}, {3, 8}, {kNone, 1091}}, {0, 1, 2, 3}},
      {"faded: only the lit pass's factors change", 2, true, true, true, {{0, 43}, {kNone, 1091}, {1, 8}, {kNone, 1091}},
       {0, 1}},
      {"a trailing group without its lit batch", 3, false, true, true,
       {{0, 43}, {kNone, 1091}, {1, 8}, {kNone, 1091}}, {0, 1}},
      {"reflection pass off", 4, false, false, true, {{1, 8}, {kNone, 1091}, {3, 8}, {kNone, 1091}}, {0, 1, 2, 3}},
      {"solid pass off", 2, false, true, false, {{0, 43}, {kNone, 1091}}, {0, 1}},
  };
  // The ALPHA register's value for the lit pass's factors over the reflection.
  rs->setBlendFunc(kOneMinusSrc, kSrc);
  // Takes the expected register value from setBlendFunc itself, so the test does not repeat how
  // the factors are packed. The usual factors are set again right after.
  const uint64_t overReflection = read().lastWrite(kAlpha1);
  rs->setBlendFunc(kSrc, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
  mesh.numTriangles = 4;
  for (const Case& k : cases) {
    setBatches(k.entries);
    owner.faded = k.faded;
    owner.fadeAlpha = 50;
    DynamicReflectLitPainter::dynamicReflectionPassOn = k.reflectionOn;
    DynamicReflectLitPainter::dynamicSolidPassOn = k.solidOn;
    binds.clear();
    fresh();
    p.draw(&mesh, all, *rs);
    EXPECT_EQ(calls(), k.calls) << k.what;
    EXPECT_EQ(referenced(), k.referenced) << k.what;
    EXPECT_EQ(uploads(10, 47), (Uploads{{10, 28}, {46, 1}})) << k.what;
    EXPECT_EQ(header(), (std::vector<uint32_t>{1, 0, 1, 96})) << k.what;
    // Later groups may bind again, so only the first two binds are compared.
    ASSERT_GE(binds.size(), 2u) << k.what;
    EXPECT_EQ(binds[0], reflection) << k.what;
    // The lit texture still finds the usual factors when it is bound, faded or not. The change for
    // the lit pass comes after the bind, which is why it is looked for among the ALPHA writes
    // below.
    EXPECT_EQ(binds[1], lit) << k.what;
    const std::vector<uint64_t> alphas = read().writesTo(kAlpha1);
    // An unfaded draw must write the over-reflection factors at least once, even in the rows with
    // a pass switched off; a faded draw must never write them.
    EXPECT_EQ(std::count(alphas.begin(), alphas.end(), overReflection) > 0, !k.faded) << k.what;
    EXPECT_EQ(rs->blendSrc[0], kSrc) << k.what << ": the usual factors after";
  }
  DynamicReflectLitPainter::dynamicReflectionPassOn = 1;
  DynamicReflectLitPainter::dynamicSolidPassOn = 1;
  owner.faded = false;
  // Five rows of one draw each, with four triangles per draw.
  EXPECT_EQ(PainterStats::counters.litItems, 5);
  EXPECT_EQ(PainterStats::counters.litTris, 20);
  std::vector<uint32_t> params = uploaded(46);
  ASSERT_EQ(params.size(), 4u);
  float f[4];
  std::memcpy(f, params.data(), sizeof f);
  EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{0, 1, 0, 0}));

  // One pass, or no batches: nothing.
  for (int slots : {1, 2}) {
    setSlots(p, slots == 1 ? std::vector<Texture*>{&environment} : std::vector<Texture*>{&environment, &body});
    // With one slot there are four batches, so only the missing second pass can stop the draw.
    // With two slots it is the empty draw list that does.
    setBatches(slots == 1 ? 4 : 0);
    fresh();
    p.draw(&mesh, all, *rs);
    EXPECT_EQ(read().tags().size(), 0u) << slots << " slots";
  }
}

TEST_F(DynamicReflectLit, PointLightsShininessAndDamage) {
  PointLight lamp;
  lamp.setDiffuseColor(1, 1, 1, 1);
  lamp.ooLinearAttenuation = 0.25f;
  family.pointLights.append(&lamp);
  p.shininessPower = 3;
  // The global power of 9 is switched on to show that this painter ignores it: its own power of 3
  // appears in the header as 4. The switch is static and is turned off again after the draw.
  Material::useGlobalShininess = 1;
  Material::globalShininess = 9;
  setBatches(2);
  fresh();
  p.draw(&mesh, all, *rs);
  Material::useGlobalShininess = 0;
  EXPECT_EQ(header(), (std::vector<uint32_t>{1, 1, 4, 96})) << "the painter's own power";
  // With a point light the lit batch runs program 0 in place of 8; the reflection batch keeps 43.
  EXPECT_EQ(calls(), (std::vector<Call>{{0, 43}, {kNone, 1091}, {1, 0}, {kNone, 1091}}));
  std::vector<uint32_t> colours = uploaded(LitPainterData::kPointColours);
  ASSERT_GE(colours.size(), 4u);
  float c[4];
  std::memcpy(c, colours.data(), sizeof c);
  // The white lamp times the material's 0.5 diffuse, scaled by 127 and 128, gives 8128. The fourth
  // word carries the lamp's ooLinearAttenuation unchanged.
  EXPECT_FLOAT_EQ(c[0], 0.5f * 127.0f * 128.0f);
  EXPECT_FLOAT_EQ(c[3], 0.25f);

  // A deforming mesh gets its changed damage before its batches are referenced.
  DeformTriMesh dented;
  dented.owner = &owner;
  dented.drawDataList = paintertest::batchesOf(2);
  PositionList<DeformTriMesh::DeltaRecord> list;
  list.append(PositionItem<DeformTriMesh::DeltaRecord>());
  // One delta list holding one record gives the mesh a single damage slot, index 0. It is added
  // before init().
  dented.deformMeshDeltaLists.append(list);
  dented.init();
  dented.setDamage(0, 1.0f);
  p.draw(&dented, all, *rs);
  // setDamage only asks for the change; the draw is what applies it. resetDeform then takes the
  // requested damage back to 0.
  EXPECT_FLOAT_EQ(dented.getAppliedDamage(0), 1.0f);
  p.resetDeform(&dented);
  EXPECT_FLOAT_EQ(dented.getDamage(0), 0.0f);
  dented.drawDataList.release();
}

using ReflectPainterFile = paintertest::PainterFile;

TEST_F(ReflectPainterFile, BuilderRecordsLoadAndTheDynamicPainterSaysWhatItHas) {
  scenebuild::SceneFile file;
  const scenebuild::ImageDesc checkerImage = scenebuild::checkerImage(), stripesImage = scenebuild::stripesImage();
  const int32_t checkerAt = scenebuild::addImageTexture(file, checkerImage);
  const int32_t stripesAt = scenebuild::addImageTexture(file, stripesImage);
  // A reference is a class index paired with the record's index within that class.
  const scenebuild::Ref checker{file.classIndex("ImageTexture"), checkerAt};
  const scenebuild::Ref stripes{file.classIndex("ImageTexture"), stripesAt};
  scenebuild::ReflectPainterDesc chrome;
  chrome.name = "chrome";
  chrome.textures = {checker};
  chrome.channels = {0};
  chrome.shininessPower = 2;
  chrome.reflectionTexture = stripes;
  scenebuild::addReflectPainter(file, chrome);
  scenebuild::ReflectLitPainterDesc car;
  car.name = "car";
  // The middle slot is left empty on purpose. It makes no pass, so the second pass must point at
  // texture 2 and not at 1.
  car.textures = {stripes, {}, checker};
  car.channels = {0, 0, 1};
  scenebuild::addDynamicReflectLitPainter(file, car);
  // load returns the text printed while loading, which the last two checks search.
  const std::string said = load(file);

  ReflectPainter* r = Base<ReflectPainter>::find("chrome");
  DynamicReflectLitPainter* d = Base<DynamicReflectLitPainter>::find("car");
  ASSERT_TRUE(r && d);
  EXPECT_EQ(r->reflectionTexture, Base<ImageTexture>::find(stripesImage.name.c_str()));
  EXPECT_EQ(r->shininessPower, 2);
  // One texture pass plus the reflection batch.
  EXPECT_EQ(r->groupStep(), 2);
  EXPECT_EQ(d->passCount(), 2);
  EXPECT_EQ(d->passes[1].textureIndex, 2);
  // Counts the three texture slots, the empty one included, while the lines checked next name only
  // the two filled slots and report two passes.
  EXPECT_NE(said.find("DynamicReflectLitPainter: 3\n"), std::string::npos) << said;
  EXPECT_NE(said.find("  DynamicReflectLitPainter::initMultitexture texture=" + stripesImage.name + "\n"
                      "  DynamicReflectLitPainter::initMultitexture texture=" + checkerImage.name + "\n"
                      "DynamicReflectLitPainter::initMultitexture passes=2\n"),
            std::string::npos)
      << said;
}

}  // namespace
