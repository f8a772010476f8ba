// A recorded drive of racesim: how the race world was set up and each car's
// replay stream, so that another process rebuilds the world and replays it.
//
// Layout (numbers little-endian): "DRAVRPL1"; the scene name (int32 length,
// at most 64, then the bytes); int32 car count (1 to 20), int32 frames run,
// float launch speed, float metres ahead; then per car int32 flags (1: a
// driver filled its controls, 2: taken as a pad's), int32 stream length (at
// most CarConfig::maxReplaySize) and the stream's bytes. Nothing follows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace racesim {

struct RecordFile {
  enum Flags : int32_t { kDriven = 1, kHumanInput = 2 };
  struct Car {
    int32_t flags = 0;
    std::vector<uint8_t> stream;
  };
  std::string scene = "streetcircuit";
  int32_t frames = 0;
  float launchSpeed = 0.0f;
  float startAhead = 0.0f;
  std::vector<Car> cars;

  // False with the file and its fault in error.
  bool save(const std::string& path, std::string& error) const;
  bool load(const std::string& path, std::string& error);
  bool parse(const std::vector<uint8_t>& bytes, std::string& fault);
};

}  // namespace racesim
