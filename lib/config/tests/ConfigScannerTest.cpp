// The scanner on its own: token boundaries, literal values, strings, comments
// and the line instructions it puts into the code area.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "lib/config/tests/ConfigFileFixture.h"

namespace {

// "Name", or "Name(value)" for tokens that carry one.
std::string describeToken(ConfigFile& file, int token, const ConfigFile::TokenValue& v) {
  std::ostringstream out;
  out << ConfigFile::tokenName(token);
  // Token codes 320 and 323 carry text, 321 an integer, and 322 and 324 a float; any other code
  // prints as its bare name. A new token kind with a value needs a case here, or its value goes
  // unchecked.
  switch (token) {
    case 320:
    case 323:
      out << "(" << (v.text ? v.text : "") << ")";
      // The text goes into the stream first and is handed back afterwards, so nothing here reads
      // it once it has been released.
      file.tokenTexts().release(v.text);
      break;
    case 321: out << "(" << v.integer << ")"; break;
    case 322:
    case 324: out << "(" << v.number << ")"; break;
    default: break;
  }
  return out.str();
}

class ConfigScannerTest : public ConfigFileTest {
 protected:
  // Every token of the text, separated by spaces.
  std::string scan(const std::string& text) {
    // The text has to be on disk before the new scanner is built on that name. Every scan gets a
    // fresh object, so line counts and emitted code from one text do not carry over to the next.
    write("scan.cfg", text);
    delete file;
    file = new CapturingConfigFile("scan.cfg");
    std::string out;
    // yylex returns 0 at the end of the text. The value is read right after the call that produced
    // it, before the next call can replace it.
    for (int token = file->yylex(); token != 0; token = file->yylex()) {
      if (!out.empty()) out += ' ';
      out += describeToken(*file, token, file->tokenValue());
    }
    return out;
  }
  // The words of the srcline instructions in the code area.
  std::vector<int32_t> lineInstructions() {
    std::vector<int32_t> lines;
    for (Instruction* c = file->getCode(); !c->isEnd(); ++c) {
      if (c->handler() == Program::Op::srcline) lines.push_back(c[1].word());
      // Both instructions are followed by one operand cell, which has to be skipped or it would be
      // taken for an instruction. Everything else is stepped over as a single cell, so this walk
      // suits code that the scanner alone has emitted, not code with other operands.
      if (c->handler() == Program::Op::srcline || c->handler() == Program::Op::srcfile) ++c;
    }
    return lines;
  }
};

// The expected tokens are written as describeToken prints them, joined by single spaces as scan
// joins them.
struct ScanCase {
  const char* text;
  const char* tokens;
};

// Many rows show where a literal stops. In "1:60" the seconds cannot start with 6 as a tens digit,
// so the time ends after "1:6", which is 60 + 6 = 66, and the 0 becomes an integer. "08" stops the
// same way: 8 is no octal digit, so 0 and 8 come out apart. "1:02:03.5" is 3600 + 120 + 3.5 =
// 3723.5.
TEST_F(ConfigScannerTest, TokensAndLiteralValues) {
  const ScanCase cases[] = {
      // keywords are lower case only
      {"Class class CLASS var variable break", "Identifier(Class) Class Identifier(CLASS) Identifier(var) Variable Break"},
      {"do else false for function if include lambda new null return this true while with",
       "Do Else False For Function If Include Lambda New Null Return This True While With"},
      {"_a1 a_b9", "Identifier(_a1) Identifier(a_b9)"},
      // integers
      {"0x1F 0XfF 017 0b101 0B11 0 42", "IntegerLiteral(31) IntegerLiteral(255) IntegerLiteral(15) IntegerLiteral(5) "
                                         "IntegerLiteral(3) IntegerLiteral(0) IntegerLiteral(42)"},
      {"0x", "IntegerLiteral(0) Identifier(x)"},
      {"08", "IntegerLiteral(0) IntegerLiteral(8)"},
      {"0b102", "IntegerLiteral(2) IntegerLiteral(2)"},
      {"1x", "IntegerLiteral(1) Identifier(x)"},
      // floats
      {"1. .5 1e5 1e 5.e3 10f 1.5F", "FloatLiteral(1) FloatLiteral(0.5) FloatLiteral(100000) FloatLiteral(1) "
                                      "FloatLiteral(5000) FloatLiteral(10) FloatLiteral(1.5)"},
      {"1e+", "FloatLiteral(1) Plus"},
      {"1e-2", "FloatLiteral(0.01)"},
      // percentages
      {"12.5% 5% 50%", "FloatLiteral(0.125) FloatLiteral(0.05) FloatLiteral(0.5)"},
      {"1.%", "FloatLiteral(1) Percent"},
      {"a%b", "Identifier(a) Percent Identifier(b)"},
      // times
      {":30 1:30 1:02:03.5 59:59", "TimeLiteral(30) TimeLiteral(90) TimeLiteral(3723.5) TimeLiteral(3599)"},
      {"60:00", "IntegerLiteral(60) TimeLiteral(0)"},
      {"1:60", "TimeLiteral(66) IntegerLiteral(0)"},
      {":1:2", "TimeLiteral(1) TimeLiteral(2)"},
      {"0:05.25", "TimeLiteral(5.25)"},
      // the start of a longer literal that does not go on: the literal it begins with, then the rest
      {"0b 089 0779", "IntegerLiteral(0) Identifier(b) IntegerLiteral(0) IntegerLiteral(89) IntegerLiteral(63) "
                      "IntegerLiteral(9)"},
      {"1.e- .5e+ 2E-", "FloatLiteral(1) Minus FloatLiteral(0.5) Plus FloatLiteral(2) Minus"},
      {"12: 08: 123:45", "IntegerLiteral(12) Colon IntegerLiteral(0) IntegerLiteral(8) Colon IntegerLiteral(123) "
                         "TimeLiteral(45)"},
      {"1:02: 123:02: 1:02:5. :5. 1:2.", "TimeLiteral(62) Colon IntegerLiteral(123) TimeLiteral(2) Colon "
                                         "TimeLiteral(3725) Dot TimeLiteral(5) Dot TimeLiteral(62) Dot"},
      // a time literal takes the colon of a conditional or a base class
      {"a ? b :5", "Identifier(a) Query Identifier(b) TimeLiteral(5)"},
      {"a ? b : 5", "Identifier(a) Query Identifier(b) Colon IntegerLiteral(5)"},
      {"x::y a:b", "Identifier(x) ColonColon Identifier(y) Identifier(a) Colon Identifier(b)"},
      // operators: the longest match wins
      {"<<= << <= < >>= >> >= >", "LessLessEqual LessLess LessEqual Less GreaterGreaterEqual GreaterGreater "
                                  "GreaterEqual Greater"},
      {"!= ! %= &= && & *= += ++ + -= -- - /= == = ^= ^ |= || |",
       "ExclamationEqual Exclamation PercentEqual AmpEqual AmpAmp Amp StarEqual PlusEqual PlusPlus Plus "
       "MinusEqual MinusMinus Minus SlashEqual EqualEqual Equal CaretEqual Caret BarEqual BarBar Bar"},
      {"()[]{},.;?~", "LParen RParen LBracket RBracket LBrace RBrace Comma Dot Semicolon Query Tilde"},
      {"a+++b", "Identifier(a) PlusPlus Plus Identifier(b)"},
      // dropped characters separate tokens
      {"a$b#c@d'e`f\\g", "Identifier(a) Identifier(b) Identifier(c) Identifier(d) Identifier(e) Identifier(f) "
                          "Identifier(g)"},
      {"a\r\nb\x0b" "c\xc3\xa9" "d", "Identifier(a) Identifier(b) Identifier(c) Identifier(d)"},
      // comments
      {"a // b c\nd", "Identifier(a) Identifier(d)"},
      {"a /* b // c \n d */ e", "Identifier(a) Identifier(e)"},
      {"a /* /* b */ c */", "Identifier(a) Identifier(c) Star Slash"},
      {"a /* never closed", "Identifier(a)"},
      {"a / b", "Identifier(a) Slash Identifier(b)"},
  };
  for (const ScanCase& c : cases) EXPECT_EQ(scan(c.text), c.tokens) << c.text;
}

// Float, percent and time literals carry the float nearest to their digits,
// as strtof reads them, whichever way the scanner converts them.
TEST_F(ConfigScannerTest, FloatLiteralsAreTheNearestFloat) {
  // Scans the first token of the text and returns its float. The check is an EXPECT because
  // gtest's ASSERT macros need a function returning void.
  auto first = [this](const char* text, int expectedToken) {
    write("scan.cfg", text);
    delete file;
    file = new CapturingConfigFile("scan.cfg");
    EXPECT_EQ(file->yylex(), expectedToken) << text;
    return file->tokenValue().number;
  };
  // Compares the bytes of the floats, so a result that is off by one in the last bit fails, and so
  // does a zero with the wrong sign.
  auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  // The list goes past what a float can hold: 16777217 is 2^24 + 1 and falls between two floats,
  // 1e39 is too large and becomes infinity, 1e-46 is too small and becomes zero, and some rows
  // have more digits than a 64-bit integer can take.
  const char* const literals[] = {
      "0.1", "3.10", "2.2", "0.82", "1.341", "350.5", "16777215.0", "16777217.0", "1677721.5", "123456789.123",
      "0.0000001", "0.00000000001", "1.0000000000000000000001", "3.4028236e38", "1e39", "1e-46", "7.0e-3", "5f",
      ".3333333", "9999999.9", "0.30000001192092896", "0.000000000000000000000000000000000000000000001",
  };
  for (const char* text : literals) {
    float value = first(text, 322);
    float expected = std::strtof(text, nullptr);
    EXPECT_TRUE(same(value, expected)) << text << ": " << value << " not " << expected;
  }
  for (const char* text : {"12.5%", "0.1%", "33.3%", "7%", "16777217%"}) {
    // strtof stops at the percent sign. The digits are rounded to float first, then divided as
    // double and rounded again: 16777217% becomes 16777216 / 100. Dividing before the first
    // rounding could change the last bit.
    float expected = static_cast<float>(double(std::strtof(text, nullptr)) / 100.0);
    EXPECT_TRUE(same(first(text, 322), expected)) << text;
  }
  // whole holds the seconds that the hours and minutes make up, such as 2 * 3600 = 7200 for
  // "2:00:59.99". The expected value is the float sum of that and the separately converted
  // seconds, not a conversion of the total.
  struct Time {
    const char* text;
    float whole;
    const char* seconds;
  };
  for (const Time& t : {Time{"1:32.45", 60, "32.45"}, Time{":0.1", 0, "0.1"}, Time{"2:00:59.99", 7200, "59.99"}}) {
    float expected = t.whole + std::strtof(t.seconds, nullptr);
    EXPECT_TRUE(same(first(t.text, 324), expected)) << t.text;
  }
}

// Raw strings let the scanner rather than the C++ compiler see the escapes. An escape it does not
// know keeps its backslash, adjacent strings stay separate tokens, and a string that is not closed
// before the end gives no token.
TEST_F(ConfigScannerTest, StringLiterals) {
  const ScanCase cases[] = {
      {R"("plain" "")", "StringLiteral(plain) StringLiteral()"},
      {R"("a""b"c"")", "StringLiteral(a) StringLiteral(b) Identifier(c) StringLiteral()"},
      {R"("a\x41b")", "StringLiteral(aAb)"},
      {R"("\x4a\x7e!")", "StringLiteral(J~!)"},
      {R"("a\qb")", "StringLiteral(a\\qb)"},
      {R"("\xq\x")", "StringLiteral(\\xq\\x)"},
      {R"("\"quoted\" \\ end")", "StringLiteral(\"quoted\" \\ end)"},
      {"\"\\t\\n\\r\\b\\f\"", "StringLiteral(\t\n\r\b\f)"},
      {"\"tab\tand cr\r kept\"", "StringLiteral(tab\tand cr\r kept)"},
      {"\"// not a comment /* nor this */\"", "StringLiteral(// not a comment /* nor this */)"},
      {"\"unterminated", ""},
      {"\"ends in a backslash\\", ""},
  };
  for (const ScanCase& c : cases) EXPECT_EQ(scan(c.text), c.tokens) << c.text;
}

TEST_F(ConfigScannerTest, NewlinesCountLinesAndEmitLineInstructions) {
  // lastLine is one more than the number of newlines, and lines starts with the 1 of the opening
  // position. Two newlines, one of them inside a string, give 3 and {1, 2, 3}; "\r\n" counts once.
  struct LineCase {
    const char* text;
    int32_t lastLine;
    std::vector<int32_t> lines;
  };
  const LineCase cases[] = {
      // the open file's own position first, then one srcline per newline
      {"x // comment\n", 2, {1, 2}},
      {"\"two\nlines\"\n", 3, {1, 2, 3}},
      {"/* a\n b\n */ c", 3, {1, 2, 3}},
      {"a\r\nb\r\n", 3, {1, 2, 3}},
      {"no newline", 1, {1}},
      // blank lines and indentation in front of a token and at the end
      {"\n \f\n\t a \b\n\n  ", 5, {1, 2, 3, 4, 5}},
  };
  for (const LineCase& c : cases) {
    // The tokens are ignored here, but the scan has to reach the end of the text first: both
    // checks below read the scanner object that it leaves in file.
    scan(c.text);
    EXPECT_EQ(file->currentLine(), c.lastLine) << c.text;
    EXPECT_EQ(lineInstructions(), c.lines) << c.text;
  }
}

TEST_F(ConfigScannerTest, AStringKeepsItsNewline) {
  EXPECT_EQ(scan("\"a\nb\""), "StringLiteral(a\nb)");
}

// The lengths are plain numbers, not derived from kBufferSize. Should the buffer grow beyond them,
// the test would still pass without a token ever outgrowing it.
TEST_F(ConfigScannerTest, ATokenLongerThanTheBufferIsWhole) {
  std::string name(40000, 'n');
  std::string text(50000, 's');
  EXPECT_EQ(scan(name + " \"" + text + "\" 7"),
            "Identifier(" + name + ") StringLiteral(" + text + ") IntegerLiteral(7)");
  // a long plain run that an escape ends
  EXPECT_EQ(scan("\"" + text + "\\t" + text + "\""), "StringLiteral(" + text + "\t" + text + ")");
}

TEST_F(ConfigScannerTest, TokensAcrossABufferRefillScanAsWhole) {
  // Shifted by every offset of the unit, one refill falls inside each of its
  // tokens and between each two.
  const std::string unit = ";a==b;c+=1.5e3;d<<=0x1F;:30 x::yy \"s t\" 12.5% ({e,[f]})~? // c\n";
  const std::string tokens = "Semicolon Identifier(a) EqualEqual Identifier(b) Semicolon Identifier(c) PlusEqual "
                             "FloatLiteral(1500) Semicolon Identifier(d) LessLessEqual IntegerLiteral(31) Semicolon "
                             "TimeLiteral(30) Identifier(x) ColonColon Identifier(yy) StringLiteral(s t) "
                             "FloatLiteral(0.125) LParen LBrace Identifier(e) Comma LBracket Identifier(f) RBracket "
                             "RBrace RParen Tilde Query";
  // The division rounds down, so one extra unit takes the body past the end of the buffer and the
  // second leaves more than a whole unit of text after it.
  const int repeats = int(ConfigFile::kBufferSize / unit.size()) + 2;
  std::string body, expected;
  for (int i = 0; i < repeats; ++i) {
    body += unit;
    expected += (i ? " " : "") + tokens;
  }
  // The unit has 63 characters, so shifts 0 to 63 move the refill point across each position in
  // it. ASSERT stops at the first bad shift, which keeps the very long token lists from being
  // printed again for later ones.
  for (std::size_t shift = 0; shift <= unit.size(); ++shift)
    ASSERT_EQ(scan(std::string(shift, ' ') + body), expected) << "shifted by " << shift;
}

// The low 32 bits are kept and read as signed: 0x1FFFFFFFF leaves 0xFFFFFFFF, which is -1, and
// 4294967297 is 2^32 + 1, which leaves 1.
TEST_F(ConfigScannerTest, ValuesBeyondThirtyTwoBitsWrap) {
  EXPECT_EQ(scan("0x1FFFFFFFF 4294967297"), "IntegerLiteral(-1) IntegerLiteral(1)");
}

}  // namespace
