// The replay camera's director: shot sequences made by the "shot" script
// function, their order along the line and reversed, the director lines'
// switches at random, and the director over several lines, with a golden
// table of the shots along a line for a seeded rand().
#include "game/Director.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Random.h"
#include "game/DirectorLine.h"
#include "game/ShotSequence.h"
#include "game/tests/RaceWorldFixture.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Line.h"
#include "lib/config/Class.h"
#include "lib/config/ExternalFunction.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/viewer/OrbitCamera.h"

namespace {

using Math::Vector3;

class DirectorTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    MovableBody::resetSerials();
    ShotSequence::shotList().clear();
    Director::discard();
  }
  void TearDown() override {
    Director::discard();
    ShotSequence::shotList().clear();
    Base<Line>::instances.clear();
    Base<Line>::groups.clear();
    car_.reset();
    MovableBody::resetSerials();
    ConfigFileTest::TearDown();
  }
  void script(const std::string& text) {
    const std::vector<std::string> reports = runScript(text, "director.drv");
    ASSERT_TRUE(reports.empty()) << reports[0];
  }
  // A straight line along +x of that length, registered under the name.
  Line* line(const char* name, float length, float z = 0.0f) {
    lines_.push_back(std::make_unique<Line>());
    Line* l = lines_.back().get();
    l->addVertex(Vector3(0, 0, z));
    l->addVertex(Vector3(length, 0, z));
    l->init();
    l->setName(name);
    Base<Line>::instances.append(l);
    return l;
  }
  // The car at distance x along the line of that z, driving along +x.
  MovableBody* carAt(float x, float z = 0.0f) {
    if (!car_) car_ = std::make_unique<racetest::BoxBody>(Vector3(2.0f, 0.7f, 1.0f), 1200.0f, Vector3());
    car_->rigid.setPose(Vector3(x, 0, z), Math::Matrix4::identity);
    return car_.get();
  }
  static std::vector<std::string> names(const ShotList& shots) {
    std::vector<std::string> n;
    for (const Shot* s : shots) n.push_back(s->getName().c_str());
    return n;
  }

  std::vector<std::unique_ptr<Line>> lines_;
  std::unique_ptr<racetest::BoxBody> car_;
  OrbitCamera camera_;
};

const char* const kTwoShots = R"(
ShotSequence laps;
with laps {
  with shot("grid") { startDistance = 100; type = Shot::LOCKED; position = {{0, 5, 0}, {10, 5, 0}}; }
  with shot("bend") { startDistance = 300; type = Shot::FOLLOW; }
}
)";

TEST_F(DirectorTest, ASequenceEndsEachShotWhereTheNextBeginsAndTheFirstThatTakesTheCarFilmsIt) {
  script(kTwoShots);
  ShotSequence laps;
  laps.init("laps", false, 1000.0f);
  ASSERT_EQ(names(laps.shots), (std::vector<std::string>{"grid", "bend"}));
  EXPECT_EQ(laps.shots[0]->startDistance, 100.0f);
  EXPECT_EQ(laps.shots[0]->endDistance, 300.0f);
  EXPECT_EQ(laps.shots[1]->endDistance, Shot::kLastEnd);
  EXPECT_EQ(laps.shots[0]->type, Shot::LOCKED);
  EXPECT_EQ(laps.shots[0]->position.type, Shot::Transition<float>::LINEAR);
  ASSERT_EQ(ShotSequence::shotList().size(), 2u);
  EXPECT_EQ(ShotSequence::shotList()[1].name, "bend");
  EXPECT_EQ(ShotSequence::shotList()[1].shot, laps.shots[1]);

  struct Case {
    float x;
    int result, current, changed;
  } cases[] = {
      {150.0f, 1, 0, 0},
      // On the boundary both take the car: the earlier wins.
      {300.0f, 1, 0, 0},
      {300.5f, 1, 1, 1},
      {5000.0f, 1, 1, 0},
      // Before the first shot none takes it, and the first becomes current again.
      {50.0f, 0, 0, 0},
      {200.0f, 1, 0, 0},
  };
  for (const Case& c : cases) {
    int changed = 0;
    EXPECT_EQ(laps.evaluate(camera_, carAt(c.x), nullptr, &changed, c.x), c.result) << c.x;
    EXPECT_EQ(laps.current, c.current) << c.x;
    EXPECT_EQ(changed, c.changed) << c.x;
    EXPECT_EQ(laps.currentShot(), laps.shots[static_cast<std::size_t>(c.current)]) << c.x;
  }
  // Without a changed flag the evaluation still moves on.
  EXPECT_EQ(laps.evaluate(camera_, carAt(400.0f), nullptr, nullptr, 400.0f), 1);
  EXPECT_EQ(laps.current, 1);

  // A second initialisation enters the shots again; an empty sequence has no current shot.
  ShotSequence again;
  again.init("laps", false, 1000.0f);
  EXPECT_EQ(ShotSequence::shotList().size(), 4u);
  EXPECT_EQ(ShotSequence::shotList()[2].name, "grid");
  ShotSequence none;
  none.init("missing", false, 1000.0f);
  EXPECT_EQ(none.currentShot(), nullptr);
  EXPECT_EQ(none.evaluate(camera_, carAt(10.0f), nullptr, nullptr, 10.0f), 0);
}

TEST_F(DirectorTest, AReversedSequenceRunsItsShotsBackwardsFromTheLineEnd) {
  script(kTwoShots);
  ShotSequence back;
  back.init("laps", true, 1000.0f);
  ASSERT_EQ(names(back.shots), (std::vector<std::string>{"bend", "grid"}));
  EXPECT_EQ(back.shots[0]->startDistance, 1000.0f - Shot::kLastEnd);
  EXPECT_EQ(back.shots[0]->endDistance, 700.0f);
  EXPECT_EQ(back.shots[1]->startDistance, 700.0f);
  EXPECT_EQ(back.shots[1]->endDistance, 900.0f);
  // The grid shot's eye moves from its old end to its old start.
  EXPECT_EQ(back.shots[1]->position.start.x, 10.0f);
  EXPECT_EQ(back.shots[1]->position.end.x, 0.0f);
  EXPECT_EQ(back.evaluate(camera_, carAt(850.0f), nullptr, nullptr, 850.0f), 1);
  EXPECT_EQ(back.current, 1);
  EXPECT_NEAR(camera_.getPosition().x, 2.5f, 1e-4f);
  EXPECT_EQ(back.evaluate(camera_, carAt(-300.0f), nullptr, nullptr, -300.0f), 1);
  EXPECT_EQ(back.current, 0);
  EXPECT_EQ(back.evaluate(camera_, carAt(901.0f), nullptr, nullptr, 901.0f), 0);
  // The shot list keeps the script's order.
  EXPECT_EQ(ShotSequence::shotList()[0].name, "grid");
}

TEST_F(DirectorTest, TheShotFunctionReportsItsSixFaultsAndTheConverterSkipsWhatIsNoObject) {
  const std::vector<std::string> reports = runScript(
      "ShotSequence a;\n"
      "with a { variable r = shot(); }\n"
      "ShotSequence b;\n"
      "b.shots = 5;\n"
      "with b { variable r = shot(\"x\"); }\n"
      "ShotSequence c;\n"
      "with c { shot(\"first\"); }\n"
      "c.shots = { c.shots[0], 1 };\n"
      "with c { variable r = shot(\"x\"); }\n"
      "ShotSequence d;\n"
      "with d { shot(\"x\").startDistance = 3; shot(\"x\").startDistance = 4; }\n");
  std::vector<std::string> errors;
  for (const std::string& r : reports)
    if (r.find("Stack underflow") == std::string::npos) errors.push_back(r);
  EXPECT_EQ(errors, (std::vector<std::string>{"main.cfg(2): addShot(): Wrong number of args",
                                               "main.cfg(5): shots not an array",
                                               "main.cfg(9): shots element 1 illegal"}));
  ShotSequence c;
  c.configure("c");
  EXPECT_EQ(names(c.shots), (std::vector<std::string>{"first"}));
  ShotSequence b;
  b.configure("b");
  EXPECT_TRUE(b.shots.empty());
  // Each call makes a new shot, even of a name already there.
  ShotSequence d;
  d.configure("d");
  ASSERT_EQ(names(d.shots), (std::vector<std::string>{"x", "x"}));
  EXPECT_EQ(d.shots[0]->startDistance, 3.0f);
  EXPECT_EQ(d.shots[1]->startDistance, 4.0f);

  // Called where there is no shots key, where it is no variable, where it has no value.
  auto* shot = static_cast<ExternalFunction*>(ShotSequence::describe()->find("shot"));
  ASSERT_NE(shot, nullptr);
  Value* name = new StringValue("x");
  name->AddRef(1);
  Scope bare(SymbolName("bare"), true);
  Scope odd(SymbolName("odd"), true);
  odd.add(new Scope(SymbolName("shots"), true));
  struct Case {
    Scope* scope;
    const char* message;
  } cases[] = {{&bare, "Instance variable shots not found"}, {&odd, "shots is not a variable"}};
  for (const Case& k : cases) {
    Value* result = shot->getHandler()(k.scope, 1, &name);
    ASSERT_TRUE(result->IsError());
    EXPECT_STREQ(static_cast<ErrorValue*>(result)->Message(), k.message);
    delete result;
  }
  name->Release(1);
}

// A director line over "ResetLine0": sequences "one", "two" and, with three,
// "three", each a single shot from 0 so that the active sequence shows.
std::string lineScript(int sequences, float probability, const char* switchPoints) {
  std::string s = "DirectorLine main;\nmain.resetLine = \"Reset*\";\nmain.switchPoints = " +
                  std::string(switchPoints) + ";\nmain.switchProbability = " + std::to_string(probability) + ";\n";
  const char* const all[] = {"one", "two", "three"};
  s += "main.sequences = {";
  for (int i = 0; i < sequences; ++i) s += std::string(i ? ", " : "") + "\"" + all[i] + "\"";
  s += "};\n";
  for (int i = 0; i < sequences; ++i)
    s += std::string("ShotSequence ") + all[i] + ";\nwith " + all[i] + " { with shot(\"" + all[i] +
         "Shot\") { startDistance = 0; } }\n";
  return s;
}

TEST_F(DirectorTest, ADirectorLineFilmsTheFirstLineMatchingItsPatternOnly) {
  Line* racing = line("RacingLine0", 1000.0f);
  Line* first = line("ResetLine0", 1000.0f);
  line("ResetLine1", 500.0f);
  script(lineScript(2, 0.0f, "{}"));
  DirectorLine main;
  main.init("main");
  EXPECT_EQ(main.line, first);
  ASSERT_EQ(main.sequences.size(), 2u);
  // The registry's search array is shared and refilled; the line kept is not.
  EXPECT_EQ(Base<Line>::findMatching("Racing*")[0], racing);
  EXPECT_EQ(main.line, first);
  EXPECT_EQ(Base<Line>::find("ResetLine1")->getLength(), 500.0f);
  EXPECT_EQ(Base<Line>::find("Reset*"), nullptr);
  // A line of a derived class (a racing line's) is in a group: a director
  // line's pattern does not reach it; the grouped search does.
  Line derived;
  derived.setName("ResetLineDerived");
  Array<Line*> group;
  group.append(&derived);
  Base<Line>::groups.append(&group);
  EXPECT_EQ(Base<Line>::findMatching("ResetLineD*").size(), 0);
  EXPECT_EQ(Base<Line>::findMatchingWithGroups("ResetLineD*").size(), 1);
  script("DirectorLine grouped;\ngrouped.resetLine = \"ResetLineD*\";\n");
  DirectorLine grouped;
  grouped.init("grouped");
  EXPECT_EQ(grouped.line, nullptr);
  Base<Line>::groups.clear();

  int changed = 0;
  EXPECT_EQ(main.evaluate(racing, camera_, carAt(10.0f), nullptr, &changed, 10.0f), 0);
  EXPECT_EQ(main.evaluate(first, camera_, carAt(10.0f), nullptr, &changed, 10.0f), 1);
  EXPECT_NE(main.currentShot(), nullptr);

  // A pattern that matches no line takes no car, not even a car on no line.
  script("DirectorLine lost;\nlost.resetLine = \"Pit*\";\nlost.sequences = {\"one\"};\n"
         "ShotSequence one;\nwith one { with shot(\"a\") { startDistance = 0; } }\n");
  DirectorLine lost;
  lost.init("lost");
  EXPECT_EQ(lost.line, nullptr);
  EXPECT_EQ(lost.evaluate(first, camera_, carAt(10.0f), nullptr, &changed, 10.0f), 0);
  // Without sequences nothing is filmed and there is no shot.
  DirectorLine empty;
  empty.init("nothing");
  EXPECT_EQ(empty.evaluate(nullptr, camera_, carAt(10.0f), nullptr, &changed, 10.0f), 0);
  EXPECT_EQ(empty.currentShot(), nullptr);
}

TEST_F(DirectorTest, SwitchPointsChangeToAnotherSequenceOnceUntilAnotherPointIsHit) {
  Line* reset = line("ResetLine0", 1000.0f);
  script(lineScript(2, 1.0f, "{600, 300}"));
  ee::srand(7);
  DirectorLine main;
  main.init("main");
  EXPECT_EQ(main.switchProbability, 1000.0f);
  struct Step {
    float x;
    int changed;
  } steps[] = {
      {250.0f, 0},  // no point within 1 m
      {299.5f, 1},  // the point at 300
      {300.5f, 0},  // the same point again
      {450.0f, 0},  {599.2f, 1},  // the point at 600
      {600.9f, 0},
      // A point the car passes when the list is scanned from the top.
      {301.0f, 0},  {300.2f, 1},
  };
  int sequence = main.current;
  for (const Step& s : steps) {
    int changed = 0;
    EXPECT_EQ(main.evaluate(reset, camera_, carAt(s.x), nullptr, &changed, s.x), 1) << s.x;
    EXPECT_EQ(changed, s.changed) << s.x;
    // With two sequences a switch always goes to the other one.
    if (s.changed) sequence = 1 - sequence;
    EXPECT_EQ(main.current, sequence) << s.x;
    EXPECT_EQ(main.currentShot()->getName(), sequence ? "twoShot" : "oneShot") << s.x;
  }

  // An ascending list ends the scan at its first point once the car is past it.
  script(lineScript(2, 1.0f, "{300, 600}"));
  DirectorLine up;
  up.init("main");
  int changed = 0;
  up.evaluate(reset, camera_, carAt(600.0f), nullptr, &changed, 600.0f);
  EXPECT_EQ(changed, 0);
  up.evaluate(reset, camera_, carAt(300.0f), nullptr, &changed, 300.0f);
  EXPECT_EQ(changed, 1);
}

TEST_F(DirectorTest, SwitchesAreDrawnFromRandWithTheScriptsChance) {
  Line* reset = line("ResetLine0", 1000.0f);
  // Three sequences: a switch goes to each of the other two, about as often.
  script(lineScript(3, 1.0f, "{600, 300}"));
  ee::srand(11);
  DirectorLine three;
  three.init("main");
  int counts[3][3] = {};
  for (int i = 0; i < 3000; ++i) {
    const int from = three.current;
    const float x = i % 2 ? 300.0f : 600.0f;
    int changed = 0;
    three.evaluate(reset, camera_, carAt(x), nullptr, &changed, x);
    ASSERT_EQ(changed, 1);
    ++counts[from][three.current];
  }
  for (int from = 0; from < 3; ++from) {
    EXPECT_EQ(counts[from][from], 0);
    const int a = counts[from][(from + 1) % 3], b = counts[from][(from + 2) % 3];
    EXPECT_GT(a, 0);
    EXPECT_NEAR(static_cast<double>(a) / (a + b), 0.5, 0.08) << from;
  }

  // A chance of 0 still lets a draw of a multiple of 1000 through: a seed
  // whose first draw is one, and one whose first draw is not.
  script(lineScript(2, 0.0f, "{300}"));
  auto firstDraw = [](uint32_t seed) {
    ee::srand(seed);
    return ee::rand() % 1000;
  };
  uint32_t through = 1;
  while (firstDraw(through) != 0) ++through;
  for (uint32_t seed : {through, through + 1}) {
    ee::srand(seed);
    ee::rand();  // the initial sequence's draw, made by init below
    const int32_t draw = ee::rand() % 1000;
    ee::srand(seed);
    // init draws the sequence first; the line's first evaluation draws next.
    DirectorLine zero;
    zero.init("main");
    int changed = 0;
    zero.evaluate(reset, camera_, carAt(300.0f), nullptr, &changed, 300.0f);
    EXPECT_EQ(changed, draw == 0 ? 1 : 0) << seed;
  }
}

// Two sequences over the 1000 m reset line, the second reversed through a
// line of its own, and switch points at 700, 400 and 150.
const char* const kDirectorScript = R"(
Director director;
director.lines = {"forward", "backward"};

DirectorLine forward;
forward.resetLine = "ResetLine0";
forward.sequences = {"wide", "close"};
forward.switchPoints = {700, 400, 150};
forward.switchProbability = 0.5;

DirectorLine backward;
backward.resetLine = "ResetLine1";
backward.sequences = {"close"};
backward.reverse = true;

ShotSequence wide;
with wide {
  with shot("gridStand") { startDistance = 0; position = {-20, 8, 10}; followSize = 6; }
  with shot("bridge") { startDistance = 350; type = Shot::LOCKED; position = {500, 30, -40}; heading = 180; }
  with shot("towerCrane") { startDistance = 650; position = {{600, 60, 30}, {1000, 60, 30}, Shot::EASE_IO}; }
}
ShotSequence close;
with close {
  with shot("chase") { startDistance = 0; type = Shot::FOLLOW; distance = {6, 12}; }
  with shot("wheelArch") { startDistance = 500; type = Shot::FOLLOW; heading = {90, 60}; distance = 4; }
}
)";

TEST_F(DirectorTest, TheDirectorCutsAlongTheLineAsItsGoldenTableSays) {
  Line* forward = line("ResetLine0", 1000.0f);
  Line* backward = line("ResetLine1", 1000.0f, 50.0f);
  script(kDirectorScript);
  ee::srand(2026);
  Director* director = Director::instance();
  EXPECT_EQ(Director::instance(), director);
  ASSERT_EQ(director->lines.size(), 2u);
  EXPECT_EQ(ShotSequence::shotList().size(), 7u);

  // A lap of frames 0.5 m apart on the forward line, then one along the
  // backward line driven from its end, then the forward line again: a row
  // for the first frame and for each cut.
  std::string table;
  auto film = [&](const Line* carLine, float x, float z) {
    int changed = 0;
    const int result = director->evaluate(carLine, camera_, carAt(x, z), nullptr, &changed, x);
    if (!changed && result && !table.empty()) return;
    char row[160];
    const Vector3 eye = camera_.getPosition();
    std::snprintf(row, sizeof row, "%6.1f %s %d %s eye %.1f,%.1f,%.1f\n", x, carLine == forward ? "F" : "B", result,
                  result ? director->currentShot()->getName().c_str() : "-", eye.x, eye.y, eye.z);
    table += row;
  };
  for (int lap = 0; lap < 3; ++lap) {
    for (int i = 0; i <= 2000; ++i) film(forward, static_cast<float>(i) * 0.5f, 0.0f);
    if (lap == 0)
      for (int i = 2000; i >= 0; --i) film(backward, static_cast<float>(i) * 0.5f, 50.0f);
  }
  film(nullptr, 10.0f, 0.0f);
  // Each lap switches at every point, at the first or a later frame of its
  // window (a draw lets half the frames through); the backward line has a
  // single sequence and never switches; no line takes a car on no line.
  EXPECT_EQ(table,
            "   0.0 F 1 chase eye -5.9,1.5,-0.0\n"
            " 150.5 F 1 gridStand eye -20.0,8.0,10.0\n"
            " 350.5 F 1 bridge eye 500.0,30.0,-40.0\n"
            " 399.5 F 1 chase eye 388.9,2.4,-0.0\n"
            " 500.5 F 1 wheelArch eye 500.5,1.2,3.9\n"
            " 700.5 F 1 towerCrane eye 600.0,60.0,30.0\n"
            "1000.0 B 1 chase eye 994.1,1.5,50.0\n"
            " 500.0 B 1 wheelArch eye 500.0,1.2,53.9\n"
            "   0.0 F 1 gridStand eye -20.0,8.0,10.0\n"
            " 149.5 F 1 chase eye 141.8,1.9,-0.0\n"
            " 400.5 F 1 bridge eye 500.0,30.0,-40.0\n"
            " 650.5 F 1 towerCrane eye 600.0,60.0,30.0\n"
            " 699.5 F 1 wheelArch eye 699.5,1.2,3.9\n"
            "   0.0 F 1 chase eye -5.9,1.5,-0.0\n"
            " 149.5 F 1 gridStand eye -20.0,8.0,10.0\n"
            " 350.5 F 1 bridge eye 500.0,30.0,-40.0\n"
            " 399.5 F 1 chase eye 388.9,2.4,-0.0\n"
            " 500.5 F 1 wheelArch eye 500.5,1.2,3.9\n"
            " 699.5 F 1 towerCrane eye 600.0,60.0,30.0\n"
            "  10.0 B 0 - eye 600.0,60.0,30.0\n");
}

TEST_F(DirectorTest, WithoutTheDirectorObjectNothingIsFilmed) {
  Line* reset = line("ResetLine0", 1000.0f);
  Director* director = Director::instance();
  EXPECT_TRUE(director->lines.empty());
  OrbitCamera before = camera_;
  int changed = 0;
  EXPECT_EQ(director->evaluate(reset, camera_, carAt(10.0f), nullptr, &changed, 10.0f), 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(director->currentShot(), nullptr);
  EXPECT_EQ(camera_.getPosition(), before.getPosition());
  director->printDebug();
}

}  // namespace
