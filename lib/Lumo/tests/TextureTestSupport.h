// Shared by the texture tests: bytes to fill levels with, and a clean object
// model per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/Lumo/Texture.h"
#include "lib/Lumo/tests/QzTestSupport.h"
#include "tools/scenebuild/TextureWriter.h"

namespace texture_test {

inline std::vector<uint8_t> pattern(std::size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x);
  }
  return v;
}

}  // namespace texture_test

class TextureQzTest : public QzTest {
 protected:
  void SetUp() override {
    QzTest::SetUp();
    ImageTexture::swapBuffer = nullptr;
    ImageTexture::swapBufferSize = 0;
  }
  // Opens, reserves, loads and initialises the files; the console's error
  // stream and the log go to errors_ and log_.
  void loadAndInit(const std::vector<std::string>& names) {
    ee::ConsoleCapture capture;
    readers_ = load(names);
    QzIn::initAll();
    log_ = capture.out();
  }
  std::vector<std::unique_ptr<QzIn>> readers_;
  std::string log_;
};
