// The writing side of the packed argument stream: a printable text whose first
// character selects 6 ("$") or 7 ("!") bits per character; every other
// character carries one group of bits, most significant first, as the byte
// value + 35. Fields are written least significant bit first and follow each
// other without marks.
#pragma once

#include <cstdint>

class OutBuffer {
 public:
  // The whole text: prefix, groups and the closing NUL.
  static constexpr int32_t kCapacity = 200;
  static constexpr int32_t kFirstByte = 35;

  explicit OutBuffer(bool sevenBit = false);

  // The n low bits of value, least significant first (n <= 0: nothing). A
  // value outside 0 .. 2^n - 1 is reported and written with its low bits.
  void writeBits(int64_t value, int32_t n);
  void writeBool(int32_t flag);
  // Every byte in 7 bits, then a 7-bit 0, in either mode.
  void writeString(const char* text);
  // k = int((value - min) / ((max - min) / steps) + 0.5) in bitCount(steps)
  // bits. A value outside min..max is reported and k is kept to 0..steps.
  void writeRangedFloat(int32_t steps, float value, float min, float max);
  // The index of text in the null-closed table in n bits; a name not in it is
  // reported and sent as the entry count followed by the string.
  void writeTableString(const char* text, int32_t n, const char* const* table);

  // Fills the last group with zero bits and closes the text. Once.
  void finalize();
  // The text, prefix included; reported when asked for before finalize.
  const char* getText() const;

  int32_t bitsPerGroup() const { return bitsPerGroup_; }
  // Bits written so far (the fill of finalize not counted).
  int32_t bitsWritten() const { return bits_; }
  // Bytes of the text with its NUL once finalised.
  int32_t length() const { return length_ + (finalized_ ? 1 : 0); }

 private:
  void writeBit(int32_t bit);
  // A field of `bits` more bits must fit the text with its NUL: a fatal
  // error naming the capacity and the request otherwise.
  void reserve(int64_t bits);

  char text_[kCapacity] = {};
  int32_t bitsPerGroup_;
  int32_t length_ = 1;
  int32_t group_ = 0;
  int32_t groupBits_ = 0;
  int32_t bits_ = 0;
  bool finalized_ = false;
};

// The number of bits needed to write n (0 for 0; 10 for 512).
int32_t bitCount(uint32_t n);
