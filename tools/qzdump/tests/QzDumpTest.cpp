#include <gtest/gtest.h>

#include <sstream>

#include "console/ee/Console.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/tests/TestClasses.h"
#include "tools/qzdump/QzDump.h"
#include "tools/qzwriter/QzWriter.h"
#include "tools/scenebuild/TextureImages.h"

namespace {

class QzDumpTest : public testing::Test {
 protected:
  void SetUp() override { registerTestClasses(); }
  void TearDown() override {
    Qz::removeAllMemoryFiles();
    BaseDescriptor::clearAll(true);
  }
  std::string dump(const QzWriter::File& file, bool* ok = nullptr, std::string* error = nullptr) {
    bytes_ = file.bytes();
    Qz::addMemoryFile("d.qz", bytes_.data(), bytes_.size());
    std::ostringstream out;
    ee::ConsoleCapture quiet;
    bool result = QzDump::dump("d.qz", out, error);
    if (ok) *ok = result;
    return out.str();
  }
  std::vector<uint8_t> bytes_;
};

TEST_F(QzDumpTest, ListsClassesObjectsValuesAndReferences) {
  QzWriter::File file;
  file.compressed = true;
  QzWriter::Block& a = file.block("TestA", 4);
  a.field("int", "a");
  a.object({"a0"}).i32(10);
  QzWriter::Block& e = file.block("TestE", 6);
  e.field("int", "a").field("int", "d").field("int", "e");
  e.object({"e0"}).level("e0a").i32(1).level("e0d").i32(2).i32(3);
  QzWriter::Block& r = file.block("TestRef", 9);
  r.field("Base<T>*", "a").field("Base<T>*", "d").field("Base<T>*", "all").field("PointersArray", "list");
  r.field("Base<T>*", "painter");
  r.object({"r0"}).ref(6, 0).nullRef().ref(4, 3).refArray({makeObjectRef(4, 0)}).ref(1, 0);
  file.block("TestB", 2);
  std::string expected =
      "file 'd.qz' (zlib)\n"
      "class table: 4 entries\n"
      "  TestA 1\n"
      "  TestE 1\n"
      "  TestRef 1\n"
      "  TestB 0\n"
      "block 'TestA' class index 4, 1 objects\n"
      "  field int a\n"
      "  [0] 'a0'\n"
      "    a = 10\n"
      "block 'TestE' class index 6, 1 objects\n"
      "  field int a\n"
      "  field int d\n"
      "  field int e\n"
      "  [0] 'e0d' (levels: 'e0' 'e0a' 'e0d')\n"
      "    a = 1\n"
      "    d = 2\n"
      "    e = 3\n"
      "block 'TestRef' class index 9, 1 objects\n"
      "  field Base<T>* a\n"
      "  field Base<T>* d\n"
      "  field Base<T>* all\n"
      "  field PointersArray list\n"
      "  field Base<T>* painter\n"
      "  [0] 'r0'\n"
      "    a = -> 6:0 TestE 'e0d'\n"
      "    d = null\n"
      "    all = -> 4:3 (past the end of 'TestA')\n"
      "    list = 1 references\n"
      "      -> 4:0 TestA 'a0'\n"
      "    painter = -> 1:0 (no block with that class index)\n"
      "block 'TestB' class index 2, 0 objects\n";
  bool ok = false;
  EXPECT_EQ(dump(file, &ok), expected);
  EXPECT_TRUE(ok);
}

TEST_F(QzDumpTest, ValuesOfEveryKind) {
  QzWriter::File file;
  QzWriter::Block& b = file.block("TestAll", 0);
  b.field("int", "i").field("unsigned int", "u").field("short", "s").field("float", "f");
  b.field("bool", "b").field("unsigned char", "c").field("Math::Angle", "angle");
  b.field("Math::Vector3", "v3").field("Math::Vector4", "v4").field("Math::Quaternion", "q");
  b.field("Math::Matrix4", "m").field("Math::Box", "box").field("char*", "text").field("Base<T>*", "self");
  b.field("QzArray", "floats").field("QzArray", "points").field("QzStaticArray", "fixed");
  b.field("PointersArray", "others").field("QzStaticArray<QzArray<Math::Vector2> >", "uvs");
  QzWriter::Bytes& o = b.object({"x"});
  o.i32(-5).u32(4000000000u).i16(-2).f32(0.5f).i32(2).u8(255).f32(1.5f).vec(1, 2, 3).vec(1, 2, 3, 4);
  o.vec(0, 0, 0, 1);
  for (int k = 0; k < 16; ++k) o.f32(static_cast<float>(k));
  o.vec(0, 0, 0).vec(1, 1, 1);
  o.str("a \"q\"\n").nullRef().floatArray({1, 2}).i32(0).i32(16).intArray({}).refArray({});
  o.i32(1).i32(1).i32(16).floats({0.5f, 0.25f, 0, 0});
  std::string text = dump(file);
  for (const char* line : {"    i = -5\n", "    u = 4000000000\n", "    s = -2\n", "    f = 0.5\n",
                           "    b = true (2)\n", "    c = 255\n", "    angle = 1.5\n", "    v3 = (1, 2, 3, 0)\n",
                           "    m = (0, 1, 2, 3) (4, 5, 6, 7) (8, 9, 10, 11) (12, 13, 14, 15)\n",
                           "    box = { INVALID BBOX }\n", "    text = \"a \\\"q\\\"\\x0A\"\n", "    self = null\n",
                           "    floats = 2 x 4 bytes [1, 2]\n", "    points = []\n",
                           "    uvs = 1 arrays [1 x 16 bytes [(0.5, 0.25, 0, 0)]]\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

TEST_F(QzDumpTest, TextureLevels) {
  scenebuild::SceneFile file;
  scenebuild::addImageTexture(file, scenebuild::gradientImage());
  scenebuild::SwapFile swap;
  swap.add(std::vector<uint8_t>(100));
  scenebuild::addImageTexture(file, scenebuild::checkerImage(), &swap);
  bool ok = false;
  std::string text = dump(file.file(), &ok);
  EXPECT_TRUE(ok) << text;
  for (const char* line : {"    image[1] = 128x32 gsOffset 256 tbw 2 qwc 1024\n",
                           "    image[0] = 64x64 gsOffset 0 tbw 2 qwc 256 swappable at 128\n",
                           "    image[9] = 0x0 gsOffset 0 tbw 0 qwc 0\n", "    clut = -> 1:0 CLUT 'checker_clut'\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

TEST_F(QzDumpTest, BrokenFilesStopWithTheFault) {
  QzWriter::File unknown;
  unknown.block("NoSuchClass", 0).object({"n"});
  std::string error;
  bool ok = true;
  std::string text = dump(unknown, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("class 'NoSuchClass' is not registered"), std::string::npos) << error;
  EXPECT_NE(text.find("error: "), std::string::npos);

  QzWriter::File cut;
  QzWriter::Block& a = cut.block("TestA", 0);
  a.field("int", "a");
  a.object({"a0"}).i32(1);
  a.object({"a1"});  // no value
  text = dump(cut, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("the data ends inside"), std::string::npos) << error;
  EXPECT_NE(text.find("    a = 1\n"), std::string::npos) << text;
}

TEST_F(QzDumpTest, ACorruptFileGetsTheReadersVerdictAndMessage) {
  auto indexed = [](int32_t index) {
    QzWriter::File f;
    f.block("TestA", index).field("int", "a").object({"a0"}).i32(1);
    return f;
  };
  QzWriter::File wrongField;
  wrongField.block("TestA", 0).field("float", "a").object({"a0"}).f32(1);
  QzWriter::File badRef;
  QzWriter::Block& r = badRef.block("TestRef", 0);
  r.field("Base<T>*", "a").field("Base<T>*", "d").field("Base<T>*", "all").field("PointersArray", "list");
  r.field("Base<T>*", "painter");
  r.object({"r0"}).ref(1, 5).nullRef().nullRef().refArray({}).nullRef();
  badRef.block("TestA", 1).field("int", "a").object({"a0"}).i32(1);
  const struct {
    const char* what;
    QzWriter::File file;
    const char* fault;
  } cases[] = {
      {"class index past 2047", indexed(5000), "class index 5000, outside 0 to 2047"},
      {"negative class index", indexed(-2), "class index -2"},
      {"field list of another class", wrongField, "does not match"},
      {"reference past its block", badRef, "names object 5 of class index 1"},
  };
  for (const auto& c : cases) {
    bool ok = true;
    std::string error;
    std::string text = dump(c.file, &ok, &error);
    EXPECT_FALSE(ok) << c.what << "\n" << text;
    EXPECT_NE(error.find(c.fault), std::string::npos) << c.what << ": " << error;
    // The reader itself, loading the same bytes, says the same.
    Qz::addMemoryFile("r.qz", bytes_.data(), bytes_.size());
    std::string readerError;
    {
      ee::ConsoleCapture quiet;
      QzIn in;
      in.open("r.qz");
      BaseDescriptor::reserveAll();
      in.load();
      readerError = in.error().c_str();
    }
    BaseDescriptor::clearAll(true);
    EXPECT_EQ(error, readerError) << c.what;
    EXPECT_NE(text.find("error: " + readerError + "\n"), std::string::npos) << c.what << "\n" << text;
  }
}

}  // namespace
