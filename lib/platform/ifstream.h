// Reading whitespace-separated text files through the file devices, with a
// 16 KB buffer. Words are separated by blanks, line feeds and carriage
// returns (a tab is part of a word).
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

namespace Psx2 {

class ifstream {
 public:
  static constexpr int32_t kBufferSize = 16384;
  static constexpr int32_t kNumberWord = 256;
  static constexpr int32_t kStringWord = 1024;

  explicit ifstream(const char* name);
  ~ifstream();
  ifstream(const ifstream&) = delete;
  ifstream& operator=(const ifstream&) = delete;

  void open(const char* name);
  void close();
  bool fail() const { return descriptor_ < 0; }
  bool eof() const { return consumed_ >= fileSize_; }
  int32_t size() const { return fileSize_; }

  // The next byte (0 to 255), or 0 at the end of the file.
  int32_t get();
  int32_t peek();
  bool isSpace();
  void skipSpace();
  // Copies up to n bytes, stopping at the end of the file; the bytes copied.
  int32_t read(void* destination, int32_t n);

  // Word readers: a number that does not parse leaves the target unchanged.
  ifstream& operator>>(int32_t& value);
  ifstream& operator>>(float& value);
  ifstream& operator>>(rt::string& value);
  template <int32_t N>
  ifstream& operator>>(char (&buffer)[N]) {
    readWord(buffer, N);
    return *this;
  }
  // Reads a word into buffer (size bytes with the terminating zero). A longer
  // word is consumed whole and cut to fit.
  int32_t readWord(char* buffer, int32_t size);

 private:
  bool ready();

  int32_t descriptor_ = -1;
  int32_t fileSize_ = 0;
  uint8_t* buffer_ = nullptr;
  uint8_t* raw_ = nullptr;
  int32_t bufferSize_ = kBufferSize;
  int32_t position_ = kBufferSize;
  int32_t consumed_ = 0;
};

}  // namespace Psx2
