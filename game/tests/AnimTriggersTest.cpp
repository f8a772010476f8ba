// The set pieces' animation triggers on a loaded scene: grouping and suffix
// names, what a touch starts, hides and plays, the busy and spent states,
// the hide timer and the reset.
#include "game/AnimTriggers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "console/ee/Random.h"
#include "game/tests/CarRig.h"
#include "game/tests/SetPieceFixture.h"

namespace setpiecetest {
namespace {

// The group is the trigger's name up to its last '@', so "a@b@c" belongs to "a@b". A pattern's
// suffix length counts just the '?' at its very end, which is why "g?te" gives 0.
TEST(AnimTriggerNames, GroupsSuffixesAndSubstitution) {
  const struct {
    const char* trigger;
    const char* group;
  } groups[] = {{"gate01@a", "gate01"}, {"a@b@c", "a@b"}, {"plain", "plain"}, {"@x", ""}};
  for (const auto& g : groups) EXPECT_EQ(AnimTriggers::groupName(g.trigger), g.group) << g.trigger;

  const struct {
    const char* pattern;
    int length;
  } suffixes[] = {{"gate??", 2}, {"gate", 0}, {"g?te", 0}, {"???", 3}, {"", 0}};
  for (const auto& s : suffixes) EXPECT_EQ(AnimTriggers::suffixLength(s.pattern), s.length) << s.pattern;

  const struct {
    const char* name;
    const char* suffix;
    const char* result;
    bool done;
  } names[] = {{"gateIntact??", "07", "gateIntact07", true},
               {"piece??*", "07", "piece?07", true},
               {"ab", "07", "07", true},
               // Too short for the suffix: kept as it is.
               {"a", "07", "a", false}};
  for (const auto& n : names) {
    rt::string name = n.name;
    EXPECT_EQ(AnimTriggers::substituteSuffix(name, n.suffix), n.done) << n.name;
    EXPECT_EQ(name, n.result) << n.name;
  }
}

// Feeds setup well-formed, short and wrong entries and checks what each becomes. A faulty trigger
// entry keeps its place in the list, while a faulty sound entry is left out, so the indices of the
// two lists behave differently.
TEST_F(SetPieceTest, ScriptValuesConvertWithTheirDefaults) {
  script(R"(
AnimTriggers::animTriggers = {
  {"gate??", "gateIntact??", {0, "gatePiece??", "TM", 1, 90}, 2.5, 0},
  {"bell", {"fence", "sign"}, {{0, "a", "UV"}, {1, "b", "movable"}}},
  {"short", "x"},
  7,
};
AnimTriggers::sounds = {{"gate*", "sfx/crash", 1, 0.5, 2.0}, {"x", "y"}, {"bell", "sfx/bell", ""}};
AnimTriggers::maxRotationVariance = 30;
)");
  AnimTriggers::setup(&context_, 3, 5);
  const AnimTriggers& t = *AnimTriggers::current();
  ASSERT_EQ(t.animTriggers.size(), 4u);
  const AnimTriggerDef& gate = t.animTriggers[0];
  EXPECT_EQ(gate.namePattern, "gate??");
  ASSERT_EQ(gate.hideNames.size(), 1u);
  ASSERT_EQ(gate.animations.size(), 1u) << "one animation given as one array";
  EXPECT_TRUE(gate.animations[0].alignToCar);
  // The script gives degrees and the definition holds radians: 90 becomes about 1.5708.
  EXPECT_FLOAT_EQ(gate.animations[0].angleOffset, 90.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(gate.hideDelay, 2.5f);
  EXPECT_FALSE(gate.startHidden);
  const AnimTriggerDef& bell = t.animTriggers[1];
  EXPECT_EQ(bell.hideNames.size(), 2u);
  // Here the animations are an array of arrays, so both are taken one by one. "UV" does not
  // animate movables, "movable" does.
  ASSERT_EQ(bell.animations.size(), 2u);
  EXPECT_FALSE(bell.animations[0].animatesMovables());
  EXPECT_TRUE(bell.animations[1].animatesMovables());
  // The fence entry stops after its animations: a missing delay reads as -1, meaning none, and a
  // missing last value as starting hidden.
  EXPECT_FLOAT_EQ(bell.hideDelay, -1.0f);
  EXPECT_TRUE(bell.startHidden);
  // Too short, and not an array: entries of defaults.
  for (int i : {2, 3}) {
    EXPECT_EQ(t.animTriggers[static_cast<std::size_t>(i)].namePattern, "") << i;
    EXPECT_TRUE(t.animTriggers[static_cast<std::size_t>(i)].hideNames.empty()) << i;
  }
  // With the two-value entry gone, the bell's sound moves up to index 1.
  ASSERT_EQ(t.sounds.size(), 2u) << "the two-value sound is skipped";
  EXPECT_TRUE(t.sounds[0].environment);
  EXPECT_FLOAT_EQ(t.sounds[0].volume, 0.5f);
  EXPECT_FLOAT_EQ(t.sounds[0].pitch, 2.0f);
  EXPECT_FALSE(t.sounds[1].environment) << "an empty string is false";
  EXPECT_FLOAT_EQ(t.sounds[1].volume, 1.0f);
  EXPECT_NEAR(AnimTriggers::maxRotationVariance, 30.0f * 0.017453292f, 1e-6);
  // The variance is static and outlives this test. The touch test below computes its expected
  // heading from 15 degrees, so the value has to be put back.
  AnimTriggers::maxRotationVariance = Math::Angle::fromDegrees(15.0f);
  // The sources: the group each plays with, and the definition's sound by
  // its pattern's text.
  EXPECT_EQ(group("gate01")->sound, t.sounds[0].source);
  EXPECT_EQ(group("gate02")->sound, t.sounds[0].source) << "one source for every group of a definition";
  EXPECT_EQ(group("bell")->sound, t.sounds[1].source);
}

TEST_F(SetPieceTest, PatternsGroupTriggersAndSuffixesNameEachGroupsScenery) {
  std::string log;
  {
    // The capture must exist before setup runs, since the warning is printed there. Its text is
    // copied to the outer string before the block ends.
    ee::ConsoleCapture capture;
    script(R"(
AnimTriggers::animTriggers = {{"gate??", {"gateIntact??", "a"}, {0, "gatePiece??", "TM"}}, {"fence", "fence", {}}};
AnimTriggers::sounds = {};
)");
    AnimTriggers::setup(&context_, 0, 0);
    log = capture.out() + capture.err();
  }
  EXPECT_NE(log.find("the name 'a' is shorter than the pattern's 2 trailing '?'"), std::string::npos) << log;
  // The second search starts one past the first match, so finding nothing proves that the name was
  // reported once although two groups use the definition.
  EXPECT_EQ(log.find("'a'", log.find("'a'") + 1), std::string::npos) << "one warning for two groups:\n" << log;
  ASSERT_EQ(AnimTriggers::all().size(), 2u) << "gate01 and gate02; fence has no trigger";
  AnimTrigger* g1 = group("gate01");
  AnimTrigger* g2 = group("gate02");
  ASSERT_TRUE(g1 && g2);
  EXPECT_EQ(g1->triggers.size(), 2u);
  EXPECT_EQ(g2->triggers.size(), 1u);
  for (Sceno::Trigger* t : g1->triggers) EXPECT_TRUE(t->getIgnoreCollision());
  ASSERT_EQ(g1->hideStatics.size(), 1u);
  EXPECT_STREQ(g1->hideStatics[0]->getName(), "gateIntact01");
  ASSERT_EQ(g2->hideStatics.size(), 1u);
  EXPECT_STREQ(g2->hideStatics[0]->getName(), "gateIntact02");
  ASSERT_EQ(g1->targets.size(), 1u);
  EXPECT_STREQ(g1->targets[0].movable->getName(), "gatePiece01");
  EXPECT_EQ(g1->targets[0].interpolators.size(), 2u) << "the piece's and its child's";
  EXPECT_TRUE(g1->targets[0].movable->isHidden()) << "hidden until the group fires";
  EXPECT_FALSE(g1->targets[0].movable->enabled);
  EXPECT_FALSE(named<Sceno::Movable>("gatePiece01Tip")->isHidden()) << "children start shown";
}

// A hide name matches a static of exactly that name or one with '@' and more behind it. A plain
// longer name such as fencePost does not match, and movables are collected in a list of their own.
TEST_F(SetPieceTest, AHideNameCoversTheStaticAndItsAtSuffixedParts) {
  script(R"(
AnimTriggers::animTriggers = {{"bell", {"fence", "sign"}, {0, "gatePiece02", "TM"}}};
AnimTriggers::sounds = {};
)");
  AnimTriggers::setup(&context_, 0, 0);
  AnimTrigger* g = group("bell");
  ASSERT_NE(g, nullptr);
  std::vector<std::string> statics;
  for (Sceno::Static* s : g->hideStatics) statics.push_back(s->getName());
  EXPECT_EQ(statics, (std::vector<std::string>{"fence", "fence@3"})) << "fencePost is another name";
  ASSERT_EQ(g->hideMovables.size(), 1u);
  // A touch without a body still fires the group.
  touch("bell@2", nullptr);
  for (Sceno::Static* s : g->hideStatics) EXPECT_TRUE(s->isHidden()) << s->getName();
  EXPECT_TRUE(g->hideMovables[0]->isHidden());
  EXPECT_TRUE(g->hideMovables[0]->enabled) << "hiding keeps a movable enabled";
  EXPECT_FALSE(named<Sceno::Static>("fencePost")->isHidden());
}

// Follows one group through its whole life: idle, running, spent with the pieces shown, spent with
// them hidden, and idle again after the reset. The steps build on each other, so their order
// matters.
TEST_F(SetPieceTest, ATouchStartsThePiecesHidesTheIntactGatePlaysAtTheCarAndIsSpentAfterTheDelay) {
  script(R"(
AnimTriggers::animTriggers = {{"gate??", "gateIntact??", {0, "gatePiece??", "TM", 1, 0}, 2.0}};
AnimTriggers::sounds = {{"gate*", "sfx/crash", 0}};
)");
  AnimTriggers::setup(&context_, 0, 0);
  TestCar* c = car(Vector3(0, 0, -10));
  AnimTrigger* g = group("gate01");
  Sceno::Movable* piece = g->targets[0].movable;
  Sceno::Static* intact = g->hideStatics[0];
  ASSERT_NE(g->sound, nullptr);
  ASSERT_GE(g->sound->handle(), 0);

  // Seeded right before the touch, so that the same seed further down repeats the very number the
  // touch draws for the heading.
  ee::srand(7);
  touch("gate01@b", c->getMovable());
  // Two interpolators run, the piece's and its tip's, and busy counts both.
  EXPECT_EQ(g->busy, 2);
  EXPECT_FALSE(piece->isHidden());
  EXPECT_TRUE(piece->enabled);
  EXPECT_TRUE(intact->isHidden());
  EXPECT_FALSE(named<Sceno::Static>("gateIntact02")->isHidden()) << "the other gate stands";
  EXPECT_TRUE(c->takeImpact());
  // Played where the car is: the listener beside it hears it at full level,
  // once.
  EXPECT_GT(g->sound->lastVolume1(), 0);
  EXPECT_GT(g->sound->remaining(), 0);
  // Turned away from the car's travel (-z): heading atan2(-1, 0) and the
  // variance of the first draw.
  ee::srand(7);
  const double r = ee::rand() / 2147483648.0;
  // The draw r lies in 0 to 1 and the variance is 15 degrees either way: r = 0 gives -105 degrees,
  // 0.5 gives -90 and values near 1 approach -75.
  const float a = static_cast<float>(-M_PI / 2 + 2.0 * 0.2617994 * (r - 0.5));
  // Elements 0 and 8 hold the cosine and sine of the heading, and 12 the x position, which turning
  // must leave alone.
  EXPECT_NEAR(piece->transformMatrix.m[0], std::cos(a), 1e-5);
  EXPECT_NEAR(piece->transformMatrix.m[8], std::sin(a), 1e-5);
  EXPECT_NEAR(piece->transformMatrix.m[12], 10.0f, 1e-5) << "at its place";

  // A second touch while running does nothing.
  EXPECT_EQ(g->fire(c->getMovable()), 2);
  EXPECT_EQ(g->busy, 2);

  // The tip ends at 0.5 s, the piece at 1 s; 2 s later the piece hides, and
  // the group stays spent.
  steps(130);
  // Both animations have ended, yet the count stays at 1 because a delay was given. That remaining
  // 1 is what keeps later touches from firing the group.
  EXPECT_EQ(g->busy, 1);
  EXPECT_FALSE(piece->isHidden());
  // Enough further steps to pass the 2 s delay, which starts when the last animation ends.
  steps(240);
  EXPECT_TRUE(piece->isHidden());
  // The timer hides the piece but leaves it enabled; the reset below also disables it, as at the
  // start.
  EXPECT_TRUE(piece->enabled);
  EXPECT_EQ(g->busy, 1);
  touch("gate01@a", c->getMovable());
  EXPECT_EQ(g->busy, 1) << "spent until the reset";

  AnimTriggers::resetAll();
  EXPECT_EQ(g->busy, 0);
  EXPECT_FALSE(intact->isHidden());
  EXPECT_TRUE(piece->isHidden()) << "back to its start: hidden";
  EXPECT_FALSE(piece->enabled);
  // The touch had turned the piece, so a matrix element of 1 shows that the reset brings back the
  // saved matrix and not just the hidden state.
  EXPECT_NEAR(piece->transformMatrix.m[0], 1.0f, 1e-6) << "its saved heading";
  EXPECT_NEAR(piece->transformMatrix.m[12], 10.0f, 1e-6);
  for (Sceno::Interpolator* i : g->targets[0].interpolators) EXPECT_FALSE(i->isActive());
  touch("gate01@a", c->getMovable());
  EXPECT_EQ(g->busy, 2) << "fires again after the reset";
}

// The other tests touch with the fixture's stand-alone car. This one sends a car from the race rig
// through the gate, and its kick flag must be set by the touch.
TEST_F(SetPieceTest, ARaceCarThroughAGateGetsTheForceFeedbacksKick) {
  script(R"(
AnimTriggers::animTriggers = {{"gate??", "gateIntact??", {0, "gatePiece??", "TM", 1, 0}, 2.0}};
AnimTriggers::sounds = {{"gate*", "sfx/crash", 0}};
)");
  AnimTriggers::setup(&context_, 0, 0);
  cartest::CarRig rig;
  Car& c = rig.add(true);
  touch("gate01@b", c.getMovable());
  EXPECT_TRUE(c.forceFeedbackKick);
}

TEST_F(SetPieceTest, WithoutADelayTheGroupFiresAgainAndABodyThatIsNoCarNeitherTurnsNorSounds) {
  script(R"(
AnimTriggers::animTriggers = {{"gate??", "gateIntact??", {0, "gatePiece??", "TM", 1}}};
AnimTriggers::sounds = {{"gate*", "sfx/crash", 0}};
)");
  AnimTriggers::setup(&context_, 0, 0);
  AnimTrigger* g = group("gate02");
  // A plain movable that belongs to no car. The group still fires for it, but there is no travel
  // direction to turn the piece by, although the script asks for alignment.
  Sceno::Movable stranger;
  const Math::Matrix4 before = g->targets[0].movable->transformMatrix;
  // The result is the count before the call: 0 says the group was idle, and busy then reads 1 for
  // the single interpolator of gatePiece02.
  EXPECT_EQ(g->fire(&stranger), 0);
  EXPECT_EQ(g->busy, 1);
  EXPECT_TRUE(g->hideStatics[0]->isHidden());
  EXPECT_EQ(g->sound->remaining(), 0) << "no sound without a car";
  EXPECT_EQ(g->targets[0].movable->transformMatrix.m[0], before.m[0]) << "not turned";
  steps(130);
  // Without a delay the count falls back to 0 with the last animation, so the same group can fire
  // again without a reset.
  EXPECT_EQ(g->busy, 0);
  EXPECT_FALSE(g->targets[0].movable->isHidden()) << "no delay: the pieces stay";
  EXPECT_EQ(g->fire(&stranger), 0);
  EXPECT_EQ(g->busy, 1) << "idle again, so it fires";
}

// Two extremes: a group with scenery to hide but no animation, and one with an endless animation
// and nothing to hide.
TEST_F(SetPieceTest, GroupsThatStartNothingHideNothingAndEndlessOnesStayBusy) {
  script(R"(
AnimTriggers::animTriggers = {{"bell", "fence", {}}, {"tunnel", {}, {0, "spinner", "TM"}}};
AnimTriggers::sounds = {};
)");
  AnimTriggers::setup(&context_, 0, 0);
  touch("bell@1", nullptr);
  EXPECT_FALSE(named<Sceno::Static>("fence")->isHidden()) << "no animation: nothing hides";
  AnimTrigger* spin = group("tunnel");
  ASSERT_NE(spin, nullptr);
  // The script leaves the start state out, and its default would be hidden. Pieces with no intact
  // scenery in their place would then be missing from view, so the group starts them shown.
  EXPECT_FALSE(spin->startHidden) << "nothing to hide: the pieces start shown";
  EXPECT_FALSE(spin->targets[0].movable->isHidden());
  touch("tunnel@1", nullptr);
  steps(600);
  EXPECT_EQ(spin->busy, 1) << "no duration: it never ends by itself";
  // The reset is what ends an endless animation and frees the group.
  AnimTriggers::resetAll();
  EXPECT_EQ(spin->busy, 0);
}

TEST_F(SetPieceTest, TwoDefinitionsOfOneGroupBothApply) {
  script(R"(
AnimTriggers::animTriggers = {{"gate01", "gateIntact01", {0, "gatePiece01", "TM"}}, {"gate*", {}, {0, "gatePiece02", "TM"}}};
AnimTriggers::sounds = {};
)");
  AnimTriggers::setup(&context_, 0, 0);
  ASSERT_EQ(AnimTriggers::all().size(), 2u) << "gate01 made once, and gate02";
  AnimTrigger* g = group("gate01");
  // One piece from each definition. The exact name and the "gate*" pattern both match gate01, and
  // the second adds to the existing group instead of making another.
  EXPECT_EQ(g->targets.size(), 2u);
  EXPECT_EQ(g->triggers.size(), 2u) << "each trigger once";
  // Each definition registered the listener on both triggers: the later
  // calls of one touch find the group busy.
  touch("gate01@a", nullptr);
  // Two interpolators of gatePiece01 and its tip plus one of gatePiece02. A count of 6 would mean
  // that the second listener call had started them again.
  EXPECT_EQ(g->busy, 3);
}

}  // namespace
}  // namespace setpiecetest
