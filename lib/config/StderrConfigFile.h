// A configuration file whose script errors go to the standard error stream as
// "file(line): message", counted: what the command-line tools run scripts with.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "lib/config/ConfigFile.h"

class StderrConfigFile : public ConfigFile {
 public:
  void errorHook(const char* file, int32_t line, const char* format, va_list args) override {
    std::fflush(stdout);
    std::fprintf(stderr, "%s(%d): ", file ? file : "?", line);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    ++errors;
  }
  int errors = 0;
};
