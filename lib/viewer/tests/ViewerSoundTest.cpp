// The viewer's music over the sound driver stand-in: the playlist remapped
// onto the tracks found on the disc, the shuffle, and what each operation
// leaves playing and sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/ee/Random.h"
#include "console/iop/Sif.h"
#include "console/sound/Protocol.h"
#include "console/sound/SoundDriver.h"
#include "console/sound/WavFile.h"
#include "lib/platform/Iop.h"
#include "lib/sound/BGMChannel.h"
#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Sound.h"
#include "lib/viewer/tests/ViewerFixture.h"

namespace {

// Builds viewers over real files in a temporary disc tree and judges the music by the channel's
// state and by the recorded calls to the driver. setupSound() is called directly, without the rest
// of the viewer's set-up.
class ViewerSoundTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    iop::resetIopForTests();
    IOP::resetIopServicesForTests();
    Sound::resetForTests();
    // Recording has to be on before a test sends anything, as codesSent() reads the recorded
    // calls.
    driver().setRecording(true);
    for (const char* name : {"A", "B", "C", "D"}) tone(std::string("disc/MUSIC/") + name + ".WAV");
  }
  void TearDown() override {
    // The viewer is gone by now; the sound library is reset next and the driver behind it last.
    viewer.reset();
    Sound::resetForTests();
    driver().reset();
    driver().setRecording(false);
    Viewer::enableSound = 1;
    ViewerTest::TearDown();
  }
  static sounddriver::SoundDriver& driver() { return sounddriver::SoundDriver::instance(); }
  // Writes a mono file of 2000 equal samples, about 42 ms at 48000 Hz, and creates its folder
  // first.
  void tone(const std::string& relative) {
    std::filesystem::create_directories(std::filesystem::path(tree.path(relative)).parent_path());
    sounddriver::WavWriter w;
    ASSERT_TRUE(w.open(tree.path(relative).c_str(), 48000, 1));
    std::vector<int16_t> s(2000, 4000);
    w.write(s.data(), static_cast<uint32_t>(s.size()));
  }
  // A viewer whose script names the music, set up for sound.
  Viewer& withMusic(const std::string& names, const std::string& playlist, int shuffle = 0) {
    Viewer& v = make("Viewer viewer; viewer.BGMFilenames = {" + names + "}; viewer.BGMPlaylist = {" + playlist +
                     "}; viewer.BGMShuffle = " + std::to_string(shuffle) + ";\n");
    ee::ConsoleCapture log;
    v.setupSound();
    // The capture ends with this function, so its text is kept here for the test's checks of the
    // warnings.
    logged = log.out() + log.err();
    return v;
  }
  // The command codes the client sends next, in order.
  static std::vector<uint32_t> codesSent() {
    // Earlier calls are dropped first, then the flush sends what is waiting. The result is a flat
    // list of words in which each command is followed by its arguments, so a test can also call
    // this just to discard pending commands.
    driver().clearRecordedCalls();
    Sound::flush();
    std::vector<uint32_t> codes;
    for (const auto& c : driver().recordedCalls())
      if (c.function == Sound::CALL_COMMANDS)
        for (std::size_t i = 0; i < c.words(); ++i) codes.push_back(c.word(i));
    return codes;
  }
  static bool sends(const std::vector<uint32_t>& words, std::vector<uint32_t> run) {
    // The words must follow each other without a gap, so a match also proves that no other command
    // came in between.
    return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
  }
  std::string logged;
};

// The script receives the name in quotes with its backslashes doubled, which its string syntax
// reads as single ones.
std::string disc(const char* name) { return std::string("\"cdrom0:\\\\MUSIC\\\\") + name + ".WAV;1\""; }

TEST_F(ViewerSoundTest, ThePlaylistIsRemappedOntoTheTracksFound) {
  // In the first row only A and C are found and become tracks 0 and 1. The playlist 2, 1, 0, 2
  // then turns into 1, 0, 1: name 2 is now track 1, and the entry for the missing name 1 is left
  // out.
  struct Case {
    const char* what;
    std::string names, playlist;
    std::vector<int> tracks;  // accepted
    std::vector<int> expected;
    const char* warning;
  };
  const std::string a = disc("A"), b = disc("GONE"), c = disc("C");
  const Case cases[] = {
      {"a missing name drops its entries", a + ", " + b + ", " + c, "2, 1, 0, 2", {0, 2}, {1, 0, 1}, nullptr},
      {"entries beyond the names are dropped", a + ", " + c, "1, 5, -1, 0", {0, 1}, {1, 0},
       "BGMPlaylist entry 5 names no entry of BGMFilenames"},
      {"another device's name is no track", "\"host0:music/a.wav\", " + c, "0, 1", {1}, {0}, nullptr},
      {"nothing found plays nothing", b, "0, 0", {}, {}, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Viewer& v = withMusic(k.names, k.playlist);
    ASSERT_NE(v.bgmChannel, nullptr);
    EXPECT_EQ(v.bgmChannel->tracks().size(), k.tracks.size());
    EXPECT_EQ(std::vector<int>(v.BGMPlaylist.begin(), v.BGMPlaylist.end()), k.expected);
    // A null warning means that the case makes no statement about the log, not that the log must
    // be empty.
    if (k.warning) {
      EXPECT_NE(logged.find(k.warning), std::string::npos) << logged;
    }
    viewer.reset();
    Sound::resetForTests();
  }
}

TEST_F(ViewerSoundTest, TheShuffleIsAPermutationDrawnFromTheRuntimesRandomNumbers) {
  const std::string names = disc("A") + ", " + disc("B") + ", " + disc("C") + ", " + disc("D");
  const std::string playlist = "0, 1, 2, 3, 0, 1, 2, 3";
  std::vector<std::vector<int>> orders;
  for (uint32_t seed : {7u, 7u, 8u}) {
    // The seed is set before the viewer is made, since the shuffle draws its numbers during
    // setupSound(). Seed 7 comes twice to show that the order repeats.
    ee::srand(seed);
    Viewer& v = withMusic(names, playlist, 1);
    orders.emplace_back(v.BGMPlaylist.begin(), v.BGMPlaylist.end());
    viewer.reset();
    Sound::resetForTests();
  }
  std::vector<int> sorted = orders[0];
  std::sort(sorted.begin(), sorted.end());
  // Sorting brings back two of each track, so the shuffle neither lost nor doubled an entry.
  EXPECT_EQ(sorted, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3}));
  EXPECT_NE(orders[0], (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
  EXPECT_EQ(orders[0], orders[1]);
  EXPECT_NE(orders[0], orders[2]);
}

TEST_F(ViewerSoundTest, EveryStartStopsWhatPlaysFirst) {
  using namespace sounddriver;
  Viewer& v = withMusic(disc("A") + ", " + disc("B"), "0, 1");
  // Discards the commands of the set-up, so that later calls return only what the test caused.
  codesSent();
  v.setMusicVolume(0.5f);
  v.setBGMVolume(0.5f);
  // The channel gets the product of the two volumes: 0.5 x 0.5 = 0.25.
  EXPECT_FLOAT_EQ(v.bgmChannel->volume(), 0.25f);

  v.playBGMTrack(1, 1);
  EXPECT_EQ(v.bgmTrack, 1);
  EXPECT_TRUE(v.bgmChannel->isPlaying());
  EXPECT_FLOAT_EQ(v.bgmChannel->volume(), 0.5f);
  codesSent();

  // Each next stops the channel and advances its playlist before playing it.
  for (int call = 0; call < 2; ++call) {
    // The first turn replaces a track played directly, the second the playlist itself; both must
    // stop the channel before starting it.
    SCOPED_TRACE(call);
    v.nextBGMTrack();
    // A directly played track and the playlist exclude each other: bgmTrack is -1 while the
    // playlist runs.
    EXPECT_EQ(v.bgmTrack, -1);
    EXPECT_EQ(v.bgmPlaylistPlaying, 1);
    const std::vector<uint32_t> codes = codesSent();
    EXPECT_TRUE(sends(codes, {CMD_MUSIC_VOLUME, 0, 0, 0, CMD_MUSIC_STOP, 0, CMD_NEXT, 0, CMD_PLAYLIST_PLAY, 0}));
  }

  v.suspendBGM();
  EXPECT_TRUE(v.bgmChannel->isPaused());
  // Suspending only pauses. The playlist still counts as playing, so it can be resumed.
  EXPECT_EQ(v.bgmPlaylistPlaying, 1);

  // A track the channel does not have: what played stops, the music is silent.
  v.playBGMTrack(2, 1);
  EXPECT_EQ(v.bgmTrack, -1);
  EXPECT_EQ(v.bgmPlaylistPlaying, 0);
  EXPECT_FALSE(v.bgmChannel->isPlaying());
  // Silent: stopping again sends nothing.
  codesSent();
  v.stopBGM();
  EXPECT_TRUE(codesSent().empty());

  v.setBGMStereo(0);
  // The stereo setting is sent even though the music is silent at this point.
  EXPECT_TRUE(sends(codesSent(), {CMD_MUSIC_STEREO, 0, 0}));
  EXPECT_EQ(v.bgmChannel->stereo(), 0);
}

TEST_F(ViewerSoundTest, WithoutSoundNothingIsMadeAndOnlyTheMusicVolumeIsKept) {
  // The script's key sets the class-wide switch, which is why TearDown() puts it back to 1.
  Viewer& v = make("Viewer viewer; viewer.enableSound = 0; viewer.menuHoverSoundFilename = \"menu/hover\";\n"
                   "viewer.BGMFilenames = {" + disc("A") + "}; viewer.BGMPlaylist = {0};\n");
  v.setupSound();
  EXPECT_EQ(v.menuSoundContext, nullptr);
  EXPECT_EQ(v.menuHoverSound, nullptr);
  EXPECT_EQ(v.bgmChannel, nullptr);
  EXPECT_EQ(v.orbitCamera.getListener(), nullptr);
  // There is no channel to act on, so these calls must do nothing and leave the track at -1 and
  // the playlist off.
  v.playBGMTrack(0, 1);
  v.nextBGMTrack();
  v.suspendBGM();
  v.setMusicVolume(0.3f);
  v.updateMenuSound();
  EXPECT_EQ(v.bgmTrack, -1);
  EXPECT_EQ(v.bgmPlaylistPlaying, 0);
  EXPECT_FLOAT_EQ(v.musicVolume, 0.3f);
}

TEST_F(ViewerSoundTest, TheMenuContextHoldsItsListenerAndTheNamedSounds) {
  Viewer& v = make("Viewer viewer; viewer.menuHoverSoundFilename = \"menu/hover\"; viewer.menuBackSoundVolume = 0.4;\n"
                   "viewer.menuBackSoundFilename = \"menu/back\";\n");
  v.setupSound();
  ASSERT_NE(v.menuSoundContext, nullptr);
  ASSERT_NE(v.menuListener, nullptr);
  EXPECT_EQ(v.menuListener->active, 1);
  EXPECT_NE(v.menuHoverSound, nullptr);
  EXPECT_NE(v.menuBackSound, nullptr);
  // No file name was given for the click, so it gets no sound; the two sources below are the hover
  // and the back sound.
  EXPECT_EQ(v.menuClickSound, nullptr);
  EXPECT_EQ(v.menuSoundContext->sources.size(), 2u);
  EXPECT_EQ(v.menuSoundContext->channels.size(), 1u);
  EXPECT_NE(v.orbitCamera.getListener(), nullptr);
  // The context stays usable after being pushed and popped.
  v.menuSoundContext->push();
  EXPECT_EQ(Sound::currentContext(), v.menuSoundContext);
  v.updateMenuSound();
  Sound::Context::pop(1);
}

}  // namespace
