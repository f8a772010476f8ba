/*
 * Converts two-component vectors to text and parses them using the shared bracket helpers.
 */
#include "lib/math/Vector2.h"

#include <istream>
#include <ostream>

#include "lib/math/TextInput.h"

namespace Math {

std::ostream& operator<<(std::ostream& os, const Vector2& v) {
  return os << '[' << v.x << ',' << v.y << ']';
}

std::istream& operator>>(std::istream& is, Vector2& v) {
  int bracketed = detail::readOpening(is, '<');
  is >> v.x >> v.y;
  // Without an opening bracket the next character belongs to later input and stays unread.
  if (bracketed) detail::consumeOne(is);
  return is;
}

}  // namespace Math
