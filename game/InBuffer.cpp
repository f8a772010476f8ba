/*
 * Decodes numbers, flags and strings from a text in which each character after the first carries
 * six or seven bits. Every read goes through readBit, which moves position_ and mask_ forward, so
 * fields must be read in the order and widths they were written in. A bad prefix, a bad character
 * or the end of the text sets ended_, after which each bit reads as 0.
 */
#include "game/InBuffer.h"

#include "game/OutBuffer.h"
#include "lib/util/ErrorStream.h"

InBuffer::InBuffer(const char* text) : text_(text ? text : "") {
  startMask_ = text_[0] == '$' ? 32 : 64;
  mask_ = startMask_;
  // An empty text fails this test too. It has to, because position_ starts at 1, past its NUL, and
  // only ended_ keeps readBit from looking there.
  if (text_[0] != '!' && text_[0] != '$') {
    LOG_MESSAGE(LOG_WARNING, "Stream is not a packed argument stream.");
    ended_ = faulty_ = true;
    endField_ = "(prefix)";
  }
}

rt::string InBuffer::fieldName(const char* field) const {
  rt::string name = context_;
  if (*context_ && field && *field) name += ": ";
  name += field ? field : "";
  return name.empty() ? rt::string("(unnamed field)") : name;
}

void InBuffer::stop(const char* field, const char* why) {
  ended_ = faulty_ = true;
  endField_ = fieldName(field);
  LOG_MESSAGE(LOG_WARNING, "Packed stream " << why << " at character " << position_ << ", in field '"
                                            << endField_ << "'; the later fields read as 0 or empty");
}

int32_t InBuffer::readBit(const char* field) {
  if (ended_) return 0;
  // Seven-bit characters run from 35 to 162, so without the unsigned cast the upper ones could
  // turn negative.
  int32_t c = static_cast<uint8_t>(text_[position_]);
  if (c == 0) {
    stop(field, "ends");
    return 0;
  }
  int32_t group = c - 35;
  if (group < 0 || group >= startMask_ * 2) {
    rt::ostringstream why;
    why << "holds the byte " << c << ", which is no " << bitsPerGroup() << "-bit character,";
    stop(field, why.str().c_str());
    return 0;
  }
  // The group's highest bit comes first: in a six-bit stream 'C' (67) is group 32, read as 1 and
  // then five zeros, which readBits(6) returns as 1.
  int32_t bit = (group & mask_) ? 1 : 0;
  mask_ >>= 1;
  if (mask_ == 0) {
    ++position_;
    mask_ = startMask_;
  }
  return bit;
}

uint32_t InBuffer::readBits(int32_t n, const char* field) {
  if (n > 32) n = 32;
  uint32_t value = 0;
  for (int32_t k = 0; k < n; ++k) value |= static_cast<uint32_t>(readBit(field)) << k;
  return value;
}

bool InBuffer::readBool(const char* field) { return readBit(field) != 0; }

float InBuffer::readRangedFloat(int32_t steps, float min, float max, const char* field) {
  if (steps <= 0) return min;
  uint32_t k = readBits(bitCount(static_cast<uint32_t>(steps)), field);
  return min + static_cast<float>(k) * ((max - min) / static_cast<float>(steps));
}

rt::string InBuffer::readString(const char* field) {
  rt::string text;
  for (;;) {
    uint32_t c = readBits(7, field);
    if (c == 0 || ended_) break;
    text += static_cast<char>(c);
  }
  return text;
}

rt::string InBuffer::readTableString(int32_t n, const char* const* table, const char* field) {
  uint32_t index = readBits(n, field);
  uint32_t count = 0;
  while (table && table[count]) ++count;
  if (index < count) return table[index];
  // With three names, 0 to 2 pick a name, 3 announces a literal string, and 4 or more is a fault
  // that leaves ended_ alone, so later fields still read.
  if (index == count) return readString(field);
  faulty_ = true;
  LOG_MESSAGE(LOG_WARNING, "Packed stream: index " << index << " of field '" << fieldName(field)
                                                   << "' is past its table of " << count
                                                   << " names; read as \"\"");
  return rt::string();
}
