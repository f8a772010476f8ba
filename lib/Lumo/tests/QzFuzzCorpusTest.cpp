// Replays the fuzz target's corpus, and deterministic mutations of it
// (truncations and flipped bytes), as an ordinary test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "lib/Lumo/tests/QzFuzz.h"
#include "lib/Lumo/tests/QzTestSupport.h"
#include "tools/scenebuild/MeshWriters.h"

namespace {

// The good seed files at the top of the corpus, or the inputs the fuzzer found
// (mostly broken) in its "found" folder.
std::vector<std::vector<uint8_t>> corpus(const std::string& folder = "") {
  std::vector<std::vector<uint8_t>> files;
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QZ_CORPUS_DIR) + folder))
    if (entry.is_regular_file()) paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

TEST(QzFuzzCorpus, EverySeedAndMutationLoadsWithoutFault) {
  std::vector<std::vector<uint8_t>> seeds = corpus();
  ASSERT_FALSE(seeds.empty());
  std::mt19937 random(1234);
  for (const std::vector<uint8_t>& seed : seeds) {
    bool failed = true;
    qzFuzzOne(seed.data(), seed.size(), &failed);
    EXPECT_FALSE(failed) << "a seed is a good file";
    // Truncations at 64 points through the file.
    for (int k = 0; k < 64; ++k) {
      std::size_t keep = seed.size() * k / 64;
      std::vector<uint8_t> cut(seed.begin(), seed.begin() + static_cast<long>(keep));
      qzFuzzOne(cut.data(), cut.size());
    }
    // Flipped bytes, one to four at a time.
    for (int k = 0; k < 200 && seed.size() > 0; ++k) {
      std::vector<uint8_t> m = seed;
      int flips = 1 + static_cast<int>(random() % 4);
      for (int f = 0; f < flips; ++f) m[random() % m.size()] ^= static_cast<uint8_t>(1 + random() % 255);
      qzFuzzOne(m.data(), m.size());
    }
  }
}

TEST(QzFuzzCorpus, FoundInputsLoadOrFailWithoutFault) {
  std::vector<std::vector<uint8_t>> found = corpus("/found");
  ASSERT_FALSE(found.empty());
  for (const std::vector<uint8_t>& input : found) qzFuzzOne(input.data(), input.size());
}

// Writes the seeds: QZ_WRITE_CORPUS=DIR lumo_tests --gtest_also_run_disabled_tests
//   --gtest_filter=QzFuzzSeeds.*
TEST(QzFuzzSeeds, DISABLED_Write) {
  const char* dir = std::getenv("QZ_WRITE_CORPUS");
  if (!dir) GTEST_SKIP() << "QZ_WRITE_CORPUS names the directory to write";
  auto save = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(std::string(dir) + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  for (bool z : {false, true}) {
    std::string suffix = z ? "-zlib.qz" : ".qz";
    QzWriter::File all;
    all.compressed = z;
    QzWriter::Block& b = all.block("TestAll", 0);
    addTestAllFields(b);
    QzWriter::Bytes& o = b.object({"all"});
    o.i32(1).u32(2).i16(3).f32(4).i32(1).u8(5).f32(6).vec(1, 2, 3).vec(4, 5, 6, 7).vec(0, 0, 0, 1);
    for (int i = 0; i < 16; ++i) o.f32(i % 5 == 0 ? 1.f : 0.f);
    o.vec(0, 0, 0, 1).vec(1, 1, 1, 0);
    o.str("text").ref(0, 0).floatArray({1, 2}).i32(1).i32(16).vec(1, 2, 3);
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
    r.object({"r"}).ref(1, 0).ref(2, 0).nullRef().refArray({0, 1 << 20, 2 << 20}).ref(4, 0);
    QzWriter::Block& p = refs.block("CoplanarSimplePainter", 4);
    for (const QzWriter::Field& f : scenebuild::simplePainterFields()) p.field(f.type, f.name);
    p.object({"p", "p", "p"}).nullRef().nullRef();
    QzWriter::Block& g = refs.block("Sceno::StaticGeo", 5);
    for (const QzWriter::Field& f : scenebuild::geometryFields()) g.field(f.type, f.name);
    scenebuild::writeGeometryFields(g.object({"g"}).level("geo"), {});
    g.objects.back().level("static");
    save("refs" + suffix, refs.bytes());
  }
}

}  // namespace
