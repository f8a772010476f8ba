// QZ files read through the platform's file devices.
#include <gtest/gtest.h>

#include "lib/Lumo/tests/QzTestSupport.h"
#include "lib/platform/IO.h"
#include "console/iop/tests/TempTree.h"

namespace {

// Resets the platform's file state before and after each test, so that no open descriptor or host
// setting passes from one test to another.
class QzDevices : public QzTest {
 protected:
  void SetUp() override {
    QzTest::SetUp();
    Psx2::IO::resetAll();
    Psx2::IO::setHostMode(1);
  }
  void TearDown() override {
    Psx2::IO::resetAll();
    QzTest::TearDown();
  }
  TempTree tree;
};

TEST_F(QzDevices, HostFilesStoredAndCompressed) {
  for (bool compressed : {false, true}) {
    // Drops the objects of the pass before, which would otherwise make the count 3000 and the
    // names ambiguous.
    BaseDescriptor::clearAll(true);
    QzWriter::File file;
    file.compressed = compressed;
    QzWriter::Block& a = file.block("TestA", 0);
    a.field("int", "a");
    // The integers alone take 6000 bytes, so the stored file needs more than one 4096-byte read.
    for (int k = 0; k < 1500; ++k) a.object({"a" + std::to_string(k)}).i32(k);
    std::vector<uint8_t> bytes = file.bytes();
    tree.write("data/scene.qz", std::string(bytes.begin(), bytes.end()));
    // `readers` goes out of scope at the end of each pass, before the descriptor check that
    // follows the loop.
    auto readers = load({"host0:scene.qz"});
    ASSERT_FALSE(readers[0]->failed()) << readers[0]->error();
    ASSERT_EQ(Base<TestA>::count(), 1500);
    EXPECT_EQ(Base<TestA>::find("a1499")->a, 1499);
  }
  // Every descriptor was given back.
  for (int d = 0; d < Psx2::kDescriptorSlots; ++d) EXPECT_EQ(Psx2::IO::get(Psx2::kFirstDescriptor + d), nullptr);
}

TEST_F(QzDevices, MissingHostFileFails) {
  auto readers = load({"host0:absent.qz"});
  EXPECT_TRUE(readers[0]->failed());
  EXPECT_EQ(BaseDescriptor::find("TestA")->numItems, 0);
}

}  // namespace
