// The QZ reader's fuzz seeds of the builder's content: every class of the
// program has objects in them, each loads without a fault, and they and
// their mutations load and initialise with every class registered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/tests/FuzzCorpus.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/tests/QzFuzz.h"
#include "lib/Lumo/tests/TestClasses.h"
#include "tools/scenebuild/FuzzSeeds.h"

namespace {

// The classes whose blocks hold objects in the file.
std::set<std::string> classesIn(const scenebuild::FuzzSeed& seed) {
  std::set<std::string> names;
  ee::ConsoleCapture quiet;
  BaseDescriptor::clearAll(true);
  Qz::addMemoryFile("seed.qz", seed.bytes.data(), seed.bytes.size());
  {
    QzIn in;
    in.open("seed.qz");
    BaseDescriptor::reserveAll();
    in.load();
    EXPECT_FALSE(in.failed()) << seed.name << ": " << in.error();
    for (BaseDescriptor* d : BaseDescriptor::registry())
      if (d->count() > 0) names.insert(d->name);
  }
  Qz::removeMemoryFile("seed.qz");
  BaseDescriptor::clearAll(true);
  return names;
}

TEST(QzSeeds, EveryClassOfTheProgramHasObjectsInTheSeeds) {
  std::set<std::string> registered;
  for (BaseDescriptor* d : BaseDescriptor::registry()) registered.insert(d->name);
  std::set<std::string> seen;
  for (const scenebuild::FuzzSeed& seed : scenebuild::qzFuzzSeeds()) {
    std::set<std::string> in = classesIn(seed);
    seen.insert(in.begin(), in.end());
  }
  // The builder writes statics only as one of their three kinds; the fuzz
  // harness's own classes are no program's (registered once it has run).
  registered.erase("Sceno::Static");
  for (const std::string& name : testClassNames()) registered.erase(name);
  for (const std::string& name : registered) EXPECT_TRUE(seen.count(name)) << name << " is in no seed";
}

TEST(QzSeeds, TheSeedsAndTheirMutationsLoadWithoutFault) {
  for (const scenebuild::FuzzSeed& seed : scenebuild::qzFuzzSeeds()) {
    SCOPED_TRACE(seed.name);
    EXPECT_LE(seed.bytes.size(), 32768u) << "the fuzz target's longest input";
    bool failed = true;
    qzFuzzOne(seed.bytes.data(), seed.bytes.size(), &failed);
    EXPECT_FALSE(failed);
    fuzzcorpus::mutations(seed.bytes, [](const uint8_t* data, std::size_t size) { qzFuzzOne(data, size); }, 16, 60);
  }
}

// The committed corpus is what the builder writes now.
TEST(QzSeeds, TheCorpusHoldsTheSeedsAsTheBuilderWritesThem) {
  for (const scenebuild::FuzzSeed& seed : scenebuild::qzFuzzSeeds()) {
    std::ifstream in(std::string(QZ_SEED_DIR) + "/" + seed.name, std::ios::binary);
    fuzzcorpus::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, seed.bytes) << seed.name
                                 << " differs: QZ_WRITE_SEEDS=1 qz_seed_tests --gtest_also_run_disabled_tests "
                                    "--gtest_filter=QzSeeds.DISABLED_Write rewrites the corpus";
  }
}

TEST(QzSeeds, DISABLED_Write) {
  if (!std::getenv("QZ_WRITE_SEEDS")) GTEST_SKIP() << "QZ_WRITE_SEEDS=1 writes the corpus";
  for (const scenebuild::FuzzSeed& seed : scenebuild::qzFuzzSeeds())
    fuzzcorpus::writeFile(std::string(QZ_SEED_DIR) + "/" + seed.name, seed.bytes.data(), seed.bytes.size());
}

}  // namespace
