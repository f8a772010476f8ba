/*
 * Prints and parses all four components, with the optional enclosure handled by the shared
 * helpers.
 */
#include "lib/math/Vector4.h"

#include <istream>
#include <ostream>

#include "lib/math/TextInput.h"

namespace Math {

std::ostream& operator<<(std::ostream& os, const Vector4& v) {
  return os << '[' << v.x << ',' << v.y << ',' << v.z << ',' << v.w << ']';
}

std::istream& operator>>(std::istream& is, Vector4& v) {
  int bracketed = detail::readOpening(is, '<');
  is >> v.x >> v.y >> v.z >> v.w;
  // A closing character is expected only when the opening one was found.
  if (bracketed) detail::consumeOne(is);
  return is;
}

}  // namespace Math
