/*
 * Creates the folder for test pictures on first use and builds file paths inside it.
 */
#include "console/ee/tests/TestPictures.h"

#include <cstdio>
#include <filesystem>

namespace testpictures {

const std::string& folder() {
  // Runs once per process; a failure to create the folder is printed and the path is still
  // returned.
  static const std::string made = [] {
    std::string dir = DRAV_TEST_PICTURES;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) std::fprintf(stderr, "cannot create '%s': %s\n", dir.c_str(), error.message().c_str());
    return dir;
  }();
  return made;
}

std::string path(const std::string& name) { return folder() + "/" + name; }

}  // namespace testpictures
