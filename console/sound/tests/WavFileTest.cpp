/*
 * Checks the WAV decoder and writer against each other and against images built byte by byte in
 * memory. wavImage makes headers the writer cannot, such as other formats or bit depths, for the
 * rejection cases. The corpus test decodes stored seed files and then feeds altered copies to
 * wavFuzzOne, while a disabled test produces such seeds with the writer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/ee/tests/FuzzCorpus.h"
#include "console/sound/WavFile.h"
#include "console/sound/tests/WavFuzz.h"

namespace sounddriver {
namespace {

// Lays out values low byte first, as the format needs. The RIFF size stays 0 and the byte rate has
// no effect on the tests, since parseWav reads neither.
std::vector<uint8_t> wavImage(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<int16_t>& samples, bool extraChunk = false) {
  std::vector<uint8_t> b;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i]));
  };
  tag("RIFF");
  put(0, 4);
  tag("WAVE");
  if (extraChunk) {
    tag("LIST");
    // An odd length makes the padding matter: the body runs from 20 to 23, and only with the pad
    // byte is the format chunk at 24, where parseWav looks.
    put(3, 4);
    put(0x616263, 3);
    b.push_back(0);  // pad to even
  }
  tag("fmt ");
  put(16, 4);
  put(format, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * bits / 8, 4);
  put(channels * bits / 8, 2);
  put(bits, 2);
  tag("data");
  put(uint32_t(samples.size() * 2), 4);
  for (int16_t s : samples) put(uint16_t(s), 2);
  return b;
}

TEST(WavFileTest, ReadsMonoAndStereoPcmPastOtherChunks) {
  WavData w;
  HostString error;
  auto mono = wavImage(1, 1, 22050, 16, {1, -2, 32767, -32768}, true);
  ASSERT_TRUE(parseWav(mono.data(), mono.size(), w, error)) << error;
  EXPECT_EQ(w.channels, 1u);
  EXPECT_EQ(w.rate, 22050u);
  EXPECT_EQ(w.frames, 4u);
  EXPECT_EQ(w.samples[3], -32768);
  auto stereo = wavImage(1, 2, 48000, 16, {1, 2, 3, 4, 5});  // the last frame is cut
  // 5 samples are 10 bytes, which hold 10 / 4 = 2 whole stereo frames, so the fifth sample is
  // dropped.
  ASSERT_TRUE(parseWav(stereo.data(), stereo.size(), w, error)) << error;
  EXPECT_EQ(w.frames, 2u);
  EXPECT_EQ(w.samples[3], 4);
}

TEST(WavFileTest, RejectsWhatIsNotSixteenBitPcm) {
  struct Case {
    std::vector<uint8_t> image;
    const char* fault;
  } cases[] = {
      {wavImage(3, 1, 48000, 32, {0, 0}), "not PCM (format 3)"},
      {wavImage(1, 1, 48000, 8, {0}), "not 16 bits per sample"},
      {wavImage(1, 6, 48000, 16, {0}), "not mono or stereo"},
      {wavImage(1, 1, 1000, 16, {0}), "unsupported frame rate"},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a RIFF WAVE file"},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "no format chunk"},
  };
  // The first image breaks two rules, format and bit depth; the format is checked first, so its
  // message is the one expected.
  for (const Case& c : cases) {
    WavData w;
    HostString error;
    EXPECT_FALSE(parseWav(c.image.data(), c.image.size(), w, error)) << c.fault;
    EXPECT_EQ(std::string(error.c_str()), c.fault);
  }
  // A chunk length that points past the end of the file stops the search.
  auto image = wavImage(1, 1, 48000, 16, {0});
  // Keeps the 12 bytes of RIFF header and the 8 of the format chunk's own header, so a length of
  // 16 meets 0 available bytes.
  image.resize(20);
  WavData w;
  HostString error;
  EXPECT_FALSE(parseWav(image.data(), image.size(), w, error));
}

TEST(WavFileTest, WriterKeepsTheHeaderCompleteAfterEveryWrite) {
  std::string path = testing::TempDir() + "wavwriter.wav";
  WavWriter writer;
  ASSERT_TRUE(writer.open(path.c_str(), 48000, 2));
  int16_t frames[6] = {1, -1, 2, -2, 3, -3};
  writer.write(frames, 2);
  WavData w;
  HostString error;
  ASSERT_TRUE(readWavFile(path.c_str(), w, error)) << error;  // still open
  EXPECT_EQ(w.frames, 2u);
  // Appends the third frame after a header rewrite, so it also shows that the writer went back to
  // the end of the file.
  writer.write(frames + 4, 1);
  writer.close();
  ASSERT_TRUE(readWavFile(path.c_str(), w, error)) << error;
  EXPECT_EQ(w.frames, 3u);
  EXPECT_EQ(w.channels, 2u);
  EXPECT_EQ(w.samples[5], -3);
  EXPECT_FALSE(readWavFile((path + ".none").c_str(), w, error));
  EXPECT_EQ(std::string(error.c_str()), "not found");
}

TEST(WavFuzzCorpus, EverySeedAndMutationDecodesWithoutFault) {
  std::vector<fuzzcorpus::Bytes> seeds = fuzzcorpus::seeds(WAV_CORPUS_DIR);
  ASSERT_FALSE(seeds.empty());
  for (const fuzzcorpus::Bytes& seed : seeds) {
    WavData wav;
    HostString error;
    // Seeds must decode; their mutations may be refused, and only have to be handled without a
    // crash.
    EXPECT_TRUE(parseWav(seed.data(), seed.size(), wav, error)) << error.c_str();
    fuzzcorpus::mutations(seed, [](const uint8_t* data, std::size_t size) { wavFuzzOne(data, size); });
  }
}

// Writes the seeds with the driver's own writer: WAV_WRITE_CORPUS=DIR
// sounddriver_tests --gtest_also_run_disabled_tests --gtest_filter=WavFuzzSeeds.*
TEST(WavFuzzSeeds, DISABLED_Write) {
  const char* dir = std::getenv("WAV_WRITE_CORPUS");
  if (!dir) GTEST_SKIP() << "WAV_WRITE_CORPUS names the directory to write";
  const struct {
    const char* name;
    uint32_t rate, channels, frames;
  } seeds[] = {{"mono-8k.wav", 8000, 1, 40}, {"stereo-48k.wav", 48000, 2, 24}};
  for (const auto& seed : seeds) {
    std::vector<int16_t> samples(seed.frames * seed.channels);
    // The ramp stays within 16 bits: the longest file has 48 samples, and 47 * 1111 - 20000 =
    // 32217.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 1111 - 20000);
    WavWriter w;
    ASSERT_TRUE(w.open((std::string(dir) + "/" + seed.name).c_str(), seed.rate, seed.channels));
    w.write(samples.data(), seed.frames);
  }
}

}  // namespace
}  // namespace sounddriver
