// The saved ghost lap, "iop$ghost.gst": a 280-byte header (magic, sample byte
// count, three option words, lap seconds, four texts) and the samples. Read
// and checked in one place, so that the launch's probe and the race take
// the same files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GhostFile {
 public:
  static constexpr const char* kName = "iop$ghost.gst";

  // Reads the header and the samples it claims into `bytes`; false when the
  // file does not open. `fault` is "" for a file a ghost buffer of
  // `capacity` bytes takes, else what is wrong with it, to follow the name.
  static bool read(int32_t capacity, std::vector<uint8_t>& bytes, std::string& fault);
  // The header's lap time in seconds.
  static float lapSeconds(const uint8_t* header);
};
