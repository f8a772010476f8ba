// The input script takes no memory through operator new, which the game's
// allocation operators send to the guest's heap: whatever a file holds, the
// stand-in's parser lives on host memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "console/input/InputScript.h"

namespace {

long newCalls = 0;

}  // namespace

void* operator new(std::size_t n) {
  ++newCalls;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace hostinput {
namespace {

TEST(InputScriptMemory, LongLinesAndWordsTakeNoGuestMemory) {
  const std::string longLine(4 << 20, 'x');
  const std::string text = "0 0 press cross\n#" + longLine + "\n" + std::string(4 << 20, ' ') + "\n5 0 release cross\n";
  const std::string path = testing::TempDir() + "long-lines.txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);

  InputScript script;
  std::string error;
  error.reserve(256);
  const long before = newCalls;
  EXPECT_TRUE(script.parse("pad.txt", text, error)) << error;
  EXPECT_TRUE(script.load(path, error)) << error;
  EXPECT_EQ(newCalls, before);
  script.advance(0);
  EXPECT_EQ(script.pad(0).buttons, 1 << kCross);
  script.advance(5);
  EXPECT_EQ(script.pad(0).buttons, 0);
  std::remove(path.c_str());

  // A report quotes the start of a long word.
  EXPECT_FALSE(script.parse("pad.txt", "0 0 press " + longLine + "\n", error));
  ASSERT_LT(error.size(), 100u);
  EXPECT_EQ(error, "pad.txt:1: unknown button '" + longLine.substr(0, 32) + "...'");
  EXPECT_TRUE(script.empty());
}

}  // namespace
}  // namespace hostinput
