// Scenes drawn through the GS's registers and read out through its display
// registers, against stored pictures; and the recorded stream of each scene
// replayed into a fresh GS.
//
// DRAV_UPDATE_GOLDEN=1 rewrites the stored pictures and streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "console/ee/tests/TestDirectory.h"
#include "console/gs/Display.h"
#include "console/gs/Gs.h"
#include "console/gs/GsStream.h"
#include "console/ee/tests/FuzzCorpus.h"
#include "console/gs/tests/GsStreamFuzz.h"
#include "console/gs/tests/Scenes.h"

namespace gs {
namespace {

// Checks the GS end to end. A scene is drawn through a recorder into a live GS while its stream
// goes to a temporary file; picture and stream are compared with the stored pair, and the stream
// must then rebuild the same picture in a second GS. The CSM2 scene is also held against computed
// colours, and damaged streams must fail with a message. File names are appended straight to the
// golden directory, so that path has to end in a separator.
std::string goldenDir() { return GS_GOLDEN_DIR; }

// The directory is made on the first call and shared by later ones, so tests running in one
// process need different file names.
std::string tempPath(const std::string& name) {
  static const std::string dir = testdir::make("gs");
  return dir + "/" + name;
}

// A file that cannot be opened reads as an empty string, so a missing stored stream shows up as a
// difference.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool updating() {
  const char* v = std::getenv("DRAV_UPDATE_GOLDEN");
  return v && *v && std::string(v) != "0";
}

// The name is both the stem of the stored files and the test's suffix, so it must be unique and
// hold only letters, digits or underscores.
struct Scene {
  const char* name;
  void (*draw)(GsRecorder&);
};

class Golden : public ::testing::TestWithParam<Scene> {};

TEST_P(Golden, MatchesStoredPictureAndReplays) {
  const Scene& scene = GetParam();
  std::string stream = tempPath(std::string(scene.name) + ".gsstream");
  Gs live;
  {
    GsRecorder rec(live, stream);
    ASSERT_TRUE(rec.ok()) << rec.error();
    scene.draw(rec);
    ASSERT_TRUE(rec.close()) << rec.error();
  }
  Picture picture;
  ASSERT_TRUE(readDisplay(live, picture));
  std::string png = goldenDir() + scene.name + ".png";
  std::string storedStream = goldenDir() + scene.name + ".gsstream";
  std::string error;
  if (updating()) {
    ASSERT_TRUE(writePng(png, picture, error)) << error;
    // The unnamed output stream closes at the end of this statement, so the comparison below
    // already reads the new bytes.
    std::ofstream(storedStream, std::ios::binary) << fileBytes(stream);
  }
  Picture stored;
  ASSERT_TRUE(readPng(png, stored, error)) << error;
  // The sizes must agree first, because the loop below indexes both pictures with one counter.
  ASSERT_EQ(stored.width, picture.width);
  ASSERT_EQ(stored.height, picture.height);
  int differing = 0;
  for (std::size_t i = 0; i < stored.pixels.size(); ++i) differing += stored.pixels[i] != picture.pixels[i];
  EXPECT_EQ(differing, 0) << scene.name << ": pixels differ from " << png;
  EXPECT_EQ(fileBytes(stream), fileBytes(storedStream)) << "the stored stream is out of date";

  Gs replayed;
  ReplayStats stats;
  ASSERT_TRUE(replayStream(stream, replayed, stats, error)) << error;
  EXPECT_GT(stats.registers, 10u);
  Picture again;
  ASSERT_TRUE(readDisplay(replayed, again));
  EXPECT_TRUE(again.pixels == picture.pixels);
  std::remove(stream.c_str());
}

INSTANTIATE_TEST_SUITE_P(Scenes, Golden,
                         ::testing::Values(Scene{"primitives", &scenes::primitivesScene},
                                           Scene{"mipmap", &scenes::mipmapScene},
                                           Scene{"merge", &scenes::mergeScene},
                                           Scene{"clut", &scenes::clutScene}),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                           return std::string(info.param.name);
                         });

// The CSM2 scene's cells show the table at TEXCLUT's offsets, entry by entry.
TEST(GsClutScene, Csm2TablesAreReadAtTexclutsOffsets) {
  Gs gs;
  {
    std::string stream = tempPath("clut-check.gsstream");
    GsRecorder rec(gs, stream);
    ASSERT_TRUE(rec.ok()) << rec.error();
    scenes::clutScene(rec);
    ASSERT_TRUE(rec.close()) << rec.error();
    std::remove(stream.c_str());
  }
  Picture picture;
  ASSERT_TRUE(readDisplay(gs, picture));
  for (uint32_t i = 0; i < 16; ++i) {
    // Cells are 16 x 16 from (16, 16), four to a row, sampled at their middle: entry 6 is column
    // 2, row 1, so pixel (56, 40).
    int32_t x = 16 + 16 * int32_t(i % 4) + 8, y = 16 + 16 * int32_t(i / 4) + 8;
    uint32_t c = scenes::clutSceneColour(i);
    // Five-bit channels move up by 3 without filling the low bits, so 0x7FFF is expected as
    // 0xFFF8F8F8; bit 15 plays no part.
    uint32_t expected = (c & 31) << 3 | ((c >> 5) & 31) << 11 | ((c >> 10) & 31) << 19 | 0xFFu << 24;
    EXPECT_EQ(picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)], expected) << "entry " << i;
  }
}

TEST(GsStream, BrokenFilesAreReportedWithTheirOffset) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The magic takes 8 bytes, so the first record starts at offset 8; in the type case a valid V
  // sits there and the unknown byte follows at 9.
  const std::string magic = "DRAVGS1\n";
  const Case cases[] = {
      {"empty", "", "bad header"},
      {"header", "DRAVGS0\n", "bad header"},
      {"register", magic + "R\x4c\x01\x02", "truncated register record at offset 8"},
      {"type", magic + "V?", "unknown record type at offset 9"},
      {"image", magic + std::string("I\0\0\0\0", 5), "image record of a bad size at offset 8"},
      {"imagedata", magic + std::string("I\2\0\0\0", 5) + "12345678", "truncated image record"},
  };
  for (const Case& c : cases) {
    std::string path = tempPath(std::string("broken_") + c.name);
    std::ofstream(path, std::ios::binary) << c.bytes;
    Gs gs;
    ReplayStats stats;
    std::string error;
    EXPECT_FALSE(replayStream(path, gs, stats, error)) << c.name;
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    std::remove(path.c_str());
  }
  Gs gs;
  ReplayStats stats;
  std::string error;
  EXPECT_FALSE(replayStream(tempPath("missing"), gs, stats, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
TEST(GsStreamFuzzCorpus, EveryStreamAndMutationReplaysWithoutFault) {
  std::vector<fuzzcorpus::Bytes> seeds = fuzzcorpus::seeds(GS_CORPUS_DIR);
  // Without seeds the loop below would run nothing and the test would still pass.
  ASSERT_FALSE(seeds.empty());
  for (const fuzzcorpus::Bytes& seed : seeds)
    fuzzcorpus::mutations(seed, [](const uint8_t* data, std::size_t size) { gsStreamFuzzOne(data, size); }, 8, 16);
}

}  // namespace gs
