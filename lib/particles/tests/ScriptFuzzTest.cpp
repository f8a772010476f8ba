// Replays the scripts' fuzz corpus (the sample particle, effects and
// controls scripts), and deterministic mutations of it, as an ordinary test.
#include <gtest/gtest.h>

#include "console/ee/tests/FuzzCorpus.h"
#include "lib/particles/Behaviours.h"
#include "lib/particles/tests/ScriptFuzz.h"

namespace {

TEST(ScriptFuzzCorpus, EverySeedAndMutationRunsAndConfiguresWithoutFault) {
  for (const char* dir : {SCRIPT_CORPUS_DIRS}) {
    std::vector<fuzzcorpus::Bytes> seeds = fuzzcorpus::seeds(dir);
    ASSERT_FALSE(seeds.empty()) << dir;
    for (const fuzzcorpus::Bytes& seed : seeds)
      fuzzcorpus::mutations(seed, [](const uint8_t* data, std::size_t size) { scriptFuzzOne(data, size); }, 16, 40);
  }
  // Nothing made from the scripts stays registered.
  EXPECT_EQ(Particle::Spawner::find("wetSpray"), nullptr);
}

}  // namespace
