// Scripts written to a temporary directory and compiled by a ConfigFile whose
// reports are captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/config/ConfigFile.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"
#include "lib/platform/IO.h"
#include "console/iop/tests/TempTree.h"

class CapturingConfigFile : public ConfigFile {
 public:
  using ConfigFile::ConfigFile;
  // Formats a report as "main.cfg(3): text", with "?" for a null file name. Message text beyond
  // 1023 characters is cut off by vsnprintf.
  void errorHook(const char* file, int32_t line, const char* format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    reports.push_back(std::string(file ? file : "?") + "(" + std::to_string(line) + "): " + text);
  }
  // Kept in a list of its own, so the reports returned by runScript hold no warnings.
  void warningHook(const char* file, int32_t line, const char* format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    warnings.push_back(std::string(file ? file : "?") + "(" + std::to_string(line) + "): " + text);
  }
  std::vector<std::string> reports;
  std::vector<std::string> warnings;
};

// Fresh file system state, host files, names from the data root.
inline void openScriptsFromHostRoot() {
  Psx2::IO::resetAll();
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
}

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { openScriptsFromHostRoot(); }
  void TearDown() override {
    // The file is deleted before the file system state is reset, and the pointer is cleared so
    // that it does not dangle.
    delete file;
    file = nullptr;
    Psx2::IO::resetAll();
  }
  // Names are relative to the data directory of the temporary tree, the same names that scripts
  // and open use.
  void write(const std::string& name, const std::string& text) { tree.write("data/" + name, text); }
  // Writes the script as "main.cfg", runs it and returns the reports.
  std::vector<std::string> runScript(const std::string& text, const std::string& name = "main.cfg") {
    write(name, text);
    return runFile(name);
  }
  std::vector<std::string> runFile(const std::string& name) {
    // Only one file is alive at a time. The new one stays until the next run or TearDown, so a
    // test can still read its warnings.
    delete file;
    file = new CapturingConfigFile();
    EXPECT_EQ(file->open(name.c_str()), 1) << name;
    file->run();
    file->close();
    // Copied after close, so anything reported while closing is included.
    return file->reports;
  }
  // The global variable's value as text, or "<none>".
  std::string global(const char* name) {
    Symbol* s = getGlobalScope()->find(name);
    if (!s || !s->isVariable()) return "<none>";
    return static_cast<Variable*>(s)->getValue()->ToString();
  }
  std::string globalType(const char* name) {
    Symbol* s = getGlobalScope()->find(name);
    if (!s || !s->isVariable()) return "<none>";
    return static_cast<Variable*>(s)->getValue()->TypeName();
  }

  TempTree tree;
  CapturingConfigFile* file = nullptr;
};
