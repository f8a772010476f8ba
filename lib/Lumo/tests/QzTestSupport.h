// Shared by the QZ tests: a clean object model per test, memory files, loading.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/tests/TestClasses.h"
#include "tools/qzwriter/QzWriter.h"

class QzTest : public testing::Test {
 protected:
  void SetUp() override {
    registerTestClasses();
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
    initLog().clear();
  }
  void TearDown() override {
    BaseDescriptor::clearAll(true);
    Qz::removeAllMemoryFiles();
  }

  // Keeps the bytes alive under the name.
  void addFile(const std::string& name, std::vector<uint8_t> bytes) {
    files_.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
    Qz::addMemoryFile(name.c_str(), files_.back()->data(), files_.back()->size());
  }

  // The caller's sequence: open every file, reserve, load every file.
  std::vector<std::unique_ptr<QzIn>> load(const std::vector<std::string>& names) {
    ee::ConsoleCapture capture;
    std::vector<std::unique_ptr<QzIn>> readers;
    for (const std::string& n : names) {
      readers.push_back(std::make_unique<QzIn>());
      readers.back()->open(n.c_str());
    }
    BaseDescriptor::reserveAll();
    for (auto& r : readers) r->load();
    errors_ = capture.err();
    return readers;
  }

  std::vector<std::unique_ptr<std::vector<uint8_t>>> files_;
  std::string errors_;
};

// The field list of TestAll as a file writes it.
void addTestAllFields(QzWriter::Block& block);
