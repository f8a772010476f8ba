// Deforming and morphing meshes: the edits of the 16-bit positions inside the
// batches, pass lists and offsets, and their records.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/MorphTriMesh.h"
#include "lib/Lumo/tests/DrawTestSupport.h"
#include "lib/config/ConfigFile.h"  // its conversions beside the meshes' own
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/MorphStrips.h"

namespace {

using drawtest::DrawTest;
using Position = std::array<uint16_t, 3>;

// Edits vertex positions in place in the batch data and reads them back as raw 16-bit values. A
// test sets a damage or a weight and then calls applyDeform or applyMorph with the number of
// passes and a list of the passes to edit, filled up with -1. The edit reaches the batches only in
// that second call, and only if the value has changed since the last one. Other tests build meshes
// into scene files, load them, and check the records or the positions.
class DeformMorphTest : public DrawTest {
 protected:
  // The position of vertex v at word offset `offset` of batch b.
  Position at(DrawTriMesh* m, int b, int offset, int v) {
    Position p;
    // Offsets count 4-byte words and a position takes 6 bytes, so vertex 1 at word 2 starts at
    // byte 8 + 6 = 14.
    std::memcpy(p.data(), m->batchData(b) + 4 * offset + 6 * v, 6);
    return p;
  }
  void put(DrawTriMesh* m, int b, int offset, int v, Position p) {
    std::memcpy(m->batchData(b) + 4 * offset + 6 * v, p.data(), 6);
  }
  // A mesh of four batches (two items of two passes) with one delta list:
  // vertex 1 of each item moves by (3, -5, 100) from (10, 20, 30); pass 0's
  // positions start at word 2, the other passes' at word 4.
  DeformTriMesh* dented() {
    auto* m = mesh<DeformTriMesh>(recorder(), 4);
    PositionList<DeformTriMesh::DeltaRecord> list;
    // Item j covers the batches 2 j and 2 j + 1, one for each pass; item 1 in pass 0 is batch 2.
    for (int j = 0; j < 2; ++j) {
      PositionItem<DeformTriMesh::DeltaRecord> item;
      item.records.append({{3, -5, 100}, {10, 20, 30}, 1});
      item.offsets[0] = 2;
      item.offsets[1] = 4;
      list.append(item);
    }
    m->deformMeshDeltaLists.append(list);
    m->init();
    // Writes the rest position (10, 20, 30) into the batches, which until now hold makeBatch's
    // counting words. The tests below start from that position.
    m->resetDeform(2, 0, 1, -1);
    return m;
  }
};

TEST_F(DeformMorphTest, DamageIsCappedAboveAndBlendedOncePerChange) {
  DeformTriMesh* m = dented();
  m->addDamage(0, 0.7f);
  // 0.7 + 0.7 is held at 1.0, but there is no lower limit: 1.0 - 2.5 gives -1.5.
  m->addDamage(0, 0.7f);
  EXPECT_FLOAT_EQ(m->getDamage(0), 1.0f);
  m->addDamage(0, -2.5f);
  EXPECT_FLOAT_EQ(m->getDamage(0), -1.5f);
  m->setDamage(0, 1.0f);
  m->applyDeform(2, 0, 1, -1);
  // Damage and applied damage are now equal, so this call must change nothing; adding the delta
  // again would give (16, 10, 230) instead of (13, 15, 130).
  m->applyDeform(2, 0, 1, -1);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(at(m, b, b % 2 ? 4 : 2, 1), (Position{13, 15, 130})) << b;
  EXPECT_FLOAT_EQ(m->getAppliedDamage(0), 1.0f);
  m->resetDeform(2, 0, 1, -1);
  EXPECT_EQ(at(m, 3, 4, 1), (Position{10, 20, 30}));
  EXPECT_FLOAT_EQ(m->getDamage(0), 0.0f);
}

TEST_F(DeformMorphTest, HalfStepsTruncateEachHalf) {
  DeformTriMesh* m = dented();
  m->setDamage(0, 0.5f);
  // Half of (3, -5, 100) is (1.5, -2.5, 50), cut toward zero to (1, -2, 50), which takes (10, 20,
  // 30) to (11, 18, 80). The next call adds the second half in the same way, so the rounding loss
  // of both steps stays in the result.
  m->applyDeform(2, 0, -1, -1);
  EXPECT_EQ(at(m, 0, 2, 1), (Position{11, 18, 80}));
  m->setDamage(0, 1.0f);
  m->applyDeform(2, 0, -1, -1);
  // 1 + 1 where one step gives 3; -2 - 2 where it gives -5.
  EXPECT_EQ(at(m, 0, 2, 1), (Position{12, 16, 130}));
  // Pass 1 was not in the pass list.
  EXPECT_EQ(at(m, 1, 4, 1), (Position{10, 20, 30}));
}

TEST_F(DeformMorphTest, AnEditOutsideItsBatchIsSkippedAndReportedOnce) {
  DeformTriMesh* m = dented();
  // Vertex 40 at word 2 would start at byte 8 + 240 = 248, while a batch has 64 bytes. The changed
  // item is the second, whose pass 0 is batch 2, the one the message names.
  m->deformMeshDeltaLists[0][1].records[0].vertex = 40;  // past the 4 qwords
  ee::ConsoleCapture capture;
  m->setDamage(0, 1.0f);
  m->applyDeform(2, 0, 1, -1);
  // A changed damage makes the second call try the bad edit again, and the message must still
  // appear only once.
  m->setDamage(0, 0.0f);
  m->applyDeform(2, 0, 1, -1);
  std::string said = capture.out() + capture.err();
  EXPECT_NE(said.find("DeformTriMesh::applyDeform - 'mesh': vertex 40 at word 2 lies outside batch 2"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("vertex 40", said.find("vertex 40") + 1), std::string::npos) << said;
}

TEST_F(DeformMorphTest, MorphPositionsAreTheWeightedSumOfTheTargets) {
  auto* m = mesh<MorphTriMesh>(recorder(), 2);
  for (int t = 0; t < 3; ++t) {
    PositionList<MorphTriMesh::TargetRecord> target;
    PositionItem<MorphTriMesh::TargetRecord> item;
    item.records.append({{int16_t(100 * (t + 1)), int16_t(-10 * (t + 1)), 7}, 0});
    item.offsets[0] = 1;
    item.offsets[1] = 3;
    target.append(item);
    m->targets.append(target);
  }
  m->init();
  EXPECT_FLOAT_EQ(m->getWeight(0), 1.0f);
  EXPECT_FLOAT_EQ(m->getWeight(1), 0.0f);
  // A marker that no mix of targets gives: if applyMorph rewrote positions for unchanged weights,
  // it would be lost.
  put(m, 0, 1, 0, {1, 2, 3});
  m->applyMorph(2, 0, 1, -1);  // weights as applied: nothing changes
  EXPECT_EQ(at(m, 0, 1, 0), (Position{1, 2, 3}));

  struct Case {
    float w[3];
    Position expected;
  } cases[] = {
      // Each target's part truncated on its own: 3.5 -> 3 and 1.75 -> 1.
      {{0.5f, 0.25f, 0}, {50 + 50, uint16_t(-5 - 5), 3 + 1}},
      {{0, 0, 0.5f}, {150, uint16_t(-15), 3}},
      {{0, 0, 0}, {150, uint16_t(-15), 3}},  // all 0: the last positions stay
      {{1, 0, 1}, {400, uint16_t(-40), 14}},
  };
  for (const Case& c : cases) {
    for (int t = 0; t < 3; ++t) m->setWeight(t, c.w[t]);
    m->applyMorph(2, 0, 1, -1);
    EXPECT_EQ(at(m, 0, 1, 0), c.expected) << c.w[0] << " " << c.w[1] << " " << c.w[2];
    EXPECT_EQ(at(m, 1, 3, 0), c.expected);
  }
}

TEST_F(DeformMorphTest, TheRecordsReadBackAsWritten) {
  scenebuild::SceneFile file;
  scenebuild::DeformTriMeshDesc d;
  d.mesh = {.name = "d", .batches = {{.data = std::vector<uint8_t>(64), .triangles = 2, .vertices = 4}}};
  // The second delta list is empty but still counts, so two lists and two applied damages are
  // expected below. The rest value 65535 and the delta -2 show that rest positions are read as
  // unsigned and deltas as signed 16-bit values.
  d.deltaLists = {{{{{{1, -2, 3}, {4, 5, 65535}, 2}}, 1, 3}}, {}};
  d.damageIdxs = {9, 8};
  d.centers = {{1, 2, 3}};
  d.damageIDs = {7};
  scenebuild::addDeformTriMesh(file, d);
  scenebuild::MorphTriMeshDesc m;
  m.mesh = {.name = "m", .batches = {{.data = std::vector<uint8_t>(64), .triangles = 2, .vertices = 4}}};
  m.targets = {{{{{{-7, 8, 9}, 3}}, 2, 5}}};
  scenebuild::addMorphTriMesh(file, m);
  addFile("edits.qz", file.bytes());
  auto readers = load({"edits.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error();
  {
    ee::ConsoleCapture quiet;
    QzIn::initAll();
  }
  DeformTriMesh* deform = Base<DeformTriMesh>::find("d");
  ASSERT_NE(deform, nullptr);
  ASSERT_EQ(deform->getDeltaListCount(), 2);
  const PositionItem<DeformTriMesh::DeltaRecord>& item = deform->deformMeshDeltaLists[0][0];
  EXPECT_EQ(item.offsets[0], 1);
  EXPECT_EQ(item.offsets[1], 3);
  EXPECT_EQ(item.records[0].delta[1], -2);
  EXPECT_EQ(item.records[0].rest[2], 65535);
  EXPECT_EQ(item.records[0].vertex, 2);
  EXPECT_EQ(deform->getDamageIdxs()[1], 8);
  EXPECT_EQ(deform->getDamageIDs()[0], 7);
  EXPECT_FLOAT_EQ(deform->getCenters()[0].z, 3.0f);
  EXPECT_EQ(deform->appliedDamage.size(), 2);
  EXPECT_EQ(deform->getNumTriangles(), 2);  // the DrawTriMesh part was finalized

  MorphTriMesh* morph = Base<MorphTriMesh>::find("m");
  ASSERT_NE(morph, nullptr);
  ASSERT_EQ(morph->getTargetCount(), 1);
  EXPECT_EQ(morph->targets[0][0].records[0].position[0], -7);
  EXPECT_EQ(morph->targets[0][0].records[0].vertex, 3);
  EXPECT_EQ(morph->targets[0][0].offsets[1], 5);
  EXPECT_FLOAT_EQ(morph->getWeight(0), 1.0f);
  // A clone is a plain mesh over the same (edited) batches.
  DrawTriMesh* clone = deform->clone();
  EXPECT_TRUE(clone->isExactly(Base<DrawTriMesh>::descriptor.classId));
  EXPECT_EQ(clone->batchData(0), deform->batchData(0));
  // The fixture doesn't know this clone, so the test deletes it.
  delete clone;
}

// Strips of n vertices, target t's vertex i at (7 i + 1000 t, -i, 50 t + s).
std::vector<std::vector<scenebuild::StripVertex>> movedStrips(const std::vector<int>& lengths, int t) {
  std::vector<std::vector<scenebuild::StripVertex>> strips;
  for (size_t s = 0; s < lengths.size(); ++s) {
    std::vector<scenebuild::StripVertex> strip(static_cast<size_t>(lengths[s]));
    for (int i = 0; i < lengths[s]; ++i) {
      // x and z depend on the target and z on the strip too, so a vertex taken from the wrong
      // place shows. Vertex 2 of strip 1 in target 2 is (2014, -2, 101).
      strip[size_t(i)].x = int16_t(7 * i + 1000 * t);
      strip[size_t(i)].y = int16_t(-i);
      strip[size_t(i)].z = int16_t(50 * t + int(s));
    }
    strips.push_back(std::move(strip));
  }
  return strips;
}

TEST_F(DeformMorphTest, AMorphMeshBuiltFromStripsShowsEachTargetAtFullWeight) {
  // A strip split across two batches and a short one.
  const std::vector<int> lengths{150, 6};
  std::vector<std::vector<std::vector<scenebuild::StripVertex>>> targets;
  for (int t = 0; t < 3; ++t) targets.push_back(movedStrips(lengths, t));
  scenebuild::SceneFile file;
  scenebuild::addMorphTriMesh(file, scenebuild::morphStripMesh("wave", targets, true));
  addFile("wave.qz", file.bytes());
  auto readers = load({"wave.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error();
  {
    ee::ConsoleCapture quiet;
    QzIn::initAll();
  }
  MorphTriMesh* morph = Base<MorphTriMesh>::find("wave");
  ASSERT_NE(morph, nullptr);
  ASSERT_EQ(morph->getTargetCount(), 3);
  // Target 0 comes last because a new mesh starts with weights 1, 0, 0. Taken first, its weights
  // would count as unchanged and applyMorph would have nothing to do.
  for (int t : {2, 1, 0}) {
    SCOPED_TRACE("target " + std::to_string(t));
    for (int k = 0; k < 3; ++k) morph->setWeight(k, k == t ? 1.0f : 0.0f);
    morph->applyMorph(1, 0, -1, -1);
    scenebuild::StripLayout layout;
    // Batches this target's strips on their own to get the layout, which tells the batch and index
    // where each strip vertex lands. The morphed mesh must hold the target's positions in those
    // same places.
    scenebuild::stripBatches(targets[size_t(t)], true, false, &layout);
    ASSERT_EQ(layout.positionWords.size(), 2u);
    for (const PainterVU1Data::Placement& p : layout.placements) {
      const scenebuild::StripVertex& v = targets[size_t(t)][size_t(p.strip)][size_t(p.vertex)];
      ASSERT_EQ(at(morph, p.group, layout.positionWords[size_t(p.group)], p.index),
                (Position{uint16_t(v.x), uint16_t(v.y), uint16_t(v.z)}))
          << "strip " << p.strip << " vertex " << p.vertex;
    }
  }

  struct Fault {
    std::vector<std::vector<std::vector<scenebuild::StripVertex>>> targets;
    // The second fault differs in the length of a strip, 5 against 6, and the third in the number
    // of strips; both get the same message.
    const char* message;
  } const faults[] = {
      {{}, "morph mesh 'bad': no target"},
      {{movedStrips({4, 5}, 0), movedStrips({4, 6}, 1)}, "morph mesh 'bad': target 1 has other strips than target 0"},
      {{movedStrips({4, 5}, 0), movedStrips({4}, 1)}, "morph mesh 'bad': target 1 has other strips than target 0"},
  };
  for (const Fault& f : faults) {
    try {
      scenebuild::morphStripMesh("bad", f.targets, false);
      ADD_FAILURE() << f.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), f.message);
    }
  }
}

TEST_F(DeformMorphTest, APositionListCountBeyondTheDataIsAFault) {
  scenebuild::SceneFile file;
  scenebuild::MorphTriMeshDesc m;
  m.mesh.name = "m";
  m.targets = {{{{{{1, 2, 3}, 0}}, 0, 0}}};
  scenebuild::addMorphTriMesh(file, m);
  std::vector<uint8_t> bytes = file.bytes();
  // The record count of the only item: the int32 1 before the 8-byte record.
  const uint8_t record[] = {1, 0, 0, 0, 1, 0, 2, 0, 3, 0};
  // The pattern is the little-endian count 1 followed by the 16-bit values 1, 2 and 3. Overwriting
  // its first two bytes with 0xFF turns the count into 65535, far more than the file holds.
  auto it = std::search(bytes.begin(), bytes.end(), std::begin(record), std::end(record));
  ASSERT_NE(it, bytes.end());
  *it = 0xFF;
  *(it + 1) = 0xFF;
  addFile("morph.qz", bytes);
  auto readers = load({"morph.qz"});
  // The fault is already found while loading, so the meshes are never initialized here.
  ASSERT_TRUE(readers[0]->failed());
  EXPECT_NE(std::string(readers[0]->error().c_str()).find("a position list announces 65535 records"),
            std::string::npos)
      << readers[0]->error();
}

}  // namespace
