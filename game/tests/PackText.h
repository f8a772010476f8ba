// Stream texts written by hand: a prefix and the bits in stream order as a
// string of '0' and '1' (blanks and '|' are ignored, for reading), packed into
// characters here with no use of the game's own writer.
#pragma once

#include <string>

inline std::string packBits(char prefix, const std::string& bits) {
  int width = prefix == '$' ? 6 : 7;
  std::string text(1, prefix);
  int group = 0, n = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    group = group * 2 + (c - '0');
    if (++n == width) {
      text += static_cast<char>(group + 35);
      group = n = 0;
    }
  }
  if (n) text += static_cast<char>((group << (width - n)) + 35);
  return text;
}

// The 7 bits of a character, least significant first.
inline std::string charBits(char c) {
  std::string bits;
  for (int i = 0; i < 7; ++i) bits += ((c >> i) & 1) ? '1' : '0';
  return bits;
}
