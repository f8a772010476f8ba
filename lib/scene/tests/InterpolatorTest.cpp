// Interpolators: sampling and end treatments, the load check, the frame, step
// and draw-time lists with start, stop, duration and the finish callback, and
// the transform and morph writers.
#include "lib/scene/Interpolator.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/MorphTriMesh.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/XformMultitexturePainter.h"
#include "lib/scene/Movable.h"
#include "lib/scene/tests/SceneLoad.h"
#include "lib/scene/tests/SceneTestSupport.h"
#include "tools/scenebuild/InterpolatorWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"

namespace {

using Math::Matrix4;
using Math::Vector3;
using Math::Vector4;
using scenebuild::KeyedCurve;
using Sceno::Interpolator;
using Sceno::Movable;

// x = 10 t over keys at 0, 1 and 3 s, one channel.
KeyedCurve ramp() { return {{0.0f, 1.0f, 3.0f}, {{0.0f}, {10.0f}, {30.0f}}}; }

// Three channels (t, 2t, 3t) over keys at 0 and 1 s.
KeyedCurve ramp3() { return {{0.0f, 1.0f}, {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f}}}; }

// Both keys hold the same values, so the sampled result does not depend on the time. An empty list
// gives a curve with no channels.
KeyedCurve constant(std::vector<float> values) { return {{0.0f, 1.0f}, {values, values}}; }

// Fixture that builds interpolators and movables by hand instead of loading a scene file. It owns
// interpolators, matrix pools and meshes through the vectors at its end, while movables are found
// again through Movable::getAllMovables(). The helpers are public because generic lambdas in the
// tests call keyed() through a plain InterpolatorTest reference.
class InterpolatorTest : public scenetest::SceneTest {
 public:
  void SetUp() override {
    SceneTest::SetUp();
    grid(4, 4, 10.0f);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) cell(c, r);
    // Only the address is registered, so TearDown has to empty this list before the fixture and
    // its world go away.
    Base<Sceno::World>::instances.append(&world_);
  }
  void TearDown() override {
    // Interpolators go first: they hold raw pointers to the pools and movables released after
    // them.
    interpolators_.clear();
    pools_.clear();
    // Takes the first entry anew each round because a delete changes the list. The loop ends only
    // because deleting a movable removes it from getAllMovables().
    while (!Movable::getAllMovables().empty()) {
      Movable* m = Movable::getAllMovables()[0];
      // The meshes of these tests belong to meshes_, so the movable's lists are emptied before it
      // is deleted and the meshes themselves are freed afterwards.
      for (auto& level : m->lod) level.triMeshes.setSize(0);
      delete m;
    }
    meshes_.clear();
    // Clones register themselves by name.
    Base<Movable>::instances.clear();
    Base<Sceno::World>::instances.clear();
    SceneTest::TearDown();
  }

  // An interpolator of class T over the curve, set up by `edit` before its
  // initialisation as the loader would.
  template <class T, class Edit>
  T* keyed(const KeyedCurve& curve, Edit edit) {
    // The curve is turned into polynomial coefficient matrices plus one index per interval and
    // group of four channels. ramp() has three keys and one channel, hence two intervals, two
    // matrices and two indices.
    auto pool = std::make_unique<Sceno::InterpolatorMatrixPool>();
    std::vector<Matrix4> matrices;
    std::vector<uint16_t> indices = scenebuild::appendCoefficients(curve, matrices);
    pool->data.reserve(static_cast<int>(matrices.size()));
    for (const Matrix4& m : matrices) pool->data.append(m);
    auto* object = new T();
    object->numChannels = static_cast<uint8_t>(curve.channels());
    object->keyTimes.growTo(static_cast<int>(curve.times.size()));
    for (size_t i = 0; i < curve.times.size(); ++i) object->keyTimes.data[i] = curve.times[i];
    object->mIdx.growTo(static_cast<int>(indices.size()));
    for (size_t i = 0; i < indices.size(); ++i) object->mIdx.data[i] = indices[i];
    // A raw pointer to the pool. Moving the unique_ptr into pools_ further down does not move the
    // pool itself, so the pointer stays valid until TearDown.
    object->matPool = pool.get();
    // With no treatment, times past the last key continue the last polynomial. Tests that want a
    // loop or clamp override this in `edit`.
    object->endTreatment = Interpolator::kNoTreatment;
    // Runs after the curve is in place and before initObject, so it can override the defaults and
    // also damage the data that the load check is to find.
    edit(*object);
    T::initObject(object);
    pools_.push_back(std::move(pool));
    interpolators_.emplace_back(object);
    // The pointer is borrowed: interpolators_ owns the object, and callers must not delete it.
    return object;
  }
  template <class T>
  T* keyed(const KeyedCurve& curve) {
    // For tests that need no settings: the interpolator is initialised with the curve alone,
    // without name or target.
    return keyed<T>(curve, [](T&) {});
  }

  // The pair returned by swingAndSlide(), kept by concrete type. Both objects remain owned by the
  // fixture.
  struct Animators {
    Sceno::AxisRotationInterpolator* swing;
    Sceno::PositionInterpolator* slide;
  };
  // Draw-time animators: "swing" turns `swung` about y along ramp(), "slide"
  // moves `slid` along ramp3().
  Animators swingAndSlide(Movable* swung, Movable* slid) {
    auto* swing = keyed<Sceno::AxisRotationInterpolator>(ramp(), [&](auto& i) {
      i.setName("swing");
      i.target = swung;
      i.active = true;
      i.axis = 1;
      // Makes the rotation absolute, so drawing twice at one time gives the same angle. At 0.5 s
      // ramp() yields 5, taken as 5 radians.
      i.initRot = true;
      // Phase 3 links the interpolator into its target's own animators list, which is evaluated at
      // draw time, and not into the global frame or step list.
      i.evaluationPhase = 3;
    });
    auto* slide = keyed<Sceno::PositionInterpolator>(ramp3(), [&](auto& i) {
      i.setName("slide");
      i.target = slid;
      i.active = true;
      i.evaluationPhase = 3;
    });
    return {swing, slide};
  }

  // Creates an enabled, initialised movable with the given local matrix. The caller does not free
  // it; TearDown finds and deletes it.
  Movable* movable(const Matrix4& local = Matrix4::identity) {
    auto* m = new Movable();
    m->bbox = Math::Box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    m->enabled = 1;
    m->transformMatrix = local;
    m->init();
    return m;
  }

  std::vector<std::unique_ptr<Interpolator>> interpolators_;
  std::vector<std::unique_ptr<Sceno::InterpolatorMatrixPool>> pools_;
  std::vector<std::unique_ptr<DrawTriMesh>> meshes_;
};

// What went to the console, both streams.
std::string said(ee::ConsoleCapture& capture) { return capture.out() + capture.err(); }

// Returns the first channel, or -99 when sample() refuses. The time goes straight to the curve,
// without start time or end treatment, and the call moves the interpolator's cached interval as a
// side effect.
float sampled(Interpolator& i, float time) {
  Vector4 out(-99, -99, -99, -99);
  return i.sample(out, time) ? out.x : -99.0f;
}

// Ping-pong with length 2 runs forward for 2 s and back for 2 s: 2.5 lies 0.5 into the way back
// and gives 1.5, while 4.5 is 0.5 into the next round. A loop maps its exact end, 2.0, to 0.
// Treatments 0 and 5 leave the time as it is.
TEST_F(InterpolatorTest, EndTreatmentsMapTheElapsedTime) {
  struct Case {
    uint8_t treatment;
    float length, elapsed, mapped;
  } const cases[] = {
      {Interpolator::kClamp, 2.0f, 1.5f, 1.5f},    {Interpolator::kClamp, 2.0f, 7.0f, 2.0f},
      {Interpolator::kLoop, 2.0f, 4.5f, 0.5f},     {Interpolator::kLoopAlso, 2.0f, 4.5f, 0.5f},
      {Interpolator::kLoop, 2.0f, 2.0f, 0.0f},     {Interpolator::kPingPong, 2.0f, 2.5f, 1.5f},
      {Interpolator::kPingPong, 2.0f, 4.5f, 0.5f}, {Interpolator::kPingPong, 2.0f, 1.0f, 1.0f},
      {0, 2.0f, 9.0f, 9.0f},                       {5, 2.0f, 9.0f, 9.0f},
      // No length: loops and ping-pong clamp instead of giving no number.
      {Interpolator::kLoop, 0.0f, 2.5f, 0.0f},     {Interpolator::kPingPong, 0.0f, 2.5f, 0.0f},
  };
  for (const Case& c : cases) {
    // No curve and no initialisation are needed here; the two fields set below are enough for
    // mapTime().
    Interpolator i;
    i.endTreatment = c.treatment;
    i.activeLength = c.length;
    EXPECT_FLOAT_EQ(i.mapTime(c.elapsed), c.mapped) << int(c.treatment) << " at " << c.elapsed;
  }
}

// The order of the steps matters, as each starts from the interval the previous one left behind.
// Time 1.0 therefore appears twice: with interval 0 cached it stays in 0, and after the jump to
// 3.0 it stays in 1. The value is 10 either way, because neighbouring polynomials meet at the key.
TEST_F(InterpolatorTest, SamplingFindsTheIntervalFromTheCachedOne) {
  auto* x = keyed<Sceno::PositionInterpolator>(ramp(), [](auto& i) { i.active = true; });
  EXPECT_EQ(x->numKeys, 3);
  EXPECT_EQ(x->numGroups, 1);
  struct Step {
    float time, value;
    int interval;
  } const steps[] = {
      {0.5f, 5.0f, 0},  {1.0f, 10.0f, 0},  // a key time within the cached interval stays there
      {3.0f, 30.0f, 1},                    // a scan that stops at the last key: s = 1
      {1.0f, 10.0f, 1},                    // the start of the cached interval
      {0.25f, 2.5f, 0},                    // back: the scan starts at key 1
      {2.0f, 20.0f, 1},  {5.0f, 50.0f, 1},  // past the last key: the last interval continued
  };
  for (const Step& s : steps) {
    EXPECT_FLOAT_EQ(sampled(*x, s.time), s.value) << s.time;
    EXPECT_EQ(x->currentInterval, s.interval) << s.time;
  }

  // The line through (1, 10) and (2, 20) extended back to 0.5 gives 5; the value is not held at
  // 10.
  auto* late = keyed<Sceno::PositionInterpolator>({{1.0f, 2.0f}, {{10.0f}, {20.0f}}},
                                                  [](auto& i) { i.active = true; });
  EXPECT_FLOAT_EQ(sampled(*late, 0.5f), 5.0f) << "before the first key: the first polynomial continued";

  auto* smooth = keyed<Sceno::PositionInterpolator>(
      {{0.0f, 1.0f, 2.0f}, {{0.0f}, {1.0f}, {0.0f}}, KeyedCurve::kSmooth}, [](auto& i) { i.active = true; });
  // Smoothing shapes the curve between the keys but still passes through the key values
  // themselves.
  EXPECT_FLOAT_EQ(sampled(*smooth, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(sampled(*smooth, 2.0f), 0.0f);
  EXPECT_GT(sampled(*smooth, 0.5f), 0.5f) << "a smooth curve bulges where a line would not";
}

// Five channels need two groups of four, so sampleGroups() fills two vectors and the caller must
// provide room for numGroups of them. At 1 s, halfway to the key at 2 s, the channels read 1 to 5:
// the fourth is w of the first vector and the fifth is x of the second.
TEST_F(InterpolatorTest, GroupsOfFourChannelsSampleTogether) {
  KeyedCurve five{{0.0f, 2.0f}, {{0, 0, 0, 0, 0}, {2, 4, 6, 8, 10}}};
  auto* i = keyed<Sceno::MorphInterpolator>(five, [](auto& m) { m.active = true; });
  ASSERT_EQ(i->numGroups, 2);
  Vector4 out[2];
  ASSERT_TRUE(i->sampleGroups(out, 1.0f));
  EXPECT_FLOAT_EQ(out[0].x, 1.0f);
  EXPECT_FLOAT_EQ(out[0].w, 4.0f);
  EXPECT_FLOAT_EQ(out[1].x, 5.0f);
  // Plain sample() yields the first group alone, so a single vector is enough even with two
  // groups.
  Vector4 first;
  ASSERT_TRUE(i->sample(first, 1.0f));
  EXPECT_FLOAT_EQ(first.z, 3.0f);

  auto* none = keyed<Sceno::Interpolator>(constant({}), [](auto&) {});
  EXPECT_EQ(none->numGroups, 1) << "no channels still make one group";
}

// Each case damages one thing in a good ramp() before initialisation. The interpolator must then
// be named in the report, stay out of the lists and refuse to run, even though it was marked
// active.
TEST_F(InterpolatorTest, DataOutsideTheLimitsIsReportedAndStaysDisabled) {
  // `fault` is a part of the expected report. The numbers follow from ramp(): setting its last key
  // time to 1 gives times 0, 1, 1, so key 2 does not follow key 1.
  struct Case {
    const char* fault;
    void (*edit)(Interpolator&);
  } const cases[] = {
      {"1 key times, fewer than two", [](Interpolator& i) { i.keyTimes.size = 1; }},
      {"256 key times, more than 255",
       [](Interpolator& i) {
         // The array is replaced and not just given a larger size, so that the 256 times are
         // really there to read. They ascend, which leaves the count as the fault in the times.
         delete[] i.keyTimes.data;
         i.keyTimes.data = new float[256];
         i.keyTimes.size = 256;
         for (int k = 0; k < 256; ++k) i.keyTimes.data[k] = float(k);
       }},
      {"matrix index 7 (entry 1) lies beyond the 2 matrices of pool", [](Interpolator& i) { i.mIdx.data[1] = 7; }},
      {"key time 2 (1) does not follow key time 1 (1)", [](Interpolator& i) { i.keyTimes.data[2] = 1.0f; }},
      {"1 matrix indices where 2 intervals of 1 channel groups need 2", [](Interpolator& i) { i.mIdx.size = 1; }},
      {"no matrix pool", [](Interpolator& i) { i.matPool = nullptr; }},
  };
  for (const Case& c : cases) {
    Movable* target = movable();
    // Must be in place before keyed(), since the report is made during initialisation.
    ee::ConsoleCapture capture;
    auto* x = keyed<Sceno::PositionInterpolator>(ramp(), [&](auto& i) {
      i.setName("badRamp");
      i.active = true;
      i.target = target;
      // Applied last, so the damage is not overwritten by the settings above.
      c.edit(i);
    });
    EXPECT_NE(said(capture).find("Interpolator 'badRamp'"), std::string::npos) << said(capture);
    EXPECT_NE(said(capture).find(c.fault), std::string::npos) << said(capture);
    EXPECT_FALSE(x->isUsable());
    EXPECT_FALSE(x->isActive());
    EXPECT_EQ(x->linkedList(), Interpolator::List::kNone);
    EXPECT_FALSE(x->start(0.0f));
    // Even a forced evaluation must leave the target alone; a good ramp() would put x at 5 here.
    x->evaluate(true, 0.5f);
    EXPECT_EQ(target->transformMatrix, Matrix4::identity) << c.fault;
    EXPECT_EQ(Interpolator::getFrameList(), nullptr);
  }
}

// The names of a list from its head.
std::string walk(const Interpolator* head) {
  std::string out;
  // Names are joined without a separator and in list order, so with one-letter names "gca" means g
  // is the head.
  for (; head; head = head->next) out += head->getName();
  return out;
}

// Phases 0, 1 and 9 go to the frame list, 2 to the step list and 3 to the target's animators. An
// inactive interpolator (f) and a phase-3 one without a target (e) are linked nowhere.
TEST_F(InterpolatorTest, InitialisationLinksIntoTheSchedules) {
  Movable* target = movable();
  auto make = [&](const char* name, bool active, uint8_t phase, Movable* to) {
    return keyed<Sceno::PositionInterpolator>(ramp(), [&](auto& i) {
      i.setName(name);
      i.active = active;
      i.evaluationPhase = phase;
      i.target = to;
    });
  };
  make("a", true, 1, target);
  make("b", true, 2, target);
  make("c", true, 0, target);
  make("d", true, 3, target);
  make("e", true, 3, nullptr);
  make("f", false, 1, target);
  make("g", true, 9, target);
  make("h", true, 2, target);
  // New entries go in at the head, so the list reads in reverse order of initialisation: a, c, g
  // becomes "gca".
  EXPECT_EQ(walk(Interpolator::getFrameList()), "gca");
  EXPECT_EQ(walk(Interpolator::getStepList()), "hb");
  EXPECT_EQ(walk(target->animators), "d");
  EXPECT_TRUE(target->isAnimated());
  EXPECT_EQ(Interpolator::getFrameList()->next->prev, Interpolator::getFrameList());
  // The registry of all interpolators also counts the two that are in no schedule, and keeps the
  // order of initialisation.
  EXPECT_EQ(Interpolator::getAll().size(), 8);
  EXPECT_EQ(Interpolator::getAll()[0]->getName(), std::string("a"));

  // Initialised again, as after a second load: no interpolator is linked twice.
  for (auto& i : interpolators_) Sceno::PositionInterpolator::initObject(static_cast<Sceno::PositionInterpolator*>(i.get()));
  target->init();
  // Entry 3 is "d", the phase-3 one. It is initialised once more after its target's init(), and
  // must still appear exactly once in the target's list.
  Sceno::PositionInterpolator::initObject(static_cast<Sceno::PositionInterpolator*>(interpolators_[3].get()));
  EXPECT_EQ(walk(Interpolator::getFrameList()), "gca");
  EXPECT_EQ(walk(target->animators), "d");
}

TEST_F(InterpolatorTest, StartStopDurationAndTheFinishCallback) {
  Movable* target = movable();
  auto make = [&](const char* name) {
    return keyed<Sceno::PositionInterpolator>(ramp(), [&](auto& i) {
      i.setName(name);
      i.target = target;
    });
  };
  auto* a = make("a");
  auto* b = make("b");
  auto* c = make("c");
  // None of the three was marked active, so initialisation linked none; start() does that below.
  EXPECT_EQ(Interpolator::getFrameList(), nullptr);
  std::vector<std::pair<Interpolator*, void*>> finished;
  // The lambda captures nothing, so that it can serve as a plain callback. It reaches the vector
  // through the user data pointer, and its result 7 comes back as the result of stop(true).
  auto note = [](Interpolator* i, void* data) {
    static_cast<std::vector<std::pair<Interpolator*, void*>>*>(data)->emplace_back(i, data);
    return 7;
  };
  b->setFinishCallback(note, &finished);

  EXPECT_TRUE(a->start(1.0f));
  EXPECT_TRUE(b->start(1.0f));
  EXPECT_TRUE(c->start(1.0f));
  // A second start() while running still reports success but changes neither the start time nor
  // the place in the list.
  EXPECT_TRUE(b->start(2.0f));
  EXPECT_FLOAT_EQ(b->getStartTime(), 1.0f) << "a running transform interpolator keeps its start";
  EXPECT_EQ(walk(Interpolator::getFrameList()), "cba");

  b->setDuration(1.5f);
  Interpolator::evaluateFrameList(2.5f);  // elapsed 1.5, equal to the duration: still samples
  EXPECT_FLOAT_EQ(target->transformMatrix.m[12], 15.0f);
  EXPECT_TRUE(b->isActive());

  // Clears the last write, so that the next check sees new values only.
  target->transformMatrix.setPosition(0, 0, 0);
  // Stopping and restarting a and c puts them back in at the head, which leaves b last. b's expiry
  // can then end the walk without keeping the others from writing.
  c->stop(false);
  a->stop(false);
  a->start(0.0f);
  c->start(0.0f);
  EXPECT_EQ(walk(Interpolator::getFrameList()), "cab");
  // b runs past its duration: it stops, unlinks, notifies once, and ends the walk.
  Interpolator::evaluateFrameList(2.75f);
  // b started at 1.0, so 1.75 s have elapsed at 2.75, more than its duration of 1.5.
  EXPECT_FALSE(b->isActive());
  EXPECT_EQ(walk(Interpolator::getFrameList()), "ca");
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].first, b);
  EXPECT_EQ(finished[0].second, &finished);
  EXPECT_FLOAT_EQ(target->transformMatrix.m[12], 27.5f) << "c wrote, then a, then b wrote nothing";

  EXPECT_EQ(b->stop(true), 0) << "stopping a stopped interpolator does nothing";
  EXPECT_EQ(finished.size(), 1u);
  b->start(10.0f);
  // A requested stop notifies as an expiry does, making this the second entry. The stop(false)
  // that follows adds none.
  EXPECT_EQ(b->stop(true), 7);
  b->start(10.0f);
  b->stop(false);
  EXPECT_EQ(finished.size(), 2u);

  // Before the start time: nothing written, still active.
  target->transformMatrix.setPosition(0, 0, 0);
  a->stop(false);
  c->stop(false);
  // At 4.0 the elapsed time is -1. Without the check for this, the first polynomial continued
  // backwards would write -10.
  a->start(5.0f);
  Interpolator::evaluateFrameList(4.0f);
  EXPECT_TRUE(a->isActive());
  EXPECT_FLOAT_EQ(target->transformMatrix.m[12], 0.0f);

  // Phase 2 joins the step list.
  a->stop(false);
  // Changed between stop() and start(), so the new phase decides which list the next start() links
  // into.
  a->setEvaluationPhase(2);
  a->start(0.0f);
  EXPECT_EQ(walk(Interpolator::getStepList()), "a");
  Interpolator::evaluateStepList(0.5f);
  EXPECT_FLOAT_EQ(target->transformMatrix.m[12], 5.0f);
  a->stop(false);
  EXPECT_EQ(Interpolator::getStepList(), nullptr);
}

// evaluate() and reset() work on the interpolator they are called on and on those after it through
// `next`. The middle one is of the base class and has no target to write to; it must not break the
// chain.
TEST_F(InterpolatorTest, ForceResetAndWalksThroughClassesWithoutAWriteStep) {
  Movable* target = movable();
  auto* a = keyed<Sceno::PositionInterpolator>(ramp(), [&](auto& i) {
    i.setName("a");
    i.target = target;
  });
  auto* plain = keyed<Sceno::Interpolator>(ramp(), [&](auto& i) { i.setName("p"); });
  auto* b = keyed<Sceno::PositionInterpolator>(ramp3(), [&](auto& i) {
    i.setName("b");
    i.target = target;
  });
  // A hand-made list: b, the plain one, a.
  b->next = plain;
  plain->next = a;
  // b writes x = 0.5 from ramp3(), then a writes 5 from ramp(). Finding 5 at the end shows that
  // the walk got past the middle one. Forcing lets inactive interpolators write without making
  // them active.
  b->evaluate(true, 0.5f);
  EXPECT_FALSE(a->isActive());
  EXPECT_FALSE(b->isActive());
  EXPECT_FLOAT_EQ(target->transformMatrix.m[12], 5.0f) << "the walk passes the plain interpolator and reaches a";

  target->transformMatrix = Matrix4::identity;
  b->evaluate(false, 0.5f);
  EXPECT_EQ(target->transformMatrix, Matrix4::identity) << "inactive ones write nothing unforced";

  a->start(3.0f);
  // Sampled directly at 5.5, past the last key at 3, to leave interval 1 cached. The start time of
  // 3 plays no part in this call.
  sampled(*a, 5.5f);
  ASSERT_EQ(a->currentInterval, 1);
  // Reset writes the value of time 0 but leaves the running state and the start time as they were.
  b->reset(true);
  EXPECT_FLOAT_EQ(target->transformMatrix.m[12], 0.0f);
  EXPECT_TRUE(a->isActive());
  EXPECT_FLOAT_EQ(a->getStartTime(), 3.0f);
  EXPECT_EQ(a->currentInterval, 0) << "the reset's sample moves the cached interval";
  // y is set to 2 and expected back at 0 although ramp() has a single channel: the position is
  // written as a whole.
  target->transformMatrix.setPosition(1, 2, 3);
  b->reset(false);
  EXPECT_FLOAT_EQ(target->transformMatrix.m[12], 0.0f);
  EXPECT_FLOAT_EQ(target->transformMatrix.m[13], 0.0f);
  // These links were set by hand, so they are cut by hand; otherwise the objects would still point
  // at each other while TearDown destroys them one after another.
  a->next = nullptr;
  plain->next = nullptr;
  b->next = nullptr;
}

// The memory rows of a matrix to three decimals, -0 shown as 0.
std::string rows(const Matrix4& m) {
  std::string out;
  for (int e = 0; e < 16; ++e) {
    double v = std::round(double(m.m[e]) * 1000.0) / 1000.0;
    // Looks idle but is not: -0.0 compares equal to 0.0, so this replaces it by +0. A quarter turn
    // leaves tiny negative cosines that round to -0 and would print as "-0".
    if (v == 0.0) v = 0.0;
    char text[24];
    // A bar goes before elements 4, 8 and 12 and a space before the others, which gives the four
    // groups of the expected strings.
    std::snprintf(text, sizeof text, "%s%g", e == 0 ? "" : e % 4 == 0 ? " | " : " ", v);
    out += text;
  }
  return out;
}

// The curves are constant, so the evaluation time has no influence on the result. What counts is
// how often a writer runs and which part of the old matrix it keeps.
TEST_F(InterpolatorTest, TransformWritersSetTheirPartAndRefreshTheSubtree) {
  // A quarter turn in radians.
  const float q = 1.5707964f;
  const Matrix4 scaled(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
  Matrix4 moved = scaled;
  moved.setPosition(1, 2, 3);
  struct Case {
    const char* what;
    Matrix4 start;
    std::vector<float> channels;
    // Takes the fixture as an argument because the table entries cannot capture it. `template`
    // before keyed is needed as the type of `t` depends on the lambda's parameter.
    std::function<Interpolator*(InterpolatorTest&, const KeyedCurve&)> make;
    // Two evaluations tell a writer that sets its part from one that adds to it: the first gives
    // the same matrix again, the second a further turn or scale.
    int evaluations;
    std::string expected;
  };
  using namespace Sceno;
  // The accumulating cases worked out: two quarter turns about z make a half turn, so the scale of
  // 2 becomes -2 in x and y and the translation (1, 2, 3) becomes (-1, -2, 3). Scaling twice by
  // (1, 2, 3) gives 2, 2*2*2 = 8 and 2*3*3 = 18, with the translation untouched.
  const Case cases[] = {
      {"position keeps the rotation and scale", moved, {5, 6, 7},
       [](auto& t, auto& k) { return t.template keyed<PositionInterpolator>(k); }, 1,
       "2 0 0 0 | 0 2 0 0 | 0 0 2 0 | 5 6 7 1"},
      {"orientation keeps the translation, drops the scale", moved, {q, 0, 0},
       [](auto& t, auto& k) { return t.template keyed<OrientationInterpolator>(k); }, 1,
       "1 0 0 0 | 0 0 1 0 | 0 -1 0 0 | 1 2 3 1"},
      {"orientation: x, then z, then y", Matrix4::identity, {q, q, q},
       [](auto& t, auto& k) { return t.template keyed<OrientationInterpolator>(k); }, 1,
       "0 1 0 0 | 1 0 0 0 | 0 0 -1 0 | 0 0 0 1"},
      {"orientation with its scale", Matrix4::identity, {0, q, 0},
       [](auto& t, auto& k) {
         // The factors 2, 3 and 4 each multiply one whole row of the rotation, so the scale acts
         // along the object's own axes, before the turn.
         return t.template keyed<OrientationInterpolator>(k, [](auto& i) {
           i.initScale = true;
           i.scale = Vector3(2, 3, 4);
         });
       },
       1, "0 0 -2 0 | 0 3 0 0 | 4 0 0 0 | 0 0 0 1"},
      {"a zero scale is refused: the target keeps its scale", moved, {q, 0, 0},
       [](auto& t, auto& k) {
         // `scale` is left as constructed. Compare the case without initScale: there the old scale
         // of 2 is dropped, here it survives the new rotation.
         return t.template keyed<OrientationInterpolator>(k, [](auto& i) { i.initScale = true; });
       },
       1, "2 0 0 0 | 0 0 2 0 | 0 -2 0 0 | 1 2 3 1"},
      {"axis rotation about z, absolute", moved, {q},
       [](auto& t, auto& k) {
         // With initRot the second evaluation does not turn further. The old scale is lost, the
         // translation stays.
         return t.template keyed<AxisRotationInterpolator>(k, [](auto& i) {
           i.axis = 2;
           i.initRot = true;
         });
       },
       2, "0 1 0 0 | -1 0 0 0 | 0 0 1 0 | 1 2 3 1"},
      {"axis rotation about z accumulates and turns the translation", moved, {q},
       [](auto& t, auto& k) { return t.template keyed<AxisRotationInterpolator>(k, [](auto& i) { i.axis = 2; }); },
       2, "-2 0 0 0 | 0 -2 0 0 | 0 0 2 0 | -1 -2 3 1"},
      {"axis 3 turns nothing but scales", Matrix4::identity, {q},
       [](auto& t, auto& k) {
         return t.template keyed<AxisRotationInterpolator>(k, [](auto& i) {
           i.initScale = true;
           i.scale = Vector3(1, 2, 1);
         });
       },
       1, "1 0 0 0 | 0 2 0 0 | 0 0 1 0 | 0 0 0 1"},
      {"scale compounds", moved, {1, 2, 3},
       [](auto& t, auto& k) { return t.template keyed<ScaleInterpolator>(k); }, 2,
       "2 0 0 0 | 0 8 0 0 | 0 0 18 0 | 1 2 3 1"},
      {"scale on a fixed orientation", moved, {1, 2, 3},
       [](auto& t, auto& k) {
         // With a fixed orientation the matrix is rebuilt on each evaluation, so two runs give the
         // factors 1, 2, 3 once, and the old scale of 2 is gone.
         return t.template keyed<ScaleInterpolator>(k, [&](auto& i) {
           i.initOrientation = true;
           i.yRot = 1.5707964f;
         });
       },
       2, "0 0 -1 0 | 0 2 0 0 | 3 0 0 0 | 1 2 3 1"},
  };
  for (const Case& c : cases) {
    // The constructor takes the translation in the fourth column, here x = 10, whereas rows()
    // prints memory order, where it stands in the last group.
    Movable* parent = movable(Matrix4(1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    Movable* target = movable(c.start);
    Movable* child = movable(Matrix4(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    parent->addChild(target);
    target->addChild(child);
    // Brings the world matrices up to date before the writer runs, so a later change of the child
    // comes from the writer's own refresh.
    parent->updateWorldTransform(true, false, Movable::kWholeTree);
    Interpolator* i;
    {
      // The zero scale case reports to the console while it is made; the text is checked in a test
      // of its own.
      ee::ConsoleCapture quiet;
      i = c.make(*this, constant(c.channels));
    }
    // The target is given after initialisation, so nothing is linked until start(). The cast holds
    // because every case makes an interpolator that writes a movable.
    static_cast<Sceno::MovableInterpolator*>(i)->setTarget(target);
    i->start(0.0f);
    for (int e = 0; e < c.evaluations; ++e) i->evaluate(false, 0.5f);
    EXPECT_EQ(rows(target->transformMatrix), c.expected) << c.what;
    // The child's world position follows: parent, then the target, then its own (1, 0, 0).
    Vector3 expected(1, 0, 0);
    // Points are transformed in place, innermost first. In the position case (1, 0, 0) is scaled
    // to (2, 0, 0), moved to (7, 6, 7) and by the parent to (17, 6, 7).
    target->transformMatrix.transformPoint(expected);
    parent->worldMatrix.transformPoint(expected);
    EXPECT_NEAR(child->worldPosition.x, expected.x, 1e-4f) << c.what;
    EXPECT_NEAR(child->worldPosition.y, expected.y, 1e-4f) << c.what;
    EXPECT_NEAR(child->worldPosition.z, expected.z, 1e-4f) << c.what;
    // Unlinks it; otherwise the next case's interpolator would have this one behind it in the list
    // and evaluate it too.
    i->stop(false);
  }
}

TEST_F(InterpolatorTest, ZeroScaleIsReportedAtInitialisation) {
  ee::ConsoleCapture capture;
  keyed<Sceno::OrientationInterpolator>(constant({0, 0, 0}), [](auto& i) {
    i.setName("door");
    i.initScale = true;
    // One zero component is enough for the scale to be refused.
    i.scale = Vector3(1, 0, 1);
  });
  EXPECT_NE(said(capture).find("Interpolator 'door'"), std::string::npos) << said(capture);
  EXPECT_NE(said(capture).find("the target keeps its scale"), std::string::npos) << said(capture);
}

// A morph mesh with n targets and its weights at rest.
MorphTriMesh* morphMesh(int targets) {
  auto* mesh = new MorphTriMesh();
  mesh->weights.reserve(targets);
  mesh->weights.setSize(targets);
  // At rest the first weight is 1 and the others 0, which lets the tests see whether a weight was
  // written. The caller takes ownership of the mesh.
  for (int i = 0; i < targets; ++i) mesh->weights[i] = i == 0 ? 1.0f : 0.0f;
  return mesh;
}

std::string weightsOf(const MorphTriMesh* mesh) {
  std::string out;
  for (int i = 0; i < mesh->weights.size(); ++i) {
    char v[16];
    // The space goes before every weight but the first, so the result has none at its ends.
    std::snprintf(v, sizeof v, "%s%g", i ? " " : "", double(mesh->weights[i]));
    out += v;
  }
  return out;
}

// One six-channel curve drives three meshes of 8, 4 and 6 weights on two levels of detail. Each
// mesh takes as many values as both sides have: the last two weights of the first mesh stay at
// rest, and the second gets four.
TEST_F(InterpolatorTest, MorphWeightsFollowAtDrawTimeIntoEveryMesh) {
  Movable* flag = movable();
  MorphTriMesh* near0 = morphMesh(8);
  MorphTriMesh* near1 = morphMesh(4);
  MorphTriMesh* far = morphMesh(6);
  for (MorphTriMesh* m : {near0, near1, far}) meshes_.emplace_back(m);
  flag->lod[0].triMeshes.append(near0);
  flag->lod[0].triMeshes.append(near1);
  flag->lod[2].triMeshes.append(far);
  KeyedCurve six{{0.0f, 1.0f}, {{0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}}};
  auto* morph = keyed<Sceno::MorphInterpolator>(six, [&](auto& i) {
    i.target = flag;
    // These two settings would keep another interpolator out of its target's list; a morph must
    // ignore them when it is linked.
    i.active = false;
    i.evaluationPhase = 1;
  });
  EXPECT_EQ(flag->animators, morph) << "joins the animators whatever its state and phase";
  EXPECT_TRUE(flag->isAnimated());
  EXPECT_EQ(Interpolator::getFrameList(), nullptr);

  Interpolator::evaluateFrameList(0.5f);
  // Called directly and forced, and still without effect: a morph writes from evaluateForDraw()
  // alone.
  morph->evaluate(true, 0.5f);
  EXPECT_EQ(weightsOf(near0), "1 0 0 0 0 0 0 0") << "the frame walk leaves morphs alone";

  morph->start(1.0f);
  // Started at 1.0, so 0.5 s have elapsed and each channel stands at half its end value, 0.5 to 3.
  morph->evaluateForDraw(1.5f);
  EXPECT_EQ(weightsOf(near0), "0.5 1 1.5 2 2.5 3 0 0");
  EXPECT_EQ(weightsOf(near1), "0.5 1 1.5 2") << "no more weights than the mesh has";
  EXPECT_EQ(weightsOf(far), "0.5 1 1.5 2 2.5 3");
  // Reset goes to the curve's first key, all zeros, and not to the mesh's rest weights with their
  // leading 1.
  morph->reset(true);
  EXPECT_EQ(weightsOf(far), "0 0 0 0 0 0");
  EXPECT_TRUE(morph->start(3.0f));
  EXPECT_FLOAT_EQ(morph->getStartTime(), 3.0f) << "a running morph restarts";
}

TEST_F(InterpolatorTest, AMorphOfAMovableWithPlainMeshesIsReported) {
  Movable* flag = movable();
  auto* plain = new DrawTriMesh();
  meshes_.emplace_back(plain);
  plain->setName("pole");
  // Put on level 1, so the check has to look beyond the first level to find it.
  flag->lod[1].triMeshes.append(plain);
  ee::ConsoleCapture capture;
  auto* morph = keyed<Sceno::MorphInterpolator>(ramp(), [&](auto& i) {
    i.setName("wave");
    i.target = flag;
  });
  EXPECT_NE(said(capture).find("'wave'"), std::string::npos) << said(capture);
  EXPECT_NE(said(capture).find("mesh 'pole'"), std::string::npos) << said(capture);
  morph->start(0.0f);
  morph->evaluateForDraw(0.5f);  // writes nothing and does not fail
}

TEST_F(InterpolatorTest, TextureTransformsWriteOnePainterValueAtDrawTime) {
  XformMultitexturePainter painter;
  painter.setName("sign");
  // Each of the seven arrays gets two values, so channels 0 and 1 exist and channel 2 is the first
  // outside.
  for (Array<float>* a : {&painter.uOffset, &painter.vOffset, &painter.uScale, &painter.vScale, &painter.uAngle,
                          &painter.vAngle, &painter.wAngle}) {
    a->reserve(2);
    a->append(0.0f);
    a->append(0.0f);
  }
  Painter plain;
  plain.setName("plain");
  // Type selects the array (0, 3 and 6 give uOffset, vScale and wAngle) and channel the element in
  // it. Type 7 selects none and is passed over silently, whereas a channel out of range and a
  // wrong kind of painter are reported.
  struct Case {
    const char* name;
    Painter* target;
    int32_t type, channel;
    float* written;  // null: nothing is written
    const char* report;
  } const cases[] = {
      {"scroll", &painter, 0, 1, &painter.uOffset[1], nullptr},
      {"stretch", &painter, 3, 0, &painter.vScale[0], nullptr},
      {"turn", &painter, 6, 1, &painter.wAngle[1], nullptr},
      {"noType", &painter, 7, 0, nullptr, nullptr},
      {"farPass", &painter, 2, 2, nullptr, "channel 2 lies outside the 2 values of painter 'sign'; it writes nothing"},
      {"wrongPainter", &plain, 0, 0, nullptr, "its target 'plain' is no transform multitexture painter"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a report cannot be credited to a later one.
    ee::ConsoleCapture capture;
    auto* uv = keyed<Sceno::UVInterpolator>(ramp(), [&](auto& i) {
      i.setName(c.name);
      i.target = c.target;
      i.type = c.type;
      i.channel = c.channel;
      // Both this and the start time are set against what is expected below: initialisation must
      // override them.
      i.active = false;
      i.startTime = 5.0f;
    });
    EXPECT_TRUE(uv->isActive()) << c.name << ": runs from 0 whatever the file says";
    EXPECT_FLOAT_EQ(uv->getStartTime(), 0.0f);
    EXPECT_EQ(c.target->interpolators, uv);
    uv->evaluate(true, 0.5f);
    if (c.written) {
      EXPECT_FLOAT_EQ(*c.written, 0.0f) << c.name << ": the frame walk leaves it alone";
    }
    // The walk starts at the newest interpolator and runs on through the earlier ones, which write
    // their own elements again with the same value. Each case uses a different element, so its
    // value is still 0 before this call.
    c.target->interpolators->evaluateForDraw(0.5f);
    if (c.written) {
      EXPECT_FLOAT_EQ(*c.written, 5.0f) << c.name;
    }
    if (c.report) {
      EXPECT_NE(said(capture).find(c.report), std::string::npos) << said(capture);
    } else {
      EXPECT_EQ(said(capture), "") << c.name;
    }
  }
  // Summing all fourteen values catches a write to a wrong element: three writes of 5 make 15.
  float sum = 0.0f;
  for (Array<float>* a : {&painter.uOffset, &painter.vOffset, &painter.uScale, &painter.vScale, &painter.uAngle,
                          &painter.vAngle, &painter.wAngle})
    for (float v : *a) sum += v;
  EXPECT_FLOAT_EQ(sum, 15.0f) << "only the three good interpolators wrote";
  // The walk passes every interpolator of the painter, the last initialised first.
  EXPECT_EQ(walk(painter.interpolators), "farPassnoTypeturnstretchscroll");
  // The painters are locals of this test, so the interpolators that point at them must go before
  // they do, without waiting for TearDown.
  interpolators_.clear();
}

TEST_F(InterpolatorTest, AnimatorsRunWhenTheirMovableIsDrawn) {
  Movable* door = movable();
  // Both drive one movable: the position writer keeps the rotation and the absolute rotation keeps
  // the translation, so both results can be read from one matrix.
  const auto [swing, slide] = swingAndSlide(door, door);
  EXPECT_EQ(walk(door->animators), std::string(slide->getName()) + swing->getName());
  door->animators->evaluateForDraw(0.5f);
  EXPECT_FLOAT_EQ(door->transformMatrix.m[12], 0.5f);
  EXPECT_FLOAT_EQ(door->transformMatrix.m[14], 1.5f);
  EXPECT_NEAR(door->transformMatrix.m[0], std::cos(5.0f), 1e-5f);
  // Stopping keeps a phase-3 interpolator in its movable's list.
  slide->stop(false);
  EXPECT_EQ(door->animators, slide);
  // It never left the movable's list, so starting only makes it active again.
  slide->start(0.0f);
  EXPECT_EQ(Interpolator::getFrameList(), nullptr) << "already in a list: it is not linked into a second";
}

// The clone copies the matrices of the whole family but not the animator lists. Since the
// animators hold raw pointers to the originals, a copy sharing them would move the originals
// whenever it was drawn.
TEST_F(InterpolatorTest, AClonePlaysNoneOfItsOriginalsAnimators) {
  Matrix4 along = Matrix4::identity;
  along.m[12] = 1.0f;
  Movable* door = movable();
  Movable* handle = movable(along);
  door->addChild(handle);
  swingAndSlide(door, handle);
  Movable* copy = door->clone();
  Movable* handleCopy = copy->getChild(0);
  EXPECT_EQ(copy->animators, nullptr);
  EXPECT_EQ(handleCopy->animators, nullptr);

  // The globals are shared by the whole test program, so they are put back at the end.
  const FrameGlobals saved = frameGlobals;
  std::unique_ptr<Lumo::RenderState> rs;
  {
    ee::ConsoleCapture quiet;
    rs = std::make_unique<Lumo::RenderState>();
  }
  // Drawing takes the animation time from here: 0.5 s gives 5 radians for the door and z = 1.5 for
  // the handle.
  frameGlobals.time = 0.5f;
  // Raised before each of the two draws, so they count as separate passes.
  ++frameGlobals.passCounter;
  copy->draw(*rs);
  EXPECT_EQ(door->transformMatrix, Matrix4::identity) << "drawing the copy leaves the original";
  EXPECT_EQ(handle->transformMatrix, along);
  ++frameGlobals.passCounter;
  door->draw(*rs);
  EXPECT_NEAR(door->transformMatrix.m[0], std::cos(5.0f), 1e-5f);
  EXPECT_FLOAT_EQ(handle->transformMatrix.m[14], 1.5f);
  EXPECT_EQ(copy->transformMatrix, Matrix4::identity) << "nor does drawing the original move the copy";
  EXPECT_EQ(handleCopy->transformMatrix, along);
  EXPECT_EQ(walk(door->animators), "swing");
  EXPECT_EQ(walk(handle->animators), "slide");
  rs.reset();
  frameGlobals = saved;

  // The next family pass lists the copy among the top movables.
  Movable::initAllFamilies();
  // Copied into a vector so that the comparison covers the order as well as the members. The
  // handles are children and must not appear.
  const std::vector<Movable*> tops(Movable::getTopMovables().begin(), Movable::getTopMovables().end());
  EXPECT_EQ(tops, (std::vector<Movable*>{door, copy}));
  EXPECT_NE(copy->getFamilyData(), door->getFamilyData());
  // The family pass gave each top movable its own data. TearDown does not free these, so the test
  // does.
  delete door->getFamilyData();
  delete copy->getFamilyData();
}

}  // namespace

namespace {

using namespace scenebuild;

// Fixture for interpolators that come through the real loader, from a scene file built in memory.
// TearDown drops the loaded objects and then the memory files.
class InterpolatorQzTest : public testing::Test {
 protected:
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
  }
  // A member and not a local, so the bytes still exist when TearDown removes the memory file made
  // from them.
  std::vector<uint8_t> bytes_;
};

// Four interpolators share one movable and one pool: two good ones on different schedules, one
// with a bad matrix index and one with too few keys. The faulty ones must be reported by name
// without stopping the others from loading.
TEST_F(InterpolatorQzTest, KeyedInterpolatorsLoadLinkedAndFaultyOnesAreNamed) {
  SceneFile file;
  MovableDesc gate;
  gate.geometry.name = "gate";
  const int32_t g = addMovable(file, gate);
  MatrixPoolWriter pool(file, "curves");
  InterpolatorDesc slide{"Sceno::PositionInterpolator", "slide", {{0.0f, 2.0f}, {{0, 0, 0}, {4, 0, 8}}}};
  slide.target = {"Sceno::Movable", g};
  addInterpolator(file, pool, slide);
  InterpolatorDesc swing{"Sceno::AxisRotationInterpolator", "swing", {{0.0f, 1.0f}, {{0}, {1.0f}}}};
  swing.target = {"Sceno::Movable", g};
  swing.evaluationPhase = 3;
  swing.endTreatment = Interpolator::kLoop;
  addInterpolator(file, pool, swing);
  InterpolatorDesc broken = slide;
  broken.name = "broken";
  // Replaces the index but still adds the curve's own matrix. The pool ends up with three: one
  // each from slide, swing and broken, and none from lonely, whose single key spans no interval.
  broken.indexOverride = {40};
  addInterpolator(file, pool, broken);
  InterpolatorDesc lonely = slide;
  lonely.name = "lonely";
  lonely.curve = {{0.0f}, {{1, 2, 3}}};
  addInterpolator(file, pool, lonely);
  // Comes after the last addInterpolator(), when the pool has received the matrices of all the
  // curves.
  pool.write();
  bytes_ = file.bytes();
  std::string said;
  // Both the returned text and what arrives through the pointer end up in one string, so the
  // searches below need not care which way a report came.
  said += scenetest::loadScene("gate.qz", bytes_, &said);
  EXPECT_NE(said.find("Interpolator 'broken' of 'gate.qz': matrix index 40 (entry 0) lies beyond the 3 matrices "
                      "of pool 'curves'; it stays disabled"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("Interpolator 'lonely' of 'gate.qz': 1 key times, fewer than two; it stays disabled"),
            std::string::npos)
      << said;

  Movable* m = Base<Movable>::find("gate");
  ASSERT_NE(m, nullptr);
  // The two faulty ones aim at the same movable, yet they show up neither here nor among its
  // animators.
  EXPECT_EQ(walk(Interpolator::getFrameList()), "slide");
  EXPECT_EQ(walk(m->animators), "swing");
  EXPECT_TRUE(m->isAnimated());
  auto* s = static_cast<Sceno::AxisRotationInterpolator*>(Base<Sceno::AxisRotationInterpolator>::find("swing"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getAxis(), 1);
  // The description sets no length; 1.0 is the time of the curve's last key.
  EXPECT_FLOAT_EQ(s->getActiveLength(), 1.0f);
  EXPECT_EQ(s->getEndTreatment(), Interpolator::kLoop);
  // Found through the group of every base.
  EXPECT_EQ(Base<Sceno::TMInterpolator>::findMatchingWithGroups("s*").size(), 2);

  // Halfway through the 2 s slide to (4, 0, 8) gives (2, 0, 4). The world position is read without
  // a separate update, so the writer must have refreshed it.
  Interpolator::evaluateFrameList(1.0f);
  EXPECT_FLOAT_EQ(m->worldPosition.x, 2.0f);
  EXPECT_FLOAT_EQ(m->worldPosition.z, 4.0f);
}

}  // namespace
