/*
 * Checks the text format that scripts window events by frame number. parse() turns lines into an
 * ordered list, and take() hands out those due by a given frame, each of them once. Failures are
 * reported through the error string with the source name and, for a bad line, its number.
 */
#include "console/gs/WindowEvents.h"

#include <gtest/gtest.h>

#include <string>

namespace gs {
namespace {

TEST(WindowEvents, LinesBecomeEventsTakenOnceWhenDue) {
  WindowEvents events;
  std::string error;
  ASSERT_TRUE(events.parse("keys.ev",
                           "# a comment\n\n10 down Return\n10 up Return   # same frame\n"
                           "12 down Left Shift\n40 close\n",
                           error))
      << error;
  ASSERT_EQ(events.events().size(), 4u);
  EXPECT_EQ(events.events()[0].kind, WindowEvent::KeyDown);
  EXPECT_EQ(events.events()[1].kind, WindowEvent::KeyUp);
  // Press and release of the same key name must give the same scancode.
  EXPECT_EQ(events.events()[0].scancode, events.events()[1].scancode);
  EXPECT_NE(events.events()[2].scancode, events.events()[0].scancode);  // a name with a space
  EXPECT_EQ(events.events()[3].kind, WindowEvent::Close);
  EXPECT_TRUE(events.take(9).empty());
  // Frame 11 has no events of its own, but both from frame 10 are due by then. Asking again for
  // frame 11 gives nothing.
  EXPECT_EQ(events.take(11).size(), 2u);
  EXPECT_TRUE(events.take(11).empty());
  // Late: everything due comes at once.
  EXPECT_EQ(events.take(100).size(), 2u);
  EXPECT_TRUE(events.take(200).empty());
}

TEST(WindowEvents, ABadLineIsNamedAndTheEventsBeforeStay) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"5 down\n", "e.ev:1: expected a key after 'down'"},
      {"5 down Return\n6 up Nokey\n", "e.ev:2: unknown key 'Nokey'"},
      {"x down Return\n", "e.ev:1: expected a frame number, not 'x'"},
      {"-3 close\n", "e.ev:1: expected a frame number, not '-3'"},
      {"9 close\n8 close\n", "e.ev:2: frame 8 goes back"},
      {"5\n", "e.ev:1: expected: FRAME down KEY, FRAME up KEY or FRAME close"},
      {"5 press Return\n", "e.ev:1: unknown event 'press' (down, up or close)"},
      {"5 close now\n", "e.ev:1: 'close' takes nothing after it"},
      {"99999999999999999999 close\n", "e.ev:1: expected a frame number, not '99999999999999999999'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WindowEvents events;
    std::string error;
    ASSERT_TRUE(events.parse("good.ev", "1 close\n", error)) << error;
    EXPECT_FALSE(events.parse("e.ev", c.text, error));
    EXPECT_EQ(error, c.error);
    // Only the event from good.ev is left. In the cases whose first line is valid, that line's
    // event is not kept either, so a failed parse adds nothing.
    EXPECT_EQ(events.events().size(), 1u);
  }
  WindowEvents events;
  std::string error;
  EXPECT_FALSE(events.load("/nonexistent/keys.ev", error));
  // Finding the prefix at position 0 means the message starts with it. The reason after the colon
  // is left unchecked.
  EXPECT_EQ(error.rfind("/nonexistent/keys.ev: cannot open the window's events: ", 0), 0u) << error;
}

}  // namespace
}  // namespace gs
