// Path, case and pattern helpers. Paths accept both "/" and "\" as separators.
#pragma once

#include "lib/util/Containers.h"

// The part after the last separator; the whole path when there is none or it is
// the first character.
rt::string getFileName(const rt::string& path);
// The part before the last separator; empty when there is none or it is the first character.
rt::string getDirectory(const rt::string& path);
// The text after the last "." of the file name; a leading dot starts no extension.
rt::string getExtension(const rt::string& path);
rt::string toUpper(const rt::string& text);
rt::string toLower(const rt::string& text);
// The disc form of a path: "\" separators, parent steps and "./" removed.
rt::string SimplifyPath(const rt::string& path);

// 1 when the whole name matches the glob pattern ("?", "*", "[set]", "[^set]",
// ranges "a-z"), else 0. A null name never matches; an unclosed "[" never matches.
int globMatch(const char* name, const char* pattern);
