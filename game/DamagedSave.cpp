/*
 * Finds a free copy name by trying to open each candidate for reading, then copies the file in
 * blocks of up to 4096 bytes and returns the outcome as text.
 */
#include "game/DamagedSave.h"

#include <cstdint>

#include "lib/platform/IO.h"

namespace {

// Whether a file of the name is there: it opens for reading.
bool exists(const std::string& name) {
  const int32_t fd = Psx2::open(name.c_str(), Psx2::kRead);
  if (fd < 0) return false;
  Psx2::close(fd);
  return true;
}

}  // namespace

std::string DamagedSave::copyName(const char* name, int n) {
  std::string copy = std::string(name) + kSuffix;
  if (n > 1) copy += "." + std::to_string(n);
  return copy;
}

std::string DamagedSave::keepAside(const char* name, int maxCopies) {
  int n = 1;
  while (n <= maxCopies && exists(copyName(name, n))) ++n;
  // With maxCopies 3 and all three names taken, the search ends with n at 4.
  if (n > maxCopies)
    return "not kept aside: " + copyName(name, 1) + " to " + copyName(name, maxCopies) + " are all taken";
  const std::string aside = copyName(name, n);
  const int32_t in = Psx2::open(name, Psx2::kRead);
  if (in < 0) return "not kept aside: it no longer opens";
  const int32_t out = Psx2::open(aside.c_str(), Psx2::kWriteNew);
  if (out < 0) {
    Psx2::close(in);
    return "not kept aside: " + aside + " cannot be created";
  }
  uint8_t chunk[4096];
  bool whole = true;
  for (int32_t n; (n = Psx2::read(in, chunk, sizeof chunk)) > 0;) {
    if (Psx2::write(out, chunk, n) != n) {
      whole = false;
      break;
    }
  }
  Psx2::close(in);
  // The close comes first in the test, so that the copy is closed after a short write too; a
  // failing close also counts as not kept.
  if (Psx2::close(out) < 0 || !whole) {
    if (!whole) Psx2::remove(aside.c_str());  // no half copy that looks like the file
    return "not kept aside: " + aside + " cannot be written";
  }
  return "kept as " + aside;
}
