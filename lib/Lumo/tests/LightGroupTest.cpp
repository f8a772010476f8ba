// Light groups: slots, the object-space matrices and their caches, the ambient
// sum, the slot order of `sort`, entry points on the lines.
#include "lib/Lumo/LightGroup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Trigger.h"
#include "lib/Lumo/tests/QzTestSupport.h"
#include "lib/Lumo/tests/RenderStateFixture.h"
#include "lib/Lumo/tests/RowVector.h"
#include "tools/scenebuild/WorldWriters.h"

namespace {

using Math::Matrix4;
using Math::Vector3;
using Math::Vector4;

// Column i of the row-vector form: light i's vector.
Vector4 column(const Matrix4& m, int i) { return Vector4(at(m, 0, i), at(m, 1, i), at(m, 2, i), at(m, 3, i)); }

// Compares all four components with an absolute tolerance of 1e-6, so a stray w or a column that
// should be zero fails as surely as a wrong direction. The text in `what` tells the many calls of
// one test apart.
void expectNear(const Vector4& v, const Vector4& e, const std::string& what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], e[i], 1e-6f) << what << " component " << i;
}

// Sets nothing but the direction; the half vector stays as constructed until a test assigns it.
// The groups are handed the raw pointer, so the returned owner has to stay in scope for as long as
// its group is queried.
std::unique_ptr<DirectionalLight> sun(const Vector3& direction) {
  auto l = std::make_unique<DirectionalLight>();
  l->setDirection(direction);
  return l;
}

// Fills the four light slots, then frees and refills some, and repeats this with the two
// point-light slots. A refused light, whether null or one too many, gives -1; otherwise the result
// is the slot index.
TEST(LightGroup, SlotsFillInOrderAndRefuseWhenFull) {
  LightGroup g;
  Light a, b, c;
  EXPECT_EQ(g.addLight(nullptr), -1);
  EXPECT_EQ(g.addPointLight(nullptr), -1);
  EXPECT_EQ(g.addLight(&a), 0);
  EXPECT_EQ(g.addLight(&a), 1) << "the same light fills a second slot";
  EXPECT_EQ(g.addLight(&b), 2);
  EXPECT_EQ(g.addLight(&c), 3);
  EXPECT_EQ(g.addLight(&c), -1);
  EXPECT_EQ(g.getNumLights(), 4);
  // `a` sits in slots 0 and 1. One removal empties the lowest of them and leaves the other, and
  // the later slots do not move down, so slot indices stay valid across a removal.
  g.removeLight(&a);
  EXPECT_EQ(g.getLight(0), nullptr);
  EXPECT_EQ(g.getLight(1), &a);
  EXPECT_EQ(g.getNumLights(), 3);
  Light stranger;
  // Removing a light that no slot holds changes nothing: the count stays at 3.
  g.removeLight(&stranger);
  EXPECT_EQ(g.getNumLights(), 3);
  EXPECT_EQ(g.addLight(&stranger), 0) << "the emptied slot is the first free one";

  // All four light slots are taken again at this point, yet point lights still fit: they have two
  // slots and a count of their own.
  PointLight p, q, r;
  EXPECT_EQ(g.addPointLight(&p), 0);
  EXPECT_EQ(g.addPointLight(&q), 1);
  EXPECT_EQ(g.addPointLight(&r), -1);
  EXPECT_EQ(g.getNumPointLights(), 2);
  g.removePointLight(&p);
  // `r` was refused above, so this removal finds nothing and `q` stays in slot 1. The next add
  // therefore lands in slot 0, which `p` left.
  g.removePointLight(&r);
  EXPECT_EQ(g.getNumPointLights(), 1);
  EXPECT_EQ(g.addPointLight(&r), 0);
}

// The default line and the weight go back to their initial values together with the slots. The
// flicker settings and the entry points are what survives a clear, so a group that is reused keeps
// them.
TEST(LightGroup, ClearEmptiesTheSlotsOnly) {
  LightGroup g;
  EXPECT_EQ(g.flicker, 0);
  EXPECT_FLOAT_EQ(g.flickerOnDist, 10.0f);
  EXPECT_FLOAT_EQ(g.flickerOffDist, 10.0f);
  EXPECT_FLOAT_EQ(g.flickerIntensity, 0.75f);
  EXPECT_FLOAT_EQ(g.getWeight(), 1.0f);
  Light a;
  PointLight p;
  Line line;
  g.addLight(&a);
  g.addPointLight(&p);
  g.setDefaultLine(&line);
  g.setWeight(0.5f);
  g.flicker = 1;
  // Appended straight to the array, because `addEntryPoint` would look for a line and store the
  // point it finds there instead of these values.
  g.entryPoints.append({Vector3(1, 2, 3), 4.0f});
  g.clear();
  EXPECT_EQ(g.getLight(0), nullptr);
  EXPECT_EQ(g.getPointLight(0), nullptr);
  EXPECT_EQ(g.getNumLights() + g.getNumPointLights(), 0);
  EXPECT_EQ(g.getDefaultLine(), nullptr);
  EXPECT_FLOAT_EQ(g.getWeight(), 1.0f);
  EXPECT_EQ(g.flicker, 1);
  EXPECT_EQ(g.getEntryPoints().size(), 1);
}

// No light casts shadows when constructed, so the first query finds none. Then `c` is switched on
// before `b`, yet `b` is returned: slot order decides, not the order of switching on, and `a` in
// slot 0 is passed over.
TEST(LightGroup, FirstActiveLightIsTheLowestThatCastsShadows) {
  LightGroup g;
  Light a, b, c;
  g.addLight(&a);
  g.addLight(&b);
  g.addLight(&c);
  EXPECT_EQ(g.getFirstActiveLight(), nullptr);
  c.setCastsShadows(1);
  b.setCastsShadows(1);
  EXPECT_EQ(g.getFirstActiveLight(), &b);
}

// The rows run on shared state, so their order matters: the total goes 5 + 2 = 7, stays 7 with no
// hits, then 8, then 11. Hits are counted even without a movable or a family, while the family
// takes the group in the last row alone, where hits, group and family are all present.
TEST(LightGroup, TriggerCallbackCountsHitsAndMovesTheFamily) {
  LightGroup g;
  Sceno::FamilyData family;
  Sceno::Movable inFamily, alone;
  inFamily.familyData = &family;
  // Starting from 5 rather than 0 shows that the callback adds to the total instead of overwriting
  // it.
  Light::triggerHitCount = 5;
  frameGlobals.lightContext = 42;
  struct Case {
    LightGroup* group;
    Sceno::Movable* movable;
    int32_t hits;
    int32_t total;
    LightGroup* target;
  } cases[] = {
      {&g, nullptr, 2, 7, nullptr},
      {nullptr, &inFamily, 0, 7, nullptr},
      {&g, &alone, 1, 8, nullptr},
      {&g, &inFamily, 3, 11, &g},
  };
  for (const Case& c : cases) {
    Sceno::Trigger::lastHitCount = c.hits;
    LightGroup::triggerCallback(99, c.group, c.movable);
    EXPECT_EQ(Light::triggerHitCount, c.total);
    EXPECT_EQ(family.zoneLightGroup, c.target);
  }
  // The stamp is the light context set in the frame globals above, not the 99 passed as the
  // callback's first argument.
  EXPECT_EQ(family.zoneStamp, 42);
  // These counters and the frame globals are shared by the whole process, so they are put back for
  // the tests that run afterwards.
  Light::triggerHitCount = 0;
  Sceno::Trigger::lastHitCount = 0;
  frameGlobals = FrameGlobals();
}

// Adds to the render state fixture a saved copy of the class-wide ambient colour, which the
// ambient test overwrites, and a way to make model records on demand.
class LightGroupPass : public WithRenderState {
 protected:
  void SetUp() override {
    WithRenderState::SetUp();
    saved_ = Light::globalAmbientColor;
  }
  void TearDown() override {
    WithRenderState::TearDown();
    Light::globalAmbientColor = saved_;
  }
  // Makes a new model record current: the model matrix m.
  ModelRecord* record(const Matrix4& m) {
    // The matrix has to be loaded before the record is asked for. Tests keep the returned pointer
    // to switch back to an earlier record with `setModelRecord`.
    ts().model->load(m);
    return ts().getModelRecord();
  }

  Vector4 saved_;
};

// Slot 0 holds a directional light, slot 2 a point light, slots 1 and 3 nothing. The matrices keep
// one column per slot, so a slot without a direction must yield a zero column rather than shift
// the others.
TEST_F(LightGroupPass, DirectionsAndHalfVectorsAreColumnsInObjectSpace) {
  LightGroup g;
  auto x = sun(Vector3(1, 0, 0));
  x->halfVector = Vector3(0, 1, 0);
  PointLight lamp;
  g.addLight(x.get());
  // Written directly because `addLight` would choose slot 1, the first free one.
  g.lights[2] = &lamp;
  // The object is turned a quarter about y: its local +z points along world +x.
  Matrix4 model;
  model.setRotationY(Math::Angle(1.5707964f));
  record(model);
  Matrix4 worldToObject;
  // The getters expect the world-to-object matrix, the inverse of the model matrix. World +x comes
  // out as local +z, while the half vector lies on the turning axis and stays (0, 1, 0).
  worldToObject.setInvertedAffine(model);
  const Matrix4& d = g.getObjectDirections(*rs, worldToObject);
  const Matrix4& h = g.getObjectVectors(*rs, worldToObject);
  expectNear(column(d, 0), Vector4(0, 0, 1, 0), "direction of slot 0");
  expectNear(column(h, 0), Vector4(0, 1, 0, 0), "half vector of slot 0");
  for (int i = 1; i < 4; ++i) {
    expectNear(column(d, i), Vector4(0, 0, 0, 0), "direction column " + std::to_string(i));
    expectNear(column(h, i), Vector4(0, 0, 0, 0), "half-vector column " + std::to_string(i));
  }
  // A row-vector normal times the matrix gives the four N·L.
  Vector4 nl = rowTimes(Vector4(0, 0.6f, 0.8f, 0), d);
  // Slot 0 gives 0 * 0 + 0.6 * 0 + 0.8 * 1 = 0.8; the zero columns give 0, so unused slots add no
  // light.
  expectNear(nl, Vector4(0.8f, 0, 0, 0), "N·L");
}

// The key is the pass counter together with the current model record. Changing a light does not
// invalidate anything by itself, which is why the edits below show up only after one part of the
// key has changed.
TEST_F(LightGroupPass, MatricesAreCachedPerPassAndRecord) {
  LightGroup g;
  auto l = sun(Vector3(0, 0, 1));
  g.addLight(l.get());
  const Matrix4 id = Matrix4::identity;
  ModelRecord* r1 = record(id);
  expectNear(column(g.getObjectDirections(*rs, id), 0), Vector4(0, 0, 1, 0), "first query");

  // Same pass, same record: the cached matrix, whatever changed since.
  l->setDirection(Vector3(0, 1, 0));
  l->halfVector = Vector3(0, 1, 0);
  expectNear(column(g.getObjectDirections(*rs, id), 0), Vector4(0, 0, 1, 0), "cached");
  // The first direction query computed both matrices, when the half vector was still zero. The (0,
  // 1, 0) assigned since then stays unseen until the next recomputation.
  expectNear(column(g.getObjectVectors(*rs, id), 0), Vector4(0, 0, 0, 0), "the second getter shares it");

  // Another record of the same pass recomputes.
  Matrix4 moved;
  moved.setTranslation(Vector3(5, 0, 0));
  record(moved);
  // The matrix passed in is still the identity, so the new direction can only come from the
  // recomputation that the new record caused.
  expectNear(column(g.getObjectDirections(*rs, id), 0), Vector4(0, 1, 0, 0), "new record");

  // The next pass of the same frame recomputes on the first record too.
  l->setDirection(Vector3(1, 0, 0));
  ts().setModelRecord(r1);
  ++frameGlobals.passCounter;
  expectNear(column(g.getObjectDirections(*rs, id), 0), Vector4(1, 0, 0, 0), "next pass");
}

// Two groups take turns on the same records. A key kept on the record, or shared between groups,
// would let one group pick up the matrices of the other.
TEST_F(LightGroupPass, EachGroupKeysOnItsOwnLastRecord) {
  LightGroup a, b;
  auto la = sun(Vector3(0, 0, 1));
  auto lb = sun(Vector3(1, 0, 0));
  a.addLight(la.get());
  b.addLight(lb.get());
  Matrix4 turn;
  turn.setRotationY(Math::Angle(1.5707964f));
  Matrix4 inverseTurn;
  inverseTurn.setInvertedAffine(turn);
  const Matrix4 id = Matrix4::identity;

  // Alternately on one record: each group its own matrices.
  ModelRecord* r1 = record(id);
  // The second round asks again after the other group has computed on the same record, so a result
  // that had been displaced would show here.
  for (int k = 0; k < 2; ++k) {
    expectNear(column(a.getObjectDirections(*rs, id), 0), Vector4(0, 0, 1, 0), "a on r1");
    expectNear(column(b.getObjectDirections(*rs, id), 0), Vector4(1, 0, 0, 0), "b on r1");
  }
  // b computed last on r2; a, still keyed on r1, recomputes for r2.
  record(turn);
  expectNear(column(b.getObjectDirections(*rs, inverseTurn), 0), Vector4(0, 0, 1, 0), "b on r2");
  // With the object turned a quarter about y, local +x points along world -z, so the world +z
  // light of `a` becomes (-1, 0, 0).
  expectNear(column(a.getObjectDirections(*rs, inverseTurn), 0), Vector4(-1, 0, 0, 0), "a on r2");
  // Back on r1, b's matrices were computed for r2: b recomputes.
  ts().setModelRecord(r1);
  expectNear(column(b.getObjectDirections(*rs, id), 0), Vector4(1, 0, 0, 0), "b back on r1");
}

TEST_F(LightGroupPass, AmbientSumIsCachedPerPass) {
  // The sum starts from this class-wide colour, so it is fixed here. Its w of 1 plus 1 from each
  // of the two lights makes the 3 expected below.
  Light::globalAmbientColor = Vector4(0, 0, 0, 1);
  LightGroup g;
  Light a, b;
  PointLight lamp;
  a.setAmbientColor(0.1f, 0.1f, 0.1f, 1);
  b.setAmbientColor(0.1f, 0.1f, 0.1f, 1);
  lamp.setAmbientColor(0.5f, 0.5f, 0.5f, 1);
  g.addLight(&a);
  g.addLight(&b);
  g.addPointLight(&lamp);
  expectNear(g.getTotalAmbient(), Vector4(0.2f, 0.2f, 0.2f, 3), "point-light slots do not count");
  a.setAmbientColor(0.3f, 0.3f, 0.3f, 1);
  expectNear(g.getTotalAmbient(), Vector4(0.2f, 0.2f, 0.2f, 3), "same pass");
  record(Matrix4::identity);
  expectNear(g.getTotalAmbient(), Vector4(0.2f, 0.2f, 0.2f, 3), "a new record plays no part");
  // The pass counter alone renews the sum, unlike the matrices, which also follow the record. The
  // changed light then counts: 0.3 + 0.1 = 0.4.
  ++frameGlobals.passCounter;
  expectNear(g.getTotalAmbient(), Vector4(0.4f, 0.4f, 0.4f, 3), "next pass");

  // A light in a slot counts even when it is not directional, and its
  // columns stay zero.
  LightGroup h;
  h.lights[2] = &lamp;
  expectNear(h.getTotalAmbient(), Vector4(0.5f, 0.5f, 0.5f, 2), "a point light in a light slot");
}

// For each reference light, `sort` looks for the group light with the nearest direction and puts
// it into the reference's slot. The lookup has to use the slots as they were on entry: in the swap
// case, writing E into slot 0 first would lose U before slot 1 asks for it. A light that gets
// overwritten is dropped, as N is in the tie case.
TEST(LightGroupSort, SlotsFollowTheReferenceByDirection) {
  auto up = sun(Vector3(0, 1, 0));
  auto upAlmost = sun(Vector3(0, 0.99f, 0.01f));
  auto east = sun(Vector3(1, 0, 0));
  auto east2 = sun(Vector3(1, 0, 0));
  auto north = sun(Vector3(0, 0, 1));
  auto south = sun(Vector3(0, 0, -1));
  auto down = sun(Vector3(0, -1, 0));
  PointLight lamp;
  DirectionalLight* U = up.get();
  DirectionalLight* A = upAlmost.get();
  DirectionalLight* E = east.get();
  DirectionalLight* E2 = east2.get();
  DirectionalLight* N = north.get();
  DirectionalLight* S = south.get();
  DirectionalLight* D = down.get();
  struct {
    const char* what;
    Light* reference[4];
    Light* group[4];
    Light* expected[4];
  } cases[] = {
      {"a match moves into the reference's slot and stays in its own", {U, nullptr, nullptr, nullptr},
       {nullptr, E, A, nullptr}, {A, E, A, nullptr}},
      {"both slots matched: a swap", {E, U, nullptr, nullptr}, {U, E, nullptr, nullptr}, {E, U, nullptr, nullptr}},
      {"no direction within 0.05 leaves the slot", {S, D, nullptr, nullptr}, {N, U, E, nullptr},
       {N, U, E, nullptr}},
      {"two reference lights may take the same light", {U, A, nullptr, nullptr}, {nullptr, nullptr, nullptr, U},
       {U, U, nullptr, U}},
      {"the lowest slot wins a tie", {E, nullptr, nullptr, nullptr}, {N, E, E2, nullptr}, {E, E, E2, nullptr}},
      {"a point light has no direction to compare", {&lamp, U, nullptr, nullptr}, {U, &lamp, nullptr, nullptr},
       {U, U, nullptr, nullptr}},
  };
  for (const auto& c : cases) {
    LightGroup g;
    // Slots are written directly so that the gaps in a row stay where they are; `addLight` would
    // close them.
    for (int i = 0; i < 4; ++i)
      if (c.group[i]) g.lights[i] = c.group[i];
    // Deliberately independent of how many slots the row fills: it shows that `sort` leaves the
    // count alone even when it duplicates or drops lights.
    g.numLights = 3;
    g.sort(c.reference);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.getLight(i), c.expected[i]) << c.what << ", slot " << i;
    EXPECT_EQ(g.getNumLights(), 3) << c.what;
  }
}

class LightGroupLines : public QzTest {
 protected:
  void SetUp() override {
    QzTest::SetUp();
    // Lines take their index bits from a counter shared by the class, so it is reset for each test
    // to start alike.
    Line::resetIndexCounter();
  }
};

// Each added point is replaced by the nearest point on a line, stored with its distance along that
// line. The first is added while there are no lines and yields the origin with distance 0.
TEST_F(LightGroupLines, EntryPointsLieOnTheNearestLine) {
  LightGroup g;
  g.addEntryPoint(Vector3(1, 1, 1));
  scenebuild::SceneFile file;
  scenebuild::addLine(file, {"street", {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}, false, false});
  scenebuild::addLine(file, {"tunnel", {{0, 0, 50}, {0, 0, 60}, {10, 0, 60}}, false, false});
  addFile("lines.qz", file.bytes());
  auto readers = load({"lines.qz"});
  ASSERT_EQ(errors_, "");
  {
    ee::ConsoleCapture quiet;
    // The lines must be initialised before the next points are added, since this is where they are
    // measured; the capture keeps its messages out of the test output.
    QzIn::initAll();
  }
  g.addEntryPoint(Vector3(4, 3, 0));
  // Nearest is (10, 0, 6) on the second stretch of the street: 10 for the first stretch plus 6
  // gives 16. The point after it lies by the tunnel and is measured from the tunnel's own start,
  // 58 - 50 = 8.
  g.addEntryPoint(Vector3(12, 0, 6));
  g.addEntryPoint(Vector3(1, 0, 58));
  // The street ends its reach in x at 10, 4990 units away, which is too far to count. The entry is
  // still appended, with zeros, so entries keep the order of the calls.
  g.addEntryPoint(Vector3(5000, 0, 0));
  struct {
    Vector3 point;
    float distance;
  } expected[] = {{{0, 0, 0}, 0}, {{4, 0, 0}, 4}, {{10, 0, 6}, 16}, {{0, 0, 58}, 8}, {{0, 0, 0}, 0}};
  ASSERT_EQ(g.getEntryPoints().size(), 5);
  for (int i = 0; i < 5; ++i) {
    const LightGroup::EntryPoint& e = g.getEntryPoints()[i];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(e.point[k], expected[i].point[k], 1e-5f) << "entry " << i;
    EXPECT_NEAR(e.distance, expected[i].distance, 1e-5f) << "entry " << i;
  }
}

}  // namespace
