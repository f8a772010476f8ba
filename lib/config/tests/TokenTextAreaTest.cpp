#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "lib/config/TokenTextArea.h"

namespace {

TEST(TokenTextArea, CopiesComeBackWholeAndTerminated) {
  TokenTextArea area;
  // Lengths about each way of copying, up to one longer than a chunk.
  const std::string texts[] = {"",
                               "x",
                               "abc",
                               "four",
                               "seven77",
                               "car_0001",
                               "a \"quoted\" text",
                               "sixteen_letters_",
                               "seventeen_letters",
                               std::string(1000, 'm'),
                               std::string(3 * TokenTextArea::kChunkBytes, 'L')};
  std::vector<char*> copies;
  for (const std::string& text : texts) {
    // Copied from the middle of a longer buffer: the copy ends where the length says.
    std::string buffer = text + "tail";
    char* copy = area.copy(buffer.data(), text.size());
    EXPECT_EQ(std::string(copy), text);
    EXPECT_EQ(TokenTextArea::length(copy), text.size());
    // Laid out as a name block's text: at a multiple of 8, zeros to the next one.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 8, 0u) << text;
    for (std::size_t i = text.size(); i < SymbolName::paddedSize(text.size()); ++i) EXPECT_EQ(copy[i], '\0') << text;
    copies.push_back(copy);
  }
  EXPECT_EQ(area.liveTexts(), 11);
  // Given back out of order, each one once.
  for (std::size_t i : {3, 0, 10, 5, 1, 9, 4, 2, 8, 6, 7}) area.release(copies[i]);
  EXPECT_EQ(area.liveTexts(), 0);
  area.release(nullptr);
  // A chunk in use and a spare at most; the long text's own chunk is gone.
  EXPECT_LE(area.chunkCount(), 2);
}

TEST(TokenTextArea, ChunksAreUsedAgainOnceTheirTextsAreBack) {
  TokenTextArea area;
  // A text held throughout pins its chunk; the others come and go, as tokens
  // do between the scanner and the actions, a few at a time.
  char* held = area.copy("held", 4);
  std::deque<char*> queue;
  for (int i = 0; i < 200000; ++i) {
    std::string text = "name_" + std::to_string(i);
    queue.push_back(area.copy(text.c_str(), text.size()));
    if (queue.size() > 5) {
      area.release(queue.front());
      queue.pop_front();
    }
    ASSERT_LE(area.chunkCount(), 8) << i;
  }
  EXPECT_STREQ(held, "held");
  EXPECT_EQ(area.liveTexts(), 6);
  EXPECT_EQ(std::string(queue.back()), "name_199999");
  while (!queue.empty()) {
    area.release(queue.front());
    queue.pop_front();
  }
  area.release(held);
  EXPECT_EQ(area.liveTexts(), 0);
  EXPECT_LE(area.chunkCount(), 2);
}

}  // namespace
