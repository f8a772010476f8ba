// Broken files: each is reported with its file name and fault, and the rest of
// the file is not read.
#include <gtest/gtest.h>

#include <functional>

#include "lib/Lumo/tests/QzTestSupport.h"

namespace {

using QzWriter::Block;
using QzWriter::File;

// Two good TestA objects, then a TestC block with one object.
File goodFile() {
  // The second argument of block() is the class index that references use, so ref(0, 1) in the
  // TestC record means object 1 of class index 0, which is a1. Cases below depend on this order: a
  // fault in block 1 comes after both TestA objects.
  File f;
  Block& a = f.block("TestA", 0);
  a.field("int", "a");
  a.object({"a0"}).i32(1);
  a.object({"a1"}).i32(2);
  Block& c = f.block("TestC", 1);
  c.field("int", "a").field("float", "b").field("char*", "c").field("Base<T>*", "peer");
  c.object({"c", "c", "c0"}).i32(3).f32(4).str("five").ref(0, 1);
  return f;
}

// Takes the bytes by value, so the caller's copy stays whole. `keep` must not exceed the size,
// since resize would then append zero bytes.
std::vector<uint8_t> cut(std::vector<uint8_t> bytes, std::size_t keep) {
  bytes.resize(keep);
  return bytes;
}

struct Case {
  const char* name;
  // Builds the bytes when the test runs, so each case starts from a fresh goodFile() and can
  // damage it freely.
  std::function<std::vector<uint8_t>()> make;
  // Matched as a substring of the reader's message, so it may be a part of the full text.
  const char* error;
  int objectsRead;  // TestA objects kept
};

const Case kCases[] = {
    {"truncated header", [] { return cut(goodFile().bytes(), 20); }, "truncated header: 20 bytes", 0},
    {"bad compression word",
     [] {
       File f = goodFile();
       f.compressionWord = 7;
       return f.bytes();
     },
     "compression word 7", 0},
    {"broken zlib stream",
     [] {
       File f = goodFile();
       f.compressed = true;
       std::vector<uint8_t> b = f.bytes();
       // In a compressed file the zlib stream starts at byte 32. Its two header bytes stay intact,
       // so the damage is met in the deflate data and not in the stream's header.
       for (std::size_t i = 34; i < b.size(); ++i) b[i] ^= 0x5A;
       return b;
     },
     "broken zlib stream", 0},
    {"zlib stream cut short",
     [] {
       File f = goodFile();
       f.compressed = true;
       std::vector<uint8_t> b = f.bytes();
       // A zlib stream ends in a 4-byte checksum, so dropping 6 bytes also removes the last 2
       // bytes of deflate data. Both TestA objects come out before the loss is noticed.
       return cut(b, b.size() - 6);
     },
     "the zlib stream ends early", 2},
    {"zlib header only",
     [] {
       File f = goodFile();
       f.compressed = true;
       // 32 bytes of file header and the 2 of the zlib header: the stream opens but yields no
       // data.
       return cut(f.bytes(), 34);
     },
     "the zlib stream ends early", 0},
    {"oversize string",
     [] {
       File f = goodFile();
       f.blocks()[0].objects[1] = QzWriter::Bytes();
       // Replaces the record of a1. a0 was read before it and is kept, hence the count of 1.
       f.blocks()[0].objects[1].rawString(300, std::string(300, 'n')).str("").i32(2);
       return f.bytes();
     },
     "string length 300 beyond the limit of 256 bytes", 1},
    {"object count past the end",
     [] {
       File f = goodFile();
       // The count is refused before any object is made from it, so not even the two real records
       // are kept.
       f.blocks()[0].setCount(100000);
       return f.bytes();
     },
     "class block 'TestA' announces 100000 objects", 0},
    {"count of an object's records runs out",
     [] {
       File f = goodFile();
       // One record exists where three are announced. The second would begin with a name, so the
       // data ends at that string's length.
       f.blocks()[1].setCount(3);
       return f.bytes();
     },
     "the data ends inside a string length", 2},
    {"class table count past the end",
     [] {
       File f = goodFile();
       f.tableEntry("TestA", 0x7FFFFFFF);
       return f.bytes();
     },
     "class table entry 'TestA' announces 2147483647 objects", 0},
    {"class table size past the end",
     [] {
       std::vector<uint8_t> b = goodFile().bytes();
       // These four bytes are the class table's entry count, low byte first: FF FF FF 0F is
       // 0x0FFFFFFF, or 268435455.
       b[32] = 0xFF;
       b[33] = 0xFF;
       b[34] = 0xFF;
       b[35] = 0x0F;
       return b;
     },
     "a class table of 268435455 entries", 0},
    {"array count past the end",
     [] {
       File f;
       Block& all = f.block("TestAll", 0);
       addTestAllFields(all);
       QzWriter::Bytes& o = all.object({"all"});
       // Everything up to the first array must be well formed and in the order of
       // addTestAllFields, or an earlier fault would be reported. The loop adds 16 floats for the
       // matrix and 8 for the box.
       o.i32(0).u32(0).i16(0).f32(0).i32(0).u8(0).f32(0).vec(0, 0, 0).vec(0, 0, 0).vec(0, 0, 0);
       for (int i = 0; i < 16 + 8; ++i) o.f32(0);
       // Count, then element size: 50000000 elements of 4 bytes would need 200000000 bytes, and
       // one float follows.
       o.str("t").nullRef().i32(50000000).i32(4).f32(1);
       return f.bytes();
     },
     "a QzArray of 50000000 elements runs past the end", 0},
    {"array element size",
     [] {
       File f;
       Block& all = f.block("TestAll", 0);
       addTestAllFields(all);
       QzWriter::Bytes& o = all.object({"all"});
       o.i32(0).u32(0).i16(0).f32(0).i32(0).u8(0).f32(0).vec(0, 0, 0).vec(0, 0, 0).vec(0, 0, 0);
       for (int i = 0; i < 16 + 8; ++i) o.f32(0);
       // One element of 8 bytes with two floats behind it: the data is long enough, so the element
       // size alone is at fault.
       o.str("t").nullRef().i32(1).i32(8).f32(1).f32(2);
       return f.bytes();
     },
     "elements of 8 bytes where the class's have 4", 0},
    {"unknown class",
     [] {
       File f = goodFile();
       f.blocks()[1].className = "NoSuchClass";
       return f.bytes();
     },
     "class 'NoSuchClass' is not registered", 2},
    {"field list does not match",
     [] {
       File f = goodFile();
       // Name and position stay the same and only the type differs, which shows that types are
       // compared as well as names.
       f.blocks()[1].fields[1] = {"int", "b"};
       return f.bytes();
     },
     "the field list of class 'TestC' does not match: the file has int 'b' where the class has float 'b'", 2},
    {"class index out of range",
     [] {
       File f = goodFile();
       f.blocks()[1].classIndex = 5000;
       return f.bytes();
     },
     "class block 'TestC' has class index 5000", 2},
    {"reference past the end of its block",
     [] {
       File f = goodFile();
       f.blocks()[1].objects[0] = QzWriter::Bytes();
       // The TestA block holds objects 0 and 1, so 2 is the first number past its end. The object
       // number sits in the low bits of a reference and the class index above bit 20, which makes
       // this one 0x00000002.
       f.blocks()[1].objects[0].level("c").level("c").level("c0").i32(3).f32(4).str("five").ref(0, 2);
       return f.bytes();
     },
     "reference 0x00000002 in field 'peer' of TestC 'c0' names object 2 of class index 0, whose block in this "
     "file has 2 objects",
     2},
    {"names overflow the string pool",
     [] {
       File f;
       f.compressed = true;
       Block& a = f.block("TestA", 0);
       // Equal names are not shared in the pool: 5711 copies take 1433461 bytes and leave 139, too
       // few for another 251.
       a.field("int", "a");
       // 251 bytes a name: 5711 fit in the pool's 1433600.
       for (int k = 0; k < 6000; ++k) a.object({std::string(250, 'n')}).i32(k);
       return f.bytes();
     },
     "the names of the file's objects overflow the string pool of 1433600 bytes", 5711},
    {"truncated inside a record",
     [] {
       std::vector<uint8_t> b = goodFile().bytes();
       // The record ends with the 4-byte reference `peer`, of which one byte is left.
       return cut(b, b.size() - 3);
     },
     "the data ends inside a reference", 2},
};

// Runs once for each entry of kCases, with a fresh fixture each time.
class QzCorrupt : public QzTest, public testing::WithParamInterface<Case> {};

TEST_P(QzCorrupt, IsReportedWithoutACrash) {
  const Case& c = GetParam();
  addFile("broken.qz", c.make());
  auto readers = load({"broken.qz"});
  EXPECT_TRUE(readers[0]->failed());
  EXPECT_NE(readers[0]->error().find(c.error), std::string::npos) << readers[0]->error();
  EXPECT_NE(errors_.find("QzIn - 'broken.qz' at data byte "), std::string::npos) << errors_;
  // Counts TestA alone, so the two TestAll cases expect 0 whatever became of their own object.
  EXPECT_EQ(Base<TestA>::count(), c.objectsRead);
  // The file stops loading: nothing of the TestC block after a fault before it.
  if (c.objectsRead < 2) {
    EXPECT_EQ(Base<TestC>::count(), 0);
  }
  // Loaded objects never keep a raw reference.
  for (TestC* obj : Base<TestC>::instances) EXPECT_TRUE(obj->peer == nullptr || obj->peer == Base<TestA>::instances[1]);
}

// Test names may hold only letters, digits and underscores, so "count of an object's records runs
// out" becomes count_of_an_object_s_records_runs_out. Two cases must not end up with the same
// name.
INSTANTIATE_TEST_SUITE_P(Files, QzCorrupt, testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case>& p) {
  std::string n = p.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

class QzCorruptFiles : public QzTest {};

TEST_F(QzCorruptFiles, AGoodFileAfterABrokenOneStillLoads) {
  File broken = goodFile();
  // The fault lies in the second block, so the broken file still contributes its two TestA
  // objects.
  broken.blocks()[1].className = "Nope";
  addFile("broken.qz", broken.bytes());
  File good = goodFile();
  good.compressed = true;
  addFile("good.qz", good.bytes());
  auto readers = load({"broken.qz", "good.qz"});
  EXPECT_TRUE(readers[0]->failed());
  EXPECT_FALSE(readers[1]->failed()) << readers[1]->error();
  EXPECT_EQ(Base<TestA>::count(), 4);
  ASSERT_EQ(Base<TestC>::count(), 1);
  // The good file's reference says object 1 of its own TestA block. The broken file's two objects
  // come first in the list, so that is instance 2 + 1 = 3.
  EXPECT_EQ(Base<TestC>::instances[0]->peer, Base<TestA>::instances[3]);
}

}  // namespace
