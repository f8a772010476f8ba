/*
 * Loads the saved ghost lap and decides whether a buffer of the given capacity can take it. The
 * header is read and checked first, and its sample count sizes the second read only once the
 * length, magic and capacity have passed. A fault does not make the result false: false means just
 * that the file did not open, so callers must look at the fault as well.
 */
#include "game/GhostFile.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "game/Ghost.h"
#include "lib/platform/IO.h"

namespace {

uint32_t wordAt(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Reads up to count bytes; the number read.
int32_t readAll(int32_t fd, uint8_t* into, int32_t count) {
  int32_t got = 0;
  // A read may deliver less than asked for, so it is repeated until the count is reached or a read
  // gives zero or an error.
  for (int32_t n; got < count && (n = Psx2::read(fd, into + got, count - got)) > 0;) got += n;
  return got;
}

}  // namespace

float GhostFile::lapSeconds(const uint8_t* header) {
  const uint32_t w = wordAt(header + 20);
  float seconds;
  std::memcpy(&seconds, &w, 4);
  return seconds;
}

bool GhostFile::read(int32_t capacity, std::vector<uint8_t>& bytes, std::string& fault) {
  constexpr int32_t header = GhostBuffer::kFileHeader;
  fault.clear();
  const int32_t fd = Psx2::open(kName, Psx2::kRead);
  if (fd < 0) return false;
  bytes.assign(header, 0);
  int32_t got = readAll(fd, bytes.data(), header);
  // Safe to decode before the length check, because the header bytes were zeroed: a file of 3
  // bytes gives a count of 0.
  const int32_t n = static_cast<int32_t>(wordAt(bytes.data() + 4));
  if (got < header) {
    fault = "is shorter than its " + std::to_string(header) + "-byte header (" + std::to_string(got) + " bytes)";
  } else if (wordAt(bytes.data()) != GhostBuffer::kFileMagic) {
    fault = "does not start with the ghost file's magic";
  } else if (n > capacity) {
    fault = "holds " + std::to_string(n) + " sample bytes, more than the ghost buffer's " + std::to_string(capacity);
  } else if (n > 0) {
    // Never more than the header claims.
    bytes.resize(static_cast<std::size_t>(header + n));
    got += readAll(fd, bytes.data() + header, n);
  }
  Psx2::close(fd);
  // Cuts off the zeros that a short read left at the end.
  bytes.resize(static_cast<std::size_t>(got));
  if (!fault.empty()) return true;
  // A negative count passes the branches above unread and is caught here, as is a file cut short:
  // a count of 1,000 with 600 bytes behind the header.
  if (n < 0 || n > got - header) {
    fault = "claims " + std::to_string(n) + " sample bytes, but " + std::to_string(got - header) +
            " follow its header";
    return true;
  }
  // A lap time that is no time would never be beaten, and the ghost never replaced.
  const float seconds = lapSeconds(bytes.data());
  if (!(std::isfinite(seconds) && seconds > 0.0f)) {
    std::ostringstream text;
    text << "holds a lap time of " << seconds << " s, not a positive number of seconds";
    fault = text.str();
  }
  return true;
}
