/*
 * Packs fields bit by bit into a fixed character array that can travel as ordinary text. Each
 * public writer ends in writeBits, which checks the room and passes single bits to writeBit, where
 * full groups become characters. finalize must come after the last field and before getText;
 * fields written later are dropped with a warning.
 */
#include "game/OutBuffer.h"

#include <cstring>

#include "lib/util/ErrorStream.h"

int32_t bitCount(uint32_t n) {
  int32_t bits = 0;
  for (; n; n >>= 1) ++bits;
  return bits;
}

OutBuffer::OutBuffer(bool sevenBit) : bitsPerGroup_(sevenBit ? 7 : 6) { text_[0] = sevenBit ? '!' : '$'; }

void OutBuffer::reserve(int64_t bits) {
  int64_t total = bits_ + bits;
  // Prefix, groups rounded up, and NUL. In 6-bit mode 1188 bits make 198 groups and exactly 200
  // bytes; one more bit is fatal.
  int64_t bytes = 1 + (total + bitsPerGroup_ - 1) / bitsPerGroup_ + 1;
  if (bytes > kCapacity)
    FATAL_ERROR("Buffer overflow (size=%d): a field of %lld bits after %d needs %lld bytes", kCapacity,
                static_cast<long long>(bits), bits_, static_cast<long long>(bytes));
}

void OutBuffer::writeBit(int32_t bit) {
  group_ = group_ * 2 + (bit ? 1 : 0);
  ++bits_;
  if (++groupBits_ == bitsPerGroup_) {
    // The value 5 in 6 bits arrives as 1,0,1,0,0,0, which gives group 40 and byte 75, 'K'.
    text_[length_++] = static_cast<char>(group_ + kFirstByte);
    group_ = 0;
    groupBits_ = 0;
  }
}

void OutBuffer::writeBits(int64_t value, int32_t n) {
  if (n <= 0) return;
  if (n > 32) n = 32;
  int64_t max = (int64_t{1} << n) - 1;
  if (value < 0 || value > max)
    LOG_MESSAGE(LOG_WARNING, "Domain error: " << value << " is out range (max=" << max << ")");
  if (finalized_) {
    LOG_MESSAGE(LOG_WARNING, "OutBuffer: a field written after finalize() is dropped");
    return;
  }
  reserve(n);
  // The unsigned copy gives a negative value its two's complement bits: -1 in 5 bits is written as
  // 31.
  uint64_t bits = static_cast<uint64_t>(value);
  for (int32_t i = 0; i < n; ++i) writeBit(static_cast<int32_t>((bits >> i) & 1));
}

void OutBuffer::writeBool(int32_t flag) { writeBits(flag ? 1 : 0, 1); }

void OutBuffer::writeString(const char* text) {
  if (!text) text = "";
  if (finalized_) {
    LOG_MESSAGE(LOG_WARNING, "OutBuffer: a field written after finalize() is dropped");
    return;
  }
  // Checks the whole string first, so an overflow is raised before a part of it is written.
  reserve(7 * (static_cast<int64_t>(std::strlen(text)) + 1));
  for (const char* c = text; *c; ++c) writeBits(static_cast<uint8_t>(*c), 7);
  writeBits(0, 7);
}

void OutBuffer::writeRangedFloat(int32_t steps, float value, float min, float max) {
  if (steps <= 0) return;
  if (!(value >= min && value <= max)) LOG_MESSAGE(LOG_WARNING, "f is out of range.");
  // Adding 0.5 rounds to the nearest step: 0.25 in 0..0.5 with 512 steps gives 256.5, index 256. A
  // NaN fails both comparisons below and is sent as 0.
  float k = (value - min) / ((max - min) / static_cast<float>(steps)) + 0.5f;
  int64_t index = 0;
  if (k >= static_cast<float>(steps))
    index = steps;
  else if (k > 0.0f)
    index = static_cast<int64_t>(k);
  writeBits(index, bitCount(static_cast<uint32_t>(steps)));
}

void OutBuffer::writeTableString(const char* text, int32_t n, const char* const* table) {
  if (!text) text = "";
  int32_t count = 0;
  for (; table && table[count]; ++count) {
    if (std::strcmp(table[count], text) == 0) {
      writeBits(count, n);
      return;
    }
  }
  LOG_MESSAGE(LOG_WARNING, "Warning: string not present (" << text << "), sent as text");
  reserve(n + 7 * (static_cast<int64_t>(std::strlen(text)) + 1));
  // The entry count is one past the last index and marks that text follows, so it must fit in n
  // bits as well.
  writeBits(count, n);
  writeString(text);
}

void OutBuffer::finalize() {
  if (finalized_) return;
  while (groupBits_ != 0) {
    writeBit(0);
    // writeBit counts the padding too; taking it back keeps bits_ at the length of the fields
    // alone.
    --bits_;
  }
  text_[length_] = '\0';
  finalized_ = true;
  LOG_MESSAGE(LOG_INFO3, formatString("OutBuffer::finalize() - used %d/%d", length_ + 1, kCapacity));
}

const char* OutBuffer::getText() const {
  if (!finalized_) LOG_MESSAGE(LOG_WARNING, "call OutBuffer::finalize() first!");
  return text_;
}
