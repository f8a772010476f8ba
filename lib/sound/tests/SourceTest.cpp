#include "lib/sound/Source.h"

#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/tests/SoundFixture.h"

namespace {

struct Vec {
  float x, y, z;
};

class SourceTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    writeTone("data/sfx/engine.wav", 48000);
    start();
    listener_.active = 1;
    listener_.setSide(1.0f, 0.0f, 0.0f);
    context_.addListener(&listener_);
  }
  void TearDown() override {
    Sound::setStereo(1);
    Sound::setEffectsVolume(1.0f);
    SoundFixture::TearDown();
  }
  // A source of the context at full volume, its first parameters already sent.
  Sound::Source* make(int32_t is3D, int32_t doppler) {
    sources_.emplace_back(new Sound::Source("sfx/engine", is3D, doppler, 0));
    Sound::Source* s = sources_.back().get();
    context_.addSource(s);
    s->setVolume(1.0f);
    s->setPitch(1.0f);
    return s;
  }
  // The levels and pitch the source sends for a position.
  Words at(Sound::Source* s, float x, float y, float z) {
    s->setPosition(Vec{x, y, z});
    s->computeParameters(0.0f);
    Words w = sent();
    return w;
  }

  Sound::Context context_;
  Sound::Listener listener_{1};
  std::vector<std::unique_ptr<Sound::Source>> sources_;
};

TEST_F(SourceTest, LoadingAsksForTheVoiceByGroupAndNameThenItsLength) {
  driver().clearRecordedCalls();
  Sound::Source s("sfx/engine", 1, 0, 7);
  ASSERT_EQ(functions(), (Words{0x8009, 0x8010}));
  auto all = calls();
  const auto& load = all[0];
  ASSERT_EQ(load.request.size(), 4u + 10u + 1u);
  EXPECT_EQ(load.word(0), 7u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(load.request.data() + 4)), "sfx/engine");
  EXPECT_EQ(words(calls()[1]), Words{uint32_t(s.handle())});
  EXPECT_GE(s.handle(), 0);
  EXPECT_EQ(s.length(), 48000);
  EXPECT_EQ(driver().state().voices[s.handle()].group, 7);
  // A fresh source: volume 0, pitch 1, nothing sent yet.
  EXPECT_EQ(s.volume(), 0.0f);
  EXPECT_EQ(s.pitch(), 1.0f);
  EXPECT_EQ(s.lastVolume1(), -1);
  EXPECT_EQ(s.lastEffectsVolume(), -1.0f);
}

TEST_F(SourceTest, ANameLongerThanTheRequestBufferIsFatal) {
  std::string name(Sound::kRequestBufferBytes - 4, 'x');
  EXPECT_EXIT(Sound::Source(name.c_str(), 0, 0, 0), testing::ExitedWithCode(70),
              "voice name 'x+' does not fit the 256-byte request buffer");
  name.pop_back();  // just fits with its zero
  Sound::Source fits(name.c_str(), 0, 0, 0);
  EXPECT_GE(fits.handle(), 0);
}

TEST_F(SourceTest, AVoiceTheDriverRefusesGivesASilentSource) {
  driver().clearRecordedCalls();
  Sound::Source s("../outside", 1, 1, 0);
  EXPECT_EQ(s.handle(), -1);
  ASSERT_EQ(functions(), (Words{0x8009, 0x8010}));
  EXPECT_EQ(calls()[1].word(0), 0xFFFFFFFFu);  // the length is asked for anyway
  context_.addSource(&s);
  s.setVolume(1.0f);
  EXPECT_EQ(s.start(), 0);
  EXPECT_EQ(s.play(1), -1);
  EXPECT_EQ(s.stop(), -1);
  EXPECT_EQ(s.resume(), 0);
  s.update(0.1f);
  s.setOption14(1);
  EXPECT_EQ(sent(), Words{});
}

TEST_F(SourceTest, LoudnessAndPanFollowDistanceAndSide) {
  struct Case {
    float x, y, z;
    uint32_t v1, v2;
  } cases[] = {
      {0, 0, 5, 0x3FFF, 0x3FFF},    // full volume up to 10 units
      {0, 0, 10, 0x3FFF, 0x3FFF},   //
      {0, 0, 130, 8191, 8191},      // half way: 0x3FFF × 0.5, truncated
      {0, 0, 250, 0, 0},            // nothing left at 250
      {0, 0, 251, 0, 0},            // beyond: the listener is skipped
      {100, 0, 0, 0, 10239},        // on the side vector's side: the first level goes
      {-100, 0, 0, 10239, 0},       // on the other side: the second
      {60, 0, 80, 4095, 10239},     // partly to the side
      {0, 0, 0, 0x3FFF, 0x3FFF},    // on the listener: no direction, no pan
  };
  Sound::Source* s = make(1, 0);
  for (const Case& c : cases) {
    at(s, c.x, c.y, c.z);
    EXPECT_EQ(s->lastVolume1(), int32_t(c.v1)) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(s->lastVolume2(), int32_t(c.v2)) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(driver().state().voices[s->handle()].volume[0], int32_t(c.v1));
  }
  EXPECT_EQ(at(s, 0, 0, 0), Words{});  // nothing changed, nothing sent
}

TEST_F(SourceTest, StereoOffEffectsVolumeAndMasterVolume) {
  Sound::Source* s = make(1, 0);
  Sound::setStereo(0);
  EXPECT_EQ(at(s, 100, 0, 0), (Words{12, uint32_t(s->handle()), 10239, 10239, 13, uint32_t(s->handle()), 4096}));
  Sound::setEffectsVolume(0.5f);
  EXPECT_EQ(at(s, 0, 0, 5), (Words{12, uint32_t(s->handle()), 8191, 8191}));
  Sound::setEffectsVolume(1.0f);
  context_.masterVolume = 0.25f;
  EXPECT_EQ(at(s, 0, 0, 6), (Words{12, uint32_t(s->handle()), 4095, 4095}));
  // Levels above the driver's range are held at its top.
  context_.masterVolume = 1.0f;
  Sound::setEffectsVolume(3.0f);
  EXPECT_EQ(at(s, 0, 0, 5), (Words{12, uint32_t(s->handle()), 0x3FFF, 0x3FFF}));
}

TEST_F(SourceTest, AFlatSourceConsultsNoListener) {
  Sound::Source* s = make(0, 1);
  Sound::setEffectsVolume(0.5f);
  s->setVolume(0.5f);
  EXPECT_EQ(s->volumeSent(), 8191);
  listener_.setVelocity(100.0f, 0.0f, 0.0f);
  EXPECT_EQ(at(s, 500, 0, 0), (Words{12, uint32_t(s->handle()), 4095, 4095, 13, uint32_t(s->handle()), 4096}));
}

TEST_F(SourceTest, TheLoudestListenerAloneDecidesLevelPanAndPitch) {
  Sound::Source* s = make(1, 1);
  Sound::Listener far(1), off(1), near(1);
  far.active = near.active = 1;
  off.active = 0;  // not taking part
  far.setPosition(0.0f, 0.0f, 200.0f);
  far.setSide(-1.0f, 0.0f, 0.0f);
  off.setPosition(1.0f, 0.0f, 0.0f);
  near.setPosition(20.0f, 0.0f, 0.0f);
  near.setSide(0.0f, 0.0f, 1.0f);
  near.setVelocity(-33.145f, 0.0f, 0.0f);  // toward the source
  Sound::Context c;
  c.addListener(&far);
  c.addListener(&off);
  c.addListener(&near);
  c.addSource(s);
  // 20 units from `near`, straight across its view: level 0x3FFF × (1 - 10/240), no pan, pitch + 10 %.
  EXPECT_EQ(at(s, 0, 0, 0), (Words{12, uint32_t(s->handle()), 15700, 15700, 13, uint32_t(s->handle()), 4505}));
}

TEST_F(SourceTest, DopplerPitchForMovingSourcesAndListeners) {
  struct Case {
    float sourceVelocity, listenerVelocity;  // along x; the listener is 50 units along +x
    float pitch;
    uint32_t sent;
  } cases[] = {
      {33.145f, 0, 1.0f, 4505},    // source closing in: +10 %
      {-33.145f, 0, 1.0f, 3686},   // source moving away: -10 %
      {0, -33.145f, 1.0f, 4505},   // listener closing in
      {0, 33.145f, 1.0f, 3686},    // listener moving away
      {10, 10, 1.0f, 4096},        // moving together
      {400, 0, 2.0f, 0x3FFF},      // held at the driver's top
      {-400, 0, 1.0f, 0},          // faster than sound away: held at 0
  };
  Sound::Source* s = make(1, 1);
  listener_.setPosition(50.0f, 0.0f, 0.0f);
  for (const Case& c : cases) {
    s->setPitch(c.pitch);
    s->setVelocity(Vec{c.sourceVelocity, 0, 0});
    listener_.setVelocity(c.listenerVelocity, 0.0f, 0.0f);
    s->computeParameters(0.0f);
    sent();
    EXPECT_EQ(s->lastPitch(), int32_t(c.sent)) << c.sourceVelocity << " " << c.listenerVelocity;
  }
  // Without the Doppler flag the pitch stays as set.
  Sound::Source* plain = make(1, 0);
  plain->setVelocity(Vec{100, 0, 0});
  plain->computeParameters(0.0f);
  EXPECT_EQ(plain->lastPitch(), 4096);
}

TEST_F(SourceTest, PitchAndVolumeAreClampedWhenSet) {
  struct Case {
    float factor;
    int32_t sent;
  } cases[] = {{5.0f, 0x3FFF}, {-1.0f, 0}, {1.5f, 6144}, {0.0f, 0}, {4.0f, 0x3FFF}};
  Sound::Source* s = make(0, 0);
  for (const Case& c : cases) {
    s->setPitch(c.factor);
    EXPECT_EQ(s->pitchSent(), c.sent) << c.factor;
  }
  s->setPitch(5.0f);
  s->computeParameters(0.0f);
  EXPECT_EQ(sent(), (Words{12, uint32_t(s->handle()), 0x3FFF, 0x3FFF, 13, uint32_t(s->handle()), 0x3FFF}));
  s->setVolume(2.0f);
  s->computeParameters(0.0f);
  EXPECT_EQ(sent(), Words{});  // already at the top
  s->setVolume(-1.0f);
  s->computeParameters(0.0f);
  EXPECT_EQ(sent(), (Words{12, uint32_t(s->handle()), 0, 0}));
}

TEST_F(SourceTest, StartStopPauseAndResume) {
  Sound::Source* s = make(0, 0);
  uint32_t h = uint32_t(s->handle());
  EXPECT_EQ(s->stop(), 0);
  EXPECT_EQ(s->start(), 1);
  EXPECT_EQ(s->start(), 0);  // already playing
  EXPECT_EQ(sent(), (Words{10, h, 0}));
  EXPECT_TRUE(driver().state().voices[h].playing);
  s->markPaused();
  EXPECT_TRUE(s->isPaused());
  EXPECT_EQ(s->resume(), 1);
  EXPECT_EQ(s->resume(), 0);
  EXPECT_EQ(s->stop(), 1);
  EXPECT_EQ(sent(), (Words{10, h, 1, 11, h}));
  EXPECT_FALSE(s->isPlaying());
  s->setOption14(5);
  s->setOption14(1);
  s->setOption14(0);
  EXPECT_EQ(sent(), (Words{14, h, 1, 14, h, 0}));
}

TEST_F(SourceTest, PlayRunsForTheVoicesLengthWhileTheContextUpdates) {
  Sound::Source* s = make(1, 0);
  uint32_t h = uint32_t(s->handle());
  s->setPitch(2.0f);
  s->setPosition(Vec{0, 0, 5});
  EXPECT_EQ(s->play(0), 1);
  EXPECT_EQ(s->remaining(), 96000);  // length × pitch
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(sent(), (Words{12, h, 0x3FFF, 0x3FFF, 13, h, 8192, 10, h, 2}));
  // Unchanged, yet refreshed while time remains: 0.25 s at pitch 8192 uses 24000.
  context_.update(0.25f);
  EXPECT_EQ(s->remaining(), 96000);  // not changed: the context skips it
  s->update(0.25f);
  EXPECT_EQ(s->remaining(), 72000);
  s->update(1.0f);
  EXPECT_EQ(s->remaining(), 0);
  EXPECT_EQ(s->play(1), 1);
  EXPECT_EQ(sent(), (Words{10, h, 3}));
}

}  // namespace
