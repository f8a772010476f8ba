// Replays the visibility lists' fuzz corpus, and deterministic mutations of
// it, as an ordinary test.
#include <gtest/gtest.h>

#include "console/ee/tests/FuzzCorpus.h"
#include "lib/scene/tests/VisListsFuzz.h"

namespace {

TEST(VisListsFuzzCorpus, EverySeedAndMutationReadsSearchesAndWritesBack) {
  std::vector<fuzzcorpus::Bytes> seeds = fuzzcorpus::seeds(VISLISTS_CORPUS_DIR);
  ASSERT_FALSE(seeds.empty());
  for (const fuzzcorpus::Bytes& seed : seeds)
    fuzzcorpus::mutations(
        seed, [](const uint8_t* data, std::size_t size) { visListsFuzzOne(data, size); }, 32, 100);
}

}  // namespace
