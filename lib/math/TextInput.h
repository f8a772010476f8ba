// Small helpers shared by the text readers of the math types.
#pragma once

#include <istream>

namespace Math {
namespace detail {

// Skips white space and reads one character. Returns 1 when it is `open`; otherwise
// puts the character back (a failed put-back sets the stream's bad state) and returns 0.
inline int readOpening(std::istream& is, char open) {
  char c = 0;
  is >> std::ws;
  is.get(c);
  if (c == open && !is.fail()) return 1;
  if (is.good()) {
    is.putback(c);
    if (is.fail()) is.setstate(std::ios::badbit);
  }
  return 0;
}

// Skips white space and consumes one character, whatever it is.
inline void consumeOne(std::istream& is) {
  char c;
  is >> std::ws;
  is.get(c);
}

}  // namespace detail
}  // namespace Math
