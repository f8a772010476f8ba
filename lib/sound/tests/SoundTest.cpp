#include "lib/sound/Sound.h"

#include "lib/sound/BGMChannel.h"
#include "lib/sound/Context.h"
#include "lib/sound/Listener.h"
#include "lib/sound/Source.h"
#include "lib/sound/tests/SoundFixture.h"

namespace {

using SoundClient = SoundFixture;

TEST_F(SoundClient, InitLoadsTheModulesBindsAndStartsTheDriverOnce) {
  EXPECT_EQ(Sound::init(1), 1);
  EXPECT_TRUE(iop::moduleResident("libsd.irx"));
  EXPECT_TRUE(iop::moduleResident("sound.irx"));
  EXPECT_EQ(functions(), (Words{0x8000, 0x8001, 3, 4, 36}));
  EXPECT_EQ(words(calls()[2]), (Words{0x3FFF, 0x3FFF}));
  EXPECT_EQ(words(calls()[3]), (Words{1}));
  EXPECT_EQ(words(calls()[0]), Words{});
  driver().clearRecordedCalls();
  // A second init succeeds without a single driver call, even with a different argument.
  EXPECT_EQ(Sound::init(0), 1);
  EXPECT_TRUE(functions().empty());
}

// start() is left out on purpose, so there is no running driver to answer. The flush reports 0 but
// still empties the buffer.
TEST_F(SoundClient, WithoutTheDriverFlushFailsAndVoicesHaveNoHandle) {
  Sound::command(Sound::CMD_PAUSE_ALL);
  EXPECT_EQ(Sound::flush(), 0);
  EXPECT_EQ(Sound::commandWordsUsed(), 0);
  Sound::Source s("engine", 0, 0, 0);
  EXPECT_EQ(s.handle(), -1);
  EXPECT_EQ(s.play(1), -1);
}

TEST_F(SoundClient, FlushSendsTheBufferOnceOrTheEmptyFrameCall) {
  start();
  EXPECT_EQ(Sound::flush(), 1);
  EXPECT_EQ(functions(), Words{6});
  driver().clearRecordedCalls();
  EXPECT_EQ(Sound::command(15), 1);
  EXPECT_EQ(Sound::command(38, 1, 2, 3, 4, 5), 1);
  EXPECT_EQ(Sound::command(22, 0), 1);
  // The three commands take 1 + 6 + 2 = 9 words, which makes the request 36 bytes.
  EXPECT_EQ(Sound::commandWordsFree(), Sound::kCommandBufferWords - 9);
  EXPECT_EQ(Sound::flush(), 1);
  ASSERT_EQ(functions(), Words{0x8005});
  EXPECT_EQ(calls()[0].request.size(), 36u);
  EXPECT_EQ(words(calls()[0]), (Words{15, 38, 1, 2, 3, 4, 5, 22, 0}));
  EXPECT_EQ(Sound::commandWordsUsed(), 0);
  EXPECT_EQ(Sound::commandWordsFree(), Sound::kCommandBufferWords);
}

TEST_F(SoundClient, ACommandThatDoesNotFitFlushesFirstAndStartsTheEmptiedBuffer) {
  start();
  for (int i = 0; i < Sound::kCommandBufferWords - 2; ++i) Sound::command(15);
  ASSERT_EQ(Sound::commandWordsFree(), 2);
  EXPECT_TRUE(functions().empty());
  // Three words do not fit in the two that are left. The full buffer goes out without this
  // command, which then becomes the first in the emptied one; commands are not split across two
  // flushes.
  EXPECT_EQ(Sound::command(24, 0, 7), 1);
  ASSERT_EQ(functions(), Words{0x8005});
  EXPECT_EQ(calls()[0].words(), size_t(Sound::kCommandBufferWords - 2));
  EXPECT_EQ(buffered(), (Words{24, 0, 7}));
  // Exactly full is still fine.
  while (Sound::commandWordsFree() > 0) Sound::command(15);
  EXPECT_EQ(functions().size(), 1u);
}

TEST_F(SoundClient, AFailedFlushEmptiesTheBufferAndDropsTheCommand) {
  start();
  Sound::command(99);  // the driver refuses a buffer with a code it does not know
  EXPECT_EQ(Sound::flush(), 0);
  EXPECT_EQ(Sound::commandWordsUsed(), 0);
  // The unknown code makes the coming automatic flush fail. One word is left free, so the two-word
  // command below forces that flush, and is lost together with the buffer.
  Sound::command(99);
  while (Sound::commandWordsFree() > 1) Sound::command(15);
  EXPECT_EQ(Sound::command(11, 3), 0);
  EXPECT_EQ(Sound::commandWordsUsed(), 0);
  EXPECT_EQ(Sound::commandWordsFree(), Sound::kCommandBufferWords);
}

TEST_F(SoundClient, DirectCallsOfTheContext) {
  start();
  Sound::Context::sync();
  Sound::Context::setMono(5);
  Sound::Context::setMono(0);
  // No flush is needed to see these calls, as they bypass the command buffer.
  EXPECT_EQ(functions(), (Words{2, 7, 7}));
  // Any non-zero argument such as 5 reaches the driver as 1.
  EXPECT_EQ(words(calls()[1]), Words{1});
  EXPECT_EQ(words(calls()[2]), Words{0});
  EXPECT_FALSE(driver().state().mono);
}

TEST_F(SoundClient, AttenuateScalesByAQuarterOfTheAmount) {
  EXPECT_FLOAT_EQ(Sound::attenuate(1.0f, 1.0f), 0.75f);
  // The factor is 1 - amount / 4: for an amount of 2, 0.8 × 0.5 = 0.4.
  EXPECT_FLOAT_EQ(Sound::attenuate(0.8f, 2.0f), 0.4f);
  EXPECT_FLOAT_EQ(Sound::attenuate(0.5f, 0.0f), 0.5f);
}

TEST_F(SoundClient, FadeInStepsTheDepthsOverFramesThenGoesQuiet) {
  start();
  Sound::Context c;
  c.setFade(Sound::ET_HALL, 0x4000, 0x4000, 3, 4);
  // The effect type is sent at once with both depths at zero, so the effect starts silent and the
  // updates raise it.
  EXPECT_EQ(sent(), (Words{38, 5, 0, 0, 3, 4}));
  c.update(0.25f);
  // Depths move by 0x8000 a second: a quarter of a second gives 8192, half of 0x4000.
  EXPECT_EQ(sent(), (Words{38, 5, 8192, 8192, 3, 4}));
  c.update(0.25f);
  EXPECT_EQ(sent(), (Words{38, 5, 16384, 16384, 3, 4}));
  c.update(0.25f);
  EXPECT_EQ(sent(), Words{});
  EXPECT_EQ(driver().state().effect.depth[0], 16384);
}

TEST_F(SoundClient, FadeOutLetsTheDepthsFallThenClearsTheType) {
  start();
  Sound::Context c;
  c.setFade(Sound::ET_ECHO, 0x3000, -0x1000, 20, 30);
  // A full second would allow a step of 0x8000, but each depth stops exactly at its target.
  c.update(1.0f);
  sent();
  EXPECT_EQ(c.depthLeft, 0x3000);
  EXPECT_EQ(c.depthRight, -0x1000);
  c.setFade(0, 99, 99, 1, 1);  // only the targets change
  EXPECT_EQ(sent(), (Words{38, 7, 0x3000, uint32_t(-0x1000), 20, 30}));
  c.update(0.25f);
  // A step of 0x2000 takes the left depth from 0x3000 to 0x1000. The right one, at -0x1000, rises
  // toward zero and stops there.
  EXPECT_EQ(sent(), (Words{38, 7, 0x1000, 0, 20, 30}));
  c.update(0.25f);
  // The type is cleared only once both depths are at zero; clearing it earlier would cut the
  // effect off.
  EXPECT_EQ(sent(), (Words{38, 0, 0, 0, 0, 0}));
  EXPECT_EQ(c.effectType, 0);
  c.update(0.25f);
  EXPECT_EQ(sent(), Words{});
}

class ContextStack : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    // The voice file has to be in the data directory before a test constructs its "engine" source,
    // because the constructor loads it.
    writeTone("data/engine.wav", 4800);
    start();
  }
};

TEST_F(ContextStack, PushMutesThePreviousContextAndPopWithoutResumeLeavesItPaused) {
  Sound::Context race, pause;
  Sound::Source engine("engine", 0, 0, 1);
  race.addSource(&engine);
  EXPECT_EQ(engine.context(), &race);
  race.makeCurrent();
  engine.setVolume(1.0f);
  engine.start();
  // Sends the first levels, so that lastVolume1() holds a real value before the push resets it to
  // -1.
  race.update(0.0f);
  sent();
  uint32_t h = uint32_t(engine.handle());
  pause.setFade(0, 0, 0, 0, 0);
  sent();
  pause.push();
  EXPECT_EQ(Sound::currentContext(), &pause);
  EXPECT_TRUE(engine.isPaused());
  EXPECT_EQ(engine.lastVolume1(), -1);
  // Command 15 pauses what plays, then 38 sets the new context's effect. The volume reset to -1
  // marks the levels as not sent.
  EXPECT_EQ(sent(), (Words{15, 38, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(driver().state().voices[h].paused);
  Sound::Context::pop(0);
  EXPECT_EQ(Sound::currentContext(), &race);
  // Popping sends the effect of the uncovered context again, whether or not its sources resume.
  EXPECT_EQ(sent(), (Words{38, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(engine.isPaused());
  EXPECT_TRUE(driver().state().voices[h].paused);
  pause.push();
  sent();
  Sound::Context::pop(1);
  // With resume, the paused voice continues before the effect is restored.
  EXPECT_EQ(sent(), (Words{10, h, 1, 38, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(engine.isPaused());
  EXPECT_FALSE(driver().state().voices[h].paused);
  Sound::Context::pop(1);  // an empty stack: nothing happens
  EXPECT_EQ(Sound::currentContext(), &race);
}

TEST_F(ContextStack, PushFromNoContextAndPopBackToNone) {
  Sound::Context menu;
  menu.push();
  // With no context underneath there is nothing to pause, so command 15 is missing.
  EXPECT_EQ(sent(), (Words{38, 0, 0, 0, 0, 0}));
  Sound::Context::pop(1);
  EXPECT_EQ(Sound::currentContext(), nullptr);
  EXPECT_EQ(sent(), Words{});
}

TEST_F(ContextStack, MakeCurrentStopsWhatThePreviousContextPlays) {
  Sound::Context race, menu;
  Sound::Source engine("engine", 0, 0, 1);
  Sound::BGMChannel music(0);
  race.addSource(&engine);
  race.addChannel(&music);
  EXPECT_EQ(music.context(), &race);
  race.makeCurrent();
  engine.start();
  music.start();
  sent();
  menu.makeCurrent();
  EXPECT_EQ(Sound::currentContext(), &menu);
  // Unlike push, makeCurrent stops each playing source and channel one by one, and they do not
  // count as paused afterwards.
  EXPECT_EQ(sent(), (Words{11, uint32_t(engine.handle()), 22, 0}));
  EXPECT_FALSE(engine.isPlaying());
  EXPECT_FALSE(music.isPlaying());
}

TEST_F(ContextStack, UpdateRefreshesOnlySourcesThatChangedOrMissedAVolumeChange) {
  Sound::Context c;
  Sound::Source a("engine", 0, 0, 0), b("engine", 0, 0, 0);
  c.addSource(&a);
  c.addSource(&b);
  a.setVolume(1.0f);
  b.setVolume(0.5f);
  c.update(0.0f);
  EXPECT_EQ(sent(), (Words{12, uint32_t(a.handle()), 0x3FFF, 0x3FFF, 13, uint32_t(a.handle()), 4096, 12,
                           uint32_t(b.handle()), 8191, 8191, 13, uint32_t(b.handle()), 4096}));
  c.update(0.0f);
  EXPECT_EQ(sent(), Words{});
  a.setPitch(2.0f);
  c.update(0.0f);
  EXPECT_EQ(sent(), (Words{13, uint32_t(a.handle()), 8192}));
  Sound::setEffectsVolume(0.5f);
  c.update(0.0f);
  // Neither source was touched, yet both notice that the effects volume differs from the one they
  // last used. Pitch is not sent again.
  EXPECT_EQ(sent(), (Words{12, uint32_t(a.handle()), 8191, 8191, 12, uint32_t(b.handle()), 4095, 4095}));
}

}  // namespace
