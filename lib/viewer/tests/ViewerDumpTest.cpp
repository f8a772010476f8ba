// The debug dumps: the menu entry writes the texture-memory and VU1 files and
// asks the frame end for the DMA file, after which the program ends with 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/viewer/tests/ViewerFixture.h"

namespace {

const std::string kSeparator = "===============================\n";

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

constexpr const char* kParentData = "DRAV_TEST_PARENT_DATA";

// Runs in a child process, a new run of the test: it drops its own tree and
// writes into the parent's data root. The entry selected, then the frame end.
void selectAndEndTheFrame(Viewer& v, const std::string& ownRoot, bool sendFirst) {
  std::filesystem::remove_all(ownRoot);
  ee::setLaunchOption("data", std::getenv(kParentData));
  if (sendFirst)
    v.sendFrame();
  else
    Viewer::dmaDumpChain = nullptr;
  v.printTextureMemory(1);
  v.endFrame();
  std::exit(3);
}

TEST_F(ViewerTest, PrintTextureMemoryWritesTheDumpsAndTheFrameEndExits) {
  struct Case {
    const char* what;
    bool sendFirst;
    bool textureFileFails;
    bool dmaFile;
  };
  const Case cases[] = {
      {"a frame sent", true, false, true},
      {"the texture-memory file cannot be opened", true, true, true},
      {"no frame packet sent yet", false, false, false},
  };
  // Kept in the child, which runs the test again up to its own case.
  setenv(kParentData, tree.path("data").c_str(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"TextureMemory.txt", "vu1MemDump.dat", "dmaDump.dat"})
      std::filesystem::remove_all(tree.path(std::string("data/") + name));
    if (c.textureFileFails) std::filesystem::create_directories(tree.path("data/TextureMemory.txt"));
    Viewer& v = make();
    openWindow();
    EXPECT_EXIT(selectAndEndTheFrame(v, tree.root(), c.sendFirst), ::testing::ExitedWithCode(0), "");

    const std::string vu1 = tree.read("data/vu1MemDump.dat");
    EXPECT_EQ(std::count(vu1.begin(), vu1.end(), '\n'), 1025);
    EXPECT_TRUE(endsWith(vu1, "\n" + kSeparator));
    EXPECT_EQ(vu1.substr(0, 15), "1100C000 0000  ");
    EXPECT_NE(vu1.find("\n1100FFF0 03FF  "), std::string::npos);
    if (!c.textureFileFails) {
      EXPECT_FALSE(tree.read("data/TextureMemory.txt").empty());
    }
    const bool dma = std::filesystem::exists(tree.path("data/dmaDump.dat"));
    EXPECT_EQ(dma, c.dmaFile);
    if (dma) {
      const std::string chain = tree.read("data/dmaDump.dat");
      EXPECT_TRUE(endsWith(chain, kSeparator + kSeparator + kSeparator + kSeparator));
      // The last frame packet's chain, tags and all.
      EXPECT_EQ(chain.rfind("DMA: start=", 0), 0u) << chain.substr(0, 200);
      EXPECT_EQ(chain.find("nothing to show"), std::string::npos) << chain.substr(0, 200);
      EXPECT_NE(chain.find(" { "), std::string::npos);
    }
    viewer.reset();
  }
  unsetenv(kParentData);
}

// In the running program: the console lines with the descriptors, the label
// whatever the press, nothing written unless selected, and an old longer
// file keeping its tail since the dumps do not truncate.
TEST_F(ViewerTest, TheDumpEntryReportsItsFilesAndKeepsOldTails) {
  Viewer& v = make();
  EXPECT_STREQ(v.printTextureMemory(-1), "Print Texture Memory");
  EXPECT_EQ(Viewer::dmaDumpRequested, 0);
  EXPECT_FALSE(std::filesystem::exists(tree.path("data/vu1MemDump.dat")));

  const std::string stale = std::string(300000, '.') + "OLD TAIL\n";
  write("vu1MemDump.dat", stale);
  ee::ConsoleCapture capture;
  EXPECT_STREQ(v.printTextureMemory(1), "Print Texture Memory");
  EXPECT_EQ(Viewer::dmaDumpRequested, 1);
  Viewer::dmaDumpRequested = 0;
  const std::string lines = capture.out();
  EXPECT_NE(lines.find("Print Texture Memory to \"host0:TextureMemory.txt\" fd="), std::string::npos) << lines;
  EXPECT_NE(lines.find("Dumping the VU1 memory to \"host0:vu1MemDump.dat\" fd="), std::string::npos) << lines;
  const std::string vu1 = tree.read("data/vu1MemDump.dat");
  ASSERT_EQ(vu1.size(), stale.size());
  EXPECT_TRUE(endsWith(vu1, "OLD TAIL\n"));
  const std::size_t separator = vu1.find(kSeparator);
  ASSERT_NE(separator, std::string::npos);
  EXPECT_EQ(std::count(vu1.begin(), vu1.begin() + static_cast<long>(separator), '\n'), 1024);
}

}  // namespace
