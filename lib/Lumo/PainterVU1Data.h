// The batch builder: packs triangle strips (and fans) into VU1 batches of at
// most 431 qwords, each a VIF1 packet that unpacks the header and run words,
// the positions, the colours or normals and one channel's texture
// coordinates into an input buffer.
//
// A builder of n texture channels makes n batches of the same vertices, one
// per pass, each with its own channel's coordinates (a channel without any
// sends none); they are appended interleaved, batch j of pass p at entry
// j × n + p. With no channel one batch is made. A strip longer than a batch
// can hold is split into pieces that share their edge vertices.
#pragma once

#include <cstdint>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/util/Containers.h"

class PainterVU1Data {
 public:
  static constexpr int kMaxChannels = 4;
  static constexpr int kPacketQwords = 1024;

  enum VertexData { kNone, kColours, kNormals };

  // One strip or fan of `count` vertices: positions x, y, z (int16); colours
  // R, G, B, A (0..255) or normals x, y, z (1.15); per channel S, T (4.12),
  // null for a channel without coordinates.
  struct Strip {
    int count = 0;
    bool fan = false;
    const int16_t* positions = nullptr;
    const uint8_t* colours = nullptr;
    const int16_t* normals = nullptr;
    const int16_t* st[kMaxChannels] = {};
  };

  // `auxiliary` leaves one qword per vertex behind the vertices for the
  // reflection programs' auxiliary array.
  PainterVU1Data(VertexData data, int channels, bool auxiliary = false);

  // Adds a strip to the open batch while the batch stays within 431 qwords,
  // else (or when `newBatch` is set) closes the batch first.
  void addStrip(const Strip& strip, bool newBatch = false);
  // Closes the open batch, if it has any strip.
  void closeBatch();

  DrawTriMesh::DrawDataList& entries() { return entries_; }

  // Where each vertex went, in the order the strips were added: its batch
  // group (batches j x n to j x n + n - 1) and its place among the group's
  // vertices. A vertex that two pieces of a split strip share, or a fan's
  // repeated centre, is listed once per piece.
  struct Placement {
    int strip, vertex, group, index;
  };
  const rt::vector<Placement>& placements() const { return placements_; }
  // Per group, the word of its batches' data where the packed 16-bit
  // positions begin, six bytes a vertex (what morph targets address).
  const rt::vector<int>& positionWords() const { return positionWords_; }
  // Batch size in qwords for r runs of v vertices.
  int batchSize(int runs, int vertices) const;
  // The most vertices one strip of a batch can hold.
  int maxRunVertices() const;

 private:
  void addPiece(const Strip& strip, int from, int count, bool withCentre, bool newBatch);
  void emit(int channel);

  VertexData data_;
  int channels_;
  bool auxiliary_;
  rt::vector<uint16_t> runs_;
  rt::vector<int16_t> positions_;
  rt::vector<uint8_t> colours_;
  rt::vector<int16_t> normals_;
  rt::vector<int16_t> st_[kMaxChannels];
  bool hasSt_[kMaxChannels] = {};
  int vertices_ = 0;
  int strips_ = 0;
  DrawTriMesh::DrawDataList entries_;
  rt::vector<Placement> placements_;
  rt::vector<int> positionWords_;
};
