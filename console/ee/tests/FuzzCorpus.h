// Replaying a fuzz target's seed corpus in the unit tests: every seed, and
// deterministic mutations of it (truncations and flipped bytes), so that the
// harness and the readers it drives are exercised in every build.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>
#include <string>
#include <vector>

namespace fuzzcorpus {

using Bytes = std::vector<uint8_t>;

// Writes the bytes as the whole of a file (an empty one for none).
inline void writeFile(const std::string& path, const uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (size > 0) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A directory of a harness's own for the files it writes, removed at exit.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& purpose) {
    std::string pattern = "/tmp/drav-" + purpose + "-XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : "/tmp";
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (path_ != "/tmp") std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The files in `dir` (and in its folders unless `recursive` is false), in name order.
inline std::vector<Bytes> seeds(const std::string& dir, bool recursive = true) {
  std::vector<std::filesystem::path> paths;
  auto add = [&](const std::filesystem::directory_entry& entry) {
    if (entry.is_regular_file()) paths.push_back(entry.path());
  };
  if (recursive)
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) add(entry);
  else
    for (const auto& entry : std::filesystem::directory_iterator(dir)) add(entry);
  std::sort(paths.begin(), paths.end());
  std::vector<Bytes> files;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// Runs `run` on the seed, on cuts of it at `cuts` points and on `flips`
// copies with one to four bytes changed.
template <class Run>
void mutations(const Bytes& seed, const Run& run, int cuts = 64, int flips = 200, uint32_t salt = 1234) {
  std::mt19937 random(salt);
  run(seed.data(), seed.size());
  for (int k = 0; k < cuts; ++k) {
    Bytes cut(seed.begin(), seed.begin() + static_cast<long>(seed.size() * k / cuts));
    run(cut.data(), cut.size());
  }
  for (int k = 0; k < flips && !seed.empty(); ++k) {
    Bytes m = seed;
    int n = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < n; ++f) m[random() % m.size()] ^= static_cast<uint8_t>(1 + random() % 255);
    run(m.data(), m.size());
  }
}

}  // namespace fuzzcorpus
