// Painters in the packet: a render state, a mesh of one-triangle batches with
// an owner, and readers of what a draw appended (the program starts with the
// batch each runs on, the VU1 uploads).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/PainterVU1Data.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/tests/RenderStateFixture.h"
#include "lib/platform/Packet.h"
#include "lib/scene/Movable.h"
#include "tools/scenebuild/SceneFile.h"
#include "tools/testsupport/PacketReader.h"

namespace paintertest {

using Call = std::pair<int, int>;  // draw-data entry (-1: none), program entry
constexpr int kNone = -1;
using Uploads = std::vector<std::pair<uint32_t, uint32_t>>;  // address, qwords

// n batches of one triangle each, with normals.
inline DrawTriMesh::DrawDataList batchesOf(int n) {
  PainterVU1Data builder(PainterVU1Data::kNormals, 1);
  const int16_t positions[9] = {0, 0, 0, 100, 0, 0, 0, 100, 0};
  const int16_t normals[9] = {0, 0, 32767, 0, 0, 32767, 0, 0, 32767};
  const int16_t st[6] = {0, 0, 4096, 0, 0, 4096};
  for (int i = 0; i < n; ++i) {
    PainterVU1Data::Strip s;
    s.count = 3;
    s.positions = positions;
    s.normals = normals;
    s.st[0] = st;
    builder.addStrip(s, true);
  }
  builder.closeBatch();
  DrawTriMesh::DrawDataList out;
  for (const DrawDataEntry& e : builder.entries()) out.append(e);
  builder.entries().drop();
  return out;
}

class PainterPackets : public WithRenderState {
 protected:
  void SetUp() override {
    WithRenderState::SetUp();
    mesh.owner = &owner;
  }
  void TearDown() override {
    mesh.drawDataList.release();
    WithRenderState::TearDown();
  }
  void setBatches(int n) {
    mesh.drawDataList.release();
    mesh.drawDataList = batchesOf(n);
  }
  int entryAt(uint32_t address) const {
    for (int i = 0; i < mesh.drawDataList.size(); ++i)
      if (mesh.drawDataList[i].address == (address & 0x0FFFFFFF)) return i;
    return -2;
  }
  void fresh() { rs->currentPacket->reset(); }
  lumotest::PacketReader read() const { return lumotest::PacketReader(*rs->currentPacket); }
  // Every program start in order, with the batch it runs on.
  std::vector<Call> calls() const {
    lumotest::PacketReader r = read();
    EXPECT_EQ(r.fault(), "");
    std::vector<Call> out;
    for (const lumotest::VifCode* c : r.codesOf(0x15)) {
      const std::size_t t = c->tag;
      int entry = kNone;
      if (t > 0 && r.tags()[t - 1].id == 3) entry = entryAt(r.tags()[t - 1].address);
      out.emplace_back(entry, int(c->immediate));
    }
    return out;
  }
  // Start addresses and sizes of the uploads to VU1 addresses from..to - 1.
  Uploads uploads(uint32_t from = 10, uint32_t to = 46) const {
    lumotest::PacketReader r = read();
    Uploads out;
    for (const lumotest::Unpack& u : r.unpacks())
      if (!u.relative && u.address >= from && u.address < to) out.emplace_back(u.address, u.num);
    return out;
  }
  // The words of the last upload to an address; empty without one.
  std::vector<uint32_t> uploaded(uint32_t address) const {
    lumotest::PacketReader r = read();
    auto u = r.unpacksTo(address);
    if (u.empty()) return {};
    return u.back()->data;
  }

  Sceno::Movable owner;
  DrawTriMesh mesh;
  Array<int> all;
};

// The painter's texture slots, and its passes built from them.
template <class P>
void setSlots(P& painter, const std::vector<Texture*>& slots) {
  painter.textures.release();
  painter.passes.release();
  for (Texture* t : slots) painter.textures.append(t);
  painter.initMultitexture();
}

// Painters loaded from a builder's file as the viewer loads them: read,
// initialised, their passes built.
class PainterFile : public ::testing::Test {
 protected:
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
  }
  // The console's output of the loading.
  std::string load(const scenebuild::SceneFile& file) {
    bytes_ = file.bytes();
    Qz::addMemoryFile("painters.qz", bytes_.data(), bytes_.size());
    ee::ConsoleCapture capture;
    QzIn in;
    in.open("painters.qz");
    BaseDescriptor::reserveAll();
    in.load();
    EXPECT_FALSE(in.failed()) << in.error() << capture.err();
    QzIn::initAll();
    Painter::initAllMultitexture();
    return capture.out();
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace paintertest
