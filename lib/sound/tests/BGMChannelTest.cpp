#include "lib/sound/BGMChannel.h"

#include <cstring>

#include "console/iop/FileCalls.h"
#include "lib/sound/tests/SoundFixture.h"

namespace {

class BGMChannelTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    // Each tone holds its own constant level, so one rendered sample is enough to tell which track
    // is playing.
    writeTone("disc/MUSIC/A.WAV", 3000, 1000);
    writeTone("disc/MUSIC/B.WAV", 5000, 2000);
    writeTone("disc/MUSIC/C.WAV", 3000, 3000);
    start();
  }
};

TEST_F(BGMChannelTest, AddTrackTakesDiscFilesThatAreFound) {
  Sound::BGMChannel c(0);
  EXPECT_EQ(c.addTrack("cdrom0:\\MUSIC\\A.WAV;1"), 1);
  EXPECT_EQ(c.addTrack("cdrom0:\\MUSIC\\NONE.WAV;1"), 0);
  // A result of 1 does not mean a track was stored: names outside cdrom0: are passed over with 1,
  // and 0 is kept for disc names that are not found. Only A and B end up in the list.
  EXPECT_EQ(c.addTrack("host0:music/a.wav"), 1);  // other devices: ignored
  EXPECT_EQ(c.addTrack(""), 1);
  EXPECT_EQ(c.addTrack("cdrom0:"), 0);
  EXPECT_EQ(c.addTrack("cdrom0:\\MUSIC\\B.WAV;1"), 1);
  ASSERT_EQ(c.tracks().size(), 2u);
  sceCdlFILE file;
  ASSERT_EQ(sceCdSearchFile(&file, "\\MUSIC\\B.WAV;1"), 1);
  EXPECT_EQ(std::string(c.tracks()[1].name.c_str()), "\\MUSIC\\B.WAV;1");
  EXPECT_EQ(c.tracks()[1].sector, file.lsn);
  // The size is that of the whole file: a 44-byte WAV header and 5000 mono 16-bit samples, 10044
  // bytes.
  EXPECT_EQ(c.tracks()[1].size, 44u + 5000 * 2);
  EXPECT_EQ(sent(), Words{});  // the driver hears of nothing yet
}

TEST_F(BGMChannelTest, TheDriverFindsEachTrackAtTheSectorTheDiscSearchGives) {
  write("disc/ART/X.BIN", std::string(5000, 'x'));
  write("disc/EMPTY.TXT", "");
  for (const char* name : {"\\ART\\X.BIN;1", "\\MUSIC\\A.WAV;1", "\\MUSIC\\B.WAV;1", "\\MUSIC\\C.WAV;1"}) {
    sceCdlFILE file;
    ASSERT_EQ(sceCdSearchFile(&file, name), 1) << name;
    char found[256];
    ASSERT_TRUE(iop::discFileAtSector(file.lsn, found, sizeof found)) << name;
    // Drops the leading backslash and the ";1" version: the 12 characters of "\ART\X.BIN;1" leave
    // the 9 of "ART\X.BIN".
    std::string expected = std::string(name + 1, std::strlen(name) - 3);
    for (char& ch : expected)
      if (ch == '\\') ch = '/';
    EXPECT_EQ(std::string(found), expected);
  }
  char found[256];
  EXPECT_FALSE(iop::discFileAtSector(3, found, sizeof found));
}

TEST_F(BGMChannelTest, PlayTrackBeyondTheTracksSendsNothing) {
  Sound::BGMChannel c(0);
  c.addTrack("cdrom0:\\MUSIC\\A.WAV;1");
  c.addTrack("cdrom0:\\MUSIC\\B.WAV;1");
  // Index 2 is one past the last of two tracks. A refused index does not even open the channel.
  EXPECT_EQ(c.playTrack(2, 1), 0);
  EXPECT_EQ(c.playTrack(-1, 1), 0);
  EXPECT_TRUE(functions().empty());
  EXPECT_EQ(Sound::commandWordsUsed(), 0);
  EXPECT_EQ(c.playTrack(1, 1), 1);
  EXPECT_EQ(functions(), Words{0x8012});
  const auto& t = c.tracks()[1];
  EXPECT_EQ(sent(), (Words{0x801A, 0, 1, 19, 0, t.sector, t.size, 1, 24, 0, 0x7FFF, 0x7FFF}));
}

TEST_F(BGMChannelTest, TheFirstUseOpensTheChannelThenThePlaylistSkipsUnknownIndices) {
  Sound::BGMChannel c(1);
  c.addTrack("cdrom0:\\MUSIC\\A.WAV;1");
  c.addTrack("cdrom0:\\MUSIC\\B.WAV;1");
  const auto& a = c.tracks()[0];
  const auto& b = c.tracks()[1];
  int32_t order[] = {1, 7, 0, -2};
  c.setPlaylist(4, order);
  ASSERT_EQ(functions(), Words{0x8012});
  EXPECT_EQ(calls()[0].word(0), 1u);
  EXPECT_TRUE(driver().state().channels[1].opened);
  // Indices 7 and -2 name no track and are left out, so four entries become two, B and then A, in
  // playlist order.
  EXPECT_EQ(sent(), (Words{0x801A, 1, 1, 29, 30, b.sector, b.size, 30, a.sector, a.size}));
  c.setPlaylist(1, order);
  EXPECT_EQ(sent(), (Words{29, 30, b.sector, b.size}));
  EXPECT_TRUE(functions().empty());
}

TEST_F(BGMChannelTest, StereoFlagWaitsForTheOpening) {
  Sound::BGMChannel c(0);
  c.setStereo(0);
  EXPECT_EQ(c.stereo(), 0);
  EXPECT_EQ(Sound::commandWordsUsed(), 0);
  c.playPlaylist();
  // The flag set before the opening goes out here, ahead of the playlist command.
  EXPECT_EQ(sent(), (Words{0x801A, 0, 0, 31, 0, 24, 0, 0x7FFF, 0x7FFF}));
  c.setStereo(0);
  EXPECT_EQ(Sound::commandWordsUsed(), 0);
  c.setStereo(1);
  EXPECT_EQ(sent(), (Words{0x801A, 0, 1}));
}

TEST_F(BGMChannelTest, VolumeIsSentForBothSidesWithinRange) {
  Sound::BGMChannel c(0);
  struct Case {
    float volume;
    uint32_t sent;
  } cases[] = {{0.5f, 16383}, {1.0f, 0x7FFF}, {2.0f, 0x7FFF}, {-1.0f, 0}, {0.0f, 0}};
  for (const Case& k : cases) {
    c.setVolume(k.volume);
    EXPECT_EQ(sent(), (Words{24, 0, k.sent, k.sent})) << k.volume;
    EXPECT_EQ(c.volume(), k.volume);
  }
}

TEST_F(BGMChannelTest, StartStopPauseAndResume) {
  Sound::BGMChannel c(0);
  EXPECT_EQ(c.stop(), 0);
  c.pause();
  c.resume();
  EXPECT_EQ(Sound::commandWordsUsed(), 0);
  c.start();
  c.start();
  c.pause();
  c.pause();
  EXPECT_TRUE(c.isPlaying());
  EXPECT_TRUE(c.isPaused());
  c.resume();
  c.next();
  EXPECT_EQ(c.stop(), 1);
  EXPECT_FALSE(c.isPlaying());
  EXPECT_FALSE(c.isPaused());
  // The repeated start and pause add nothing. Pause and stop send the same command, 22, and differ
  // only in the flags the channel keeps.
  EXPECT_EQ(sent(), (Words{21, 0, 22, 0, 21, 0, 20, 0, 22, 0}));
}

// The viewer's way of playing music: a playlist of the tracks found, stepped
// by stopping and advancing.
TEST_F(BGMChannelTest, APlaylistWithMissingTracksPlaysTheOnesFound) {
  Sound::BGMChannel c(0);
  EXPECT_EQ(c.addTrack("cdrom0:\\MUSIC\\A.WAV;1"), 1);
  EXPECT_EQ(c.addTrack("cdrom0:\\MUSIC\\GONE.WAV;1"), 0);
  EXPECT_EQ(c.addTrack("cdrom0:\\MUSIC\\C.WAV;1"), 1);
  // Indices count the stored tracks only: GONE took no place, so C is 1.
  int32_t order[] = {1, 0};
  c.setPlaylist(2, order);
  c.playPlaylist();
  c.start();
  Sound::flush();
  std::vector<int16_t> out(2 * 3500);
  driver().render(out.data(), 3500);
  EXPECT_EQ(out[0], 3000);         // C first
  // Samples are interleaved left and right. Frame 3200 lies past C's 3000 frames, so it is frame
  // 200 of A.
  EXPECT_EQ(out[2 * 3200], 1000);  // then A
  c.setVolume(0.0f);
  c.stop();
  c.next();
  c.playPlaylist();
  c.start();
  Sound::flush();
  driver().render(out.data(), 10);
  // Heard at full level although the volume was set to 0 above: playPlaylist sends the volume
  // anew.
  EXPECT_EQ(out[0], 3000);  // the entry after A: C again
  // A track that went missing from the disc after it was found plays silence.
  std::filesystem::remove(root_ + "/disc/MUSIC/C.WAV");
  c.playTrack(1, 0);
  c.start();
  Sound::flush();
  driver().render(out.data(), 100);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
