// A temporary directory tree for file tests, removed afterwards; it becomes the
// data root, the disc root and the state root of the stand-in.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/ee/LaunchOptions.h"
#include "console/ee/tests/TestDirectory.h"

class TempTree {
 public:
  TempTree() {
    root_ = testdir::make("iop");
    std::filesystem::create_directories(root_ + "/data");
    std::filesystem::create_directories(root_ + "/disc");
    std::filesystem::create_directories(root_ + "/state");
    ee::setLaunchOption("data", root_ + "/data");
    ee::setLaunchOption("disc", root_ + "/disc");
    ee::setLaunchOption("state", root_ + "/state");
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  // Writes a file below the root, making its directories.
  void write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p(path(relative));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << bytes;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(const std::string& relative) const { return std::filesystem::exists(path(relative)); }

 private:
  std::string root_;
};
