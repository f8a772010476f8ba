// A fresh platform for each test: temporary data, disc and state roots, the
// file devices at their start-up state in host mode, the memory-card library
// and the I/O processor's file service started.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/iop/MemoryCard.h"
#include "console/iop/Sif.h"
#include "lib/platform/FastFile.h"
#include "lib/platform/IO.h"
#include "lib/platform/Iop.h"
#include "console/iop/tests/TempTree.h"

class PlatformTest : public testing::Test {
 public:
  // The devices at their start-up state over the roots the launch options name.
  static void startPlatform() {
    unloadFastFile();
    Psx2::IO::resetAll();
    iop::resetIopForTests();
    iop::resetMemoryCards();
    IOP::resetIopServicesForTests();
    Psx2::IO::setHostMode(1);
    sceMcInit();
    ASSERT_EQ(IOP::loadModule("iopfs.irx", 0, nullptr), 0);
    Psx2::IO::resetIopFiles();
    Psx2::IO::sendIopStartNotice();
  }

 protected:
  void SetUp() override { startPlatform(); }
  void TearDown() override {
    unloadFastFile();
    Psx2::IO::resetAll();
    iop::resetMemoryCards();
  }
  // Reads a whole descriptor through Psx2::read in pieces of `piece` bytes.
  static std::string readAll(int32_t d, int32_t piece = 100) {
    std::string out;
    char buffer[4096];
    for (;;) {
      int32_t n = Psx2::read(d, buffer, piece);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  TempTree tree;
};
