/*
 * Runs the path, case and glob helpers over tables of inputs with their exact results. Each
 * failure prints its input, so a broken row can be told from the rest. The rows fix the edge cases
 * callers may rely on, such as mixed separators, leading dots and malformed sets.
 */
#include <gtest/gtest.h>

#include "lib/util/StringUtil.h"

namespace {

// One path with the result expected from each of the three splitting functions.
struct PathCase {
  const char* path;
  const char* fileName;
  const char* directory;
  const char* extension;
};

TEST(StringUtil, PathParts) {
  // In "a.b/c" the dot belongs to the directory, so there is no extension; "x.tar.gz" gives only
  // the part after its last dot.
  const PathCase cases[] = {
      {"/x", "/x", "", ""},
      {"a\\b/c", "c", "a\\b", ""},
      {"a/b\\c", "c", "a/b", ""},
      {"dir/file", "file", "dir", ""},
      {"file", "file", "", ""},
      {"a.b/c", "c", "a.b", ""},
      {"x.tar.gz", "x.tar.gz", "", "gz"},
      {".rc", ".rc", "", ""},
      {"data/Config/drav.drv", "drav.drv", "data/Config", "drv"},
      {"", "", "", ""},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(getFileName(c.path), c.fileName) << c.path;
    EXPECT_EQ(getDirectory(c.path), c.directory) << c.path;
    EXPECT_EQ(getExtension(c.path), c.extension) << c.path;
  }
}

TEST(StringUtil, CaseChangesOnlyLetters) {
  // The byte 0xE9 is outside a-z and has to pass through unchanged.
  EXPECT_EQ(toUpper("abz-AZ_09\xe9"), "ABZ-AZ_09\xe9");
  EXPECT_EQ(toLower("ABZ-az_09"), "abz-az_09");
}

TEST(StringUtil, SimplifyPath) {
  // Parent steps resolve from the left: "a/b/c/../../d" becomes "a/b/../d", then "a/d". In
  // "Config//../x" the step uses up the empty name between the slashes, so Config stays.
  const std::pair<const char*, const char*> cases[] = {
      {"a\\b\\..\\c", "a\\c"},
      {"./x", "x"},
      {"a/b/../c", "a\\c"},
      {"/data/Config//../x", "\\data\\Config\\x"},
      {"a/b/c/../../d", "a\\d"},
      {"../x", ".x"},             // a leading parent step is not resolved
      {"a/./b/./c", "a\\b\\c"},
      {"cdrom0:\\DATA\\..\\SOUND\\X.VB", "cdrom0:\\SOUND\\X.VB"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(SimplifyPath(in), out) << in;
}

TEST(StringUtil, GlobMatch) {
  struct Case {
    const char* name;
    const char* pattern;
    int match;
  };
  // "[]" is an empty set that matches nothing, and "[^]" therefore matches any one character.
  const Case cases[] = {
      {"car", "car*", 1},     {"carA", "car*", 1},   {"car", "c?r", 1},     {"cr", "c?r", 0},
      {"ab", "ab?", 1},       {"bx", "[a-c]x", 1},   {"dx", "[a-c]x", 0},   {"dx", "[^a-c]x", 1},
      {"bx", "[^a-c]x", 0},   {"", "*", 1},          {"aXbYc", "a*b*c", 1}, {"aXbY", "a*b*c", 0},
      {"car", "Car", 0},      {"a", "[ab", 0},       {"a", "[", 0},         {"", "[a]", 0},
      {"x", "[]x", 0},        {"ax", "[^]x", 1},      {"-", "[a-]", 1},      {"abc", "*c", 1},
      {"abc", "*", 1},        {"abc", "a*", 1},      {"abc", "ab", 0},      {"ab", "abc", 0},
      {"wheel_FL", "wheel_[FR][LR]", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(globMatch(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
  EXPECT_EQ(globMatch(nullptr, "*"), 0);
}

}  // namespace
