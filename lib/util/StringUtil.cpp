/*
 * Splits, cleans and matches path text without touching the file system. The file name and
 * directory functions cut at the position lastSeparator finds, while getExtension scans backwards
 * by itself. SimplifyPath edits a copy that uses "/" throughout and turns to "\" last. globMatch
 * walks name and pattern together and calls itself for "*".
 */
#include "lib/util/StringUtil.h"

namespace {

rt::string::size_type lastSeparator(const rt::string& path) {
  auto slash = path.rfind('/');
  auto back = path.rfind('\\');
  // npos is the largest size_type, so it must be ruled out before the two positions are compared.
  if (slash == rt::string::npos) return back;
  if (back == rt::string::npos) return slash;
  return slash > back ? slash : back;
}

}  // namespace

rt::string getFileName(const rt::string& path) {
  auto sep = lastSeparator(path);
  if (sep == rt::string::npos || sep == 0) return path;
  return path.substr(sep + 1);
}

rt::string getDirectory(const rt::string& path) {
  auto sep = lastSeparator(path);
  if (sep == rt::string::npos || sep == 0) return rt::string();
  return path.substr(0, sep);
}

rt::string getExtension(const rt::string& path) {
  // The lowest index looked at is 1, so the dot of ".rc" at index 0 is not seen.
  for (auto i = path.size(); i-- > 1;) {
    char c = path[i];
    if (c == '.') return path.substr(i + 1);
    if (c == '/' || c == '\\') break;
  }
  return rt::string();
}

rt::string toUpper(const rt::string& text) {
  rt::string out = text;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

rt::string toLower(const rt::string& text) {
  rt::string out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

rt::string SimplifyPath(const rt::string& path) {
  rt::string s = path;
  for (char& c : s)
    if (c == '\\') c = '/';
  for (;;) {
    auto up = s.find("../");
    if (up == rt::string::npos || up < 2 || s[up - 1] != '/') break;
    auto from = s.rfind('/', up - 2);
    if (from == rt::string::npos) break;
    // For "a/b/../c" up is 4 and from is 1, so the 5 characters "/b/.." go and "a/c" is left for
    // the next round.
    s.erase(from, up + 2 - from);
  }
  for (rt::string::size_type at = 0; (at = s.find("./", at)) != rt::string::npos;) s.erase(at, 2);
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

namespace {

// Matches one bracket set starting after its "["; sets *rest to the pattern after
// the closing "]". Returns -1 for an unclosed set.
int matchSet(char c, const char* p, const char** rest) {
  bool negate = false;
  if (*p == '^') {
    negate = true;
    ++p;
  }
  bool found = false;
  while (*p != ']') {
    if (*p == 0) return -1;
    signed char lo = static_cast<signed char>(*p);
    signed char hi = lo;
    // A "-" just before "]" or the end of the pattern makes no range and is compared as itself.
    if (p[1] == '-' && p[2] != 0 && p[2] != ']') {
      hi = static_cast<signed char>(p[2]);
      p += 3;
    } else {
      ++p;
    }
    signed char sc = static_cast<signed char>(c);
    if (sc >= lo && sc <= hi) found = true;
  }
  *rest = p + 1;
  return found != negate;
}

}  // namespace

int globMatch(const char* name, const char* pattern) {
  if (!name || !pattern) return 0;
  const char* n = name;
  const char* p = pattern;
  for (;;) {
    char pc = *p;
    if (pc == 0) return *n == 0;
    if (pc == '?') {
      if (*n == 0) return 1;
      ++n;
      ++p;
    } else if (pc == '*') {
      if (p[1] == 0) return 1;
      // Tries the rest of the pattern at each position, the end of the name included, so "*" can
      // stand for nothing.
      for (const char* from = n;; ++from) {
        if (globMatch(from, p + 1)) return 1;
        if (*from == 0) return 0;
      }
    } else if (pc == '[') {
      if (*n == 0) return 0;
      const char* rest;
      // rest stays unset when the set is unclosed (-1), so it may be read only after a result of
      // 1.
      int m = matchSet(*n, p + 1, &rest);
      if (m != 1) return 0;
      ++n;
      p = rest;
    } else {
      if (pc != *n) return 0;
      ++n;
      ++p;
    }
  }
}
