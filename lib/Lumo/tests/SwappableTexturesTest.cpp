// The swappable-textures file: its header pass, its data pass across the
// 4096-byte reads, and the messages of broken files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Texture.h"
#include "lib/platform/tests/PlatformFixture.h"
#include "lib/Lumo/tests/TextureTestSupport.h"

namespace {

// A file of the builder; the header's words can be overwritten to break it.
std::string swapFile(const std::vector<uint8_t>& content, int zlibLevel, int64_t sizeOverride = -1,
                     const char* magic = "LUMS", int32_t zero = 0) {
  scenebuild::SwapFile file;
  file.content = content;
  file.zlibLevel = zlibLevel;
  std::vector<uint8_t> bytes = file.bytes();
  // The words at 0, 4 and 8 are the magic, a zero and the inflated size; the stream starts at byte
  // 16. The magic must supply four bytes.
  std::memcpy(bytes.data(), magic, 4);
  std::memcpy(bytes.data() + 4, &zero, 4);
  // The override is 64 bits wide so that -1 can mean "keep the size" while 0x80000000 still passes
  // as a value; its low 32 bits are what the file gets.
  if (sizeOverride >= 0) {
    uint32_t size = static_cast<uint32_t>(sizeOverride);
    std::memcpy(bytes.data() + 8, &size, 4);
  }
  return std::string(bytes.begin(), bytes.end());
}

// The buffer and its size are static, so they are cleared on both sides of a test; otherwise a
// data pass could find the buffer of an earlier file.
class SwappableTextures : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    ImageTexture::swapBuffer = nullptr;
    ImageTexture::swapBufferSize = 0;
  }
  void TearDown() override {
    ImageTexture::swapBuffer = nullptr;
    ImageTexture::swapBufferSize = 0;
    PlatformTest::TearDown();
  }
  // Both passes; the log's text.
  std::string loadBoth(const std::string& bytes) {
    tree.write("data/textures.lms", bytes);
    ee::ConsoleCapture capture;
    // The order matters: the pass with 1 reads the header and makes the buffer, the pass with 0
    // inflates the stream into it.
    ImageTexture::loadSwappable("host0:textures.lms", 1);
    ImageTexture::loadSwappable("host0:textures.lms", 0);
    return capture.out();
  }
  // Copies the buffer out by its recorded size, so a header pass must have succeeded first.
  std::vector<uint8_t> buffer() const {
    return std::vector<uint8_t>(ImageTexture::swapBuffer, ImageTexture::swapBuffer + ImageTexture::swapBufferSize);
  }
};

TEST_F(SwappableTextures, StreamsOfEveryLengthAroundTheReadsInflate) {
  // A stored stream of n bytes is n + 11 bytes long: 2 of header, 5 of block
  // header, 4 of check value. The first read carries 16 header bytes and 4080
  // bytes of stream.
  for (int streamBytes : {12, 4079, 4080, 4081, 4096, 8176, 8177, 20000}) {
    SCOPED_TRACE(streamBytes);
    std::vector<uint8_t> content = texture_test::pattern(static_cast<std::size_t>(streamBytes - 11), streamBytes);
    std::string log = loadBoth(swapFile(content, 0));
    EXPECT_EQ(log, "");
    ASSERT_EQ(ImageTexture::swapBufferSize, static_cast<int32_t>(content.size()));
    EXPECT_EQ(buffer(), content);
  }
  // A compressed stream much longer than its reads.
  std::vector<uint8_t> content(300000);
  for (std::size_t k = 0; k < content.size(); ++k) content[k] = static_cast<uint8_t>((k * k) >> 7);
  EXPECT_EQ(loadBoth(swapFile(content, 9)), "");
  EXPECT_EQ(buffer(), content);
}

TEST_F(SwappableTextures, AHeaderAloneMakesAnEmptyBuffer) {
  // Cutting at 16 leaves no stream at all. With a size of 0 the data pass accepts that silently,
  // and the buffer is still not null, which sets an empty file apart from a rejected one.
  EXPECT_EQ(loadBoth(swapFile({}, 6).substr(0, 16)), "");
  EXPECT_NE(ImageTexture::swapBuffer, nullptr);
  EXPECT_EQ(ImageTexture::swapBufferSize, 0);
}

TEST_F(SwappableTextures, BrokenFilesAreLoggedWithTheirName) {
  std::vector<uint8_t> content = texture_test::pattern(5000, 9);
  std::string good = swapFile(content, 6);
  std::string corrupt = good;
  // Both bytes lie in the compressed data, past the 16 of the header, and XOR with a nonzero value
  // is sure to change them.
  corrupt[16 + 40] ^= 0x55;
  corrupt[16 + 41] ^= 0xAA;
  // The buffer flag tells where a file fails: a bad header is refused before a buffer exists, a
  // bad stream only after it was made. The codes are zlib's, -5 when no progress is possible and
  // -3 for invalid data. A size of 6000 over 5000 bytes of content runs out of input, hence -5; a
  // size of 5000 over 20000 bytes fills the buffer with stream left over.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
    bool buffer;
  } cases[] = {
      {"another magic", swapFile(content, 6, -1, "LUMZ"), "swappable teture file host0:textures.lms is invalid/old",
       false},
      {"a second word", swapFile(content, 6, -1, "LUMS", 1), "swappable teture file host0:textures.lms is invalid/old",
       false},
      {"a short header", good.substr(0, 12), "swappable teture file host0:textures.lms is invalid/old", false},
      {"a negative size", swapFile(content, 6, 0x80000000ll), "is invalid/old", false},
      {"a truncated stream", good.substr(0, good.size() - 100),
       "host0:textures.lms: error while decompressing textures (code=-5)", true},
      {"a corrupt stream", corrupt, "host0:textures.lms: error while decompressing textures (code=-3)", true},
      {"a stream longer than the size", swapFile(texture_test::pattern(20000, 3), 0, 5000),
       "host0:textures.lms: There is still available data", true},
      {"a stream shorter than the size", swapFile(content, 6, 6000),
       "host0:textures.lms: error while decompressing textures (code=-5)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case that made a buffer would otherwise pass it on to the next one.
    ImageTexture::swapBuffer = nullptr;
    ImageTexture::swapBufferSize = 0;
    std::string log = loadBoth(c.bytes);
    // The message may stand anywhere in the log, as both passes write to it.
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(ImageTexture::swapBuffer != nullptr, c.buffer);
  }
  ImageTexture::swapBuffer = nullptr;
  ee::ConsoleCapture capture;
  ImageTexture::loadSwappable("host0:none.lms", 1);
  ImageTexture::loadSwappable("host0:none.lms", 0);
  std::string log = capture.out();
  std::string missing = "unable to open swappable textures: host0:none.lms\n";
  // The second search starts one character after the first match, so it can only succeed on a
  // separate message.
  std::size_t first = log.find(missing);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find(missing, first + 1), std::string::npos) << log;  // once per pass
  EXPECT_EQ(ImageTexture::swapBuffer, nullptr);
  // Drops the messages above, so the last check sees only the early data pass.
  capture.clear();
  // The data pass before any header pass has no buffer to fill.
  tree.write("data/early.lms", good);
  ImageTexture::swapBuffer = nullptr;
  ImageTexture::loadSwappable("host0:early.lms", 0);
  EXPECT_NE(capture.out().find("host0:early.lms: no swappable-textures buffer"), std::string::npos);
}

}  // namespace
