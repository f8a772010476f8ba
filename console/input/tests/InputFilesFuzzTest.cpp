// Replays the input files' fuzz corpora, and deterministic mutations of them,
// as an ordinary test.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "console/ee/tests/FuzzCorpus.h"
#include "console/input/tests/InputFilesFuzz.h"

namespace {

TEST(InputFilesFuzzCorpus, EverySeedAndMutationParsesAndPlaysWithoutFault) {
  using Run = int (*)(const uint8_t*, std::size_t);
  std::vector<std::pair<std::string, Run>> corpora;
  // The macro stands inside braces, so it may expand to several directories separated by commas.
  for (const char* dir : {INPUT_CORPUS_DIRS}) corpora.emplace_back(dir, inputScriptFuzzOne);
  corpora.emplace_back(KEYMAP_CORPUS_DIR, keyMapFuzzOne);
  corpora.emplace_back(WINDOW_EVENTS_CORPUS_DIR, windowEventsFuzzOne);
  for (const auto& [dir, run] : corpora) {
    std::vector<fuzzcorpus::Bytes> seeds = fuzzcorpus::seeds(dir);
    // Without this check an empty or misplaced corpus would run nothing and still pass.
    ASSERT_FALSE(seeds.empty()) << dir;
    // The parser's entry point goes along as a callback; a fault shows as a crash, since its
    // result is 0 either way.
    for (const fuzzcorpus::Bytes& seed : seeds) fuzzcorpus::mutations(seed, run);
  }
}

}  // namespace
