// Sets the log verbosity while alive and puts back the one it found, so a test
// leaves the filter as the next test expects it.
#pragma once

#include <cstdint>

#include "lib/util/ErrorStream.h"

class ScopedVerbosity {
 public:
  explicit ScopedVerbosity(int32_t verbosity) : saved_(ErrorStream::verbosity()) {
    ErrorStream::setVerbosity(verbosity);
  }
  ~ScopedVerbosity() { ErrorStream::setVerbosity(saved_); }
  ScopedVerbosity(const ScopedVerbosity&) = delete;
  ScopedVerbosity& operator=(const ScopedVerbosity&) = delete;

 private:
  int32_t saved_;
};
