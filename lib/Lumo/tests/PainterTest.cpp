// The painter base: the slots every painter answers, the batch call and the
// program call, the statistics, the QZ field list, and the shared decal draw.
#include "lib/Lumo/Painter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/PainterVU1Data.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Window.h"
#include "lib/Lumo/SimplePainter.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/platform/Packet.h"
#include "lib/scene/Interpolator.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/PainterWriters.h"
#include "tools/testsupport/FrameRunner.h"
#include "tools/testsupport/PacketReader.h"

namespace {

namespace Vu1 = Lumo::Vu1;

// Reads word i (0 to 3) of a packet's qword by byte offset: word(p, 3, 2) takes the four bytes at
// 16 x 3 + 4 x 2 = 56. The copy through memcpy needs no alignment and breaks no aliasing rule.
uint32_t word(const Psx2::Packet& p, std::size_t qword, int i) {
  uint32_t w;
  std::memcpy(&w, p.start() + 16 * qword + 4 * i, 4);
  return w;
}

TEST(Painter, TheBaseSlotsAnswerNothingAndDrawNothing) {
  Painter painter;
  EXPECT_EQ(painter.reservedQuery(), 0);
  EXPECT_EQ(painter.isTransparent(), 0);
  EXPECT_EQ(painter.hasTexture(), 0);
  EXPECT_EQ(painter.getTexture(0), nullptr);
  // Both start away from 0, so the zeros below prove that the call writes its two outputs instead
  // of leaving them alone.
  int width = 7, height = 9;
  painter.getTextureSize(1, width, height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(painter.canShareWith(&painter, 1), 0);
  EXPECT_EQ(painter.material, nullptr);
  EXPECT_EQ(painter.skipStateSetup, 0);
  EXPECT_EQ(painter.interpolators, nullptr);
  EXPECT_EQ(painter.duplicateOf, nullptr);
  EXPECT_TRUE(painter.isExactly(Base<Painter>::descriptor.classId));
}

// A painter interpolator that notes its evaluations.
struct NotingInterpolator : Sceno::PainterInterpolator {
  NotingInterpolator(char n, std::vector<std::pair<char, float>>& l) : name(n), log(l) {}
  // Only the order and the time reach the log, which belongs to the test and must outlive the
  // interpolator, since it is held by reference.
  void write(float t) override { log.emplace_back(name, t); }
  char name;
  std::vector<std::pair<char, float>>& log;
};

// setTarget puts an interpolator at the head of its painter's chain, so linking a and then b gives
// b, a. Linking c to another painter between the two shows that the chains stay apart. Evaluating
// the head passes the same time down the rest of the chain.
TEST(Painter, ItsInterpolatorsRunAlongTheChainLastLinkedFirst) {
  Painter painter, other;
  std::vector<std::pair<char, float>> log;
  NotingInterpolator a('a', log), b('b', log), c('c', log);
  a.setTarget(&painter);
  c.setTarget(&other);
  b.setTarget(&painter);
  EXPECT_EQ(painter.interpolators, &b);
  EXPECT_EQ(b.next, &a);
  EXPECT_EQ(a.next, nullptr);
  EXPECT_EQ(a.target, &painter);
  painter.interpolators->evaluateForDraw(2.5f);
  EXPECT_EQ(log, (std::vector<std::pair<char, float>>{{'b', 2.5f}, {'a', 2.5f}}));
  log.clear();
  other.interpolators->evaluateForDraw(1.0f);
  EXPECT_EQ(log, (std::vector<std::pair<char, float>>{{'c', 1.0f}}));
}

// Each call runs in the child process of the death test, which has to end with exit code 70 and
// print the source file, some line number and the message. The frame runner is built inside the
// statement too, so the render state it hands over exists only in that child.
TEST(PainterDeathTest, TheSlotsAPainterClassMustOverrideHalt) {
  // Lambdas without captures convert to plain function pointers, which lets one table hold calls
  // with different arguments. The doubled backslashes make the parentheses literal in the regular
  // expression.
  struct Case {
    const char* message;
    void (*call)(Painter&, Lumo::RenderState&);
  } const cases[] = {
      {"Painter::setTexture\\(\\) should not be called", [](Painter& p, Lumo::RenderState&) { p.setTexture(nullptr); }},
      {"Painter::setTexture\\(\\) should not be called",
       [](Painter& p, Lumo::RenderState&) { p.setTexture(1, nullptr, 0); }},
      {"Painter::draw\\(\\) should not be called",
       [](Painter& p, Lumo::RenderState& rs) { p.draw(nullptr, Array<int>(), rs); }},
      {"Painter::resetDeform\\(\\) should not be called", [](Painter& p, Lumo::RenderState&) { p.resetDeform(nullptr); }},
      {"Painter::clone\\(\\) should not be called", [](Painter& p, Lumo::RenderState&) { p.clone(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EXIT(
        {
          lumotest::FrameRunner runner;
          Painter painter;
          c.call(painter, runner.renderState());
        },
        ::testing::ExitedWithCode(70), std::string("Painter.cpp\\([0-9]+\\) : ") + c.message);
  }
}

TEST(Painter, ABatchIsARefTagAndAnMscalfOfItsEntry) {
  Psx2::Packet p(16, 1, "painter test");
  // An open cnt tag with three words, one past its own qword: closed and padded first.
  p.cnt();
  // The DMA tag fills half of its qword, so the first two words sit beside it and the third opens
  // qword 1. Closing the tag pads the rest of qword 1 with zeros and sets its count to 1.
  p.put32(0x01000101);
  p.put32(0);
  p.put32(0x01000101);
  DrawDataEntry e{0x30123450, 27, 9, 11};
  Painter::callBatch(p, e, Vu1::kDispatcher);
  Painter::callProgram(p, Vu1::kEnd);
  // Five qwords: the open tag and its padded data, the ref tag, and one cnt tag for each of the
  // two program starts.
  ASSERT_EQ(p.cursor() - p.start(), 5 * 16);
  EXPECT_EQ(word(p, 0, 0), 0x10000000u | 1) << "the open tag counts its padded qword";
  EXPECT_EQ(word(p, 1, 0), 0x01000101u);
  EXPECT_EQ(word(p, 1, 1), 0u);
  // The ref tag holds the 27 qwords of the batch and its address without the 0x20000000 bit:
  // 0x30123450 becomes 0x10123450. The entry's last two numbers do not appear in the packet.
  const uint32_t ref[4] = {0x30000000 | 27, 0x10123450, 0, 0};
  // A cnt tag without data of its own carries two VIF codes in its upper half: MSCALF with the
  // entry address, then FLUSHE, which holds VIF1 until the microprogram has ended.
  const uint32_t mscalf[4] = {0x10000000, 0, 0x15000000 | 95, 0x10000000};
  const uint32_t end[4] = {0x10000000, 0, 0x15000000 | 1091, 0x10000000};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(word(p, 2, i), ref[i]) << i;
    EXPECT_EQ(word(p, 3, i), mscalf[i]) << i;
    EXPECT_EQ(word(p, 4, i), end[i]) << i;
  }
  // Data reached through ref tags is counted apart from the packet's own five qwords, and the
  // program call adds nothing to it.
  EXPECT_EQ(p.referencedQwords(), 27);
}

TEST(PainterStats, APrintShowsTheCountersAndClearsThem) {
  // The counters are shared by the whole process, so counts left by an earlier test would show up
  // in the first print.
  PainterStats::counters = PainterStats{};
  PainterStats& s = PainterStats::counters;
  s.multiTris = 5;
  s.multiPassTris = 12;
  s.multiItems = 2;
  s.reflectTris = 30;
  s.reflectItems = 3;
  s.litTris = 400;
  s.litItems = 4;
  std::ostringstream first, second;
  PainterStats::print(first);
  // The leading total is 12 + 30 + 400 = 442. The 5 in multiTris is neither part of it nor printed
  // in a column.
  EXPECT_EQ(first.str(), "  442 sm=    0(   0)ml=  12( 2)lt= 400( 4)rf=  30( 3)    0");
  PainterStats::print(second);
  EXPECT_EQ(second.str(), "    0 sm=    0(   0)ml=   0( 0)lt=   0( 0)rf=   0( 0)    0");
}

struct PainterFileTest : ::testing::Test {
  // Loaded objects are found by name through their classes and not through the test, so they and
  // the memory file have to be removed before the next test loads its own.
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
  }
  // A member and not a local, so that the buffer handed to addMemoryFile is still alive when
  // TearDown removes the memory files.
  std::vector<uint8_t> bytes;
};

// Writes three painters, reads them back and compares material pointers: one with a reference, one
// with a null reference and one of a derived class. No initAll follows the load, so the references
// must already be resolved when load returns.
TEST_F(PainterFileTest, PaintersOfEveryClassReadTheirMaterial) {
  scenebuild::SceneFile file;
  scenebuild::MaterialDesc chromeDesc;
  chromeDesc.name = "chrome";
  scenebuild::Ref chromeRef = scenebuild::addMaterial(file, chromeDesc);
  scenebuild::addPainter(file, {"plain", chromeRef});
  scenebuild::addPainter(file, {"bare", {}});
  // The simple painter level adds its texture reference.
  QzWriter::Block& coplanar = file.block("CoplanarSimplePainter", scenebuild::coplanarSimplePainterFields());
  // Fields are read in the order they were written, so the painter level with its material comes
  // first, then the null texture reference and the 1 that is read back as antiAlias.
  scenebuild::writePainterLevel(coplanar.object({"road", "road", "road"}), chromeRef);
  coplanar.objects.back().nullRef().i32(1);
  bytes = file.bytes();
  Qz::addMemoryFile("painters.qz", bytes.data(), bytes.size());
  ee::ConsoleCapture capture;
  QzIn in;
  in.open("painters.qz");
  BaseDescriptor::reserveAll();
  in.load();
  ASSERT_FALSE(in.failed()) << in.error() << capture.err();
  Material* chrome = Base<Material>::find("chrome");
  ASSERT_NE(chrome, nullptr);
  EXPECT_EQ(Base<Painter>::find("plain")->material, chrome);
  EXPECT_EQ(Base<Painter>::find("bare")->material, nullptr);
  CoplanarSimplePainter* road = Base<CoplanarSimplePainter>::find("road");
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(static_cast<Painter*>(road)->material, chrome);
  EXPECT_TRUE(road->antiAlias);
  // The coplanar painter stands in the groups of both its ancestors.
  EXPECT_EQ(Base<Painter>::findMatchingWithGroups("road").size(), 1);
  EXPECT_EQ(Base<SimplePainter>::findMatchingWithGroups("road").size(), 1);
}

}  // namespace

// The shared decal draw, read back from the frame's packet.
struct ProbeTexture : Texture {
  const char* label;
  std::vector<std::string>* log;
  ProbeTexture(const char* l, std::vector<std::string>* g) : label(l), log(g) {}
  // Binding only notes the label and appends nothing to the packet, so the register writes read
  // back later come from the draw itself.
  void bind(Lumo::RenderState&) override { log->push_back(label); }
};
// Gives the same texture for every slot asked for, or null until a test sets one, as the base
// painter does.
struct TexturedPainter : Painter {
  Texture* texture = nullptr;
  Texture* getTexture(int) override { return texture; }
};

// What one drawDecal call appended, taken apart so that the tests can compare it after the frame
// and its packet are gone.
struct DecalDraw {
  std::vector<uint32_t> entries;   // the MSCALF entries in order
  // For each entry, the texture bit of the strip template last sent to VU1
  // before it (-1: none sent in the draw).
  std::vector<int> texturedAt;
  std::vector<float> upload;       // what went to VU1 10 to 13
  // Values written to the GS registers ALPHA_1, FRAME_1 and TEST_1, in the order of the writes.
  std::vector<uint64_t> alpha, frame, test;
  std::string fault;
  std::size_t bytes = 0;
};

class PainterDecalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three batches of one strip each.
    const int16_t positions[12] = {-10, -10, 0, -10, 10, 0, 10, -10, 0, 10, 10, 0};
    const uint8_t colours[16] = {};
    PainterVU1Data builder(PainterVU1Data::kColours, 1);
    PainterVU1Data::Strip strip;
    strip.count = 4;
    strip.positions = positions;
    strip.colours = colours;
    // The true forces a new batch for each strip. Without it the three strips of four vertices
    // would share one batch, and the tests could not tell the order of batches from the order of
    // passes.
    for (int i = 0; i < 3; ++i) builder.addStrip(strip, true);
    builder.closeBatch();
    for (int i = 0; i < 3; ++i) batches[i] = builder.entries()[i];
    // Two patterns whose product depends on the order of the factors. Element [0][0] of model x
    // decal is 0 x -1.5 + 1.5 x 2.5 + 3 x 1.5 + 1 x 0.5 = 8.75, while decal x model gives 0.25
    // there.
    for (int i = 0; i < 16; ++i) {
      decal.matrix.m[i] = float(i % 5) - 1.5f;
      model.m[i] = float((3 * i) % 7) * 0.5f;
    }
  }
  // Runs one frame on the window and parses only the stretch of the packet that drawDecal wrote.
  // The checks on the result are left to the caller, apart from lastPainter, which has to be read
  // while the render state is there.
  DecalDraw draw(Painter& painter, DrawTriMesh& mesh, bool twoPass) {
    decal.twoPass = twoPass;
    DecalDraw out;
    lumotest::Display display;
    display.attachWindow = true;
    lumotest::FrameRunner runner(display);
    runner.frame([&](Lumo::RenderState& rs) {
      Painter::loadMicroProgram(*rs.currentPacket);
      rs.transformStack->model->load(model);
      // Stands for the texture in use before the decal; the two-pass test expects it to be bound
      // again at the end.
      rs.boundTexture[0] = remembered;
      rs.setTexturing(1);  // the decal's texture is bound
      // Set to the painter beforehand so that the null expected after the call can only come from
      // drawDecal itself.
      rs.lastPainter = &painter;
      // Closing the open tag first makes the start a tag boundary, which the reader needs, and
      // keeps earlier words out of the byte count. The second closeTag completes the last tag
      // before it is parsed.
      rs.closeTag();
      const uint8_t* start = rs.currentPacket->cursor();
      painter.drawDecal(&mesh, &decal, rs);
      EXPECT_EQ(rs.lastPainter, nullptr);
      rs.closeTag();
      out.bytes = static_cast<std::size_t>(rs.currentPacket->cursor() - start);
      lumotest::PacketReader reader(start, out.bytes);
      out.fault = reader.fault();
      int textured = -1;
      // Walks the codes in order, so each program start gets the state of the template sent before
      // it. Commands with both 0x60 bits set are UNPACKs, whose low ten bits are the VU1 address.
      // Bit 51 of the tag is bit 51 - 32 = 19 of its second word.
      for (const lumotest::VifCode& c : reader.codes()) {
        if (c.command == 0x15) {
          out.entries.push_back(c.immediate);
          out.texturedAt.push_back(textured);
        }
        // PRIM's TME is bit 51 of the strip template's tag.
        if ((c.command & 0x60) == 0x60 && (c.code & 0x3FF) == Vu1::kTemplateStrip && c.data.size() >= 2)
          textured = int(c.data[1] >> 19 & 1);
      }
      // The matrix arrives as raw words, whose bits are taken as floats; one upload of four qwords
      // gives 16 of them.
      for (const lumotest::Unpack* u : reader.unpacksTo(Vu1::kConstants))
        for (uint32_t w : u->data) out.upload.push_back(std::bit_cast<float>(w));
      out.alpha = reader.writesTo(0x42);
      out.frame = reader.writesTo(0x4C);
      out.test = reader.writesTo(0x47);
    });
    return out;
  }
  // A mesh is not copyable: the test's mesh is filled in place.
  void giveBatches(DrawTriMesh& mesh, int n) {
    for (int i = 0; i < n; ++i) mesh.drawDataList.append(batches[i]);
  }
  DrawDataEntry batches[3];
  Decal decal;
  Math::Matrix4 model;
  // Null unless a test sets it before calling draw.
  Texture* remembered = nullptr;
};

TEST_F(PainterDecalTest, OnePassProjectsThroughModelThenDecalMatrixWithEntry71Or75) {
  Painter plain;
  CoplanarSimplePainter coplanar;
  DrawTriMesh mesh;
  giveBatches(mesh, 3);
  // The coplanar painter inherits the same decal draw, so only the program entry may differ
  // between the two rounds.
  for (Painter* p : {&plain, static_cast<Painter*>(&coplanar)}) {
    bool isCoplanar = p == &coplanar;
    SCOPED_TRACE(isCoplanar ? "coplanar" : "plain");
    DecalDraw d = draw(*p, mesh, false);
    EXPECT_EQ(d.fault, "");
    uint32_t e = isCoplanar ? Vu1::kProjectedCoplanar : Vu1::kProjected;
    // One start for each of the three batches, through the same entry.
    EXPECT_EQ(d.entries, (std::vector<uint32_t>{e, e, e}));
    // Row vectors: T = model x decal, row r column c = sum over k of model[r][k] decal[k][c].
    ASSERT_EQ(d.upload.size(), 16u);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        float t = 0;
        for (int k = 0; k < 4; ++k) t += model.m[4 * r + k] * decal.matrix.m[4 * k + c];
        EXPECT_FLOAT_EQ(d.upload[4 * r + c], t) << r << "," << c;
      }
    // A single pass leaves the blending as it finds it.
    EXPECT_TRUE(d.alpha.empty());
  }
  // Without batches nothing at all is appended, not even the matrix.
  DrawTriMesh empty;
  EXPECT_EQ(draw(plain, empty, false).bytes, 0u);
  EXPECT_EQ(draw(plain, empty, true).bytes, 0u);
}

TEST_F(PainterDecalTest, TwoPassesWriteAlphaFromTheDecalThenBlendTheMeshsOwnTextureByIt) {
  std::vector<std::string> binds;
  ProbeTexture own("own", &binds), before("before", &binds);
  TexturedPainter textured;
  textured.texture = &own;
  Painter bare;
  CoplanarSimplePainter coplanar;
  DrawTriMesh mesh;
  giveBatches(mesh, 2);
  uint64_t srcOne, dstAlpha, normal;
  // The expected register values come from the render state's own table of blend factors; a pair
  // it cannot express ends the test here.
  ASSERT_TRUE(Lumo::RenderState::blendValue(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE, srcOne));
  ASSERT_TRUE(Lumo::RenderState::blendValue(Lumo::BLEND_DST_ALPHA, Lumo::BLEND_ONE_MINUS_DST_ALPHA, dstAlpha));
  ASSERT_TRUE(Lumo::RenderState::blendValue(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA, normal));
  // The binds list the painter's own texture for pass 2, where it has one, and then the remembered
  // texture.
  struct Case {
    const char* name;
    Painter* painter;
    std::vector<std::string> binds;
    uint32_t first, second;
    bool textured;
  } const cases[] = {
      {"own texture", &textured, {"own", "before"}, Vu1::kProjected, Vu1::kFillFade, true},
      {"no texture", &bare, {"before"}, Vu1::kProjected, Vu1::kFillFade, false},
      {"coplanar", &coplanar, {"before"}, Vu1::kProjectedCoplanar, Vu1::kFillCoplanar, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared by the cases, so labels of the previous one have to go before the draw.
    binds.clear();
    remembered = &before;
    DecalDraw d = draw(*c.painter, mesh, true);
    EXPECT_EQ(d.fault, "");
    // Both batches finish pass 1 before either starts pass 2, so entries 0 and 1 belong to the
    // first pass and 2 and 3 to the second.
    EXPECT_EQ(d.entries, (std::vector<uint32_t>{c.first, c.first, c.second, c.second}));
    EXPECT_EQ(binds, c.binds);
    ASSERT_EQ(d.texturedAt.size(), 4u);
    // Either 1 or -1 will do: without a new template in the draw, the textured one set up before
    // it still holds.
    EXPECT_NE(d.texturedAt[0], 0) << "pass 1 samples the decal's texture";
    EXPECT_EQ(d.texturedAt[2] != 0, c.textured) << "pass 2 samples the painter's texture, or none";
    // The third value puts ordinary blending back for whatever is drawn after the decal.
    EXPECT_EQ(d.alpha, (std::vector<uint64_t>{srcOne, dstAlpha, normal}));
    // Only alpha written in pass 1, every channel again for pass 2.
    ASSERT_EQ(d.frame.size(), 2u);
    // The upper half of FRAME is the write mask, in which a set bit protects that bit of the
    // pixel. 0xFFFFFF therefore keeps red, green and blue and lets only the top eight bits, alpha,
    // change.
    EXPECT_EQ(d.frame[0] >> 32, 0xFFFFFFu);
    EXPECT_EQ(d.frame[1] >> 32, 0u);
  }
}
