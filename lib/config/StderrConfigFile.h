// A configuration file whose script errors go to the standard error stream as
// "file(line): message", counted, and its warnings as "file(line): warning:
// message": what the command-line tools run scripts with.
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
  // Warnings are printed the same way, not counted.
  void warningHook(const char* file, int32_t line, const char* format, va_list args) override {
    std::fflush(stdout);
    std::fprintf(stderr, "%s(%d): warning: ", file ? file : "?", line);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
  }
  int errors = 0;
};
