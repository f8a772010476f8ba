/*
 * Builds a QZ file in memory, from single little-endian values up to the finished image. Appends
 * in Bytes end in raw() and return the same object, so calls chain. File::data() lays out class
 * table, blocks and trailer from what the caller filled in, and File::bytes() puts a 32-byte
 * header before that. Counts and sizes are not checked against the contents.
 */
#include "tools/qzwriter/QzWriter.h"

#include <zlib.h>

#include <cstring>

namespace QzWriter {

Bytes& Bytes::raw(const void* data, std::size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  data_.insert(data_.end(), p, p + n);
  return *this;
}

Bytes& Bytes::i32(int32_t v) {
  // Shifting the unsigned value gives the same bytes on any host: 0x01020304 is stored as 04 03 02
  // 01.
  uint32_t u = static_cast<uint32_t>(v);
  uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  return raw(b, 4);
}

Bytes& Bytes::i16(int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  uint8_t b[2] = {uint8_t(u), uint8_t(u >> 8)};
  return raw(b, 2);
}

Bytes& Bytes::u8(uint8_t v) { return raw(&v, 1); }

Bytes& Bytes::f32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  return u32(u);
}

Bytes& Bytes::str(const std::string& s) {
  i32(static_cast<int32_t>(s.size() + 1));
  raw(s.data(), s.size());
  return u8(0);
}

Bytes& Bytes::rawString(int32_t length, const std::string& bytes) {
  i32(length);
  return raw(bytes.data(), bytes.size());
}

Bytes& Bytes::ref(int classIndex, int position) {
  // The class takes the top 12 bits and the position the low 20: class 2, position 5 gives
  // 0x00200005. The mask keeps a larger position from spilling into the class.
  return u32((static_cast<uint32_t>(classIndex) << 20) | (static_cast<uint32_t>(position) & 0xFFFFF));
}

Bytes& Bytes::vec(float x, float y, float z, float w) { return f32(x).f32(y).f32(z).f32(w); }

Bytes& Bytes::floats(std::initializer_list<float> values) {
  for (float v : values) f32(v);
  return *this;
}

Bytes& Bytes::array(int32_t count, int32_t elementSize, const std::vector<uint8_t>& elements) {
  i32(count).i32(elementSize);
  return raw(elements);
}

Bytes& Bytes::floatArray(const std::vector<float>& values) {
  i32(static_cast<int32_t>(values.size())).i32(4);
  for (float v : values) f32(v);
  return *this;
}

Bytes& Bytes::intArray(const std::vector<int32_t>& values) {
  i32(static_cast<int32_t>(values.size())).i32(4);
  for (int32_t v : values) i32(v);
  return *this;
}

Bytes& Bytes::refArray(const std::vector<int32_t>& refs) {
  i32(static_cast<int32_t>(refs.size()));
  for (int32_t r : refs) i32(r);
  return *this;
}

Bytes& Block::object(std::initializer_list<std::string> levelNames) {
  objects.emplace_back();
  Bytes& b = objects.back();
  for (const std::string& n : levelNames) b.str(n).str("");
  return b;
}

Block& File::block(const std::string& className, int32_t classIndex) {
  // A later call may move the blocks, so finish with the returned reference before adding another
  // block.
  blocks_.emplace_back(className, classIndex);
  return blocks_.back();
}

std::vector<uint8_t> File::data() const {
  Bytes out;
  if (table_.empty()) {
    out.i32(static_cast<int32_t>(blocks_.size()));
    // The derived table holds the real object counts; setCount() changes only the count in the
    // block itself.
    for (const Block& b : blocks_) out.str(b.className).i32(0).i32(static_cast<int32_t>(b.objects.size()));
  } else {
    out.i32(static_cast<int32_t>(table_.size()));
    for (const TableEntry& e : table_) out.str(e.className).i32(e.skipped).i32(e.count);
  }
  for (const Block& b : blocks_) {
    out.str(b.className).i32(b.classIndex);
    int32_t count = b.hasCountOverride ? b.countOverride : static_cast<int32_t>(b.objects.size());
    out.i32(count);
    // A block with count 0 and no objects ends here, without its field list. If only one of the
    // two is zero, fields and any objects are still written.
    if (count == 0 && b.objects.empty()) continue;
    for (const Field& f : b.fields) out.str(f.type).str(f.name);
    for (const Bytes& o : b.objects) out.raw(o.data());
  }
  out.raw(trailer);
  return out.data();
}

std::vector<uint8_t> deflateData(const std::vector<uint8_t>& data, int level) {
  // compressBound gives the worst case, so one call is enough; compress2 then sets size to the
  // length really used.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) return {};
  out.resize(size);
  return out;
}

std::vector<uint8_t> File::bytes() const {
  std::vector<uint8_t> out(32, 0);
  // At most 27 bytes are copied, so byte 27 stays zero and the word at 28 is untouched.
  std::memcpy(out.data(), magic.data(), magic.size() < 27 ? magic.size() : 27);
  // A word of zero or more replaces only the header's flag; whether the body is deflated still
  // depends on compressed.
  int32_t word = compressionWord >= 0 ? compressionWord : (compressed ? 1 : 0);
  Bytes w;
  w.i32(word);
  std::memcpy(out.data() + 28, w.data().data(), 4);
  std::vector<uint8_t> body = data();
  if (compressed) body = deflateData(body, zlibLevel);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

}  // namespace QzWriter
