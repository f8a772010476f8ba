// The particle record's flags, the generator, colours from script values, the
// arrays and the behaviour registries.
#include <cstring>

#include "lib/config/ColorRGBA8.h"
#include "lib/config/Variable.h"
#include "lib/particles/Behaviours.h"
#include "lib/particles/tests/ParticleFixture.h"

namespace {

// The cases pin the layout of the flag word: bit 0 alive, bits 1-2 axis, bits 3-4 effect, bits
// 5-12 subtexture. For instance 0x1fed is 1 for alive, 2 << 1 for AXIS_YZ, 1 << 3 for
// EFFECT_TOP_TO_BOTTOM and 255 << 5: 1 + 4 + 8 + 8160 = 8173.
TEST(ParticleRecord, FlagFieldsKeepTheirBits) {
  struct Case {
    uint32_t axis, effect, subtexture;
    uint32_t flags;
  } const cases[] = {
      {Particle::AXIS_XY, Particle::EFFECT_NONE, 0, 0x1},
      {Particle::AXIS_FREE, Particle::EFFECT_NONE, 0, 0x7},
      {Particle::AXIS_XZ, Particle::EFFECT_LEFT_TO_RIGHT, 0, 0x13},
      {Particle::AXIS_YZ, Particle::EFFECT_TOP_TO_BOTTOM, 255, 0x1fed},
      // only the low 8 bits of a subtexture index are kept
      {Particle::AXIS_XY, Particle::EFFECT_NONE, 0x1a5, 0xa5u << 5 | 1},
  };
  for (const Case& c : cases) {
    Particle p{};
    p.setAlive(true);
    p.setAxis(c.axis);
    p.setEffect(c.effect);
    p.setSubtexture(c.subtexture);
    EXPECT_EQ(p.flags, c.flags) << c.axis << " " << c.effect << " " << c.subtexture;
    EXPECT_EQ(p.axis(), c.axis);
    EXPECT_EQ(p.effect(), c.effect);
    EXPECT_EQ(p.subtexture(), c.subtexture & 0xff);
    // Dying clears bit 0 alone, so the other fields survive: 0x1fed becomes 0x1fec.
    p.setAlive(false);
    EXPECT_EQ(p.flags, c.flags & ~1u);
  }
}

// A draw steps the seed to seed * 214013 + 2531011 and takes its value from the upper half of the
// word. From the reset seed of 0 the first step gives 2531011, and 2531011 / 65536 is 38 whole,
// hence 38 / 16383 and, for an index below 10, 38 mod 10 = 8.
TEST(ParticleRandom, SequencesFromAResetSeed) {
  Particle::resetRandomSeed();
  EXPECT_EQ(Particle::random(), 38.0f / 16383.0f);
  EXPECT_EQ(Particle::randomSeed(), 2531011u);
  Particle::resetRandomSeed();
  EXPECT_EQ(Particle::randomIndex(10), 8);
  // Both draw from one seed: a second reset replays the same mixed sequence.
  auto sequence = [] {
    Particle::resetRandomSeed(12345);
    std::vector<float> out;
    for (int i = 0; i < 6; ++i) out.push_back(i % 2 ? Particle::random() : float(Particle::randomIndex(7)));
    return out;
  };
  const std::vector<float> first = sequence();
  EXPECT_EQ(sequence(), first);
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_GE(first[i], 0.0f);
    EXPECT_LE(first[i], i % 2 ? 1.0f : 6.0f);
  }
  // The seed word wraps modulo 2^32.
  Particle::resetRandomSeed(0xffffffffu);
  // 0xffffffff counts as -1 in this arithmetic, so the next seed is 2531011 - 214013 = 2316998.
  Particle::random();
  EXPECT_EQ(Particle::randomSeed(), 0xffffffffu * 214013u + 2531011u);
}

class ParticleColourTest : public ParticleTest {};

// Alpha is stored on a scale where 128 is full, which is also what a colour of three values gets;
// integer 255 becomes 128 and 200 becomes 100. Fractions scale by 255 for the colours, cut down to
// a whole number, and by 128 for alpha: 0.5 gives 127 and 64.
TEST_F(ParticleColourTest, ScriptValuesOfEveryKind) {
  script(
      "c1 = {255, 128, 0}; c2 = {255, 128, 0, 255}; c3 = {255, 128, 0, 200}; c4 = {255, 128, 0, 254};\n"
      "c5 = {1.0, 0.5, 0.0}; c6 = {1.0, 0.5, 0.0, 0.5}; c7 = {255, 0.5, 0}; c8 = {1, 2};\n"
      "c9 = {1, 2, 3, 4, 5}; c10 = 7; c11 = \"red\"; c12 = {\"a\", \"b\", \"c\"}; c13 = {300, -1, 2};\n");
  struct Case {
    const char* name;
    ColorRGBA8 want;
  } const cases[] = {
      {"c1", {255, 128, 0, 128}}, {"c2", {255, 128, 0, 128}}, {"c3", {255, 128, 0, 100}},
      {"c4", {255, 128, 0, 127}}, {"c5", {255, 127, 0, 128}}, {"c6", {255, 127, 0, 64}},
      // mixed kinds, wrong lengths and non-arrays leave the colour as it was
      {"c7", {9, 9, 9, 9}}, {"c8", {9, 9, 9, 9}}, {"c9", {9, 9, 9, 9}}, {"c10", {9, 9, 9, 9}},
      {"c11", {9, 9, 9, 9}}, {"c12", {9, 9, 9, 9}},
      // integers keep their low 8 bits
      {"c13", {44, 255, 2, 128}},
  };
  for (const Case& c : cases) {
    Symbol* s = getGlobalScope()->find(c.name);
    ASSERT_TRUE(s && s->isVariable()) << c.name;
    // The nines mark a colour that was not written to, which is what the rejected values must
    // leave behind.
    ColorRGBA8 colour{9, 9, 9, 9};
    valueToColor(static_cast<Variable*>(s)->getValue(), colour);
    EXPECT_EQ((std::vector<int>{colour.r, colour.g, colour.b, colour.a}),
              (std::vector<int>{c.want.r, c.want.g, c.want.b, c.want.a}))
        << c.name;
  }
}

class ParticleArrayTest : public ParticleTest {};

// A maxParticles in the script beats the count passed to init, a name the script lacks keeps that
// count, and zero or less gives an array without slots.
TEST_F(ParticleArrayTest, TheScriptOverridesTheCountAndTheTotalFollows) {
  script("ParticleArray fortySlots; fortySlots.maxParticles = 40; ParticleArray noSlots; noSlots.maxParticles = 0;\n"
         "ParticleArray negativeSlots; negativeSlots.maxParticles = -5;");
  struct Case {
    const char* name;
    int32_t count, slots;
    bool emptyLine;
  } const cases[] = {
      {"fortySlots", 100, 40, false},
      {"notInTheScript", 50, 50, false},
      {"noSlots", 100, 0, true},
      {"negativeSlots", 100, 0, true},
  };
  for (const Case& c : cases) {
    // The arrays are never freed and the total runs on across tests, so only the difference made
    // by this one array is compared.
    const int32_t before = Particle::totalParticles;
    ParticleArray* a = makeArray(c.name, c.count);
    EXPECT_EQ(a->getMaxParticles(), c.slots) << c.name;
    EXPECT_EQ(Particle::totalParticles - before, c.slots) << c.name;
    EXPECT_EQ(alive(*a), 0) << c.name;
    EXPECT_EQ(logged().find("ParticleArray initialized to no particles!") != std::string::npos, c.emptyLine)
        << c.name;
  }
}

TEST_F(ParticleArrayTest, ACountBeyondWhatAnArrayHoldsIsAFatalErrorNamingTheArray) {
  script("ParticleArray widest; widest.maxParticles = 32768; ParticleArray huge; huge.maxParticles = 2147483647;\n"
         "ParticleArray scientific; scientific.maxParticles = 1e8;");
  // The limit itself is still accepted; only a count above 32768 halts.
  EXPECT_EQ(makeArray("widest", 10)->getMaxParticles(), ParticleArray::kMaxSlots);
  stopCapture();  // the fatal errors go to the console
  // EXPECT_EXIT runs the call in a child process, so the halt ends only the child, and the message
  // is matched against its stderr.
  EXPECT_EXIT(makeArray("huge", 10), testing::ExitedWithCode(ee::kHaltStatus),
              "the array 'huge' asks for 2147483647 particles, more than the 32768 an array holds");
  EXPECT_EXIT(makeArray("scientific", 10), testing::ExitedWithCode(ee::kHaltStatus),
              "the array 'scientific' asks for 100000000 particles");
}

// One object in all three behaviour roles. Each traced call appends a letter for the method and
// the object's tag to a string that all recorders share, so "mAsB" would mean that A manipulated
// before B spawned. The single reset() serves all three bases.
struct Recorder : Particle::Manipulator, Particle::Spawner, Particle::SystemManipulator {
  explicit Recorder(const char* t) : tag(t) {}
  void manipulate(ParticleArray*, float) override { trace += std::string("m") + tag; }
  void spawn(Particle*, int32_t, int32_t) override { trace += std::string("s") + tag; }
  void manipulateSystem(Particle::System*, float) override { trace += std::string("y") + tag; }
  void reset() override { trace += std::string("r") + tag; }
  const char* typeName() override { return "Recorder"; }
  static inline std::string trace;
  const char* tag;
};

TEST_F(ParticleTest, RegistriesKeepTheFirstObjectOfAName) {
  auto* first = new Recorder("1");
  auto* second = new Recorder("2");
  // The base must be spelt out, as each of the three has its own registerAs and its own registry.
  first->Particle::Spawner::registerAs("regShared");
  first->Particle::Manipulator::registerAs("regShared");
  second->Particle::Spawner::registerAs("regShared");
  second->Particle::Manipulator::registerAs("regShared");
  second->Particle::SystemManipulator::registerAs("regShared");
  const std::string log = logged();
  EXPECT_NE(log.find("Spawner regShared is already registered."), std::string::npos) << log;
  EXPECT_NE(log.find("Manipulator regShared is already registered."), std::string::npos) << log;
  // The text searched for in the line above is also the tail of a SystemManipulator report, so
  // this check is what shows that the match came from the plain manipulator registry.
  EXPECT_EQ(log.find("SystemManipulator regShared is already"), std::string::npos) << log;
  EXPECT_EQ(Particle::Spawner::find("regShared"), static_cast<Particle::Spawner*>(first));
  EXPECT_EQ(Particle::Manipulator::find("regShared"), static_cast<Particle::Manipulator*>(first));
  // The registries are separate: the second is the first system manipulator of the name.
  EXPECT_EQ(Particle::SystemManipulator::find("regShared"), static_cast<Particle::SystemManipulator*>(second));
  EXPECT_EQ(Particle::Spawner::find("regSharedX"), nullptr);
  EXPECT_EQ(Particle::Spawner::find(""), nullptr);
}

TEST_F(ParticleTest, ASystemRunsTheBehavioursItsKeysName) {
  auto* a = new Recorder("A");
  auto* b = new Recorder("B");
  a->Particle::Spawner::registerAs("behA");
  a->Particle::Manipulator::registerAs("behA");
  a->Particle::SystemManipulator::registerAs("behA");
  b->Particle::Spawner::registerAs("behB");
  script(
      "System behaviours; behaviours.spawnRate = 0; behaviours.initialSpawn = 1;\n"
      // behA only manipulates here; behB spawns twice; the unknown names are skipped
      "behaviours.manipulators = {\"behA\", \"nobody\"}; behaviours.systemManipulators = {\"none\", \"behA\"};\n"
      "behaviours.spawners = {\"behB\", \"missing\", \"behB\"};\n");
  logged();
  // Init looks the names up, so the behaviours have to be registered and the script run
  // beforehand; a name that is not found is logged and skipped.
  Particle::System* s = makeSystem("behaviours", makeArray("behaviours", 10));
  const std::string log = logged();
  for (const char* line : {"Manipulator nobody not found.", "System manipulator none not found.",
                           "Spawner missing not found."})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  Recorder::trace.clear();
  s->update(0.1f);
  // The order within a step is manipulators, system manipulators, spawners. The one initial
  // particle goes through behB twice because the list names it twice, and behA never spawns
  // because that list does not name it.
  EXPECT_EQ(Recorder::trace, "mAyAsBsB");
  Recorder::trace.clear();
  s->clear();
  // manipulators, then system manipulators, then spawners; the lists stay
  EXPECT_EQ(Recorder::trace, "rArArBrB");
  EXPECT_EQ(s->spawnerList.size(), 2u);
}

}  // namespace
