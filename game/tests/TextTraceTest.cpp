// The host's text trace: a line per text with its frame, position and bytes,
// every byte a reader could mistake escaped.
#include <gtest/gtest.h>

#include <string>

#include "game/TextTrace.h"
#include "lib/Lumo/Text2D.h"

namespace {

TEST(TextTrace, EscapesControlBytesTheBackslashAndTheQuote) {
  struct Row {
    std::string bytes, escaped;
  } rows[] = {{"PAUSED", "PAUSED"},
              {"\x02P1\x01\n", "\\x02P1\\x01\\x0A"},
              {"a\\b\"c", "a\\x5Cb\\x22c"},
              {std::string("\0\x7f\xff", 3), "\\x00\\x7F\\xFF"},
              {"\x0e\x06\x0f" "@", "\\x0E\\x06\\x0F@"}};
  for (const Row& r : rows) EXPECT_EQ(TextTrace::escaped(r.bytes), r.escaped) << r.escaped;
}

TEST(TextTrace, ALineHoldsTheFrameThePositionAndTheBytes) {
  Text2D text(nullptr, 0);
  text.setPosition(20.0f, 134.5f);
  text << "LAP 1\n";
  text.collectText();
  EXPECT_EQ(TextTrace::line(42, text), "42 20 134.5 \"LAP 1\\x0A\"");
  text.clear();
}

}  // namespace
