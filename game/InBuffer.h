// The reading side of the packed argument stream (see OutBuffer.h). The reader
// never reads past the text's NUL: once the text ends, every later field reads
// as 0 or empty, and the first such field is reported by name.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

class InBuffer {
 public:
  // The text is not copied: it must outlive the reader. A text that starts
  // with neither "!" nor "$" is reported and reads as empty.
  explicit InBuffer(const char* text);

  // The field names of the reports: `context` (such as "car 2") before the
  // field's own name. The text is not copied.
  void setContext(const char* context) { context_ = context ? context : ""; }

  // n bits (0 to 32), the k-th read being bit k of the result.
  uint32_t readBits(int32_t n, const char* field = "");
  bool readBool(const char* field = "");
  float readRangedFloat(int32_t steps, float min, float max, const char* field = "");
  rt::string readString(const char* field = "");
  // An index in n bits into the null-closed table; the entry count is the
  // escape to a literal string; a larger index is reported and reads as "".
  rt::string readTableString(int32_t n, const char* const* table, const char* field = "");

  // Whether the text ended (or was not a stream) before a field was complete.
  bool ended() const { return ended_; }
  // The field in which it ended ("" while it has not).
  const rt::string& endField() const { return endField_; }
  // Whether any fault was reported (end of text, bad character, bad index).
  bool faulty() const { return faulty_; }
  int32_t position() const { return position_; }
  int32_t bitsPerGroup() const { return startMask_ == 32 ? 6 : 7; }

 private:
  int32_t readBit(const char* field);
  rt::string fieldName(const char* field) const;
  void stop(const char* field, const char* why);

  const char* text_;
  int32_t position_ = 1;
  int32_t mask_;
  int32_t startMask_;
  const char* context_ = "";
  bool ended_ = false;
  bool faulty_ = false;
  rt::string endField_;
};
