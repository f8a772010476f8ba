// The lightning: its script keys, the start on a trigger touch by the drawn
// probability, the pulses and the render state's colour scale and offset,
// the shadow and anti-lightning geometry, and a forced lightning's 20 frames
// against a golden log (DRAV_UPDATE_GOLDEN=1 rewrites it).
#include "lib/scene/Lightning.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/config/Scope.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/scene/Static.h"
#include "lib/scene/Trigger.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Sceno::Lightning;

// The injected draws, in order; 0 once they run out.
std::deque<uint32_t> draws;
// Taking each draw off the list lets a test see whether one was made. The 0 given once the list is
// empty is below any positive frequency, so tests with a frequency of 1 need not supply draws.
uint32_t nextDraw() {
  if (draws.empty()) return 0;
  const uint32_t d = draws.front();
  draws.pop_front();
  return d;
}

int started = 0;
// Adds the number that data points to, so a count of 1 shows both that the function ran and that
// startData reached it.
void countStart(void* data) { started += *static_cast<int*>(data); }

// Drives a lightning frame by frame without a window: the render state's colour values and the
// hidden flags of the geometry are what the tests read. Geometry and triggers must be made before
// make, since init finds them by name.
class LightningTest : public testing::Test {
 protected:
  void SetUp() override {
    Psx2::IO::resetAll();
    Psx2::IO::setHostMode(1);
    Psx2::IO::setCurrentDirectory("\\");
    rs_ = lumotest::freshRenderState();
    draws.clear();
    started = 0;
  }
  // The lightning goes first, while the geometry and triggers it found are still alive. The
  // instance lists hold plain pointers to the same objects, so they are cleared as well and the
  // next test does not find freed ones.
  void TearDown() override {
    lightning_.reset();
    for (Sceno::StaticGeo* s : statics_) delete s;
    for (Sceno::Trigger* t : triggers_) delete t;
    for (Geometry* g : visible_) delete g;
    Base<Sceno::StaticGeo>::instances.clear();
    Base<Sceno::Trigger>::instances.clear();
    destroyGlobalScope();
    Psx2::IO::resetAll();
    lumotest::dropRenderState(rs_);
  }
  // Runs the script, then makes and initialises the lightning; the console's
  // output comes back.
  std::string make(const std::string& script) {
    tree.write("data/storm.cfg", script);
    CapturingConfigFile file;
    EXPECT_EQ(file.open("storm.cfg"), 1);
    file.run();
    file.close();
    EXPECT_TRUE(file.reports.empty()) << file.reports[0];
    lightning_ = std::make_unique<Lightning>();
    // Set before init and the first frame, so that the draws come from the list above and the
    // outcome is fixed.
    lightning_->random = &nextDraw;
    // Capturing starts after the script has run, so the text returned is what init printed.
    ee::ConsoleCapture capture;
    lightning_->init();
    // A lightning is disabled when constructed, and its update then does nothing.
    lightning_->enabled = true;
    return capture.out() + capture.err();
  }
  Sceno::StaticGeo* staticGeo(const char* name) {
    auto* s = new Sceno::StaticGeo();
    s->setName(name);
    Base<Sceno::StaticGeo>::instances.append(s);
    // The order of creation is kept, and the golden test picks its geometry by that index.
    statics_.push_back(s);
    return s;
  }
  // A trigger with a visible geometry of the same name, or none.
  Sceno::Trigger* trigger(const char* name, bool visible) {
    auto* t = new Sceno::Trigger();
    t->setName(name);
    if (visible) {
      visible_.push_back(new Geometry());
      // The geometry is freed through visible_, separately from the trigger that points to it.
      t->origGeo = visible_.back();
    }
    Base<Sceno::Trigger>::instances.append(t);
    triggers_.push_back(t);
    return t;
  }
  // What a car driving through the trigger makes it run.
  static void touch(Sceno::Trigger* t) {
    for (int i = t->listeners.size() - 1; i >= 0; --i) t->listeners[i](t->userValue, t->listenerData[i], nullptr);
  }
  // One frame: the counter, then the view's update.
  void frame(Sceno::Trigger* touched = nullptr) {
    // The counter moves before the touch, so that touch and update see the same frame number. A
    // touch counts only in its own frame, so it must also come before the update.
    ++frameGlobals.frameCounter;
    if (touched) touch(touched);
    lightning_->update(*rs_);
  }
  // One component is enough where the amplitude is the default, 0.99 in all three.
  float scale() const { return rs_->colorScale.x; }

  TempTree tree;
  std::unique_ptr<Lumo::RenderState> rs_;
  std::unique_ptr<Lightning> lightning_;
  std::vector<Sceno::StaticGeo*> statics_;
  std::vector<Sceno::Trigger*> triggers_;
  std::vector<Geometry*> visible_;
};

TEST_F(LightningTest, TheScriptSetsTheKeysAndAFlashDurationThatCannotPulseKeepsTheDefault) {
  make("");
  // A fresh object is checked, because make has already enabled the other one.
  EXPECT_FALSE(Lightning().enabled);
  EXPECT_EQ(lightning_->duration, 18);
  EXPECT_FLOAT_EQ(lightning_->frequency, 0.001f);
  EXPECT_EQ(lightning_->amplitude, Math::Vector3(0.99f, 0.99f, 0.99f));
  EXPECT_EQ(lightning_->threshold, Math::Vector3(32, 32, 32));
  EXPECT_EQ(lightning_->flashDuration, rt::vector<int>({6}));
  // Unlike the lens glare's helper, make does not clear the scope, so the keys of one script must
  // be dropped by hand before the next.
  destroyGlobalScope();

  make("Lightning Lightning; Lightning.duration = 30; Lightning.frequency = 0.25; Lightning.amplitude = {0.5, 0.6, 0.7};"
       " Lightning.threshold = {8, 9, 10}; Lightning.flashDuration = {4, 10}; Lightning.triggerNames = \"storm\";"
       " Lightning.shadowGeoNames = {\"a\", \"b\"};\n");
  EXPECT_EQ(lightning_->duration, 30);
  EXPECT_FLOAT_EQ(lightning_->frequency, 0.25f);
  EXPECT_EQ(lightning_->amplitude, Math::Vector3(0.5f, 0.6f, 0.7f));
  EXPECT_EQ(lightning_->threshold, Math::Vector3(8, 9, 10));
  EXPECT_EQ(lightning_->flashDuration, rt::vector<int>({4, 10}));
  EXPECT_EQ(lightning_->triggerNames, rt::vector<rt::string>({"storm"})) << "a single name is a list of one";
  EXPECT_EQ(lightning_->shadowGeoNames, rt::vector<rt::string>({"a", "b"}));
  destroyGlobalScope();

  struct Case {
    const char* value;
    const char* message;
  } const cases[] = {
      {"{}", "flashDuration is empty; the pulses come every 6 frames"},
      {"{4, 0}", "flashDuration ends in 0; the pulses come every 6 frames"},
      {"-2", "flashDuration ends in -2"},
  };
  // The last duration repeats until the lightning ends, so it has to be positive. When it is not,
  // the whole list goes: {4, 0} becomes {6} and does not keep its 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string out = make(std::string("Lightning Lightning; Lightning.flashDuration = ") + c.value + ";\n");
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_EQ(lightning_->flashDuration, rt::vector<int>({6}));
    destroyGlobalScope();
  }
}

TEST_F(LightningTest, PulsesFallWhereTheFlashDurationsLeadAndTheLastRepeats) {
  struct Case {
    rt::vector<int> durations;
    // The durations are the gaps between pulses, counted from a pulse on frame 0: {4, 10} gives 0,
    // 4, 4 + 10 = 14, and then 24 as the 10 repeats.
    std::vector<int> pulses;  // frames 0 to 29 of a lightning that pulse
  } const cases[] = {
      {{6}, {0, 6, 12, 18, 24}},
      {{4, 10}, {0, 4, 14, 24}},
      {{1}, {}},  // every frame
      {{2, 3, 5}, {0, 2, 5, 10, 15, 20, 25}},
  };
  // Not initialised: pulseAt works from the durations set here, without a script or a running
  // lightning.
  Lightning l;
  for (const Case& c : cases) {
    l.flashDuration = c.durations;
    std::vector<int> got;
    for (int a = 0; a < 30; ++a)
      if (l.pulseAt(a)) got.push_back(a);
    // A gap of 1 pulses on all 30 frames, so the count is compared and the empty list in the table
    // is not used.
    if (c.durations == rt::vector<int>({1})) {
      EXPECT_EQ(got.size(), 30u);
    } else {
      EXPECT_EQ(got, c.pulses);
    }
  }
}

TEST_F(LightningTest, ATouchStartsALightningWhenTheDrawIsBelowTheFrequency) {
  Sceno::Trigger* t = trigger("storm@1", false);
  make("Lightning Lightning; Lightning.triggerNames = {\"storm\", \"nothing\"}; Lightning.frequency = 0.25;\n");
  // The name storm finds storm@1: the part from the @ on does not count. The name without a
  // trigger binds nothing.
  EXPECT_EQ(lightning_->boundTriggers(), 1);
  int one = 1;
  lightning_->startFunction = &countStart;
  lightning_->startData = &one;
  struct Case {
    const char* name;
    bool touch;
    // The draw modulo 131072 is compared with the frequency as a fraction: 32768 / 131072 is
    // exactly 0.25 and does not start, 32767 does. The last case leaves 100 after the modulo, far
    // below a quarter.
    uint32_t draw;
    bool starts;
  } const cases[] = {
      {"no touch, no draw", false, 0, false},
      {"a draw at a quarter", true, 32768, false},
      {"a draw below it", true, 32767, true},
      {"the draw is the count modulo 131072", true, 131072 * 5 + 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    draws = {c.draw};
    started = 0;
    frame(c.touch ? t : nullptr);
    EXPECT_EQ(lightning_->flashing, c.starts ? 1 : 0);
    EXPECT_EQ(started, c.starts ? 1 : 0);
    // In the case without a touch the draw stays on the list, so it must be replaced when the next
    // case begins.
    EXPECT_EQ(draws.empty(), c.touch) << "a draw only in a frame with a touch";
    // Let it end.
    for (int i = 0; i < 18; ++i) frame();
    EXPECT_EQ(lightning_->flashing, 0);
  }
  struct Frequency {
    float frequency;
    uint32_t draw;
    bool starts;
  } const frequencies[] = {{0.0f, 0, false}, {1.0f, 131071, true}};
  // The two ends of the range: at 0 even a draw of 0 is not below the frequency, and at 1 the
  // largest draw, 131071, still is.
  for (const Frequency& f : frequencies) {
    lightning_->frequency = f.frequency;
    draws = {f.draw};
    frame(t);
    EXPECT_EQ(lightning_->flashing, f.starts ? 1 : 0) << f.frequency;
    for (int i = 0; i < 18; ++i) frame();
  }
  // A touch in an earlier frame does not count.
  touch(t);
  // The frequency is 1 and the empty list draws 0, so this touch would start a lightning if it
  // counted. It was made before the counter moved on, and so belongs to the frame before.
  frame();
  EXPECT_EQ(lightning_->flashing, 0);
}

TEST_F(LightningTest, ALightningLasts18FramesPulsingOn0And6And12AndATouchDoesNotExtendIt) {
  Sceno::Trigger* t = trigger("storm@1", false);
  make("Lightning Lightning; Lightning.triggerNames = \"storm\"; Lightning.frequency = 1;\n");
  rs_->setColorScaling(0);
  frame(t);
  std::string sequence;
  for (int a = 0; a < 20; ++a) {
    // Frame 0 has already run with the touch that starts it. The touch on frame 9 falls between
    // pulses: a restart would show as a 1.99 there and as an end later than frame 17.
    if (a > 0) frame(a == 9 ? t : nullptr);
    char text[32];
    std::snprintf(text, sizeof text, "%s%.2f", rs_->colorScalingEnabled ? "" : "off:", scale());
    sequence += (a ? " " : "") + std::string(text);
    // The offset holds on all 18 frames, between the pulses too; only the scale jumps, to 1 + 0.99
    // = 1.99 on a pulse and back to 1.
    if (rs_->colorScalingEnabled) {
      EXPECT_EQ(rs_->colorOffset.x, 32.0f) << a;
    }
  }
  EXPECT_EQ(sequence,
            "1.99 1.00 1.00 1.00 1.00 1.00 1.99 1.00 1.00 1.00 1.00 1.00 1.99 1.00 1.00 1.00 1.00 1.00 off:1.00 off:1.00");
  // A touch after the end starts the next.
  frame(t);
  EXPECT_EQ(lightning_->flashing, 1);
  EXPECT_EQ(lightning_->startFrame, frameGlobals.frameCounter);

  // Disabled, nothing happens, not even to the colour scaling.
  lightning_->enabled = false;
  const int32_t scaling = rs_->colorScalingEnabled;
  for (int i = 0; i < 30; ++i) frame(t);
  EXPECT_EQ(rs_->colorScalingEnabled, scaling);
  EXPECT_EQ(lightning_->flashing, 1);
}

TEST_F(LightningTest, ShadowGeometryShowsAndAntiLightningGeometryHidesOnThePulses) {
  Sceno::StaticGeo* shadowStatic = staticGeo("stormShadow@1");
  Sceno::Trigger* shadowTrigger = trigger("stormShadow@2", true);
  Sceno::Trigger* invisible = trigger("stormShadow@3", false);
  Sceno::StaticGeo* lit = staticGeo("stormLit@1");
  // This name begins with stormLit but is a different one, so it must be left alone: the part
  // before the @ has to match as a whole.
  Sceno::StaticGeo* other = staticGeo("stormLitter");
  Sceno::Trigger* t = trigger("storm@1", false);
  // Hidden beforehand, so that finding it shown after make proves that init showed it.
  lit->setHidden(true);
  const std::string out =
      make("Lightning Lightning; Lightning.triggerNames = \"storm\"; Lightning.frequency = 1;"
           " Lightning.shadowGeoNames = {\"stormShadow\", \"none\"}; Lightning.antiLightningGeoNames = \"stormLit\";"
           " Lightning.flashDuration = {3};\n");
  EXPECT_NE(out.find("Cannot find shadow geo none"), std::string::npos) << out;
  // The static geometry comes before the trigger's, and the trigger without a visible geometry
  // adds no entry.
  ASSERT_EQ(lightning_->shadowGeometry().size(), 2) << "the static and the trigger's visible geometry";
  EXPECT_EQ(lightning_->shadowGeometry()[0], static_cast<Geometry*>(shadowStatic));
  EXPECT_EQ(lightning_->shadowGeometry()[1], shadowTrigger->origGeo);
  ASSERT_EQ(lightning_->antiLightningGeometry().size(), 1);
  EXPECT_EQ(invisible->origGeo, nullptr);

  // One letter for each geometry, in the order shadow static, shadow trigger, lit, other, with a
  // dash for a hidden one. On a pulse it reads ST-o, otherwise --Lo.
  const auto state = [&] {
    return std::string(shadowStatic->isHidden() ? "-" : "S") + (shadowTrigger->origGeo->isHidden() ? "-" : "T") +
           (lit->isHidden() ? "-" : "L") + (other->isHidden() ? "-" : "o");
  };
  EXPECT_EQ(state(), "--Lo") << "after set-up: shadows hidden, the lit geometry shown";
  frame(t);
  std::string states = state();
  for (int a = 1; a < 20; ++a) {
    frame();
    states += " " + state();
  }
  // Pulses come on frames 0, 3, 6, 9, 12 and 15. The next would be 18, but the lightning has ended
  // by then, so the last two states are those of rest.
  EXPECT_EQ(states, "ST-o --Lo --Lo ST-o --Lo --Lo ST-o --Lo --Lo ST-o --Lo --Lo ST-o --Lo --Lo ST-o --Lo --Lo --Lo --Lo");
}

TEST_F(LightningTest, AForcedLightningLogsItsColourSequenceAsTheGoldenFile) {
  // Made in this order so that statics_[0] is the shadow and statics_[1] the lit geometry in the
  // log below.
  staticGeo("stormShadow@1");
  staticGeo("stormLit@1");
  Sceno::Trigger* t = trigger("storm@1", false);
  make("Lightning Lightning; Lightning.triggerNames = \"storm\"; Lightning.frequency = 1;"
       " Lightning.shadowGeoNames = \"stormShadow\"; Lightning.antiLightningGeoNames = \"stormLit\";"
       " Lightning.amplitude = {0.99, 0.8, 0.5}; Lightning.flashDuration = {4, 10};\n");
  std::ostringstream log;
  for (int f = 0; f < 20; ++f) {
    // The touch comes in the second frame, so the first line shows the state at rest. With
    // durations of 4 and 10 the pulses fall on f = 1, 5 and 15, and f = 19 is the first frame
    // after the end.
    frame(f == 1 ? t : nullptr);
    char line[160];
    std::snprintf(line, sizeof line, "frame %2d: %s scale %.2f %.2f %.2f offset %.0f %.0f %.0f pulse %d shadow %s lit %s\n",
                  frameGlobals.frameCounter, rs_->colorScalingEnabled ? "on " : "off", rs_->colorScale.x,
                  rs_->colorScale.y, rs_->colorScale.z, rs_->colorOffset.x, rs_->colorOffset.y, rs_->colorOffset.z,
                  lightning_->pulse, statics_[0]->isHidden() ? "hidden" : "shown ",
                  statics_[1]->isHidden() ? "hidden" : "shown");
    log << line;
  }
  const std::string golden = std::string(SCENE_TEST_DATA) + "/lightning.golden";
  // Rewriting comes before the read, so a run with the variable set compares the new file with the
  // log it was made from and passes; the change to the file itself needs a look.
  if (std::getenv("DRAV_UPDATE_GOLDEN")) std::ofstream(golden) << log.str();
  std::ifstream in(golden);
  std::stringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(log.str(), expected.str());
}

}  // namespace
