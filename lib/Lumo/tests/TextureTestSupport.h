// Shared by the texture tests: the field lists and records of the texture
// classes as a QZ file writes them, and a clean object model per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/Lumo/Texture.h"
#include "lib/Lumo/tests/QzTestSupport.h"
#include "tools/qzwriter/QzWriter.h"

namespace texture_test {

struct Level {
  int32_t width = 0, height = 0, gsOffset = 0, tbw = 0;
  std::vector<uint8_t> data;  // qwc = size / 16
  bool swappable = false;
  int32_t offset = 0;         // into the swappable buffer
  int32_t qwcOverride = -1;
};

struct ImageRecord {
  std::string name;
  int32_t format = ImageTexture::RGBA_8888;
  int32_t mode = 0;
  int32_t clutRef = -1;
  bool repeatS = true, repeatT = true, transparent = false;
  std::vector<Level> levels;
  int32_t gsSize = 0, nPsxImages = -1, tw = 0, th = 0, mipWidth = 0, mipHeight = 0, psm = 0;
};

inline void imageTextureFields(QzWriter::Block& b) {
  b.field("int", "format").field("int", "mode").field("Base<T>*", "clut");
  b.field("bool", "repeatS").field("bool", "repeatT").field("bool", "transparent");
  for (int k = 0; k < 10; ++k) b.field("ImageTexture::Image", "image[" + std::to_string(k) + "]");
  b.field("int", "gsSize").field("int", "nPsxImages").field("int", "tw").field("int", "th");
  b.field("int", "mipWidth").field("int", "mipHeight").field("int", "psm");
}

inline void writeImage(QzWriter::Block& b, const ImageRecord& r) {
  QzWriter::Bytes& o = b.object({r.name, r.name});
  o.i32(r.format).i32(r.mode).i32(r.clutRef).boolean(r.repeatS).boolean(r.repeatT).boolean(r.transparent);
  for (int k = 0; k < 10; ++k) {
    Level l = k < static_cast<int>(r.levels.size()) ? r.levels[k] : Level{};
    int32_t qwc = l.qwcOverride >= 0 || l.qwcOverride < -1 ? l.qwcOverride : static_cast<int32_t>(l.data.size() / 16);
    o.i32(l.width).i32(l.height).i32(l.gsOffset).i32(qwc).i32(l.tbw).i32(l.swappable ? 1 : 0);
    if (l.swappable)
      o.i32(l.offset);
    else
      o.raw(l.data);
  }
  int32_t n = r.nPsxImages >= 0 ? r.nPsxImages : static_cast<int32_t>(r.levels.size());
  o.i32(r.gsSize).i32(n).i32(r.tw).i32(r.th).i32(r.mipWidth).i32(r.mipHeight).i32(r.psm);
}

inline void writeClut(QzWriter::Block& b, const std::string& name, const std::vector<uint32_t>& entries) {
  std::vector<uint8_t> bytes;
  for (uint32_t e : entries)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(e >> (8 * k)));
  b.object({name}).array(static_cast<int32_t>(entries.size()), 4, bytes);
}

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
