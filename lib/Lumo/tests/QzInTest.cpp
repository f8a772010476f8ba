/*
 * Builds QZ files in memory, loads them through the reader and compares the resulting objects with
 * what was written. The record writers and checkers at the top serve the round-trip tests, which
 * run once stored and once compressed. The other tests cover one rule each: the order of levels
 * and fields, references within and between blocks, class groups, buffer boundaries, progress
 * reports and initialisation. A load opens the files, reserves room for the objects and then reads
 * them; references can be compared after that, and initAll comes last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/SimplePainter.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/scene/Static.h"
#include "lib/Lumo/tests/QzTestSupport.h"
#include "tools/scenebuild/MeshWriters.h"

// Lists the fields of TestAll in the order in which every record must write its values. It stands
// outside the unnamed namespace because the corruption and corpus tests call it too.
void addTestAllFields(QzWriter::Block& block) {
  block.field("int", "i").field("unsigned int", "u").field("short", "s").field("float", "f");
  block.field("bool", "b").field("unsigned char", "c").field("Math::Angle", "angle");
  block.field("Math::Vector3", "v3").field("Math::Vector4", "v4");
  block.field("Math::Quaternion", "q");
  block.field("Math::Matrix4", "m");
  block.field("Math::Box", "box");
  block.field("char*", "text").field("Base<T>*", "self").field("QzArray", "floats");
  block.field("QzArray", "points").field("QzStaticArray", "fixed").field("PointersArray", "others");
  block.field("QzStaticArray<QzArray<Math::Vector2> >", "uvs");
}

namespace {

// The record of a TestAll whose values derive from k; `self` and `others`
// reference objects of class index `index`.
void writeTestAll(QzWriter::Block& block, int index, int k, const std::string& name, bool emptyFloats = false) {
  QzWriter::Bytes& o = block.object({name});
  // The values are chosen to expose a wrong type: 0xF0000000 turns negative if read as signed, and
  // the short is negative for k above 0.
  o.i32(-1000 - k).u32(0xF0000000u + k).i16(static_cast<int16_t>(-k)).f32(k * 0.5f);
  // A bool is stored as a 4-byte integer. Writing 2 instead of 1 checks that any such value
  // becomes true; k = 3 gives false. 200 + k does not fit a signed char.
  o.i32(k % 3 == 0 ? 0 : 2).u8(static_cast<uint8_t>(200 + k)).f32(0.125f * k);
  // A Vector3 also takes four floats in the file, and the 99 is its fourth.
  o.vec(1.f * k, 2, 3, 99).vec(4, 5, 6, 7.f * k);
  o.vec(0, 0, 0, 1);
  // Element 12 carries k, while 0, 5, 10 and 15 form the diagonal of ones.
  for (int e = 0; e < 16; ++e) o.f32(e == 12 ? 10.f * k : (e % 5 == 0 ? 1.f : 0.f));
  // The box is two corners of three floats, each followed by a 4-byte integer that fills it up to
  // 16 bytes.
  o.floats({-1, -2, -3}).u32(1).floats({4, 5, 6}).u32(0);
  o.str("text " + std::to_string(k));
  o.ref(index, 0);
  if (emptyFloats)
    o.floatArray({});
  else
    o.floatArray({1.f * k, 2.f * k});
  // Two elements of 16 bytes each: a Vector3 keeps its fourth float inside arrays as well.
  o.i32(2).i32(16).vec(1, 1, 1, 1).vec(2, 2, 2, 2);
  o.intArray({10 + k, 20 + k});
  // Puts the second object before the first, with a null between them, so that a list filled in
  // the wrong order is noticed.
  o.refArray({makeObjectRef(index, 1), -1, makeObjectRef(index, 0)});
  o.i32(2);
  // One Vector2 stored in 16 bytes. The values 123 and 456 fill the space after x and y and must
  // not turn up as another element.
  o.i32(1).i32(16).f32(0.5f).f32(0.75f).f32(123).f32(456);
  // The second inner array is empty but still carries its element size.
  o.i32(0).i32(16);
}

// `first` and `second` are objects 0 and 1 of the block, whichever object `t` is, because each
// record refers to the same two.
void checkTestAll(const TestAll* t, int k, const TestAll* first, const TestAll* second) {
  SCOPED_TRACE(k);
  EXPECT_EQ(t->i, -1000 - k);
  EXPECT_EQ(t->u, 0xF0000000u + k);
  EXPECT_EQ(t->s, -k);
  EXPECT_EQ(t->f, k * 0.5f);
  EXPECT_EQ(t->b, k % 3 != 0);  // 2 reads as true
  EXPECT_EQ(t->c, 200 + k);
  EXPECT_EQ(t->angle.radians, 0.125f * k);
  EXPECT_EQ(t->v3, Math::Vector3(1.f * k, 2, 3));
  // Comparing Vector3 values leaves out the fourth float, so it needs a check of its own.
  EXPECT_EQ(t->v3.w, 99.0f);
  EXPECT_EQ(t->v4.w, 7.f * k);
  EXPECT_EQ(t->q.w, 1.0f);
  EXPECT_EQ(t->m.m[12], 10.f * k);
  EXPECT_EQ(t->m.m[5], 1.0f);
  EXPECT_TRUE(t->box.isValid());
  EXPECT_EQ(t->box.min.z, -3.0f);
  EXPECT_EQ(t->box.max.x, 4.0f);
  EXPECT_STREQ(t->text, ("text " + std::to_string(k)).c_str());
  EXPECT_EQ(t->self, first);
  ASSERT_EQ(t->floats.size(), 2);
  EXPECT_EQ(t->floats[1], 2.f * k);
  ASSERT_EQ(t->points.size(), 2);
  EXPECT_EQ(t->points[1], Math::Vector3(2, 2, 2));
  // A static array larger than the file's count keeps its size.
  ASSERT_EQ(t->fixed.size, 3);
  EXPECT_EQ(t->fixed.data[0], 10 + k);
  EXPECT_EQ(t->fixed.data[1], 20 + k);
  // The file gave two values, so the third is the one the object held before loading.
  EXPECT_EQ(t->fixed.data[2], 3);
  ASSERT_EQ(t->others.size(), 3);
  EXPECT_EQ(t->others[0], second);
  EXPECT_EQ(t->others[1], nullptr);
  EXPECT_EQ(t->others[2], first);
  ASSERT_EQ(t->uvs.size, 2);
  ASSERT_EQ(t->uvs.data[0].size(), 1);
  EXPECT_EQ(t->uvs.data[0][0].x, 0.5f);
  EXPECT_EQ(t->uvs.data[0][0].y, 0.75f);
  EXPECT_EQ(t->uvs.data[1].size(), 0);
}

class QzRoundTrip : public QzTest, public testing::WithParamInterface<bool> {};

TEST_P(QzRoundTrip, EveryFieldTypeAndArrayEncoding) {
  QzWriter::File file;
  file.compressed = GetParam();
  // Class index 3 for the only block of the file shows that the index is not the block's position.
  QzWriter::Block& block = file.block("TestAll", 3);
  addTestAllFields(block);
  writeTestAll(block, 3, 1, "one");
  writeTestAll(block, 3, 2, "two");
  // Written without floats, so it cannot go through checkTestAll, which expects two of them.
  writeTestAll(block, 3, 3, "three", true);
  addFile("all.qz", file.bytes());
  auto readers = load({"all.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error() << errors_;
  ASSERT_EQ(Base<TestAll>::count(), 3);
  // An array with count 0 keeps what it held.
  const TestAll* three = Base<TestAll>::instances[2];
  ASSERT_EQ(three->floats.size(), 1);
  EXPECT_EQ(three->floats[0], 9.0f);
  EXPECT_EQ(three->i, -1003);
  const TestAll* one = Base<TestAll>::instances[0];
  const TestAll* two = Base<TestAll>::instances[1];
  checkTestAll(one, 1, one, two);
  checkTestAll(two, 2, one, two);
  // The reader finds out from the file whether it is compressed; nobody tells it.
  EXPECT_EQ(readers[0]->compressed(), GetParam());
}

TEST_P(QzRoundTrip, ValuesStraddleTheBufferBoundaries) {
  // Records of varying length over several 4096-byte buffers: every value
  // crosses a boundary somewhere.
  QzWriter::File file;
  file.compressed = GetParam();
  QzWriter::Block& block = file.block("TestC", 0);
  block.field("int", "a").field("float", "b").field("char*", "c").field("Base<T>*", "peer");
  // The string length runs from 0 to 36 and starts over, so records shift against the 4096-byte
  // buffers. Each object refers to the next and the last to the first, which means that nearly
  // every reference is read before its target exists.
  const int n = 700;
  for (int k = 0; k < n; ++k)
    block.object({"c", "b", "obj" + std::to_string(k)})
        .i32(k * 7)
        .f32(k + 0.5f)
        .str(std::string(k % 37, 'x'))
        .ref(0, (k + 1) % n);
  std::vector<uint8_t> bytes = file.bytes();
  // Asked of the stored file alone, because compression may shrink these repetitive records below
  // the limit.
  if (!GetParam()) {
    ASSERT_GT(bytes.size(), 4u * 4096u);
  }
  addFile("many.qz", bytes);
  auto readers = load({"many.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error() << errors_;
  ASSERT_EQ(Base<TestC>::count(), n);
  for (int k = 0; k < n; ++k) {
    const TestC* c = Base<TestC>::instances[k];
    ASSERT_EQ(c->a, k * 7);
    ASSERT_EQ(c->b, k + 0.5f);
    ASSERT_EQ(std::strlen(c->c), static_cast<std::size_t>(k % 37));
    ASSERT_STREQ(c->getName(), ("obj" + std::to_string(k)).c_str());
    ASSERT_EQ(c->peer, Base<TestC>::instances[(k + 1) % n]);
  }
}

// The parameter is used for File::compressed: false stores the data as it is, true passes it
// through zlib.
INSTANTIATE_TEST_SUITE_P(StoredAndZlib, QzRoundTrip, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "zlib" : "stored"; });

// Fixture for the tests without a parameter. The underscore keeps its name apart from the class
// QzIn, which the tests use by name.
class QzIn_ : public QzTest {};

TEST_F(QzIn_, ChainOfThreeLevelsReadsBasesFirst) {
  QzWriter::File file;
  QzWriter::Block& block = file.block("TestC", 0);
  block.field("int", "a").field("float", "b").field("char*", "c").field("Base<T>*", "peer");
  // Names come first, from the object's own class down to the root. The fields follow in the
  // opposite order: 5 belongs to TestA, 1.5 to TestB, and the string and reference to TestC.
  block.object({"cLevel", "bLevel", "root"}).i32(5).f32(1.5f).str("").nullRef();
  addFile("chain.qz", file.bytes());
  auto readers = load({"chain.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error() << errors_;
  ASSERT_EQ(Base<TestC>::count(), 1);
  TestC* c = Base<TestC>::instances[0];
  EXPECT_STREQ(c->getName(), "root");  // the root level's name is read last
  EXPECT_EQ(c->a, 5);
  EXPECT_EQ(c->b, 1.5f);
  EXPECT_STREQ(c->c, "");
  EXPECT_EQ(c->peer, nullptr);
  // Derived objects are only in the groups of their ancestors.
  EXPECT_EQ(Base<TestA>::count(), 0);
  EXPECT_EQ(Base<TestA>::find("root"), nullptr);
  // Tries a pattern with a wildcard and a plain name, since both have to search the groups of
  // derived classes.
  for (Array<TestA*>* found : {&Base<TestA>::findMatchingWithGroups("r*t"), &Base<TestA>::findMatchingWithGroups("root")}) {
    ASSERT_EQ(found->size(), 1);
    EXPECT_EQ((*found)[0], static_cast<TestA*>(c));
  }
  EXPECT_EQ(Base<TestB>::findMatchingWithGroups("root").size(), 1);
  // The same search without groups finds nothing, as the object is not a TestA instance itself.
  EXPECT_EQ(Base<TestA>::findMatching("root").size(), 0);
}

TEST_F(QzIn_, ReferencesWithinAcrossAndThroughGroups) {
  QzWriter::File file;
  // The class indices in this file follow neither the order of the blocks nor any other pattern,
  // so a reader that mixed up index and position would link the wrong objects.
  QzWriter::Block& a = file.block("TestA", 4);
  a.field("int", "a");
  a.object({"a0"}).i32(10);
  a.object({"a1"}).i32(11);
  QzWriter::Block& refs = file.block("TestRef", 9);
  refs.field("Base<T>*", "a").field("Base<T>*", "d").field("Base<T>*", "all").field("PointersArray", "list");
  refs.field("Base<T>*", "painter");
  // Forward references into blocks that come later in the file.
  refs.object({"r0"}).ref(4, 1).ref(6, 0).ref(2, 0).refArray({makeObjectRef(4, 0), makeObjectRef(6, 1),
                                                              makeObjectRef(5, 0), -1})
      .ref(7, 0);
  refs.object({"r1"}).ref(5, 0).nullRef().nullRef().refArray({}).ref(8, 0);
  QzWriter::Block& e = file.block("TestE", 6);
  e.field("int", "a").field("int", "d").field("int", "e");
  // Two bases: each base level comes with its own name and fields.
  e.object({"e0"}).level("e0a").i32(1).level("e0d").i32(2).i32(3);
  e.object({"e1"}).level("e1a").i32(4).level("e1d").i32(5).i32(6);
  QzWriter::Block& c = file.block("TestC", 5);
  c.field("int", "a").field("float", "b").field("char*", "c").field("Base<T>*", "peer");
  c.object({"c0", "c0", "c0"}).i32(7).f32(0).str("x").ref(6, 1);
  QzWriter::Block& all = file.block("TestAll", 2);
  addTestAllFields(all);
  writeTestAll(all, 2, 0, "all0");
  writeTestAll(all, 2, 1, "all1");
  // Class index 7 is the coplanar painter and 8 the simple one. The coplanar class is one level
  // deeper, so its record has a third name and an integer of its own at the end.
  for (int k = 0; k < 2; ++k) {
    QzWriter::Block& b = file.block(k == 0 ? "CoplanarSimplePainter" : "SimplePainter", 7 + k);
    for (const QzWriter::Field& f : k == 0 ? scenebuild::coplanarSimplePainterFields() : scenebuild::simplePainterFields())
      b.field(f.type, f.name);
    if (k == 0)
      b.object({"cop", "simple", "painter"}).nullRef().nullRef().i32(1);
    else
      b.object({"sp", "sp"}).nullRef().nullRef();
  }
  addFile("refs.qz", file.bytes());
  auto readers = load({"refs.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error() << errors_;

  TestRef* r0 = Base<TestRef>::find("r0");
  TestRef* r1 = Base<TestRef>::find("r1");
  ASSERT_TRUE(r0 && r1);
  TestE* e1 = Base<TestE>::instances[1];
  TestC* c0 = Base<TestC>::instances[0];
  EXPECT_EQ(r0->a, Base<TestA>::find("a1"));
  // TestE has two bases, so its TestD part may lie at another address than the object. The reader
  // has to adjust the pointer just as the cast does here.
  EXPECT_EQ(r0->d, static_cast<TestD*>(Base<TestE>::instances[0]));  // TestE through the TestD group
  EXPECT_EQ(r0->all, Base<TestAll>::instances[0]);
  ASSERT_EQ(r0->list.size(), 4);
  EXPECT_EQ(r0->list[0], Base<TestA>::find("a0"));
  EXPECT_EQ(r0->list[1], static_cast<TestA*>(e1));
  EXPECT_EQ(r0->list[2], static_cast<TestA*>(c0));
  EXPECT_EQ(r0->list[3], nullptr);
  EXPECT_EQ(r1->a, static_cast<TestA*>(c0));  // TestC through the TestA group
  EXPECT_EQ(r1->d, nullptr);
  CoplanarSimplePainter* cop = Base<CoplanarSimplePainter>::find("painter");
  ASSERT_NE(cop, nullptr);
  EXPECT_EQ(r0->painter, static_cast<Painter*>(cop));
  EXPECT_EQ(r1->painter, static_cast<Painter*>(Base<SimplePainter>::find("sp")));
  // c0 points at a TestE through a field that holds a TestA, this time from one derived object to
  // another.
  EXPECT_EQ(c0->peer, static_cast<TestA*>(e1));
  // A coplanar painter is in both ancestors' groups, never in their instances.
  EXPECT_EQ(Base<Painter>::find("painter"), nullptr);
  EXPECT_EQ(Base<SimplePainter>::findMatchingWithGroups("painter").size(), 1);
  // Finds "painter" and "sp", which come from two different derived classes.
  EXPECT_EQ(Base<Painter>::findMatchingWithGroups("*p*").size(), 2);
  // A TestE joins the groups of both of its bases.
  // Its name is the one read last: the second base's level.
  EXPECT_STREQ(e1->getName(), "e1d");
  // The pattern matches e0d and e1d, and not c0, which is in the TestA group as well.
  EXPECT_EQ(Base<TestA>::findMatchingWithGroups("e?d").size(), 2);
  EXPECT_EQ(Base<TestD>::findMatchingWithGroups("e[0-1]d").size(), 2);
}

TEST_F(QzIn_, TwoFilesCountPositionsPerFile) {
  std::string names[2] = {"first.qz", "second.qz"};
  for (int f = 0; f < 2; ++f) {
    QzWriter::File file;
    file.compressed = f == 1;
    // The second file uses other class indices.
    int aIndex = f == 0 ? 0 : 3, cIndex = f == 0 ? 1 : 0, refIndex = f == 0 ? 2 : 1;
    QzWriter::Block& a = file.block("TestA", aIndex);
    a.field("int", "a");
    for (int k = 0; k < 3; ++k) a.object({"f" + std::to_string(f) + "a" + std::to_string(k)}).i32(f * 100 + k);
    QzWriter::Block& c = file.block("TestC", cIndex);
    c.field("int", "a").field("float", "b").field("char*", "c").field("Base<T>*", "peer");
    c.object({"c", "c", "f" + std::to_string(f) + "c"}).i32(0).f32(0).str("").ref(aIndex, 2);
    QzWriter::Block& r = file.block("TestRef", refIndex);
    r.field("Base<T>*", "a").field("Base<T>*", "d").field("Base<T>*", "all").field("PointersArray", "list");
    r.field("Base<T>*", "painter");
    r.object({"f" + std::to_string(f) + "r"}).ref(aIndex, 0).nullRef().nullRef()
        .refArray({makeObjectRef(cIndex, 0), makeObjectRef(aIndex, 1)}).nullRef();
    addFile(names[f], file.bytes());
  }
  auto readers = load({names[0], names[1]});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error() << errors_;
  ASSERT_FALSE(readers[1]->failed()) << errors_;
  // Reserved once for both files.
  EXPECT_EQ(Base<TestA>::instances.capacity(), 6);
  for (int f = 0; f < 2; ++f) {
    std::string p = "f" + std::to_string(f);
    TestRef* r = Base<TestRef>::find((p + "r").c_str());
    ASSERT_NE(r, nullptr);
    // Object numbers start at 0 in each file, although the second file's a0 is the fourth TestA in
    // memory.
    EXPECT_EQ(r->a, Base<TestA>::find((p + "a0").c_str()));
    ASSERT_EQ(r->list.size(), 2);
    EXPECT_STREQ(r->list[0]->getName(), (p + "c").c_str());
    EXPECT_EQ(r->list[1], Base<TestA>::find((p + "a1").c_str()));
    TestC* c = Base<TestC>::find((p + "c").c_str());
    ASSERT_NE(c, nullptr);
    // Object 2 of the file's own TestA block. Without the per-file start, the second file would
    // get f0a2 here.
    EXPECT_EQ(c->peer, Base<TestA>::find((p + "a2").c_str()));
  }
}

TEST_F(QzIn_, EmptyBlocksUnknownTableEntriesAndTheOtherTargetsMagic) {
  QzWriter::File file;
  file.magic = std::string("TILVO BINARY WIN32") + '\x1A';
  // An unknown name in the class table is tolerated. An unknown class that has a block of objects
  // is an error, as the corruption tests show.
  file.tableEntry("NoSuchClass", 5);
  file.tableEntry("TestA", 1);
  file.block("TestB", 0);  // count 0: no field list, no records
  QzWriter::Block& a = file.block("TestA", 1);
  a.field("int", "a");
  a.object({"only"}).i32(3);
  addFile("win32.qz", file.bytes());
  auto readers = load({"win32.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error() << errors_;
  EXPECT_EQ(Base<TestB>::count(), 0);
  ASSERT_EQ(Base<TestA>::count(), 1);
  EXPECT_EQ(Base<TestA>::instances[0]->a, 3);
  EXPECT_EQ(Base<TestA>::descriptor.numItems, 1);
  // A block without objects leaves the number of reserved items at 0.
  EXPECT_EQ(Base<TestB>::descriptor.numItems, 0);
}

TEST_F(QzIn_, DataEndingOnABufferBoundaryIsReadCompletely) {
  // Stored files of exactly 2 and 3 buffers: the last refill brings nothing.
  for (int buffers : {2, 3}) {
    // Each pass loads its own file, and the last instance is looked up by position, so nothing may
    // remain from the pass before.
    BaseDescriptor::clearAll(true);
    QzWriter::File file;
    QzWriter::Block& c = file.block("TestC", 0);
    c.field("int", "a").field("float", "b").field("char*", "c").field("Base<T>*", "peer");
    // Records of 52 bytes up to the last 255 before the boundary, then one
    // whose string takes what is left.
    while (file.bytes().size() + 52 + 255 < static_cast<std::size_t>(buffers) * 4096)
      c.object({"c", "c", "fill"}).i32(1).f32(0).str("").nullRef();
    c.object({"c", "c", "last"}).i32(2).f32(0).str("").nullRef();
    // Measures the file with an empty last string to find how many characters are still needed.
    // The loop stops at most 307 bytes short of the boundary and more than 255; the last record
    // takes 52 of them, so 204 to 255 remain, and the check below rules out 255 itself.
    std::size_t pad = buffers * 4096 - file.bytes().size();
    ASSERT_LT(pad, 255u);
    file.blocks()[0].objects.pop_back();
    // Same record again with the padding in its string. Each character adds one byte as long as
    // the length prefix does not grow, which the check on the total size confirms.
    file.blocks()[0].object({"c", "c", "last"}).i32(2).f32(0).str(std::string(pad, 'p')).nullRef();
    std::vector<uint8_t> bytes = file.bytes();
    ASSERT_EQ(bytes.size() % 4096, 0u) << bytes.size();
    std::string name = "boundary" + std::to_string(buffers) + ".qz";
    addFile(name, bytes);
    auto readers = load({name});
    ASSERT_FALSE(readers[0]->failed()) << readers[0]->error() << errors_;
    // More than two objects show that the file was filled with ordinary records and is not one
    // padded record.
    ASSERT_GT(Base<TestC>::count(), 2);
    EXPECT_STREQ(Base<TestC>::instances[Base<TestC>::count() - 1]->getName(), "last");
    EXPECT_EQ(std::strlen(Base<TestC>::instances[Base<TestC>::count() - 1]->c), pad);
  }
}

TEST_F(QzIn_, ProgressListenerHearsEveryRead) {
  struct Listener : QzProgressListener {
    // Called with the size of a single read, not with a running total, so the listener does the
    // adding.
    void bytesRead(int n) override { total += n; }
    int64_t total = 0;
  } listener;
  QzWriter::File file;
  QzWriter::Block& a = file.block("TestA", 0);
  a.field("int", "a");
  for (int k = 0; k < 2000; ++k) a.object({"n" + std::to_string(k)}).i32(k);
  std::vector<uint8_t> bytes = file.bytes();
  addFile("progress.qz", bytes);
  ee::ConsoleCapture capture;
  // Goes through the steps by hand, because the listener has to be set before open(), which
  // already reads.
  QzIn in;
  in.setProgressListener(&listener);
  in.open("progress.qz");
  // open() reads one full buffer of 4096 bytes. The 2000 integers alone take 8000, so the file is
  // longer than that.
  EXPECT_EQ(listener.total, 4096);
  BaseDescriptor::reserveAll();
  in.load();
  // The reopened file's first block is not told again.
  EXPECT_EQ(listener.total, static_cast<int64_t>(bytes.size()));
  EXPECT_NE(capture.out().find("totalCharRead="), std::string::npos);
  EXPECT_NE(capture.out().find(" of 1433600\n"), std::string::npos);
}

TEST_F(QzIn_, MissingFileFailsQuietly) {
  ee::ConsoleCapture capture;
  QzIn in;
  in.open("nowhere.qz");
  EXPECT_TRUE(in.failed());
  // Calling load() on a reader whose file did not open must be harmless and print no error of its
  // own.
  in.load();
  EXPECT_EQ(capture.err(), "");
}

TEST_F(QzIn_, InitAllRunsClassesInInitOrderAndFixesClassIds) {
  QzWriter::File file;
  QzWriter::Block& b = file.block("TestB", 0);
  b.field("int", "a").field("float", "b");
  b.object({"b", "b1"}).i32(0).f32(0);
  QzWriter::Block& e = file.block("TestE", 1);
  e.field("int", "a").field("int", "d").field("int", "e");
  // Only the last name read, e1d, remains, and it is the one the log shows for both of this
  // object's entries.
  e.object({"e"}).level("e1").i32(0).level("e1d").i32(0).i32(0);
  QzWriter::Block& a = file.block("TestA", 2);
  a.field("int", "a");
  a.object({"a1"}).i32(0);
  a.object({"a2"}).i32(0);
  addFile("init.qz", file.bytes());
  auto readers = load({"init.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error() << errors_;
  // Comes after loading, since it runs over the objects that exist and calls them class by class.
  QzIn::initAll();
  // TestA has initOrder 7 and goes first; every object's bases are
  // initialised before it.
  std::vector<std::string> expected = {"TestA:a1", "TestA:a2", "TestA:b1", "TestB:b1", "TestA:e1d", "TestE:e1d"};
  EXPECT_EQ(initLog(), expected);

  EXPECT_EQ(Base<TestA>::instances[0]->getClassId(), Base<TestA>::descriptor.classId);
}

TEST_F(QzIn_, ClassIdentityCoversEveryBase) {
  // Nothing is loaded here. The call is needed because it gives the classes their ids, which the
  // table below reads.
  QzIn::initAll();
  SpotLight spot;
  struct Case {
    int classId;
    bool isA;
    bool isExactly;
  };
  // A spot light counts as a PointLight and a Light, but is exactly a SpotLight. DirectionalLight
  // shares the Light base and must still be refused.
  const Case cases[] = {
      {Base<SpotLight>::descriptor.classId, true, true},
      {Base<PointLight>::descriptor.classId, true, false},
      {Base<Light>::descriptor.classId, true, false},
      {Base<DirectionalLight>::descriptor.classId, false, false},
      {Base<Camera>::descriptor.classId, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spot.isA(c.classId), c.isA) << c.classId;
    EXPECT_EQ(spot.isExactly(c.classId), c.isExactly) << c.classId;
    // Every base part answers for the whole object.
    EXPECT_EQ(static_cast<Light&>(spot).isA(c.classId), c.isA);
  }
  EXPECT_EQ(static_cast<Light&>(spot).getClassId(), Base<SpotLight>::descriptor.classId);
  spot.setName("spot");
  // The name set on the spot light is read back through its base, so both share one name.
  EXPECT_STREQ(static_cast<PointLight&>(spot).getName(), "spot");
  Sceno::StaticGeo geo;
  EXPECT_TRUE(geo.isA(Base<Geometry>::descriptor.classId));
  EXPECT_TRUE(geo.isA(Base<Sceno::Static>::descriptor.classId));
  EXPECT_FALSE(geo.isA(Base<Sceno::StaticInstance>::descriptor.classId));
}

TEST_F(QzIn_, StaticGeoJoinsBothBasesGroups) {
  QzWriter::File file;
  // One StaticGeo and one StaticNoClipGeo: the Geometry level brings its fields,
  // the StaticNoClipGeo its placement.
  for (int k = 0; k < 2; ++k) {
    QzWriter::Block& b = file.block(k == 0 ? "Sceno::StaticGeo" : "Sceno::StaticNoClipGeo", k + 1);
    for (const QzWriter::Field& f : scenebuild::geometryFields()) b.field(f.type, f.name);
    if (k == 1) b.field("Math::Matrix4", "transform");
    // StaticNoClipGeo is one class deeper than StaticGeo, so it has one more name before the
    // geometry level.
    QzWriter::Bytes& o = k == 0 ? b.object({"g"}).level("geometry") : b.object({"n", "n"}).level("n");
    scenebuild::writeGeometryFields(o, {});
    o.level(k == 0 ? "static" : "noclip");
    // The placement is StaticNoClipGeo's own field and therefore comes last, after the level of
    // the second base. The values are the identity matrix.
    if (k == 1) o.floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  }
  addFile("static.qz", file.bytes());
  auto readers = load({"static.qz"});
  ASSERT_FALSE(readers[0]->failed()) << readers[0]->error() << errors_;
  EXPECT_EQ(Base<Geometry>::findMatchingWithGroups("*").size(), 2);
  EXPECT_EQ(Base<Sceno::Static>::findMatchingWithGroups("*").size(), 2);
  // One is a StaticGeo itself and the other is found through the group of the derived class, while
  // the count below covers the former alone.
  EXPECT_EQ(Base<Sceno::StaticGeo>::findMatchingWithGroups("*").size(), 2);
  ASSERT_EQ(Base<Sceno::StaticGeo>::count(), 1);
  EXPECT_STREQ(Base<Sceno::StaticGeo>::instances[0]->getName(), "static");
  EXPECT_EQ(Base<Geometry>::groupKeys.size(), 2);
}

}  // namespace
