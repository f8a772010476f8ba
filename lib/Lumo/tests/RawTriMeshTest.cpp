// Raw tri-meshes: the record and its five passes after loading, the index
// helpers, the generated coordinates (planar for pass 3, fitted to the
// outline for the decal of pass 4), the blend between two meshes and the
// small pass operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "lib/Lumo/Im.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/RawTriMesh.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/tests/DrawTestSupport.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/testsupport/PacketReader.h"

namespace {

using drawtest::DrawTest;

// Checks triangle meshes from their record or from hand-made positions through to the packet a
// draw produces. raw() fills the positions and finalises, which links the five passes to their
// coordinate sets; a test that adds coordinates to a pass other than 0 afterwards finalises again
// to relink it. Textures are then given to passes, and generateCoordinates() or a draw fills in
// the planar or decal coordinates still missing. The drawing fixture further down adds a painter
// and material and decodes the packet back into calls, so that results are compared as calls and
// not as raw words.
class RawTriMeshTest : public DrawTest {
 protected:
  // A mesh of these triangles (three points each), deleted by the fixture.
  RawTriMesh* raw(const std::vector<Math::Vector3>& points, Painter* painter = nullptr) {
    auto* m = mesh<RawTriMesh>(painter, 0);
    m->posList1.growTo(int(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) m->posList1.data[i] = points[i];
    m->finalize();
    return m;
  }
  // The square [y0, y0 + 2] x [z0, z0 + 2] at x = 1, facing +x, in two
  // triangles that share their diagonal.
  static std::vector<Math::Vector3> squareFacingX(float y0, float z0) {
    // The corner order makes both triangles face +x: for the first, (b - a) x (c - a) = (0, 2, 0)
    // x (0, 0, 2) = (4, 0, 0). Tests rely on vertex 0 being the corner with the lowest y and z,
    // and vertex 5 the one with the highest.
    const Math::Vector3 a(1, y0, z0), b(1, y0 + 2, z0), c(1, y0, z0 + 2), d(1, y0 + 2, z0 + 2);
    return {a, b, c, c, b, d};
  }
  ImageTexture decalTexture, planarTexture;
};

TEST_F(RawTriMeshTest, TheRecordLoadsIntoFivePassesSharingSetZero) {
  scenebuild::SceneFile file;
  scenebuild::RawTriMeshDesc r;
  r.mesh.name = "body";
  r.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {1, 2, 0}};
  r.colours = {0x80808080u, 1, 2, 3, 4, 5};
  r.normals = std::vector<scenebuild::Vec3>(6, scenebuild::Vec3{0, 0, 1});
  // Two sets for five passes: the first two passes keep their own, and the rest have to fall back
  // to set 0. The second set differs from the first, so the two can be told apart.
  r.stLists = {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {0.25f, 0.75f}},
               {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}};
  scenebuild::addRawTriMesh(file, r);
  addFile("raw.qz", file.bytes());
  auto readers = load({"raw.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error();
  {
    ee::ConsoleCapture quiet;
    // Initialisation comes after loading and links the passes; the checks on them below depend on
    // it.
    QzIn::initAll();
  }
  RawTriMesh* m = Base<RawTriMesh>::find("body");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->vertexCount(), 6);
  // Each three vertices count as one mesh, so six vertices give two.
  EXPECT_EQ(m->getNumMeshes(), 2);
  EXPECT_FLOAT_EQ(m->getFloatPosList()->data[4].x, 2.0f);
  EXPECT_EQ((*m->getColorList())[0], 0x80808080u);
  EXPECT_FLOAT_EQ(m->getShortNormal(5).z, 1.0f);
  EXPECT_FLOAT_EQ((*m->getSTList(0))[5].y, 0.75f) << "(u, v) read from 16-byte elements";
  EXPECT_EQ(m->stLists.size, 5) << "padded to five sets";
  EXPECT_EQ(m->textures.size(), 5);
  EXPECT_EQ(m->pass(0).coordinates, m->getSTList(0));
  EXPECT_EQ(m->pass(1).coordinates, m->getSTList(1));
  for (int pass : {2, 3, 4}) EXPECT_EQ(m->pass(pass).coordinates, m->getSTList(0)) << pass;
  EXPECT_TRUE(m->isForceNoTransparent());
  EXPECT_EQ(m->getSTList(5), nullptr);
  // Loading again finalises again, to the same passes.
  m->finalize();
  EXPECT_EQ(m->stLists.size, 5);
  EXPECT_EQ(m->pass(1).coordinates, m->getSTList(1));
}

TEST_F(RawTriMeshTest, CoordinatesOfElementsOtherThanSixteenBytesAreAFault) {
  scenebuild::SceneFile file;
  scenebuild::RawTriMeshDesc r;
  r.mesh.name = "body";
  r.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The first coordinate is 0.25 and not 0, so the byte search below cannot stop at a list that
  // starts with zero, as the positions do. In little-endian order 0.25 is 00 00 80 3E.
  r.stLists = {{{0.25f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}}};
  scenebuild::addRawTriMesh(file, r);
  std::vector<uint8_t> bytes = file.bytes();
  // The set's element size: the int32 16 after its count of 3, followed by 0.25.
  const uint8_t header[] = {3, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0x80, 0x3E};
  auto it = std::search(bytes.begin(), bytes.end(), std::begin(header), std::end(header));
  // The patch below writes through this iterator, so the test has to stop here if the pattern was
  // not found.
  ASSERT_NE(it, bytes.end());
  *(it + 4) = 8;
  addFile("broken.qz", bytes);
  auto readers = load({"broken.qz"});
  ASSERT_TRUE(readers[0]->failed());
  EXPECT_NE(std::string(readers[0]->error().c_str()).find("has elements of 8 bytes where the class's have 16"),
            std::string::npos)
      << readers[0]->error();
}

TEST_F(RawTriMeshTest, PassZerosTextureComesFromThePainterWhenTheFileGivesCoordinatesOnly) {
  ImageTexture painted;
  RawTriMesh* m = raw({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, recorder(false, &painted));
  EXPECT_EQ(m->pass(0).texture, nullptr) << "no coordinates, no texture";
  // A single coordinate is enough, although the mesh has three vertices: what counts is that set 0
  // is no longer empty. The finalise that follows looks at the sets again and takes the painter's
  // texture.
  m->stLists.data[0].append(Math::Vector2(0, 0));
  m->finalize();
  EXPECT_EQ(m->pass(0).texture, &painted);
  EXPECT_EQ(m->getPassTexture(0), &painted);
}

// Triangle i uses vertices 3i to 3i + 2, so triangle 9 starts at 27. The returned pointer leads
// into a table that the meshes share, so its values are read before another mesh asks for its own.
TEST_F(RawTriMeshTest, IndexHelpers) {
  RawTriMesh* small = raw(std::vector<Math::Vector3>(30));
  RawTriMesh* large = raw(std::vector<Math::Vector3>(36));
  const uint16_t* t = small->getStartIndex(9);
  EXPECT_EQ(t[0], 27);
  EXPECT_EQ(t[2], 29);
  // The shared table is refilled for the other mesh's count.
  t = large->getStartIndex(11);
  EXPECT_EQ((std::vector<uint16_t>{t[0], t[1], t[2]}), (std::vector<uint16_t>{33, 34, 35}));
  EXPECT_EQ(small->getStartIndex(0)[1], 1);
  // A triangle list in the terms of the strip interface: each mesh is three vertices long and none
  // is a fan.
  EXPECT_EQ(large->getMeshLength(4), 3);
  EXPECT_EQ(large->isMeshFan(4), 0);
  EXPECT_EQ(large->getMeshLengthCombined(0), 3);

  // Rounding is to the nearest whole number with halves away from zero: 1.5 gives 2, -1.5 gives -2
  // and -0.5 gives -1. The value 32000.4 checks that large coordinates are not cut short.
  const struct {
    Math::Vector3 position, expected;
  } cases[] = {
      {{1.5f, -1.5f, 0.49f}, {2, -2, 0}},
      {{-0.5f, 0.5f, -0.49f}, {-1, 1, 0}},
      {{32000.4f, -2.6f, 7.0f}, {32000, -3, 7}},
  };
  for (const auto& c : cases) {
    small->posList1.data[0] = c.position;
    Math::Vector3 got = small->getShortPos(0);
    EXPECT_EQ((std::vector<float>{got.x, got.y, got.z}), (std::vector<float>{c.expected.x, c.expected.y, c.expected.z}));
  }
}

// The texture goes to the planar pass before generating, since the pass needs one to be served.
// For vertex 1, u = 2 * 0.5 + 1 = 2; for vertex 2, v = 4 * 0.25 = 1. The common z of 5 has no
// effect on either.
TEST_F(RawTriMeshTest, PlanarCoordinatesAreThePositionsThroughTheProjection) {
  RawTriMesh* m = raw({{0, 0, 5}, {2, 0, 5}, {0, 4, 5}});
  m->setPassTexture(RawTriMesh::kPlanarPass, &planarTexture);
  m->projectionMatrix.m[0] = 0.5f;   // x scaled by 0.5
  m->projectionMatrix.m[5] = 0.25f;  // y by 0.25
  m->projectionMatrix.m[12] = 1.0f;  // then moved by 1 in x
  m->generateCoordinates();
  const RawTriMesh::Coordinates& set = *m->getSTList(0);
  ASSERT_EQ(set.size(), 3) << "written into set 0, which pass 3 shares";
  EXPECT_FLOAT_EQ(set[0].x, 1.0f);
  EXPECT_FLOAT_EQ(set[1].x, 2.0f);
  EXPECT_FLOAT_EQ(set[2].y, 1.0f);
  // Once written they stay.
  m->projectionMatrix = Math::Matrix4::identity;
  m->generateCoordinates();
  EXPECT_FLOAT_EQ((*m->getSTList(0))[1].x, 2.0f);
}

TEST_F(RawTriMeshTest, TheDecalFitsTheOutlineTurnedAQuarterAndMirroredBehind) {
  // In the fit's frame (x' = -z, y' = y) the square spans [-z0 - 2, -z0] x
  // [0, 2]; the rectangle grows towards the whole square, so u runs from 1
  // at the bottom to 0 at the top and v from 0 at the far end in z to 1.
  const struct {
    float z0;
    bool mirrored;
  } cases[] = {{1.0f, false}, {-3.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.z0);
    RawTriMesh* m = raw(squareFacingX(0.0f, c.z0));
    m->setPassTexture(RawTriMesh::kDecalPass, &decalTexture);
    m->generateCoordinates();
    const RawTriMesh::Coordinates& set = *m->pass(RawTriMesh::kDecalPass).coordinates;
    ASSERT_EQ(set.size(), 6);
    for (int i = 0; i < 6; ++i) {
      const Math::Vector3& p = m->posList1.data[i];
      // For z0 = 1 the corner (1, 0, 1) gets u = 1 and a = (3 - 1) / 2 = 1, so (1, 1) is expected.
      // For z0 = -3 the corner (1, 0, -3) has the same u and a, but the mirrored v becomes 0. The
      // tolerance allows for a rectangle that is grown towards the outline and not solved exactly.
      const float u = 1.0f - p.y / 2.0f;
      const float a = (c.z0 + 2.0f - p.z) / 2.0f;
      EXPECT_NEAR(set[i].x, u, 0.002) << i;
      EXPECT_NEAR(set[i].y, c.mirrored ? 1.0f - a : a, 0.002) << i;
    }
  }

  // A sub-rectangle of the texture: the same fit mapped into it.
  RawTriMesh* m = raw(squareFacingX(0.0f, 1.0f));
  // The order is uMin, vMin, uMax, vMax. A full-range u maps to 0.5 + 0.5u and v to 0.25 + 0.5v,
  // so vertex 0 goes from (1, 1) to (1, 0.75) and vertex 5 from (0, 0) to (0.5, 0.25). It is set
  // before generating, because the mapping is applied as the coordinates are written.
  m->decalRect = {0.5f, 0.25f, 1.0f, 0.75f};
  m->setPassTexture(RawTriMesh::kDecalPass, &decalTexture);
  m->generateCoordinates();
  const RawTriMesh::Coordinates& set = *m->pass(RawTriMesh::kDecalPass).coordinates;
  EXPECT_NEAR(set[0].x, 1.0f, 0.002) << "(1, 0, 1): bottom, far end";
  EXPECT_NEAR(set[0].y, 0.75f, 0.002);
  EXPECT_NEAR(set[5].x, 0.5f, 0.002) << "(1, 2, 3): top, near end";
  EXPECT_NEAR(set[5].y, 0.25f, 0.002);
}

TEST_F(RawTriMeshTest, ADecalWithoutAnyFittingRectangleKeepsZeroCoordinates) {
  // No area: every point the same, so no rectangle of any size.
  RawTriMesh* m = raw(std::vector<Math::Vector3>(3, Math::Vector3(1, 1, 1)));
  m->setPassTexture(RawTriMesh::kDecalPass, &decalTexture);
  m->generateCoordinates();
  const RawTriMesh::Coordinates& set = *m->pass(RawTriMesh::kDecalPass).coordinates;
  // The set is still filled to one entry per vertex, so it matches the positions even though no
  // fit was found.
  ASSERT_EQ(set.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(set[i].x, 0.0f);
    EXPECT_EQ(set[i].y, 0.0f);
  }
}

// The weight is the share of the first mesh: at 0.25 the first x is 0.25 * 10 + 0.75 * 0 = 2.5.
// Passes cannot be mixed, so they are adopted whole from the mesh with the larger share. The
// meshes also differ in length, three vertices against four.
TEST_F(RawTriMeshTest, BlendMixesPositionsAndTakesTheNearerMeshsPasses) {
  RawTriMesh* a = raw({{10, 0, 0}, {0, 10, 0}, {0, 0, 10}});
  RawTriMesh* b = raw({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 5, 5}});
  // a's pass 3 has a set of its own, which the blend empties for the new positions.
  a->setPassTexture(RawTriMesh::kPlanarPass, &planarTexture);
  a->stLists.data[3].append(Math::Vector2(9, 9));
  a->stLists.data[0].append(Math::Vector2(7, 7));
  // Finalising after the sets are filled gives pass 3 its own set; before that it shares set 0.
  a->finalize();
  a->decalRect = {0.1f, 0.2f, 0.3f, 0.4f};
  RawTriMesh* m = raw({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});

  m->blend(*a, *b, 0.25f);
  // Blends write alternately to two arrays, beginning with blendPositions, so the positions used
  // by the previous draw are not overwritten by the next blend.
  EXPECT_EQ(m->getFloatPosList(), static_cast<StaticArray<Math::Vector3>*>(&m->blendPositions));
  EXPECT_FLOAT_EQ(m->getFloatPosList()->data[0].x, 2.5f);
  EXPECT_FLOAT_EQ(m->getFloatPosList()->data[2].z, 2.5f);
  EXPECT_EQ(m->passTable, b->passTable) << "below 0.5: b's passes";
  // Here the passes came from the other mesh, so this mesh's planar set is left alone. It is
  // emptied only by the second blend, which adopts its passes.
  EXPECT_EQ(a->stLists.data[3].size(), 1);

  m->blend(*a, *b, 0.75f);
  EXPECT_EQ(m->getFloatPosList(), static_cast<StaticArray<Math::Vector3>*>(&m->posList1)) << "the other array";
  EXPECT_FLOAT_EQ(m->getFloatPosList()->data[1].y, 7.5f);
  EXPECT_EQ(m->passTable, a->passTable);
  EXPECT_FLOAT_EQ(m->decalRect.vMax, 0.4f);
  // The adopted passes still lead to the source mesh's sets, so the emptying shows there. The
  // source therefore has to stay alive while the blended mesh uses its passes, unless they are
  // baked.
  EXPECT_EQ(a->stLists.data[3].size(), 0) << "pass 3's own set emptied";
  EXPECT_EQ(a->stLists.data[0].size(), 1) << "pass 4 shares set 0, which stays";
}

TEST_F(RawTriMeshTest, PassOperations) {
  RawTriMesh* m = raw({{-1, 2, 3}, {4, -5, 6}, {7, 8, -9}});
  Math::Vector3 lo, hi;
  ASSERT_TRUE(m->getBounds(lo, hi));
  // The bounds are taken per axis, so the lowest corner combines values from three different
  // vertices.
  EXPECT_EQ((std::vector<float>{lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}), (std::vector<float>{-1, -5, -9, 7, 8, 6}));
  // Without vertices there are no bounds, and the result says so.
  EXPECT_FALSE(raw({})->getBounds(lo, hi));

  m->setPassTexture(7, &planarTexture);
  // An index outside the five passes is ignored when setting and gives null when asking.
  EXPECT_EQ(m->getPassTexture(7), nullptr) << "no pass 7";
  m->setPassTexture(1, &planarTexture);
  EXPECT_EQ(m->pass(1).texture, &planarTexture);
  m->clearPassTexture(1);
  EXPECT_EQ(m->getPassTexture(1), nullptr);

  // Pass 0 of another mesh becomes pass 2, coordinates included.
  RawTriMesh* other = raw({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  other->setPassTexture(0, &decalTexture);
  other->stLists.data[0].append(Math::Vector2(0.5f, 0.25f));
  // Before this call pass 2 shares set 0, which is empty here. Afterwards it has one coordinate of
  // its own.
  m->copyPass0To2(*other);
  EXPECT_EQ(m->pass(2).texture, &decalTexture);
  ASSERT_EQ(m->pass(2).coordinates->size(), 1);
  EXPECT_FLOAT_EQ((*m->pass(2).coordinates)[0].y, 0.25f);

  // After a blend, baking copies the adopted passes into the mesh's own.
  RawTriMesh* c = raw({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  // Both sources are the same mesh and the weight is 1, which makes this a plain way to adopt its
  // passes.
  c->blend(*m, *m, 1.0f);
  c->bakePasses();
  EXPECT_EQ(c->getPassTexture(2), &decalTexture);
  ASSERT_EQ(c->getSTList(2)->size(), 1);
  EXPECT_NE(c->getSTList(2), m->getSTList(2)) << "a copy of its own";
}

TEST_F(RawTriMeshTest, SmoothingSharesNormalsAcrossGentleBendsOnly) {
  // Pairs of triangles on the edge (0, 0, 0)-(0, 0, 1), the first facing +y,
  // the second turned by the bend about the edge; each pair 10 apart in x.
  // The engine keeps its first list, so one call smooths them all.
  constexpr float kPi = 3.14159265f;
  const struct {
    float bend;
    bool shared;
  } cases[] = {{0.0f, true}, {kPi / 6, true}, {kPi / 2, false}, {2 * kPi / 3, false}};
  Array<RawTriMesh*> meshes;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A pair reaches at most 1 to either side of its x, so at a spacing of 10 no two pairs share a
    // corner and each bend is judged alone.
    const float x = 10.0f * float(i), b = cases[i].bend;
    meshes.append(raw({{x, 0, 0}, {x, 0, 1}, {x + 1, 0, 0},
                       {x, 0, 1}, {x, 0, 0}, {x - std::cos(b), std::sin(b), 0}}));
  }
  RawTriMesh::smoothNormals(meshes);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    RawTriMesh& m = *meshes[int(i)];
    ASSERT_EQ(m.getNormalList(), &m.smoothedNormals) << "written into the other array";
    const float b = cases[i].bend;
    // At the shared corner (0, 0, 0): vertex 0 of the first, 4 of the second.
    const Math::Vector3 first = m.getShortNormal(0), second = m.getShortNormal(4);
    // Normals are stored with a length of 0.001. The second triangle's own normal works out as
    // (sin b, cos b, 0) from its vertex order.
    const Math::Vector3 own1(0, 0.001f, 0), own2(0.001f * std::sin(b), 0.001f * std::cos(b), 0);
    // Two unit normals b apart average to the direction halfway between them. For 30 degrees that
    // is 15 degrees from +y, so about (0.000259, 0.000966, 0) once scaled. The tolerance of 1e-6
    // is a thousandth of that length.
    const Math::Vector3 mean(0.001f * std::sin(b / 2), 0.001f * std::cos(b / 2), 0);
    const Math::Vector3& want1 = cases[i].shared ? mean : own1;
    const Math::Vector3& want2 = cases[i].shared ? mean : own2;
    EXPECT_NEAR(first.x, want1.x, 1e-6);
    EXPECT_NEAR(first.y, want1.y, 1e-6);
    EXPECT_NEAR(second.x, want2.x, 1e-6);
    EXPECT_NEAR(second.y, want2.y, 1e-6);
    // The corner no other face shares keeps its face's normal.
    EXPECT_NEAR(m.getShortNormal(2).y, 0.001f, 1e-6);
  }
  // This releases the array of pointers; the meshes themselves are deleted by the fixture.
  meshes.release();
}

// What one Im::drawRawMesh call of a draw sent: its program's sub-entry, the
// constant colour words and which arrays went with it.
struct ImCall {
  int subEntry;
  std::vector<int> constant;
  bool coordinates, normals;
  bool operator==(const ImCall&) const = default;
};
// Lets a failed comparison print the calls in readable form instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const ImCall& c) {
  os << "{" << c.subEntry << " [";
  for (int w : c.constant) os << w << " ";
  return os << "]" << (c.coordinates ? " st" : "") << (c.normals ? " n" : "") << "}";
}

// A fixture with a square that has normals and coordinates, a painter and a material, plus
// decoders for the packet. The material's first three channels are 0.5, 0.25 and 1.0 on the 127
// scale, so scaling by 128 or by 255 gives results that can be told apart.
class RawTriMeshDraw : public RawTriMeshTest {
 protected:
  void SetUp() override {
    RawTriMeshTest::SetUp();
    // On the 0 to 127 scale of loaded materials.
    material.diffuseColor = Math::Vector4(63.5f, 31.75f, 127.0f, 0.0f);
    painter.material = &material;
    m = raw(squareFacingX(0.0f, 1.0f), &painter);
    m->nrmList1.reserve(6);
    for (int i = 0; i < 6; ++i) m->nrmList1.append(Math::Vector3(1, 0, 0));
    m->stLists.data[0].reserve(6);
    for (int i = 0; i < 6; ++i) m->stLists.data[0].append(Math::Vector2(0.5f, 0.5f));
    // Run a second time because the normals and coordinates were added after raw() had finalised.
    m->finalize();
  }
  void TearDown() override {
    painter.textures.release();
    RawTriMeshTest::TearDown();
  }
  // Reads 16-bit values out of 32-bit words, low half first: k = 3 is the upper half of word 1,
  // and k = 4 the lower half of word 2.
  static int half(const std::vector<uint32_t>& words, int k) {
    return int((words[std::size_t(k / 2)] >> (16 * (k % 2))) & 0xFFFF);
  }
  std::vector<ImCall> imCalls() const {
    lumotest::PacketReader r(*rs->currentPacket);
    EXPECT_EQ(r.fault(), "");
    std::vector<ImCall> out;
    for (const lumotest::Unpack& u : r.unpacks()) {
      // A relative upload of this format at address 0 is the header that opens a call. Its half 3
      // holds the sub-entry and halves 4 to 7 the constant colour.
      if (u.relative && u.address == 0 && u.format == 0xD) {
        std::vector<int> constant;
        for (int k = 4; k < 8; ++k) constant.push_back(half(u.data, k));
        out.push_back({half(u.data, 3), constant, false, false});
      } else if (u.relative && !out.empty()) {
        // Later relative uploads belong to the call opened last: address 22 carries its
        // coordinates and 23 its normals. Anything before the first header is dropped, as there is
        // no call to attach it to.
        if (u.address == 22) out.back().coordinates = true;
        if (u.address == 23) out.back().normals = true;
      }
    }
    return out;
  }
  // The guest addresses of the ref tags.
  std::vector<uint32_t> references() const {
    lumotest::PacketReader r(*rs->currentPacket);
    std::vector<uint32_t> out;
    for (const lumotest::DmaTag& t : r.tags())
      if (t.id == 3) out.push_back(t.address & 0x0FFFFFFF);
    return out;
  }

  Material material;
  RawPainter painter;
  RawTriMesh* m = nullptr;
  ImageTexture textures[5], reflection;
};

TEST_F(RawTriMeshDraw, PassesAndTheReflectionGoThroughImmediateModeByReference) {
  // The constant words of a lit call, whose colours come from the lighting instead.
  const std::vector<int> lit = {1, 0, 0, 0};
  struct Case {
    const char* what;
    unsigned passes;  // bit i: pass i has a texture
    bool reflection;
    std::vector<ImCall> calls;
  } cases[] = {
      {"pass 0 alone: flat in the diffuse colour, 1.0 as 128 while texturing", 0x1, false,
       {{559, {64, 32, 128, 128}, true, false}}},
      {"no texture: untextured, 1.0 as 255", 0x0, false, {{559, {127, 63, 255, 128}, false, false}}},
      {"passes 0 to 2: the further passes lit", 0x7, false,
       {{559, {64, 32, 128, 128}, true, false}, {8, lit, true, true}, {8, lit, true, true}}},
      {"a reflection over passes 0 and 4", 0x11, true,
       {{8, lit, true, true}, {8, lit, true, true}, {28, lit, false, true}}},
      {"a reflection without textures", 0x0, true, {{8, lit, false, true}, {28, lit, false, true}}},
  };
  // The blend the reflection pass uses, worked out beforehand so that its writes can be counted in
  // the packet.
  uint64_t reflectionBlend = 0;
  ASSERT_TRUE(Lumo::RenderState::blendValue(Lumo::BLEND_DST_ALPHA, Lumo::BLEND_ONE_MINUS_DST_ALPHA, reflectionBlend));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < RawTriMesh::kPasses; ++i) {
      textures[i].mode = ImageTexture::TEXTURE_MODULATE;
      // Passes without a bit are cleared explicitly, so no texture stays from the case before. The
      // mask 0x11 sets passes 0 and 4.
      m->setPassTexture(i, (c.passes >> i) & 1 ? &textures[i] : nullptr);
    }
    m->setReflectionTexture(c.reflection ? &reflection : nullptr);
    // Specular, the flush flag and the lit flag are given values before the draw that make its
    // effect visible afterwards: specular must become 1, the lit flag must drop to 0 and the flush
    // flag must come back as true.
    material.specularColor = Math::Vector4();
    Im::state().flushAtEnd = true;
    rs->litFlag = 1;
    // The images are empty: their binds leave texturing as it was.
    rs->setTexturing(1);
    rs->currentPacket->reset();
    // The counters run on across draws, so the checks compare differences.
    const int vertices = rs->vertexCount, triangles = rs->triangleCount;
    {
      ee::ConsoleCapture quiet;
      m->drawSolid(*rs);
    }

    EXPECT_EQ(imCalls(), c.calls);
    // Each call sends the whole square again: three calls make 18 vertices and 6 triangles.
    const int drawn = 6 * int(c.calls.size());
    EXPECT_EQ(rs->vertexCount - vertices, drawn);
    EXPECT_EQ(rs->triangleCount - triangles, drawn / 3);
    const std::vector<uint32_t> refs = references();
    EXPECT_EQ(std::count(refs.begin(), refs.end(), ee::toGuest(m->posList1.data)), long(c.calls.size()))
        << "positions by reference in every call";
    EXPECT_EQ(rs->lastPainter, &painter);
    EXPECT_TRUE(Im::state().flushAtEnd) << "the flag as it was found";
    EXPECT_EQ(rs->litFlag, 0);
    EXPECT_EQ(material.specularColor, Math::Vector4(1, 1, 1, 1));
    EXPECT_EQ(rs->blendSrc[rs->currentContext], Lumo::BLEND_SRC_ALPHA) << "blending restored";
    const std::vector<uint64_t> blends = lumotest::PacketReader(*rs->currentPacket).writesTo(0x42);
    EXPECT_EQ(std::count(blends.begin(), blends.end(), reflectionBlend), c.reflection ? 1 : 0);
    // The further passes and a base under a reflection draw highlighted.
    for (int i = 0; i < RawTriMesh::kPasses; ++i) {
      if (!((c.passes >> i) & 1)) continue;
      // Pass 0 is modulated when it is drawn flat, and highlighted when a reflection turns it into
      // a lit pass.
      EXPECT_EQ(textures[i].mode, i > 0 || c.reflection ? ImageTexture::TEXTURE_HIGHLIGHT2
                                                          : ImageTexture::TEXTURE_MODULATE)
          << "pass " << i;
    }
  }
  Im::state().flushAtEnd = true;
}

TEST_F(RawTriMeshDraw, TheDrawListsGetTheSolidItemOnly) {
  SolidItemEntry* entry = m->keyEntry;
  ASSERT_NE(entry, nullptr);
  m->draw(*rs);
  ASSERT_NE(entry->lists[m->layer], nullptr);
  EXPECT_EQ(entry->lists[m->layer]->item, static_cast<SolidItem*>(m));
  // One entry and no more, so the mesh was queued once and only as a solid item.
  EXPECT_EQ(entry->lists[m->layer]->next, nullptr);
  DrawTriMesh::hideSolids = 1;
  m->draw(*rs);
  EXPECT_EQ(entry->lists[m->layer]->next, nullptr) << "nothing while solids are hidden";
  // The flag is static, so it is cleared before the rest of the test and for the tests that
  // follow.
  DrawTriMesh::hideSolids = 0;

  // One colour: one untextured, unlit call that leaves the state alone.
  rs->currentPacket->reset();
  const int vertices = rs->vertexCount;
  const int32_t blending = rs->blending[0];
  const float colour[4] = {1.0f, 0.0f, 0.5f, 1.0f};
  m->drawSolidColor(*rs, colour);
  // Without texturing the channels are scaled by 255 and cut to whole numbers, so 0.5 becomes 127.
  // Alpha uses 128 as full.
  EXPECT_EQ(imCalls(), (std::vector<ImCall>{{559, {255, 0, 127, 128}, false, false}}));
  EXPECT_EQ(rs->vertexCount, vertices);
  EXPECT_EQ(rs->blending[0], blending);
}

TEST_F(RawTriMeshDraw, DrawingMakesTheMissingPlanarCoordinatesFirst) {
  // Made without normals or coordinates, so the planar set is still empty when the draw begins.
  RawTriMesh* bare = raw(squareFacingX(0.0f, 1.0f), &painter);
  bare->setPlanarTexture(&textures[3], RawTriMesh::Projection{{1, 1, 2}, {0, 1, 0}, {1, 0, 0}, 1.0f, 0.0f});
  rs->currentPacket->reset();
  {
    ee::ConsoleCapture quiet;
    bare->drawSolid(*rs);
  }
  const RawTriMesh::Coordinates& set = *bare->pass(RawTriMesh::kPlanarPass).coordinates;
  ASSERT_EQ(set.size(), 6);
  // Facing +x with y up: u runs along -z over 2 units, v along y over 1,
  // both 0.5 at the centre.
  for (int i = 0; i < 6; ++i) {
    const Math::Vector3& p = bare->posList1.data[i];
    // The expected values fit an extent of 1 plus the scale: 1.0 gives 2 units for u, and 0.0
    // gives 1 unit for v. The corner (1, 0, 1) becomes (1, -0.5), so coordinates may lie outside 0
    // to 1.
    EXPECT_NEAR(set[i].x, 0.5f - (p.z - 2.0f) / 2.0f, 1e-5) << i;
    EXPECT_NEAR(set[i].y, 0.5f + (p.y - 1.0f), 1e-5) << i;
  }
  // Pass 0 is drawn even though it has no texture.
  EXPECT_EQ(imCalls().size(), 2u) << "pass 0 and pass 3";
}

TEST_F(RawTriMeshDraw, ACopyUnderANewNameAndANewPainter) {
  m->setPassTexture(1, &textures[1]);
  m->setPassTexture(4, &textures[4]);
  m->setReflectionTexture(&reflection);
  m->decalRect = {0.25f, 0.0f, 1.0f, 1.0f};
  // This copy belongs to the test and not to the fixture, unlike the meshes from raw().
  std::unique_ptr<RawTriMesh> copy(m->copyAs("door"));
  EXPECT_STREQ(copy->getName(), "door");
  EXPECT_STREQ(m->getName(), "mesh");
  ASSERT_EQ(copy->vertexCount(), 6);
  EXPECT_NE(copy->posList1.data, m->posList1.data);
  EXPECT_EQ(copy->posList1.data[5], m->posList1.data[5]);
  ASSERT_EQ(copy->getSTList(0)->size(), 6);
  // Positions and coordinates are copied in depth, while textures and the painter are shared with
  // the original.
  EXPECT_NE(copy->getSTList(0), m->getSTList(0));
  EXPECT_EQ(copy->pass(4).coordinates, copy->getSTList(0)) << "its own pass table";
  EXPECT_EQ(copy->pass(1).texture, &textures[1]);
  EXPECT_EQ(copy->getReflectionTexture(), &reflection);
  EXPECT_FLOAT_EQ(copy->decalRect.uMin, 0.25f);
  EXPECT_EQ(copy->painter, &painter);

  // The new painter takes passes 0 to 3 and the material, made fully specular.
  std::unique_ptr<RawPainter> given(m->giveNewPainter());
  EXPECT_EQ(m->painter, given.get());
  EXPECT_EQ(given->material, &material);
  EXPECT_EQ(material.specularColor, Math::Vector4(127, 127, 127, 127));
  // Of passes 0 to 3 only pass 1 has a texture, which makes one pass pointing at slot 1. The
  // texture of pass 4 is not handed over.
  ASSERT_EQ(given->passCount(), 1);
  EXPECT_EQ(given->passes[0].textureIndex, 1);
  EXPECT_EQ(given->getTexture(4), nullptr);
  given->textures.release();
  given->channels.release();
  given->passes.release();
  // The new painter is destroyed when the test body ends, before TearDown(), so the mesh must not
  // keep pointing at it.
  m->painter = &painter;
}

TEST_F(RawTriMeshDraw, TheProjectionMovesInItsPlaneAndTurnsInQuarters) {
  RawTriMesh::Projection q;
  q.centre = Math::Vector3(0, 0, 0);
  q.direction = Math::Vector3(0, 0, 1);
  q.scaleU = -2.0f;  // floored: a tiny square
  m->setPlanarTexture(&textures[3], q);
  // The extent of 1 - 2 = -1 is raised to 0.00001, which keeps the scale finite and positive.
  EXPECT_FLOAT_EQ(m->projectionMatrix(0, 0), 1.0f / 0.00001f) << "u along x when facing +z";
  q.scaleU = 1.0f;
  m->setPlanarTexture(&textures[3], q);
  m->moveProjection(2.0f, 3.0f);
  const Math::Vector3 centre = m->getProjection().centre;
  // When facing +z, the first amount moves the centre along x and the second along y, leaving it
  // in its plane.
  EXPECT_NEAR(centre.x, 2.0f, 1e-6);
  EXPECT_NEAR(centre.y, 3.0f, 1e-6);
  Math::Vector3 p = centre;
  m->projectionMatrix.transformPoint(p);
  // The centre of the projection maps to the middle of the texture wherever it has been moved.
  EXPECT_NEAR(p.x, 0.5f, 1e-6);
  EXPECT_NEAR(p.y, 0.5f, 1e-6);
  const struct {
    int quarters;
    Math::Vector3 direction;
  } turns[] = {{1, {1, 0, 0}}, {1, {0, 0, -1}}, {2, {0, 0, 1}}, {-1, {-1, 0, 0}}};
  for (const auto& t : turns) {
    m->turnProjection(t.quarters);
    const Math::Vector3 d = m->getProjection().direction;
    EXPECT_NEAR(d.x, t.direction.x, 1e-6) << t.quarters;
    EXPECT_NEAR(d.z, t.direction.z, 1e-6) << t.quarters;
  }
}

}  // namespace
