// Billboard sets and backdrops: the facing matrices of a view, the solids and
// the far-to-near order of the transparent positions, the painter's calls of
// at most 32 positions, the checked template indices; the backdrops' lists
// and their turning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/BillboardPainter.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/platform/Packet.h"
#include "lib/scene/Backdrop.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/tests/BillboardFixture.h"

namespace {

using Math::Matrix4;
using Math::Vector3;

// Logs its name and the model matrix's translation when drawn.
class LoggedMesh : public DrawTriMesh {
 public:
  void draw(Lumo::RenderState& rs) override {
    const Matrix4& m = rs.transformStack->model->top();
    // The translation is cut to whole numbers, x and z, so a mesh s1 drawn at (20, 0, 5) logs
    // s1@20,5.
    log->push_back(name + "@" + std::to_string(int(m.m[12])) + "," + std::to_string(int(m.m[14])));
    model = m;
  }
  void drawTransparent(Lumo::RenderState&, const Array<int>&) override { log->push_back(name); }
  std::string name;
  std::vector<std::string>* log = nullptr;
  Matrix4 model;
};

// Puts the bits of the integer into w without converting it to a float; wordW reads them back the
// same way.
Vector3 withTemplate(float x, float y, float z, int32_t t) {
  Vector3 p(x, y, z);
  std::memcpy(&p.w, &t, 4);
  return p;
}

int32_t wordW(const Vector3& p) {
  int32_t t = 0;
  std::memcpy(&t, &p.w, 4);
  return t;
}

class BillboardTest : public scenetest::BillboardFixture<Sceno::Billboard, LoggedMesh> {
 protected:
  void SetUp() override {
    BillboardFixture::SetUp();
    look({0, 0, 0}, {0, 0, -1});
  }
  void TearDown() override {
    // These are static members shared by all sets, so a test that changes them would otherwise
    // affect the next.
    Sceno::Billboard::farDistance = -1.0f;
    Sceno::Billboard::farBias = 1.0f;
    Sceno::Billboard::billboardsHidden = 0;
    BillboardFixture::TearDown();
  }
  void look(Vector3 p, Vector3 d) {
    placeCamera(p, d);
    // setupView works from the camera just placed, so it must follow placeCamera.
    Sceno::Billboard::setupView(*rs_);
  }
  // A set of the positions whose first `solids` draw meshes s0, s1, ...;
  // the others draw meshes t<i> one by one.
  Sceno::Billboard* set(const std::vector<Vector3>& positions, int solids) {
    Sceno::Billboard* b = newSet(positions.size(), solids);
    for (const Vector3& p : positions) b->positions.append(p);
    b->init();
    return b;
  }
};

TEST_F(BillboardTest, TheViewsMatricesFaceTheCameraAndAVerticalViewKeepsThem) {
  struct Case {
    const char* name;
    Vector3 direction;
    Vector3 uprightZ;  // where the upright matrix carries +z: towards the camera
  } const cases[] = {
      {"looking along -z", {0, 0, -1}, {0, 0, 1}},
      {"looking along +x", {1, 0, 0}, {-1, 0, 0}},
      {"looking along -x, down a little", {-1, -0.3f, 0}, {1, 0, 0}},
      {"straight down keeps the last", {0, -1, 0}, {1, 0, 0}},
  };
  // The order of the cases matters: the last, straight down, expects the +x that the third left
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    look({0, 0, 0}, c.direction);
    Vector3 z;
    Matrix4::transformVector(z, Sceno::Billboard::uprightMatrix, Vector3(0, 0, 1000));
    EXPECT_NEAR(z.x, c.uprightZ.x, 1e-4f);
    EXPECT_NEAR(z.y, c.uprightZ.y, 1e-4f);
    EXPECT_NEAR(z.z, c.uprightZ.z, 1e-4f);
    // The facing matrix turns +z onto the view direction and keeps up up.
    Vector3 f, up;
    Matrix4::transformVector(f, Sceno::Billboard::facingMatrix, Vector3(0, 0, 1000));
    Matrix4::transformVector(up, Sceno::Billboard::facingMatrix, Vector3(0, 1000, 0));
    // The vertical case is left out, as its matrix still belongs to the view before. In the third
    // case the direction's length is about 1.044, so the tilted up vector keeps a height of about
    // 0.958, above the 0.9 asked for.
    if (c.direction.y > -0.9f) {
      const Vector3 d = Vector3(c.direction).normalize();
      EXPECT_NEAR(f.x, d.x, 1e-4f);
      EXPECT_NEAR(f.z, d.z, 1e-4f);
      EXPECT_GT(up.y, 0.9f);
    }
  }
}

TEST_F(BillboardTest, SolidsFaceTheCameraAndTheRestDrawFarToNear) {
  look({0, 0, 0}, {1, 0, 0});
  // Positions 0 and 1 are the solids. The others lie 50, about 5 and 30 from the camera, so far to
  // near they draw as t2, t4, t3.
  Sceno::Billboard* b = set({{10, 0, 0}, {20, 0, 5}, {50, 0, 0}, {5, 0, 1}, {30, 0, 0}}, 2);
  // A new pass number lets the set draw; the second build below has the same number and must add
  // nothing.
  ++frameGlobals.passCounter;
  b->buildDrawingLists(*rs_);
  EXPECT_EQ(drawn(), "s0@10,0 s1@20,5");
  // The solid's matrix is the upright one at its position.
  EXPECT_NEAR(meshes_[0]->model.m[8], Sceno::Billboard::uprightMatrix.m[8], 1e-9f);
  // Once per pass; the transparent positions went as one item.
  b->buildDrawingLists(*rs_);
  EXPECT_EQ(drawn(), "");
  ASSERT_EQ(rs_->transparentLists[2]->count, 1);
  EXPECT_EQ(rs_->transparentLists[2]->entries[0].item, static_cast<TransparentItem*>(b));
  b->draw(*rs_);
  EXPECT_EQ(drawn(), "t2 t4 t3");
  // A set at the sort distance or farther keeps position order.
  b->setSortDistance(1.0f);
  // The set's distance now equals its sort distance, the smallest value at which sorting stops.
  b->lodDistance = 1.0f;
  b->draw(*rs_);
  EXPECT_EQ(drawn(), "t2 t3 t4");
  EXPECT_FLOAT_EQ(b->getSortDistance(), 1.0f);

  struct Case {
    const char* name;
    int32_t hidden, setHidden, lod;
    float far;
    bool draws;
  } const cases[] = {
      {"hidden sets", 1, 0, 1, 1e20f, false},
      {"a hidden set", 0, 1, 1, 1e20f, false},
      {"beyond its far distance", 0, 0, 1, 100.0f, false},
      {"beyond it without the switch", 0, 0, 0, 100.0f, true},
  };
  // The centre is 20 from the camera, 400 squared: beyond a lodFarSquare of 100 but well within
  // 1e20.
  b->setCenter(20, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sceno::Billboard::billboardsHidden = c.hidden;
    b->setHidden(c.setHidden != 0);
    rs_->lodEnabled = c.lod;
    b->lod[0].lodFarSquare = c.far;
    rs_->transparentLists[2]->reset();
    // Without a new pass the once-per-pass rule would stop the draw, and the cases that expect
    // nothing would pass for the wrong reason.
    ++frameGlobals.passCounter;
    b->buildDrawingLists(*rs_);
    EXPECT_EQ(!drawn().empty(), c.draws);
    EXPECT_EQ(rs_->transparentLists[2]->count, c.draws ? 1 : 0);
  }
  // All solid: no transparent item.
  Sceno::Billboard::billboardsHidden = 0;
  Sceno::Billboard* solid = set({{1, 0, 0}}, 1);
  rs_->transparentLists[2]->reset();
  solid->buildDrawingLists(*rs_);
  EXPECT_EQ(rs_->transparentLists[2]->count, 0);
}

TEST_F(BillboardTest, FarDistancesComeFromTheGameAndTheBias) {
  struct Case {
    float farDistance, bias, expected;
  } const cases[] = {{-1.0f, 1.0f, 400.0f}, {-1.0f, 2.0f, 800.0f}, {30.0f, 1.0f, 900.0f}, {0.0f, 3.0f, 0.0f}};
  // A negative farDistance keeps the level's own 400 times the bias, so bias 2 gives 800;
  // otherwise the distance is squared, 30 giving 900. The last two rows do not show whether the
  // bias applies to a game distance, as 30 comes with bias 1 and 0 stays 0.
  for (const Case& c : cases) {
    Sceno::Billboard::farDistance = c.farDistance;
    Sceno::Billboard::farBias = c.bias;
    auto* b = new Sceno::Billboard();
    sets_.push_back(b);
    for (auto& level : b->lod) level.lodFarSquare = 400.0f;
    b->init();
    for (auto& level : b->lod) EXPECT_FLOAT_EQ(level.lodFarSquare, c.expected);
  }
}

TEST_F(BillboardTest, ASinglePainterSetGoesToVu1InCallsOfAtMost32WithCheckedTemplates) {
  // A template batch holding two templates.
  DrawTriMesh templateMesh;
  // Templates start at 59 and take 12 each, so 59 + 24 makes two, at offsets 59 and 71.
  templateMesh.getDrawDataList().append({0, 59 + 24, 0, 0});
  BillboardPainter painter;
  templateMesh.setPainter(&painter);

  struct Case {
    int count;
    std::vector<int> calls;
  } const cases[] = {{1, {1}}, {32, {32}}, {33, {32, 1}}, {70, {32, 32, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto* b = new Sceno::Billboard();
    sets_.push_back(b);
    b->singlePainter = true;
    // The template indices alternate 0, 1, 0, 1.
    for (int i = 0; i < c.count; ++i) b->positions.append(withTemplate(float(i), 0, -10, i % 2));
    b->lod[0].triMeshes.append(&templateMesh);
    b->init();
    // Four vertices for each position: 70 positions make 280.
    EXPECT_EQ(templateMesh.getNumVertices(), 4 * c.count);
    // init has replaced the index by its offset. Position 1 names template 1, so 71; with a single
    // position, 1 % 1 picks position 0 and 59.
    EXPECT_EQ(wordW(b->positions[1 % c.count]), c.count > 1 ? 71 : 59);
    Psx2::Packet& packet = *rs_->currentPacket;
    // Marks where this draw starts, as the packet still holds what earlier cases wrote.
    const uint8_t* from = packet.cursor();
    b->draw(*rs_);
    // Each call: an upload to VU1 10 of n + 5 qwords {n, ...}, then MSCAL 819.
    std::vector<int> calls;
    int mscals = 0;
    for (const uint8_t* p = from; p + 4 <= packet.cursor(); p += 4) {
      uint32_t word = 0;
      std::memcpy(&word, p, 4);
      // The mask keeps the command byte and the address bits and drops the count and flags: 0x6C
      // is the unpack of four 32-bit words, 0x00A is address 10. The word after it is the call's
      // n.
      if ((word & 0xFF0003FFu) == 0x6C00000Au) {
        int32_t n = 0;
        std::memcpy(&n, p + 4, 4);
        calls.push_back(n);
        // The count field covers 5 leading qwords and the n positions, so a full call of 32 has
        // 37.
        EXPECT_EQ(int((word >> 16) & 0xFF), n + 5);
        // The positions keep their template offsets in the fourth word.
        for (int j = 0; j < n; ++j) {
          int32_t w = 0;
          // Skips the 4-byte command, the 5 leading qwords and j positions, then 12 bytes to w:
          // for j = 0, 96 bytes on.
          std::memcpy(&w, p + 4 + 16 * (5 + j) + 12, 4);
          EXPECT_TRUE(w == 59 || w == 71) << w;
        }
      }
      // MSCAL is command 0x14. The test on the top byte keeps a plain data word of 819, whose top
      // byte is 0, from being counted.
      if ((word & 0x00FFFFFFu) == 819u && (word >> 24) >= 0x14) ++mscals;
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(mscals, int(c.calls.size()));
  }
  // An index past the batch's templates is reported and takes template 0.
  auto* b = new Sceno::Billboard();
  sets_.push_back(b);
  b->setName("trees");
  b->singlePainter = true;
  b->positions.append(withTemplate(0, 0, 0, 1));
  b->positions.append(withTemplate(0, 0, 0, 2));
  b->positions.append(withTemplate(0, 0, 0, -1));
  b->lod[0].triMeshes.append(&templateMesh);
  // The report is made during init, so the capture must be in place before it.
  ee::ConsoleCapture capture;
  b->init();
  EXPECT_NE(capture.out().find("'trees' position 1 names template 2 of the 2 its template batch holds"),
            std::string::npos)
      << capture.out();
  // Index 1 is the last valid one and keeps its 71; 2 and -1 both fall back to 59.
  EXPECT_EQ(wordW(b->positions[0]), 71);
  EXPECT_EQ(wordW(b->positions[1]), 59);
  EXPECT_EQ(wordW(b->positions[2]), 59);
  // templateMesh is a local of this test and is gone before TearDown runs, so the sets must let go
  // of it here.
  for (Sceno::Billboard* s : sets_) s->lod[0].triMeshes.clear();
}

// Backdrops.

class LoggedBackdrop : public Sceno::Backdrop {
 public:
  void draw(Lumo::RenderState& rs) override {
    log->push_back(name);
    Backdrop::draw(rs);
  }
  std::string name;
  std::vector<std::string>* log = nullptr;
};

using BackdropTest = BillboardTest;

TEST_F(BackdropTest, ThePreDrawListIsInPriorityOrderAndThePostDrawListInInitialisationOrder) {
  std::vector<std::unique_ptr<LoggedBackdrop>> backdrops;
  struct Made {
    const char* name;
    int32_t priority;
    bool post;
  } const made[] = {{"three", 3, false}, {"one", 1, false}, {"twoA", 2, false}, {"glow", 9, true},
                    {"twoB", 2, false},  {"minus", -1, false}, {"halo", 0, true}};
  // The order of init calls is what the test turns on: twoA comes before twoB at equal priority,
  // and glow before halo although its priority is higher.
  for (const Made& m : made) {
    backdrops.push_back(std::make_unique<LoggedBackdrop>());
    backdrops.back()->name = m.name;
    backdrops.back()->log = &log_;
    backdrops.back()->priority = m.priority;
    backdrops.back()->postDraw = m.post;
    backdrops.back()->init();
  }
  Sceno::Backdrop::drawPreDrawList(*rs_);
  EXPECT_EQ(drawn(), "minus one twoA twoB three");
  Sceno::Backdrop::drawPostDrawList(*rs_);
  EXPECT_EQ(drawn(), "glow halo");
  // Entries 5 and 6 are minus (-1) and halo (0), which do not turn; entry 0 has priority 3 and
  // does.
  EXPECT_FALSE(backdrops[5]->getRotating());
  EXPECT_FALSE(backdrops[6]->getRotating());
  EXPECT_TRUE(backdrops[0]->getRotating());
  // A backdrop leaves its list when it goes.
  backdrops.erase(backdrops.begin() + 1);
  Sceno::Backdrop::drawPreDrawList(*rs_);
  EXPECT_EQ(drawn(), "minus twoA twoB three");
  backdrops.clear();
  EXPECT_TRUE(Sceno::Backdrop::preDrawList.empty());
  EXPECT_TRUE(Sceno::Backdrop::postDrawList.empty());
}

TEST_F(BackdropTest, ABackdropTurnsAboutYAtItsPrioritysSpeedUnlessPaused) {
  struct Case {
    const char* name;
    int32_t priority;
    int frames;
    int32_t paused;
    float angle;
  } const cases[] = {
      {"priority 5: a degree a second", 5, 360, 0, 0.104720f},
      {"priority 50: two", 50, 60, 0, 0.0349066f},
      {"paused", 5, 360, 1, 0.0f},
      {"priority 0 never turns", 0, 360, 0, 0.0f},
      {"a negative priority never turns", -3, 360, 0, 0.0f},
  };
  // At 60 frames a second, 360 frames are 6 seconds: one degree a second gives 6 degrees, 0.10472
  // radians. Priority 50 runs for one second and turns 2 degrees, 0.0349 radians.
  frameGlobals.frameTime = 1.0f / 60.0f;
  LoggedMesh sky;
  sky.log = &log_;
  sky.name = "sky";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sceno::Backdrop b;
    b.priority = c.priority;
    b.lod[0].triMeshes.append(&sky);
    b.init();
    EXPECT_TRUE(sky.isSolidAlways());
    EXPECT_FALSE(b.getFog());
    rs_->paused = c.paused;
    Matrix4 below = Matrix4::identity;
    // The height of 7 shows which matrix the sky was drawn under: a turning backdrop replaces it,
    // giving 0, and another keeps it.
    below.setPosition(0, 7, 0);
    rs_->transformStack->model->load(below);
    for (int f = 0; f < c.frames; ++f) b.draw(*rs_);
    EXPECT_NEAR(b.rotationAngle, c.angle, 1e-4f);
    // A turning backdrop draws under its rotation alone, even while paused;
    // another under the matrix below it.
    EXPECT_FLOAT_EQ(sky.model.m[13], c.priority > 0 ? 0.0f : 7.0f);
    // However many frames were drawn, the matrix stack must be back at its base.
    EXPECT_EQ(rs_->transformStack->model->topIndex, 0);
    b.lod[0].triMeshes.clear();
    log_.clear();
  }
  // Past a full turn the angle starts again just above 0.
  Sceno::Backdrop b;
  b.priority = 5;
  b.init();
  b.rotationAngle = 6.2831f;
  // A single frame of one second turns one degree, enough to carry 6.2831 past the full turn and
  // leave about 0.01736.
  frameGlobals.frameTime = 1.0f;
  rs_->paused = 0;
  b.draw(*rs_);
  EXPECT_NEAR(b.rotationAngle, 6.2831f + 0.0174533f - 6.28319f, 1e-5f);
}

TEST_F(BackdropTest, ThePriorityComesFromTheLastRunOfDigits) {
  // The cases cover a later run winning over an earlier one, text without digits giving 0, and a
  // number too large for 32 bits stopping at INT32_MAX.
  const std::pair<const char*, int32_t> cases[] = {
      {"sky12x3", 3}, {"cloud1layer22", 22}, {"", 0}, {"horizon", 0}, {"far99999999999", INT32_MAX}, {"7", 7}};
  for (auto [text, priority] : cases) {
    Sceno::Backdrop b;
    b.setPriorityFromName(text);
    EXPECT_EQ(b.getPriority(), priority) << text;
  }
}

}  // namespace
