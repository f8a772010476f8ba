// Temporary directories of a test process. They live under one base directory
// that the process removes when it exits. A death test's child is the binary
// run again: it inherits the base through the environment, so what it leaves
// when it halts without unwinding goes with its parent's base.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace testdir {

inline constexpr const char* kBaseVariable = "DRAV_TEST_TEMP";

inline const std::string& base() {
  // Never destroyed: the exit handler still needs it after static destructors.
  static const std::string* path = [] {
    const char* inherited = std::getenv(kBaseVariable);
    std::error_code ignored;
    if (inherited && *inherited && std::filesystem::is_directory(inherited, ignored))
      return new std::string(inherited);
    // Where GoogleTest puts its own temporary files.
    const char* folder = std::getenv("TEST_TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/drav-test-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    setenv(kBaseVariable, pattern.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(base(), ignored);
    });
    return new std::string(pattern);
  }();
  return *path;
}

// A new, empty directory named after `purpose`; the caller may remove it early.
inline std::string make(const std::string& purpose) {
  std::string pattern = base() + "/" + purpose + "-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

}  // namespace testdir
