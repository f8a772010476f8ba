/*
 * Checks what QzDump::dump lists and reports, on files composed in memory by QzWriter or by the
 * scene builder. A test writes blocks, fields and values in file order, dumps the bytes as a
 * memory file and compares the whole listing, chosen lines or the error text. Two tests draw their
 * input from the class registry and the scene list, so new classes and scenes are covered without
 * a new test. The fixture registers the test classes first, and afterwards removes the memory
 * files and clears the descriptors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/tests/TestClasses.h"
#include "tools/qzdump/QzDump.h"
#include "tools/qzwriter/QzWriter.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/scenebuild/TextureImages.h"

namespace {

class QzDumpTest : public testing::Test {
 protected:
  void SetUp() override { registerTestClasses(); }
  void TearDown() override {
    Qz::removeAllMemoryFiles();
    BaseDescriptor::clearAll(true);
  }
  // Dumps the file under the fixed name "d.qz", which therefore heads the listing. Both out
  // parameters may be left out; a null error is passed on, as QzDump::dump checks it before
  // writing.
  std::string dump(const QzWriter::File& file, bool* ok = nullptr, std::string* error = nullptr) {
    // The bytes are kept in the fixture, so they outlive this call and a test can load the very
    // same ones again.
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
  // This is what makes the first line of the listing end in "(zlib)" instead of "(stored)".
  file.compressed = true;
  QzWriter::Block& a = file.block("TestA", 4);
  a.field("int", "a");
  a.object({"a0"}).i32(10);
  QzWriter::Block& e = file.block("TestE", 6);
  e.field("int", "a").field("int", "d").field("int", "e");
  // Level names stand between the values in the file, each before the values of its level. The
  // listing gathers them and uses the last one, 'e0d', as the object's name.
  e.object({"e0"}).level("e0a").i32(1).level("e0d").i32(2).i32(3);
  QzWriter::Block& r = file.block("TestRef", 9);
  r.field("Base<T>*", "a").field("Base<T>*", "d").field("Base<T>*", "all").field("PointersArray", "list");
  r.field("Base<T>*", "painter");
  // One reference of each sort: found, null, index 3 in a block of one object, an array of one,
  // and a class index without a block.
  r.object({"r0"}).ref(6, 0).nullRef().ref(4, 3).refArray({makeObjectRef(4, 0)}).ref(1, 0);
  // A block without fields or objects must still appear in the class table and among the blocks,
  // with count 0.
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
  // It starts as false, so the check below proves that the dump set it. Success is expected
  // although two of the references have no target to name.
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
  // The values carry no types of their own here, so they must follow the order of the fields
  // above. Some are picked to show their reading: 4000000000 does not fit a signed int, and the
  // bool 2 must be listed as true with its raw value.
  o.i32(-5).u32(4000000000u).i16(-2).f32(0.5f).i32(2).u8(255).f32(1.5f).vec(1, 2, 3).vec(1, 2, 3, 4);
  o.vec(0, 0, 0, 1);
  // Sixteen different elements, so that a swapped row or column would show in the listing.
  for (int k = 0; k < 16; ++k) o.f32(static_cast<float>(k));
  o.vec(0, 0, 0).vec(1, 1, 1);
  // The quote and the newline test the escaping of text. The pair 0 and 16 is an array of no
  // elements, 16 bytes each.
  o.str("a \"q\"\n").nullRef().floatArray({1, 2}).i32(0).i32(16).intArray({}).refArray({});
  // One array, holding one element of 16 bytes: the four floats fill it, but only the first two
  // are listed, as the 2D vector.
  o.i32(1).i32(1).i32(16).floats({0.5f, 0.25f, 0, 0});
  std::string text = dump(file);
  // The newline at the end of each wanted line matters: without it "i = -5" would also match "i =
  // -50".
  for (const char* line : {"    i = -5\n", "    u = 4000000000\n", "    s = -2\n", "    f = 0.5\n",
                           "    b = true (2)\n", "    c = 255\n", "    angle = 1.5\n", "    v3 = (1, 2, 3, 0)\n",
                           "    m = (0, 1, 2, 3) (4, 5, 6, 7) (8, 9, 10, 11) (12, 13, 14, 15)\n",
                           "    box = { INVALID BBOX }\n", "    text = \"a \\\"q\\\"\\x0A\"\n", "    self = null\n",
                           "    floats = 2 x 4 bytes [1, 2]\n", "    points = []\n",
                           // The elements as their class has them: 2D vectors in 16 bytes each, and
                           // the ints an empty array in the file leaves in place.
                           "    uvs = 1 arrays [1 x 16 bytes [(0.5, 0.25)]]\n", "    fixed = 3 x 4 bytes [1, 2, 3]\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

TEST_F(QzDumpTest, TextureLevels) {
  scenebuild::SceneFile file;
  scenebuild::addImageTexture(file, scenebuild::gradientImage());
  scenebuild::SwapFile swap;
  // Filling the swap file with 100 bytes first keeps the checker image from starting at 0, so that
  // the listed position, 128, is a telling one.
  swap.add(std::vector<uint8_t>(100));
  scenebuild::addImageTexture(file, scenebuild::checkerImage(), &swap);
  bool ok = false;
  std::string text = dump(file.file(), &ok);
  EXPECT_TRUE(ok) << text;
  // The lines come from both textures; image[9] shows how a level without an image is listed.
  for (const char* line : {"    image[1] = 128x32 gsOffset 256 tbw 2 qwc 1024\n",
                           "    image[0] = 64x64 gsOffset 0 tbw 2 qwc 256 swappable at 128\n",
                           "    image[9] = 0x0 gsOffset 0 tbw 0 qwc 0\n", "    clut = -> 1:0 CLUT 'checker_clut'\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
}

// A record's level: "(" its bases' levels, its own field count ")".
struct Shape {
  std::vector<Shape> bases;
  int fields = 0;
};

// Reads one level from its "(", where `at` must stand, and leaves `at` just past the matching ")".
// "((1)2)" gives a shape with 2 fields of its own and one base with 1 field.
Shape parseShape(const std::string& text, std::size_t& at) {
  Shape shape;
  ++at;  // "("
  while (text[at] == '(') shape.bases.push_back(parseShape(text, at));
  while (text[at] >= '0' && text[at] <= '9') shape.fields = shape.fields * 10 + (text[at++] - '0');
  ++at;  // ")"
  return shape;
}

// The value of each field type that holds nothing: zeros, empty strings and
// arrays, null references. False for a type it does not know.
bool writeEmpty(QzWriter::Bytes& o, const std::string& type) {
  // These are sizes in the file, not in memory: a bool takes four bytes there.
  static const std::map<std::string, int> zeroBytes = {
      {"int", 4}, {"unsigned int", 4}, {"float", 4}, {"Math::Angle", 4}, {"bool", 4}, {"short", 2},
      {"unsigned char", 1}, {"Math::Vector3", 16}, {"Math::Vector4", 16}, {"Math::Quaternion", 16},
      {"Math::Matrix4", 64}, {"Math::Box", 32}, {"ImageTexture::Image", 24},
      // A count and an element size.
      {"QzArray", 8}, {"QzStaticArray", 8},
      // A count.
      {"PointersArray", 4}, {"QzStaticArray<QzArray<Math::Vector2> >", 4}, {"DrawTriMesh::DrawDataList", 4},
      {"DeformTriMesh::DeformMeshDeltaLists", 4}, {"MorphTriMesh::TargetList", 4},
      {"Array<Sceno::GridCell::LineData>", 4}};
  if (type == "char*") {
    // Strings and references have writers of their own. Zero bytes would not do for a null
    // reference, since the dump takes only negative ones as null.
    o.str("");
  } else if (type == "Base<T>*") {
    o.nullRef();
  } else if (auto it = zeroBytes.find(type); it != zeroBytes.end()) {
    o.raw(std::vector<uint8_t>(std::size_t(it->second), 0));
  } else {
    // The caller turns this into a test failure that names the type, so a new field type has to be
    // added above.
    return false;
  }
  return true;
}

// Writes a level's name, then its bases, then its own fields. `at` is shared by the whole
// recursion and walks the block's flat field list: for "((1)2)" that is name, name, field 0,
// fields 1 and 2.
void writeLevel(QzWriter::Bytes& o, const Shape& shape, const std::vector<QzWriter::Field>& fields, std::size_t& at,
                const std::string& name) {
  o.level(name);
  for (const Shape& base : shape.bases) writeLevel(o, base, fields, at, name);
  for (int k = 0; k < shape.fields; ++k, ++at) EXPECT_TRUE(writeEmpty(o, fields[at].type)) << fields[at].type;
}

// Every registered class, one object each, lists completely and as the reader
// accepts it: each field type has its listing.
TEST_F(QzDumpTest, OneObjectOfEveryRegisteredClass) {
  QzWriter::File file;
  int index = 0;
  std::vector<std::string> names;
  for (BaseDescriptor* d : BaseDescriptor::registry()) {
    QzWriter::Block& b = file.block(d->name, index++);
    // The callback is a plain function with a context pointer, so the block is passed through as
    // void*.
    d->fieldList([](void* block, const char* type, const char* name) {
      static_cast<QzWriter::Block*>(block)->field(type, name);
    }, &b);
    rt::string text;
    d->shape(text);
    std::string shape(text.c_str());
    // Two separate positions: `at` counts characters of the shape text, `field` counts entries of
    // the field list.
    std::size_t at = 0, field = 0;
    // All levels of the object get this one name, so the last level's name, which the listing
    // shows, is known whatever the number of bases.
    std::string name = std::string("one") + d->name;
    // The object is started without a name because writeLevel writes the first level's name
    // itself.
    writeLevel(b.object({}), parseShape(shape, at), b.fields, field, name);
    names.push_back(name);
  }
  bool ok = false;
  std::string error;
  std::string text = dump(file, &ok, &error);
  EXPECT_TRUE(ok) << error;
  for (const std::string& name : names) EXPECT_NE(text.find("  [0] '" + name + "'"), std::string::npos) << name;
  // Among them the classes of the types of their own.
  for (const char* name : {"DrawTriMesh", "DeformTriMesh", "MorphTriMesh", "Sceno::GridCell", "ImageTexture"})
    EXPECT_NE(std::find(names.begin(), names.end(), std::string("one") + name), names.end()) << name;
  // Even when empty, these types list their counts in a format of their own.
  for (const char* line : {"    drawDataList = 0 batches, 0 qwords, 0 triangles, 0 vertices []\n",
                           "    targets = 0 lists, 0 items, 0 records []\n", "    lines = 0 lines []\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

// Every scene of the builder lists completely: each object the class table
// announces, with the fields of its class.
TEST_F(QzDumpTest, EveryBuilderSceneListsCompletely) {
  for (const scenebuild::Scene& scene : scenebuild::scenes()) {
    SCOPED_TRACE(scene.name);
    bytes_ = scenebuild::buildScene(scene);
    Qz::addMemoryFile("s.qz", bytes_.data(), bytes_.size());
    std::ostringstream out;
    std::string error;
    bool ok;
    {
      ee::ConsoleCapture quiet;
      ok = QzDump::dump("s.qz", out, &error);
    }
    // The next scene uses the same name, so this one is taken away first.
    Qz::removeMemoryFile("s.qz");
    EXPECT_TRUE(ok) << error;
    const std::string text = out.str();
    std::istringstream lines(text);
    std::string line;
    // The two sums come from different parts of the listing: the counts in the class table, and
    // the "  [" lines that open each object. They agree only if no object was dropped.
    int announced = 0, listed = 0;
    bool table = false;
    while (std::getline(lines, line)) {
      // Table lines have no mark of their own, so a flag tells them apart from this heading to the
      // first block. The count is what follows the last space: "  TestA 1" adds 1.
      if (line.rfind("class table:", 0) == 0) table = true;
      else if (line.rfind("block ", 0) == 0) table = false;
      else if (table) announced += std::stoi(line.substr(line.rfind(' ') + 1));
      else if (line.rfind("  [", 0) == 0) ++listed;
    }
    // Without this an empty listing would pass, as 0 equals 0.
    EXPECT_GT(listed, 0);
    EXPECT_EQ(listed, announced);
  }
}

TEST_F(QzDumpTest, BrokenFilesStopWithTheFault) {
  QzWriter::File unknown;
  unknown.block("NoSuchClass", 0).object({"n"});
  std::string error;
  // Starting from true, only the dump can make the check for false succeed.
  bool ok = true;
  std::string text = dump(unknown, &ok, &error);
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find("class 'NoSuchClass' is not registered"), std::string::npos) << error;
  EXPECT_NE(text.find("error: "), std::string::npos);

  // The second object has its name but no value, so the data ends in the middle of it. The first
  // object, read before the fault, must stay in the listing.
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
  // The class index and layout are in order, but TestA's field "a" is an int, so the field list is
  // refused.
  QzWriter::File wrongField;
  wrongField.block("TestA", 0).field("float", "a").object({"a0"}).f32(1);
  // The reference names object 5 of a block that comes later and holds just one object. The other
  // four fields are written empty, to leave this as the sole fault.
  QzWriter::File badRef;
  QzWriter::Block& r = badRef.block("TestRef", 0);
  r.field("Base<T>*", "a").field("Base<T>*", "d").field("Base<T>*", "all").field("PointersArray", "list");
  r.field("Base<T>*", "painter");
  r.object({"r0"}).ref(1, 5).nullRef().nullRef().refArray({}).nullRef();
  badRef.block("TestA", 1).field("int", "a").object({"a0"}).i32(1);
  // Each fault is only a part of the message; the full text is compared with the reader's own
  // further down.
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
      // The steps and their order are those of QzDump::dump: open, reserve, load, and the
      // descriptors cleared once the reader is gone.
      QzIn in;
      in.open("r.qz");
      BaseDescriptor::reserveAll();
      in.load();
      readerError = in.error().c_str();
    }
    BaseDescriptor::clearAll(true);
    // The two loads use different names, "d.qz" and "r.qz", so this holds only while the message
    // leaves the file name out.
    EXPECT_EQ(error, readerError) << c.what;
    EXPECT_NE(text.find("error: " + readerError + "\n"), std::string::npos) << c.what << "\n" << text;
  }
}

}  // namespace
