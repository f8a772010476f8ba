// Replays the fuzz target's corpus, and deterministic mutations of it
// (truncations and flipped bytes), as an ordinary test.
#include <gtest/gtest.h>

#include <fstream>

#include "console/ee/tests/FuzzCorpus.h"
#include "lib/Lumo/tests/QzFuzz.h"
#include "lib/Lumo/tests/QzTestSupport.h"
#include "tools/scenebuild/MeshWriters.h"

namespace {

// The good seed files at the top of the corpus, or the inputs the fuzzer found
// (mostly broken) in its "found" folder.
std::vector<fuzzcorpus::Bytes> corpus(const std::string& folder = "") {
  // `folder` is appended as it stands, so it has to start with a slash.
  return fuzzcorpus::seeds(std::string(QZ_CORPUS_DIR) + folder, false);
}

TEST(QzFuzzCorpus, EverySeedAndMutationLoadsWithoutFault) {
  std::vector<fuzzcorpus::Bytes> seeds = corpus();
  // With no seeds the loop would check nothing and the test would pass.
  ASSERT_FALSE(seeds.empty());
  for (const fuzzcorpus::Bytes& seed : seeds) {
    // Starts as true so that a run which leaves it unset counts as a failure.
    bool failed = true;
    qzFuzzOne(seed.data(), seed.size(), &failed);
    EXPECT_FALSE(failed) << "a seed is a good file";
    // The outcome of a mutation is not checked, since a changed byte may or may not break the
    // file. What counts is that the reader survives it.
    fuzzcorpus::mutations(seed, [](const uint8_t* data, std::size_t size) { qzFuzzOne(data, size); });
  }
}

TEST(QzFuzzCorpus, FoundInputsLoadOrFailWithoutFault) {
  std::vector<fuzzcorpus::Bytes> found = corpus("/found");
  ASSERT_FALSE(found.empty());
  for (const fuzzcorpus::Bytes& input : found) qzFuzzOne(input.data(), input.size());
}

// Writes the seeds: QZ_WRITE_CORPUS=DIR lumo_tests --gtest_also_run_disabled_tests
//   --gtest_filter=QzFuzzSeeds.*
TEST(QzFuzzSeeds, DISABLED_Write) {
  const char* dir = std::getenv("QZ_WRITE_CORPUS");
  if (!dir) GTEST_SKIP() << "QZ_WRITE_CORPUS names the directory to write";
  auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    // The directory must exist already, as an ofstream creates files but no folders. Binary mode
    // keeps the bytes from being translated.
    std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // Writes each file stored and compressed, so that both reading paths have seeds.
  for (bool z : {false, true}) {
    std::string suffix = z ? "-zlib.qz" : ".qz";
    QzWriter::File all;
    all.compressed = z;
    QzWriter::Block& b = all.block("TestAll", 0);
    addTestAllFields(b);
    QzWriter::Bytes& o = b.object({"all"});
    // Values follow the order of addTestAllFields: the bool takes a 4-byte integer, the short 2
    // bytes and the unsigned char 1.
    o.i32(1).u32(2).i16(3).f32(4).i32(1).u8(5).f32(6).vec(1, 2, 3).vec(4, 5, 6, 7).vec(0, 0, 0, 1);
    for (int i = 0; i < 16; ++i) o.f32(i % 5 == 0 ? 1.f : 0.f);
    o.vec(0, 0, 0, 1).vec(1, 1, 1, 0);
    // ref(0, 0) is the object itself. The `points` array then gives one element of 16 bytes, which
    // is one vec of four floats.
    o.str("text").ref(0, 0).floatArray({1, 2}).i32(1).i32(16).vec(1, 2, 3);
    // In `others`, 0 is again this object and -1 is null. `uvs` has one inner array with two
    // elements of 16 bytes, so 8 floats follow.
    o.intArray({4, 5, 6, 7}).refArray({0, -1}).i32(1).i32(2).i32(16).floats({1, 2, 0, 0, 3, 4, 0, 0});
    save("all" + suffix, all.bytes());

    QzWriter::File refs;
    refs.compressed = z;
    QzWriter::Block& a = refs.block("TestA", 0);
    a.field("int", "a");
    a.object({"a0"}).i32(1);
    QzWriter::Block& c = refs.block("TestC", 1);
    c.field("int", "a").field("float", "b").field("char*", "c").field("Base<T>*", "peer");
    c.object({"c", "c", "c0"}).i32(2).f32(3).str("x").ref(2, 0);
    QzWriter::Block& e = refs.block("TestE", 2);
    e.field("int", "a").field("int", "d").field("int", "e");
    e.object({"e0"}).level("e0a").i32(1).level("e0d").i32(2).i32(3);
    QzWriter::Block& r = refs.block("TestRef", 3);
    r.field("Base<T>*", "a").field("Base<T>*", "d").field("Base<T>*", "all").field("PointersArray", "list");
    r.field("Base<T>*", "painter");
    // A raw reference is the class index shifted left by 20 plus the object number: 0 is a0, 1 <<
    // 20 is c0 and 2 << 20 is e0.
    r.object({"r"}).ref(1, 0).ref(2, 0).nullRef().refArray({0, 1 << 20, 2 << 20}).ref(4, 0);
    QzWriter::Block& p = refs.block("CoplanarSimplePainter", 4);
    for (const QzWriter::Field& f : scenebuild::coplanarSimplePainterFields()) p.field(f.type, f.name);
    p.object({"p", "p", "p"}).nullRef().nullRef().i32(0);
    QzWriter::Block& g = refs.block("Sceno::StaticGeo", 5);
    for (const QzWriter::Field& f : scenebuild::geometryFields()) g.field(f.type, f.name);
    scenebuild::writeGeometryFields(g.object({"g"}).level("geo"), {});
    // The level of the second base comes after the fields of the first, so it can be added only
    // once the geometry is written.
    g.objects.back().level("static");
    save("refs" + suffix, refs.bytes());
  }
}

}  // namespace
