// Writes QZ data files from a description of classes, objects and fields.
//
//   QzWriter::File file;
//   QzWriter::Block& lights = file.block("PointLight", 0);
//   lights.field("Math::Vector3", "position");
//   lights.object({"lamp", "lamp"}).vec(1, 2, 3).f32(0.5f);
//   std::vector<uint8_t> bytes = file.bytes();
//
// The class table is made from the blocks unless entries are given; every
// count, size and header word can be overridden to write broken files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace QzWriter {

// Little-endian values appended one after another.
class Bytes {
 public:
  Bytes& i32(int32_t v);
  Bytes& u32(uint32_t v) { return i32(static_cast<int32_t>(v)); }
  Bytes& i16(int16_t v);
  Bytes& u8(uint8_t v);
  Bytes& f32(float v);
  Bytes& boolean(bool v) { return i32(v ? 1 : 0); }
  // A string: its length with the terminator, then the bytes and the zero.
  Bytes& str(const std::string& s);
  // A length word followed by exactly these bytes (for broken strings).
  Bytes& rawString(int32_t length, const std::string& bytes);
  // The start of one level of an object record: its name and a discarded string.
  Bytes& level(const std::string& name) { return str(name).str(""); }
  Bytes& ref(int classIndex, int position);
  Bytes& nullRef() { return i32(-1); }
  Bytes& vec(float x, float y, float z, float w = 0.0f);
  Bytes& floats(std::initializer_list<float> values);
  Bytes& raw(const void* data, std::size_t n);
  Bytes& raw(const std::vector<uint8_t>& data) { return raw(data.data(), data.size()); }
  // "QzArray" / "QzStaticArray": count, element size, elements.
  Bytes& array(int32_t count, int32_t elementSize, const std::vector<uint8_t>& elements);
  Bytes& floatArray(const std::vector<float>& values);
  Bytes& intArray(const std::vector<int32_t>& values);
  // "PointersArray": count, references.
  Bytes& refArray(const std::vector<int32_t>& refs);

  const std::vector<uint8_t>& data() const { return data_; }
  std::size_t size() const { return data_.size(); }

 private:
  std::vector<uint8_t> data_;
};

struct Field {
  std::string type;
  std::string name;
};

// One class block.
class Block {
 public:
  Block(std::string className, int32_t classIndex) : className(std::move(className)), classIndex(classIndex) {}

  Block& field(const std::string& type, const std::string& name) {
    fields.push_back({type, name});
    return *this;
  }
  // A new object record starting with a name and a discarded string per level
  // (a chain of single bases reads every level's name before the fields; a
  // class with several bases interleaves them, see Bytes::level).
  Bytes& object(std::initializer_list<std::string> levelNames);

  std::string className;
  int32_t classIndex;
  std::vector<Field> fields;
  std::vector<Bytes> objects;
  // Written in place of the number of objects when set.
  int32_t countOverride = -1;
  bool hasCountOverride = false;
  void setCount(int32_t n) {
    countOverride = n;
    hasCountOverride = true;
  }
};

struct TableEntry {
  std::string className;
  int32_t skipped;
  int32_t count;
};

class File {
 public:
  Block& block(const std::string& className, int32_t classIndex);
  // Class table entries; when none are given, one per block with its count.
  void tableEntry(const std::string& className, int32_t count, int32_t skipped = 0) {
    table_.push_back({className, skipped, count});
  }

  // The data: class table and class blocks.
  std::vector<uint8_t> data() const;
  // The whole file: header, then the data stored or as one zlib stream.
  std::vector<uint8_t> bytes() const;

  bool compressed = false;
  int zlibLevel = 6;
  std::string magic = std::string("TILVO BINARY PSX2") + '\x1A';
  // Written in place of 0 / 1 when set.
  int32_t compressionWord = -1;
  // Bytes appended after the class blocks (inside the compressed data).
  std::vector<uint8_t> trailer;

  std::vector<Block>& blocks() { return blocks_; }

 private:
  std::vector<Block> blocks_;
  std::vector<TableEntry> table_;
};

// Compresses data as one zlib stream.
std::vector<uint8_t> deflateData(const std::vector<uint8_t>& data, int level = 6);

}  // namespace QzWriter
