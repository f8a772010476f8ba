/*
 * Gathers strips in plain vectors and turns them into VIF1 data one batch at a time. addStrip cuts
 * a strip that is too long, addPiece appends the vertices to the open batch or closes it first
 * when they don't fit, and closeBatch calls emit once per channel, which assembles the data in one
 * shared packet and copies it to a block of its own. The caller must finish with closeBatch, or
 * the last strips never reach the entries.
 */
#include "lib/Lumo/PainterVU1Data.h"

#include <cstring>
#include <new>

#include "console/ee/GuestMemory.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/platform/Packet.h"
#include "lib/util/ErrorStream.h"

namespace {

// UNPACK formats (vn << 2 | vl).
constexpr uint32_t kV2_16 = 0x5, kV3_16 = 0x9, kV4_16 = 0xD, kV4_8 = 0xE;

uint32_t unpack(uint32_t format, uint32_t num, uint32_t address, bool masked, bool isUnsigned) {
  // The 0x8000 bit makes the address relative to the current input buffer, and 0x4000 stops sign
  // extension. For example, ten masked V3-16 vectors at qword 5 give 0x790A8005.
  return 0x60000000 | format << 24 | (masked ? 0x10000000u : 0) | (num & 0xFF) << 16 | 0x8000 |
         (isUnsigned ? 0x4000u : 0) | (address & 0x3FF);
}

// The packet every batch is assembled in.
Psx2::Packet& packet() {
  static Psx2::Packet* built = new Psx2::Packet(PainterVU1Data::kPacketQwords, 1, "PainterVU1Data");
  return *built;
}

// 16-bit values, padded with a zero to a whole word.
void putHalves(Psx2::Packet& p, const int16_t* values, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 2) {
    uint16_t lo = static_cast<uint16_t>(values[i]), hi = i + 1 < n ? static_cast<uint16_t>(values[i + 1]) : 0;
    p.put32(uint32_t(lo) | uint32_t(hi) << 16);
  }
}

}  // namespace

PainterVU1Data::PainterVU1Data(VertexData data, int channels, bool auxiliary)
    : data_(data), channels_(channels), auxiliary_(auxiliary) {
  if (channels < 0 || channels > kMaxChannels)
    FATAL_ERROR("PainterVU1Data - %d texture channels, at most %d", channels, kMaxChannels);
}

int PainterVU1Data::batchSize(int runs, int vertices) const {
  return Lumo::Vu1::batchQwords(runs, vertices) + (auxiliary_ ? vertices : 0);
}

int PainterVU1Data::maxRunVertices() const {
  // A vertex takes four qwords, five with the auxiliary array; what one run costs without vertices
  // is taken off first.
  return (int(Lumo::Vu1::kBufferQwords) - Lumo::Vu1::batchQwords(1, 0)) / (auxiliary_ ? 5 : 4);
}

void PainterVU1Data::addStrip(const Strip& strip, bool newBatch) {
  if (strip.count < 3 || !strip.positions)
    FATAL_ERROR("PainterVU1Data::addStrip - a strip of %d vertices%s", strip.count,
                strip.positions ? "" : " without positions");
  if ((data_ == kColours && !strip.colours) || (data_ == kNormals && !strip.normals))
    FATAL_ERROR("PainterVU1Data::addStrip - a strip without the %s its batches carry",
                data_ == kColours ? "colours" : "normals");
  int most = maxRunVertices();
  if (strip.count <= most) {
    addPiece(strip, 0, strip.count, false, newBatch);
  } else if (!strip.fan) {
    // Pieces of an even length, each starting on the previous one's last edge.
    int length = most & ~1;
    // Steps by an even number, so every piece starts on an even vertex and the triangles keep
    // their winding. With a length of 106, a strip of 200 becomes vertices 0 to 105 and 104 to
    // 199; the next start, 208, ends the loop.
    for (int from = 0; from + 2 < strip.count; from += length - 2) {
      int n = strip.count - from < length ? strip.count - from : length;
      addPiece(strip, from, n, false, newBatch && from == 0);
    }
  } else {
    // Each piece repeats the centre and the previous piece's last vertex.
    for (int from = 1; from + 1 < strip.count;) {
      // One place is kept for the centre. With most at 107, a fan of 200 becomes the centre with 1
      // to 106, then the centre with 106 to 199.
      int n = strip.count - from < most - 1 ? strip.count - from : most - 1;
      addPiece(strip, from, n, true, newBatch && from == 1);
      from += n - 1;
    }
  }
  // Counts whole strips, so all pieces of a split strip carry the same number in their placements.
  ++strips_;
}

void PainterVU1Data::addPiece(const Strip& strip, int from, int count, bool withCentre, bool newBatch) {
  int total = count + (withCentre ? 1 : 0);
  // An empty batch takes the piece without a size test, because addStrip has already cut it to
  // what one batch can hold.
  if (newBatch || (vertices_ > 0 && batchSize(int(runs_.size()) + 1, vertices_ + total) > int(Lumo::Vu1::kBufferQwords)))
    closeBatch();
  // Bit 15 marks a fan: a fan of ten vertices is 0x800A.
  runs_.push_back(static_cast<uint16_t>(total | (strip.fan ? 0x8000 : 0)));
  auto add = [&](int i) {
    // emit adds one position word per closed group, so their count is the number of the group
    // still open.
    placements_.push_back({strips_, i, int(positionWords_.size()), vertices_});
    positions_.insert(positions_.end(), strip.positions + 3 * i, strip.positions + 3 * i + 3);
    if (data_ == kColours) colours_.insert(colours_.end(), strip.colours + 4 * i, strip.colours + 4 * i + 4);
    if (data_ == kNormals) normals_.insert(normals_.end(), strip.normals + 3 * i, strip.normals + 3 * i + 3);
    for (int c = 0; c < channels_; ++c) {
      if (strip.st[c]) {
        // A channel first used in mid-batch gets zeros for the vertices already there, 16 values
        // for 8 vertices; otherwise its coordinates would slide onto the wrong vertices.
        if (!hasSt_[c]) st_[c].assign(2 * size_t(vertices_), 0);
        hasSt_[c] = true;
        st_[c].insert(st_[c].end(), strip.st[c] + 2 * i, strip.st[c] + 2 * i + 2);
      } else if (hasSt_[c]) {
        st_[c].insert(st_[c].end(), 2, 0);
      }
    }
    ++vertices_;
  };
  if (withCentre) add(0);
  for (int i = from; i < from + count; ++i) add(i);
}

void PainterVU1Data::closeBatch() {
  if (vertices_ == 0) return;
  if (channels_ == 0) emit(-1);
  // Emitting the channels in a row, before the vectors are cleared, is what interleaves the passes
  // in the entry list.
  for (int c = 0; c < channels_; ++c) emit(c);
  runs_.clear();
  positions_.clear();
  colours_.clear();
  normals_.clear();
  for (int c = 0; c < kMaxChannels; ++c) {
    st_[c].clear();
    hasSt_[c] = false;
  }
  vertices_ = 0;
}

void PainterVU1Data::emit(int channel) {
  Psx2::Packet& p = packet();
  p.reset();
  int r = int(runs_.size()), v = vertices_;
  // Each vertex has four qwords from f on: position, texture coordinates, then colour or normal,
  // and a fourth that the batch doesn't write. z is the first qword behind them.
  int f = Lumo::Vu1::firstVertex(r), z = f + 4 * v;
  uint32_t uf = static_cast<uint32_t>(f), uv = static_cast<uint32_t>(v);

  // Header and run words, whole qwords; w: the auxiliary array right behind the vertices.
  p.put32(0x01000101);
  rt::vector<int16_t> header{int16_t(r), int16_t(f), int16_t(z), int16_t(z)};
  for (uint16_t run : runs_) header.push_back(static_cast<int16_t>(run));
  // Rounded up to whole qwords of four values: five runs make 9 values, padded to 12.
  header.resize((header.size() + 3) / 4 * 4, 0);
  p.put32(unpack(kV4_16, uint32_t(header.size() / 4), 0, false, false));
  putHalves(p, header.data(), header.size());

  // Positions with w from the row register, one field in every fourth qword.
  p.put32(0x20000000);
  p.put32(0x40404040);
  // From here one qword is written in every four, so each array below fills its own place in all
  // the vertices with a single UNPACK.
  p.put32(0x01000104);
  p.put32(unpack(kV3_16, uv, uf, true, false));
  // Noted after the UNPACK code, so it points at the first position, and for the first channel
  // only, as the group's other batches are laid out alike up to here. Five runs put 12 words
  // before it.
  if (channel <= 0) positionWords_.push_back(static_cast<int>((p.cursor() - p.start()) / 4));
  putHalves(p, positions_.data(), positions_.size());

  if (data_ == kColours) {
    // Unsigned, so a component of 255 arrives as 255 and not as -1.
    p.put32(unpack(kV4_8, uv, uf + 2, false, true));
    p.add32(colours_.data(), uv);
  } else if (data_ == kNormals) {
    p.put32(unpack(kV3_16, uv, uf + 2, false, false));
    putHalves(p, normals_.data(), normals_.size());
  }

  // Texture coordinates with z from the row register.
  if (channel >= 0 && hasSt_[channel]) {
    p.put32(0x20000000);
    p.put32(0x10101010);
    p.put32(unpack(kV2_16, uv, uf + 1, true, false));
    putHalves(p, st_[channel].data(), st_[channel].size());
  }
  // The entry counts whole qwords, so the data is padded; a zero word is a VIF NOP.
  p.align(2, 0);

  uint32_t bytes = static_cast<uint32_t>(p.cursor() - p.start());
  auto* block = new (std::align_val_t(16)) uint8_t[bytes];
  std::memcpy(block, p.start(), bytes);
  // A run of n vertices makes n - 2 triangles, hence v - 2r: runs of 5 and 7 give 12 - 4 = 8. The
  // entry keeps the block's address, so the block must outlive it.
  entries_.append({ee::toGuest(block), static_cast<uint16_t>(bytes / 16), static_cast<uint16_t>(v - 2 * r),
                   static_cast<uint16_t>(v)});
}
