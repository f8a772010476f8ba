/*
 * Turns a recorded drive into bytes and back. Saving builds the whole image in memory and writes
 * it in one go; loading reads the whole file and hands it to parse(), which walks it with a
 * bounds-checked reader. The values are put together byte by byte, so the host's byte order does
 * not matter. The order of writes in save() and of reads in parse() must stay the same.
 */
#include "tools/racesim/RecordFile.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "game/CarConfig.h"

namespace racesim {

namespace {

// Eight characters without a closing zero, so it is copied and compared by length, not as a C
// string.
const char kMagic[8] = {'D', 'R', 'A', 'V', 'R', 'P', 'L', '1'};
constexpr int32_t kMaxScene = 64;
constexpr int32_t kMaxCars = 20;

// Low byte first: 0x01020304 goes out as 04 03 02 01.
void putWord(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

// Copies the bits, so the loaded float is exactly the saved one and the replay starts from the
// same numbers.
void putFloat(std::vector<uint8_t>& out, float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  putWord(out, w);
}

// Reads forward through the bytes; every read checks what is left.
struct Reader {
  const std::vector<uint8_t>& bytes;
  std::size_t at = 0;
  bool word(uint32_t& w) {
    // at never passes the size, so the subtraction cannot wrap, whereas at + n could overflow for
    // a huge n. A failed read leaves at where it was.
    if (bytes.size() - at < 4) return false;
    w = 0;
    // Widened before the shift: a byte of 0x80 or more would otherwise shift into the sign bit of
    // an int.
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    at += 4;
    return true;
  }
  bool integer(int32_t& v) {
    uint32_t w;
    if (!word(w)) return false;
    v = static_cast<int32_t>(w);
    return true;
  }
  bool real(float& f) {
    uint32_t w;
    if (!word(w)) return false;
    std::memcpy(&f, &w, 4);
    return true;
  }
  // Gives a pointer into the bytes, not a copy, so it is good only while they live. Taking 0 bytes
  // succeeds even at the end.
  bool take(std::size_t n, const uint8_t*& p) {
    if (bytes.size() - at < n) return false;
    p = bytes.data() + at;
    at += n;
    return true;
  }
};

}  // namespace

bool RecordFile::save(const std::string& path, std::string& error) const {
  std::vector<uint8_t> out(kMagic, kMagic + 8);
  putWord(out, static_cast<uint32_t>(scene.size()));
  out.insert(out.end(), scene.begin(), scene.end());
  putWord(out, static_cast<uint32_t>(cars.size()));
  putWord(out, static_cast<uint32_t>(frames));
  putFloat(out, launchSpeed);
  putFloat(out, startAhead);
  for (const Car& c : cars) {
    putWord(out, static_cast<uint32_t>(c.flags));
    putWord(out, static_cast<uint32_t>(c.stream.size()));
    out.insert(out.end(), c.stream.begin(), c.stream.end());
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  file.close();
  // One test after the close catches a failed open, write or final flush alike, since the stream
  // keeps its failed state.
  if (!file) {
    error = "cannot write the record file " + path;
    return false;
  }
  return true;
}

bool RecordFile::load(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open the record file " + path;
    return false;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    error = "cannot read the record file " + path;
    return false;
  }
  std::string fault;
  if (!parse(bytes, fault)) {
    // The faults from parse() are worded to follow the file's name in this sentence.
    error = "the record file " + path + " " + fault;
    return false;
  }
  return true;
}

bool RecordFile::parse(const std::vector<uint8_t>& bytes, std::string& fault) {
  Reader r{bytes};
  const uint8_t* p = nullptr;
  if (!r.take(8, p) || std::memcmp(p, kMagic, 8) != 0) {
    fault = "is not a recorded drive (no DRAVRPL1 at its start)";
    return false;
  }
  int32_t n = 0;
  // The range is tested before the cast, where -1 would become a huge size. An empty name passes.
  if (!r.integer(n) || n < 0 || n > kMaxScene || !r.take(static_cast<std::size_t>(n), p)) {
    fault = "has a damaged scene name";
    return false;
  }
  // Filled apart and moved over at the very end, so a failed parse leaves this record as it was.
  RecordFile got;
  got.scene.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
  int32_t count = 0;
  if (!r.integer(count) || count < 1 || count > kMaxCars) {
    fault = "names no car count from 1 to " + std::to_string(kMaxCars);
    return false;
  }
  if (!r.integer(got.frames) || got.frames < 0 || !r.real(got.launchSpeed) || !r.real(got.startAhead)) {
    fault = "has a damaged set-up (frames, launch speed, metres ahead)";
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    Car c;
    int32_t size = 0;
    if (!r.integer(c.flags) || !r.integer(size)) {
      fault = "ends inside car " + std::to_string(i) + "'s header";
      return false;
    }
    if (size < 0 || size > CarConfig::maxReplaySize) {
      fault = "gives car " + std::to_string(i) + " a stream of " + std::to_string(size) + " bytes (at most " +
              std::to_string(CarConfig::maxReplaySize) + ")";
      return false;
    }
    if (!r.take(static_cast<std::size_t>(size), p)) {
      fault = "is cut inside car " + std::to_string(i) + "'s stream";
      return false;
    }
    c.stream.assign(p, p + size);
    got.cars.push_back(std::move(c));
  }
  // A leftover means that the lengths and the contents disagree, so the file is refused even
  // though each car was read.
  if (r.at != bytes.size()) {
    fault = "has " + std::to_string(bytes.size() - r.at) + " bytes after the last car's stream";
    return false;
  }
  *this = std::move(got);
  return true;
}

}  // namespace racesim
