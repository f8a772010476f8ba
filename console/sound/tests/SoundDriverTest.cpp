/*
 * Drives the sound driver through numbered calls and command buffers, then checks the samples it
 * renders, its state and its console messages. The fixture gives each test a data root with a disc
 * folder for music, and resets the one shared driver instance before and after. A typical test
 * writes WAV files of a constant level, loads them as voices or names them by sector, sends
 * commands and renders, so that the expected samples follow from the levels alone. The last test
 * checks the SDL output ring without the driver.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/tests/Deadline.h"
#include "console/sound/Mixer.h"
#include "console/sound/SdlAudio.h"
#include "console/sound/SoundDriver.h"

namespace sounddriver {
namespace {


bool testDisc(uint32_t sector, HostString& path) {
  const char* name = sector == 100   ? "A.WAV"
                     : sector == 200 ? "B.WAV"
                     : sector == 400 ? "BAD.WAV"
                     : sector == 500 ? "LINK.WAV"
                                     : nullptr;
  if (!name) return false;
  path = name;
  return true;
}

class SoundDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    // Named after the running test, so tests don't share files. The folder is not removed
    // afterwards, and a later run can find its old files in it.
    dir_ = testing::TempDir() + "sounddriver_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    ::mkdir(dir_.c_str(), 0755);
    ::mkdir((dir_ + "/disc").c_str(), 0755);
    ee::setLaunchOption("data", dir_);
    // Time then moves by advanceCycles rather than by the wall clock, which makes frame counts and
    // trace times exact.
    ee::setClockMode(ee::ClockMode::Virtual);
    driver().reset();
    driver().setDiscLookup(testDisc);
  }
  void TearDown() override {
    driver().reset();
    ee::clearLaunchOptions();
  }

  static SoundDriver& driver() { return SoundDriver::instance(); }

  // Goes through WavWriter, whose destructor closes the file on return, so the driver can load it
  // right after. `samples` is interleaved: 10 values with 2 channels make 5 frames.
  void writeWav(const std::string& relative, uint32_t rate, uint32_t channels, const std::vector<int16_t>& samples) {
    WavWriter w;
    ASSERT_TRUE(w.open((dir_ + "/" + relative).c_str(), rate, channels));
    w.write(samples.data(), uint32_t(samples.size() / channels));
  }
  // A constant level: a voice's output is then its levels applied to it.
  void writeLevel(const std::string& relative, uint32_t frames, int16_t left, int16_t right, uint32_t channels = 1) {
    std::vector<int16_t> s;
    for (uint32_t i = 0; i < frames; ++i) {
      s.push_back(left);
      if (channels == 2) s.push_back(right);
    }
    // 48000 is the driver's output rate, so at normal pitch one file frame gives one output frame.
    writeWav(relative, 48000, channels, s);
  }

  static int32_t load(const std::string& name, int32_t group = 0) {
    // Group in 4 bytes, then the name and a zero byte from the vector's fill: "tone" makes a
    // 9-byte request.
    std::vector<uint8_t> request(4 + name.size() + 1, 0);
    std::memcpy(request.data(), &group, 4);
    std::memcpy(request.data() + 4, name.c_str(), name.size());
    return driver().call(0x8009, request.data(), uint32_t(request.size()));
  }
  // Sends one buffer of 32-bit words, each command a code followed by its operands. The answer is
  // 1 when the whole buffer was understood and 0 when an unknown or cut command ended it.
  static int32_t commands(const std::vector<uint32_t>& words) {
    return driver().call(0x8005, words.data(), uint32_t(words.size() * 4));
  }
  // Output is interleaved stereo: frame n has its left sample at 2 * n and its right one at 2 * n
  // + 1. Each call continues where the previous one stopped, so voices move on between renders.
  static std::vector<int16_t> render(uint32_t frames) {
    std::vector<int16_t> out(frames * 2);
    driver().render(out.data(), frames);
    return out;
  }

  std::string dir_;
};

// The device prefix, a leading slash, "." parts and the ";1" suffix fall away, backslashes become
// slashes and the extension turns into .wav. A dot in a folder name or at the start of the name is
// no extension, hence "a.b/c.wav" and ".hidden.wav". Names that climb out of the root or hold
// nothing are refused.
TEST_F(SoundDriverTest, VoiceNamesBecomeFilesOfTheDataRoot) {
  struct Case {
    const char* name;
    const char* file;  // null: refused
  } cases[] = {
      {"engine", "engine.wav"},
      {"host0:sfx\\skid.vag;1", "sfx/skid.wav"},
      {"/data/./a.b/c", "data/a.b/c.wav"},
      {"menu.wav", "menu.wav"},
      {".hidden", ".hidden.wav"},
      {"../secret", nullptr},
      {"a/../../b", nullptr},
      {"", nullptr},
      {"host0:", nullptr},
  };
  for (const Case& c : cases) {
    HostString file;
    bool ok = SoundDriver::voiceFileName(c.name, file);
    EXPECT_EQ(ok, c.file != nullptr) << c.name;
    if (c.file) {
      EXPECT_EQ(std::string(file.c_str()), c.file) << c.name;
    }
  }
}

TEST_F(SoundDriverTest, LoadsVoicesAndAnswersTheirLengthAtTheOutputRate) {
  std::vector<int16_t> s(12000, 100);
  writeWav("slow.wav", 24000, 1, s);
  int32_t a = load("slow.vag", 3);
  int32_t b = load("host0:slow");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(driver().state().voices[a].group, 3);
  EXPECT_EQ(driver().state().voices[a].sample, driver().state().voices[b].sample);  // one copy of the file
  EXPECT_EQ(driver().state().sampleCount, 1);
  // 12000 frames at 24000 a second last half a second, which is 24000 frames at 48000.
  EXPECT_EQ(driver().call(0x8010, &a, 4), 24000);
  int32_t none = -1;
  EXPECT_EQ(driver().call(0x8010, &none, 4), 0);
}

TEST_F(SoundDriverTest, MissingVoicePlaysSilenceAndIsReportedOnce) {
  ee::ConsoleCapture capture;
  int32_t a = load("nothing");
  int32_t b = load("nothing");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  std::string err = capture.err();
  EXPECT_NE(err.find("nothing.wav': not found; it plays silence"), std::string::npos) << err;
  EXPECT_EQ(err.find("nothing.wav", err.find("nothing.wav") + 30), std::string::npos) << err;
  EXPECT_EQ(driver().call(0x8010, &a, 4), 0);
  EXPECT_EQ(commands({10, uint32_t(a), 3, 10, uint32_t(b), 2}), 1);
  for (int16_t v : render(1000)) ASSERT_EQ(v, 0);
  EXPECT_TRUE(driver().state().voices[a].playing);   // a silent loop goes on
  EXPECT_FALSE(driver().state().voices[b].playing);  // a silent one-shot is over at once
}

TEST_F(SoundDriverTest, ALinkOutOfItsRootPlaysSilenceAndIsReportedOnce) {
  // A good file outside the data root, reached through links inside it.
  std::string outside = dir_ + "_outside.wav";
  // writeWav puts the data root in front, so "../" leads to the file beside it, the same one
  // `outside` names.
  writeWav("../" + outside.substr(outside.rfind('/') + 1), 48000, 1, std::vector<int16_t>(1000, 1000));
  for (std::string link : {dir_ + "/link.wav", dir_ + "/disc/LINK.WAV"}) {
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  }
  ee::ConsoleCapture capture;
  int32_t a = load("link");
  int32_t b = load("link");
  ASSERT_GE(a, 0);
  EXPECT_TRUE(driver().state().samples[driver().state().voices[a].sample].missing);
  // Plays the link by both routes: twice as a voice, and through sector 500 as looping music on
  // channel 0 at full volume, so samples of the outside file from either route would show in the
  // render.
  EXPECT_EQ(commands({10, uint32_t(a), 3, 10, uint32_t(b), 3, 19, 0, 500, 2044, 1, 21, 0, 24, 0, 0x7FFF, 0x7FFF}), 1);
  for (int16_t v : render(500)) ASSERT_EQ(v, 0);
  std::string err = capture.err();
  const std::string report = "voice file 'link.wav': not found; it plays silence";
  std::size_t voice = err.find(report);
  EXPECT_NE(voice, std::string::npos) << err;
  EXPECT_EQ(err.find(report, voice + 1), std::string::npos) << err;
  EXPECT_NE(err.find("music file 'LINK.WAV': not found; it plays silence"), std::string::npos) << err;
}

// A voice file that is a FIFO or a directory is not waited on or read.
TEST_F(SoundDriverTest, AVoiceThatIsNotARegularFilePlaysSilence) {
  ::unlink((dir_ + "/pipe.wav").c_str());
  ::rmdir((dir_ + "/folder.wav").c_str());
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // plain open would hang the load; the deadline below is there to notice a wait.
  ASSERT_EQ(::mkfifo((dir_ + "/pipe.wav").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir_ + "/folder.wav").c_str(), 0700), 0);
  const std::pair<const char*, const char*> cases[] = {{"pipe", "is not a regular file"}, {"folder", "is a directory"}};
  for (auto [name, why] : cases) {
    ee::ConsoleCapture capture;
    Deadline deadline;
    int32_t a = load(name);
    EXPECT_FALSE(deadline.passed()) << name << " waited";
    ASSERT_GE(a, 0);
    EXPECT_TRUE(driver().state().samples[driver().state().voices[a].sample].missing);
    std::string err = capture.err();
    EXPECT_NE(err.find("voice file '" + std::string(name) + ".wav': " + why + "; it plays silence"), std::string::npos)
        << err;
  }
}

TEST_F(SoundDriverTest, MalformedLoadRequestsGetNoVoice) {
  uint8_t shortRequest[4] = {0, 0, 0, 0};
  EXPECT_EQ(driver().call(0x8009, shortRequest, 4), -1);
  uint8_t unterminated[8] = {0, 0, 0, 0, 'a', 'b', 'c', 'd'};
  EXPECT_EQ(driver().call(0x8009, unterminated, 8), -1);
  ee::ConsoleCapture capture;
  EXPECT_EQ(load("../../etc/passwd"), -1);
  EXPECT_NE(capture.err().find("not a file of the data root"), std::string::npos);
}

TEST_F(SoundDriverTest, CommandsSetVoiceStateWithinTheDriversRanges) {
  writeLevel("tone.wav", 4800, 1000, 0);
  uint32_t h = uint32_t(load("tone"));
  const Voice& v = driver().state().voices[h];
  // Out-of-range operands are clamped: the levels 0x5000 and -5 become 0x3FFF and 0, and the pitch
  // 0x9000 becomes 0x3FFF.
  EXPECT_EQ(commands({10, h, 3, 12, h, 0x5000, uint32_t(-5), 13, h, 0x9000, 14, h, 1}), 1);
  EXPECT_TRUE(v.playing);
  EXPECT_TRUE(v.looping);
  EXPECT_EQ(v.volume[0], 0x3FFF);
  EXPECT_EQ(v.volume[1], 0);
  EXPECT_EQ(v.pitch, 0x3FFF);
  EXPECT_EQ(v.option, 1);
  EXPECT_EQ(commands({15}), 1);
  EXPECT_TRUE(v.paused);
  EXPECT_EQ(commands({10, h, 1}), 1);  // resume
  EXPECT_FALSE(v.paused);
  EXPECT_TRUE(v.playing);
  EXPECT_EQ(commands({11, h}), 1);
  EXPECT_FALSE(v.playing);
  // Commands for a voice that does not exist change nothing and break nothing.
  EXPECT_EQ(commands({10, 200, 3, 12, uint32_t(-1), 1, 1}), 1);
  EXPECT_FALSE(driver().state().voices[200].used);
}

TEST_F(SoundDriverTest, ABufferWithAnUnknownOrCutCommandIsRefusedAfterWhatCameBefore) {
  writeLevel("tone.wav", 4800, 1000, 0);
  uint32_t h = uint32_t(load("tone"));
  // The length of an unknown command can't be known, so there is no telling where the next one
  // begins and the rest is given up; the play before it has already taken effect.
  EXPECT_EQ(commands({10, h, 3, 99, 11, h}), 0);
  EXPECT_TRUE(driver().state().voices[h].playing);  // the stop after the unknown code is lost
  EXPECT_EQ(commands({11, h, 12, h, 1}), 0);        // the volume command lacks a word
  EXPECT_FALSE(driver().state().voices[h].playing);
  EXPECT_EQ(driver().state().voices[h].volume[0], 0x3FFF);
  uint8_t ragged[6] = {15, 0, 0, 0, 1, 2};
  EXPECT_EQ(driver().call(0x8005, ragged, 6), 0);
}

TEST_F(SoundDriverTest, MixesVoicesByTheirLevelsPitchAndTheMasterVolume) {
  writeLevel("tone.wav", 4800, 10000, 0);
  uint32_t h = uint32_t(load("tone"));
  // 0x3FFF is full level and 0x2000 about half of it, so the right side gets 10000 * 8192 / 16383,
  // close to 5000.
  commands({12, h, 0x3FFF, 0x2000, 10, h, 2});
  auto out = render(100);
  EXPECT_EQ(out[20], 10000);
  EXPECT_NEAR(out[21], 5000, 1);
  uint32_t master[2] = {0x2000, 0x3FFF};
  driver().call(3, master, 8);
  out = render(100);
  EXPECT_NEAR(out[20], 5000, 1);
  // Twice the pitch: the 4800 frames are through in 2400, then the one-shot ends.
  commands({13, h, 8192, 10, h, 2});
  // 4096 is the normal pitch, so 8192 doubles it; frames 2390 and 2410 lie on either side of the
  // end at 2400.
  out = render(2500);
  EXPECT_NE(out[2 * 2390], 0);
  EXPECT_EQ(out[2 * 2410], 0);
  EXPECT_FALSE(driver().state().voices[h].playing);
  // Pitch 0 holds the voice silent without ending it.
  commands({13, h, 0, 10, h, 2});
  for (int16_t v : render(100)) ASSERT_EQ(v, 0);
  EXPECT_TRUE(driver().state().voices[h].playing);
  // The master volume as a buffered command; the flag of call 7 leaves the mix as it is.
  EXPECT_EQ(commands({3, 0x3FFF, 0x1000, 13, h, 4096, 10, h, 3}), 1);
  uint32_t on = 1;
  driver().call(7, &on, 4);
  EXPECT_TRUE(driver().state().mono);
  out = render(10);
  EXPECT_EQ(out[0], 10000);
  // The right side is halved by the voice's level and quartered by the master's: 10000 / 2 / 4 =
  // 1250.
  EXPECT_NEAR(out[1], 5000 / 4, 1);
  EXPECT_EQ(commands({3, 0, 0}), 1);
  for (int16_t v : render(10)) ASSERT_EQ(v, 0);
}

TEST_F(SoundDriverTest, PausedVoicesAreSilentUntilResumed) {
  writeLevel("tone.wav", 4800, 1000, 0);
  uint32_t h = uint32_t(load("tone"));
  commands({10, h, 0, 15});
  for (int16_t v : render(200)) ASSERT_EQ(v, 0);
  commands({10, h, 1});
  EXPECT_EQ(render(10)[0], 1000);
}

TEST_F(SoundDriverTest, TheEchoEffectRepeatsTheVoicesAfterItsDelay) {
  writeLevel("click.wav", 10, 8000, 0);
  uint32_t h = uint32_t(load("click"));
  Effect echo;
  echo.type = 7;
  echo.delay = 10;
  uint32_t delay = Mixer::effectDelay(echo);
  // Delay 10 means 60 ms, 2880 frames at 48 frames a millisecond, far longer than the 10-frame
  // click, so the click and its echo don't overlap.
  ASSERT_EQ(delay, 60u * 48);  // 60 ms
  // Sets the effect before the voice starts: type 7, depth 0x4000 on both sides, delay 10. That
  // depth is one half, which turns 8000 into 4000.
  commands({38, 7, 0x4000, 0x4000, 10, 0, 10, h, 2});
  auto out = render(delay + 100);
  EXPECT_EQ(out[0], 8000);
  EXPECT_EQ(out[2 * 100], 0);
  EXPECT_NEAR(out[2 * (delay + 5)], 4000, 2);  // the echo at half the level
  EXPECT_EQ(out[2 * (delay + 50)], 0);
  EXPECT_EQ(driver().state().effect.depth[1], 0x4000);
}

TEST_F(SoundDriverTest, PlaylistSkipsTracksThatAreNotOnTheDisc) {
  writeLevel("disc/A.WAV", 1000, 1000, 1000, 2);
  writeLevel("disc/B.WAV", 1000, 2000, 2000, 2);
  ee::ConsoleCapture capture;
  uint32_t zero = 0;
  driver().call(0x8012, &zero, 4);
  EXPECT_TRUE(driver().state().channels[0].opened);
  EXPECT_EQ(commands({29, 30, 100, 0x10000, 30, 300, 0x10000, 30, 200, 0x10000, 31, 0, 21, 0, 24, 0, 0x7FFF, 0x7FFF}), 1);
  EXPECT_EQ(driver().state().playlistCount, 3);
  auto out = render(1500);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[2 * 1200], 2000);  // sector 300 has no file: on to the next entry
  EXPECT_NE(capture.err().find("no disc file starts at sector 300"), std::string::npos);
  // Stop, next and play again: the entry after the current one, from its start.
  commands({22, 0, 20, 0, 31, 0, 21, 0});
  // The stopped entry was index 2, the last one, so the next wraps to 0.
  EXPECT_EQ(driver().state().channels[0].playlistPosition, 0u);
  EXPECT_EQ(render(10)[0], 1000);
  commands({22, 0});
  for (int16_t v : render(100)) ASSERT_EQ(v, 0);
}

TEST_F(SoundDriverTest, MusicChannelPlaysOneTrackWithItsVolumeAndStereoFlag) {
  writeLevel("disc/A.WAV", 1000, 1000, 3000, 2);
  std::ofstream(dir_ + "/disc/BAD.WAV") << "not a wave";
  // Channel 0 loops A. Full level is 0x7FFF here, so 0x4000 halves the right side from 3000 to
  // 1500. Frame 2400 lies in the third pass of the 1000-frame track.
  commands({19, 0, 100, 0x10000, 1, 21, 0, 24, 0, 0x7FFF, 0x4000});
  auto out = render(2500);  // looping: still there after its end
  EXPECT_EQ(out[2 * 2400], 1000);
  EXPECT_NEAR(out[2 * 2400 + 1], 1500, 1);
  // With the stereo flag off both sides get the average, (1000 + 3000) / 2 = 2000.
  commands({0x801A, 0, 0, 24, 0, 0x7FFF, 0x7FFF});
  out = render(10);
  EXPECT_EQ(out[0], 2000);
  EXPECT_EQ(out[1], 2000);
  ee::ConsoleCapture capture;
  commands({19, 0, 400, 100, 0});
  for (int16_t v : render(100)) ASSERT_EQ(v, 0);
  EXPECT_NE(capture.err().find("BAD.WAV': not a RIFF WAVE file; it plays silence"), std::string::npos);
}

TEST_F(SoundDriverTest, HeadlessOutputFollowsTheClockIntoWavAndTrace) {
  std::string wav = dir_ + "/out.wav";
  std::string trace = dir_ + "/out.txt";
  ee::setLaunchOption("sound-wav", wav);
  ee::setLaunchOption("sound-trace", trace);
  writeLevel("tone.wav", 48000, 1000, 0);
  driver().start();
  int32_t h = load("tone", 2);
  commands({10, uint32_t(h), 3});
  // Half a second is 24000 frames, mixed by the time the next call returns; the quarter second
  // after the stop adds 12000, which makes the 36000 read back.
  ee::advanceCycles(ee::kCyclesPerSecond / 2);
  driver().call(6, nullptr, 0);
  EXPECT_EQ(driver().framesMixed(), 24000u);
  commands({11, uint32_t(h)});
  ee::advanceCycles(ee::kCyclesPerSecond / 4);
  driver().finish();
  WavData w;
  HostString error;
  ASSERT_TRUE(readWavFile(wav.c_str(), w, error)) << error;
  ASSERT_EQ(w.frames, 36000u);
  EXPECT_EQ(w.samples[2 * 100], 1000);
  EXPECT_EQ(w.samples[2 * 30000], 0);
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("    0.0000 call load-voice group 2 'tone' -> 0 (tone.wav)"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("    0.0000 cmd play voice 0 'tone.wav' mode 3 (loop)"), std::string::npos);
  EXPECT_NE(text.str().find("    0.5000 cmd stop voice 0"), std::string::npos);
}

// The device's thread only copies from the ring; SDL's dummy driver stands in
// for a sound card.
TEST(SdlAudioTest, TheDeviceDrainsTheRingTheMainThreadFills) {
  // SDL picks its audio driver when its audio is initialised, so this must come before open.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  static SdlAudio audio;
  const char* error = "";
  if (!audio.open(error)) GTEST_SKIP() << "no SDL audio: " << error;
  EXPECT_EQ(audio.framesWanted(), SdlAudio::kLatencyFrames);
  std::vector<int16_t> frames(2 * SdlAudio::kLatencyFrames, 100);
  audio.push(frames.data(), SdlAudio::kLatencyFrames);
  EXPECT_EQ(audio.framesWanted(), 0u);
  uint32_t wanted = 0;
  // The device drains the ring in its own time, so the test polls for up to 200 * 10 ms, 2
  // seconds, and stops early once the ring is empty.
  for (int i = 0; i < 200 && wanted < SdlAudio::kLatencyFrames; ++i) {
    usleep(10000);
    wanted = audio.framesWanted();
  }
  EXPECT_EQ(wanted, SdlAudio::kLatencyFrames);  // all played, and silence after
  audio.close();
}

}  // namespace
}  // namespace sounddriver
