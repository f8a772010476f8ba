/*
 * Prints a ray in braces, leaving both vectors to Vector3's operator.
 */
#include "lib/math/Ray.h"

#include <ostream>

namespace Math {

std::ostream& operator<<(std::ostream& os, const Ray& r) {
  return os << '{' << r.origin << ',' << r.direction << ',' << r.length << '}';
}

}  // namespace Math
