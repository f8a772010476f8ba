/*
 * Checks the log stream by what reaches the console, the on-screen list and the displayed frame,
 * and the fatal paths by how a child process ends. Most tests go through the fixture's log, which
 * sends one message and returns the captured output. The stream is one shared instance, so
 * verbosity, location switch, contexts and screen output carry over from test to test and have to
 * be put back. Two helpers return a text of faults, empty when all is right, so that one
 * comparison reports what differed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/gs/DebugFont.h"
#include "console/gs/Display.h"
#include "console/gs/Gs.h"
#include "console/gs/Registers.h"
#include "console/gs/Screen.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/tests/ScopedVerbosity.h"

namespace {

// Gives each test the same start: verbosity 2, no source positions, the on-screen list off and the
// virtual clock.
class ErrorStreamTest : public testing::Test {
 protected:
  // Lets levels up to LOG_INFO2 through (2 + 2 >= 4). As a member it is destroyed after TearDown,
  // and only then does the earlier verbosity return.
  ScopedVerbosity verbosity_{2};
  void SetUp() override {
    // Vertical blanks of the on-screen list pass without waiting.
    ee::setClockMode(ee::ClockMode::Virtual);
    ErrorStream::setLocationSwitch(0);
    ErrorStream::setScreenOutput(0);
  }
  void TearDown() override {
    ErrorStream::setLocationSwitch(0);
    ee::setClockMode(ee::ClockMode::Real);
  }
  std::string log(int level, const std::string& text, int eol = 1, const char* file = "f.cpp",
                  int line = 1) {
    // The capture must exist before the message starts and last until its text has been copied
    // into the result.
    ee::ConsoleCapture capture;
    ErrorStream::setLocation(file, line, level);
    ErrorStream::instance() << text;
    ErrorStream::endMessage(eol);
    return capture.out();
  }
};

TEST_F(ErrorStreamTest, VerbosityFiltersLevels) {
  const char* prefixes[] = {"", "WARNING : ", "INFO 0  : ", "INFO 1  : ", "INFO 2  : ", "INFO 3  : "};
  // Verbosity 0 passes levels 1 and 2, and each step adds one level until 3 passes level 5, so 4
  // gives the same output as 3. Level 0 is left out because a fatal message halts the process.
  for (int verbosity = 0; verbosity <= 4; ++verbosity) {
    ErrorStream::setVerbosity(verbosity);
    for (int level = 1; level <= 5; ++level) {
      std::string out = log(level, "m");
      std::string expected = verbosity + 2 >= level ? std::string(prefixes[level]) + "m\n" : "";
      EXPECT_EQ(out, expected) << "verbosity " << verbosity << " level " << level;
    }
  }
}

TEST_F(ErrorStreamTest, LocationFieldAndContexts) {
  ErrorStream::setLocationSwitch(1);
  ErrorStream::pushContext("A");
  ErrorStream::pushContext("B");
  // The directories are dropped from the position, the field is padded with blanks before its
  // colon, and the contexts follow with the outermost first.
  std::string out = log(LOG_WARNING, "text", 1, "dir/sub/Name", 120);
  ErrorStream::popContext();
  ErrorStream::popContext();
  ErrorStream::popContext();  // one too many does nothing
  EXPECT_EQ(out, "WARNING : Name(120)           : A: B: text\n");
}

TEST_F(ErrorStreamTest, MessageWithoutEndOfLineContinuesTheLine) {
  std::string out = log(LOG_INFO0, "first ", 0);
  // The line is still open, so this message gets no "INFO 0  : " of its own.
  out += log(LOG_INFO0, "second", 1);
  EXPECT_EQ(out, "INFO 0  : first second\n");
}

TEST_F(ErrorStreamTest, LongTextIsCut) {
  ErrorStream::setScreenOutput(1);
  std::string text(1500, 'x');
  std::string out = log(LOG_INFO0, text);
  EXPECT_EQ(out, "INFO 0  : " + std::string(1023, 'x') + "\n");
  rt::string screen = ErrorStream::screenText();
  // The console gets 1023 characters but a row of the list only 69, one less than kRingColumns.
  // The newest message sits in row 24.
  std::string last = "  24 " + std::string(69, 'x') + "\n";
  EXPECT_NE(std::string(screen.c_str()).find(last), std::string::npos);
  ErrorStream::setScreenOutput(0);
}

TEST_F(ErrorStreamTest, RingKeepsTheLast25OldestFirst) {
  ErrorStream::setScreenOutput(1);
  for (int i = 0; i < 26; ++i) log(LOG_INFO0, "line " + std::to_string(i));
  ErrorStream::setScreenOutput(0);
  std::string screen = ErrorStream::screenText().c_str();
  EXPECT_EQ(screen.substr(0, 12), "   0 line 1\n");
  EXPECT_NE(screen.find("  24 line 25\n"), std::string::npos);
  EXPECT_EQ(screen.find("line 0\n"), std::string::npos);
}

// The displayed frame against the list's text: every glyph pixel of line i,
// character j, at (8 + 8 j, 8 + 8 i) in white, everything else the clear colour.
// Returns the first difference, empty when none.
std::string displayedListFaults() {
  gs::Picture picture;
  if (!gs::readDisplay(gs::consoleGs(), picture)) return "nothing displayed";
  if (picture.width != 640 || picture.height != 448)
    return "picture " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
  rt::string text = ErrorStream::screenText();
  // The list has 25 rows; the spare entries and the test against 32 keep a longer text from
  // writing past the array.
  std::string lines[32];
  int count = 0;
  for (char c : text) {
    if (c == '\n') ++count;
    else if (count < 32) lines[count] += c;
  }
  // The clear colour lies in the buffer as 0x80804040; the picture read back carries 0xFF in the
  // top byte.
  const uint32_t ink = 0xFFFFFFFFu, background = 0xFF804040u;
  for (int y = 0; y < 224; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint32_t expected = background;
      int cx = x - 8, cy = y - 8;
      // The signs are tested first because division rounds toward zero: -7 / 8 is 0, so the margin
      // would otherwise count as the first row or column.
      if (cx >= 0 && cy >= 0 && cy / 8 < count) {
        const std::string& line = lines[cy / 8];
        std::size_t col = std::size_t(cx / 8);
        // Glyphs are narrower than their 8-pixel cell. A gx outside 0 to kGlyphColumns - 1 is the
        // gap between characters and must show the background.
        int gx = cx % 8 - gs::kGlyphLeft;
        if (col < line.size() && gx >= 0 && gx < gs::kGlyphColumns &&
            (gs::glyphRow(line[col], cy % 8) >> (gs::kGlyphColumns - 1 - gx) & 1))
          expected = ink;
      }
      for (int field = 0; field < 2; ++field) {
        uint32_t got = picture.pixels[std::size_t((2 * y + field) * 640 + x)];
        if (got != expected) {
          char fault[120];
          std::snprintf(fault, sizeof fault, "pixel %d,%d is %08X, not %08X", x, y, got, expected);
          return fault;
        }
      }
    }
  }
  return "";
}

TEST_F(ErrorStreamTest, ScreenShowsTheListInTheDisplayedFrame) {
  ErrorStream::setScreenOutput(1);
  const char* messages[] = {"Loading car 3", "Track: {Oval} 100% ~ok", "gone_ahead |x|"};
  for (const char* m : messages) {
    log(LOG_INFO0, m);
    EXPECT_EQ(displayedListFaults(), "") << "after " << m;
  }
  EXPECT_NE(std::string(ErrorStream::screenText().c_str()).find("  24 gone_ahead |x|\n"),
            std::string::npos);
  // Filtered messages and messages while the list is off draw nothing.
  uint64_t vblanks = gs::vblankCount();
  // The list is still on here, so only the filter (0 + 2 >= 5 fails) holds this message back.
  ErrorStream::setVerbosity(0);
  log(LOG_INFO3, "filtered");
  ErrorStream::setVerbosity(2);
  ErrorStream::setScreenOutput(0);
  log(LOG_INFO0, "off screen");
  // Showing the list takes a vertical blank, so an unchanged count means that neither message was
  // drawn.
  EXPECT_EQ(gs::vblankCount(), vblanks);
  EXPECT_EQ(std::string(ErrorStream::screenText().c_str()).find("off screen"), std::string::npos);
  EXPECT_EQ(displayedListFaults(), "");
}

// What the first switch-on set up wrong, and whether a second one redid it;
// empty when all is right.
std::string firstSetUpFaults() {
  // This runs outside the fixture, so it has to choose the virtual clock itself.
  ee::setClockMode(ee::ClockMode::Virtual);
  gs::Gs& g = gs::consoleGs();
  std::string faults;
  // Collects every failed check instead of stopping at the first, so one run names them all.
  auto expect = [&](bool ok, const char* what) {
    if (!ok) faults += std::string(what) + "; ";
  };
  uint64_t vblanks = gs::vblankCount();
  ErrorStream::setScreenOutput(1);
  expect(gs::vblankCount() == vblanks + 1, "one vertical blank before the first buffer shows");
  expect((g.readPrivileged(gs::SMODE2) & 3) == 3, "interlaced frame mode");
  expect(gs::fieldRate() == 60, "NTSC");
  uint64_t dispfb = g.readPrivileged(gs::DISPFB2), display = g.readPrivileged(gs::DISPLAY2);
  expect(gs::bits(dispfb, 0, 9) == 0, "buffer 0 shown");
  // The width is held in units of 64 pixels: 10 * 64 = 640.
  expect(gs::bits(dispfb, 9, 6) == 10 && gs::bits(dispfb, 15, 5) == 0, "640 wide, 32-bit");
  expect(gs::bits(display, 44, 11) + 1 == 448, "224 lines in both fields");
  // One buffer takes 640 * 224 * 4 = 573440 bytes, or 70 pages of 8192, so buffer 1 starts at page
  // 70.
  const uint32_t pages = 640 * 224 * 4 / 8192;
  expect(gs::bits(g.readRegister(gs::FRAME_1), 0, 9) == pages, "drawing into buffer 1");
  expect(gs::bits(g.readRegister(gs::ZBUF_1), 24, 4) == 1, "24-bit depth");
  // The shift binds first, so the value is 1 | 4 = 5: bit 0 turns the test on and the two bits
  // above it hold 2, the >= comparison.
  expect(gs::bits(g.readRegister(gs::TEST_1), 16, 3) == (1 | 2 << 1), "depth test >=");
  // Memory is addressed in blocks here, 32 to a page. Pixel (639, 223) is the last of the buffer,
  // so the clear must have reached its end.
  expect(g.memory().readPixel(gs::PSMCT32, pages * 32, 10, 639, 223) == 0x80804040u,
         "buffer 1 cleared to the clear colour");
  // Switching off and on again keeps the set-up.
  g.writeRegister(gs::FOGCOL, 0x123456);
  ErrorStream::setScreenOutput(0);
  ErrorStream::setScreenOutput(1);
  expect(gs::vblankCount() == vblanks + 1, "no second set-up wait");
  // The value written before the switch-off is a marker that has to outlive the second switch-on.
  expect(g.readRegister(gs::FOGCOL) == 0x123456, "no second reset");
  ErrorStream::setScreenOutput(0);
  return faults;
}

// The first switch-on in a fresh process.
TEST(ErrorStreamScreenTest, DisplayIsSetUpOnceOnFirstSwitchOn) {
  // The child prints the faults on its error stream, so a failure shows their names; success needs
  // both status 0 and an empty stream.
  EXPECT_EXIT(
      {
        std::string faults = firstSetUpFaults();
        std::fputs(faults.c_str(), stderr);
        std::exit(faults.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

TEST_F(ErrorStreamTest, FormatStringCutsAt1023) {
  std::string big(2000, 'y');
  // The result is copied into a string at once, since the next call writes over the shared buffer.
  EXPECT_EQ(std::string(formatString("%s", big.c_str())), std::string(1023, 'y'));
  EXPECT_STREQ(formatString("%d-%s", 7, "x"), "7-x");
}

// In a fresh process: the first cut is reported on the error stream, later
// ones are not.
TEST(ErrorStreamDeathTest, FormatStringReportsItsFirstCut) {
  // The second text is 3000 characters long and is cut as well. The pattern is anchored at both
  // ends, so a second report would fail the match.
  EXPECT_EXIT(
      {
        std::string big(1500, 'y');
        formatString("%s", big.c_str());
        formatString("%s%s", big.c_str(), big.c_str());
        std::exit(std::strlen(formatString("%d", 1)) == 1 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^formatString: a text of 1500 characters is cut to 1023 \\(reported once\\)\n$");
}

TEST_F(ErrorStreamTest, VerbosityOptions) {
  const std::pair<const char*, int> cases[] = {{"-w", 0},  {"-v", 1},     {"-vv", 2},  {"-vvv", 3},
                                               {"-vvvv", 4}, {"-vvvvv", -1}, {"-x", -1}, {"v", -1},
                                               {"-", -1}};
  for (auto& [arg, v] : cases) EXPECT_EQ(ErrorStream::verbosityOption(arg), v) << arg;
}

TEST(ErrorStreamDeathTest, FatalErrorLayout) {
  EXPECT_EXIT(
      {
        setErrorLocation("src/Thing.cpp", 732);
        fatalError("bad %s", "thing");
      },
      testing::ExitedWithCode(ee::kHaltStatus), "^\n\nFATAL ERROR!\n\nsrc/Thing.cpp\\(732\\) : bad thing\n\n$");
}

TEST(ErrorStreamDeathTest, FatalErrorMayQuoteTheSharedBuffer) {
  // The argument points into the shared buffer that fatalError itself uses, and its text still has
  // to come out whole.
  EXPECT_EXIT(
      {
        setErrorLocation("a.cpp", 1);
        fatalError("<%s>", formatString("inner %d", 5));
      },
      testing::ExitedWithCode(ee::kHaltStatus), "a.cpp\\(1\\) : <inner 5>\n");
}

TEST(ErrorStreamDeathTest, FatalMessageHaltsAtAnyVerbosity) {
  // The reported position lies in ErrorStream.cpp, not at x.cpp(3), and the text is "ERROR" in
  // place of the message. The pattern takes any line number, so edits there do not break it.
  EXPECT_EXIT(
      {
        ErrorStream::setVerbosity(0);
        ErrorStream::setLocation("x.cpp", 3, LOG_FATAL);
        ErrorStream::instance() << "gone";
        ErrorStream::endMessage(1);
      },
      testing::ExitedWithCode(ee::kHaltStatus), "ErrorStream.cpp\\([0-9]+\\) : ERROR\n");
}

}  // namespace
