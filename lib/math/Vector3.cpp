/*
 * Prints and parses the three coordinates; w is neither written nor, on reading, changed.
 */
#include "lib/math/Vector3.h"

#include <istream>
#include <ostream>

#include "lib/math/TextInput.h"

namespace Math {

std::ostream& operator<<(std::ostream& os, const Vector3& v) {
  return os << '[' << v.x << ',' << v.y << ',' << v.z << ']';
}

std::istream& operator>>(std::istream& is, Vector3& v) {
  int bracketed = detail::readOpening(is, '<');
  is >> v.x >> v.y >> v.z;
  // Only a value that began with the bracket has a closing character to take.
  if (bracketed) detail::consumeOne(is);
  return is;
}

}  // namespace Math
