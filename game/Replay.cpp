/*
 * Writes and reads the event stream of one car's controls. Writing goes through encode, which
 * appends at writeLen and measures steps from lastWriteStep; reading goes through decode, which
 * works from readPos and lastReadStep and changes neither, so peek can share it with read. The two
 * sides keep separate positions in one buffer.
 */
#include "game/Replay.h"

#include <cstring>

#include "lib/util/ErrorStream.h"

// A size of zero or less still allocates one byte but leaves the capacity 0, so encode refuses the
// first event.
Replay::Replay(int32_t size) : data(new uint8_t[size > 0 ? size : 1]), capacity(size > 0 ? size : 0) {}

Replay::~Replay() { delete[] data; }

int32_t Replay::add(int32_t step, int32_t kind) { return encode(step, kind, 0, nullptr); }

// The kind must be one that hasPayload accepts: decode goes by the kind alone, and would otherwise
// take the four value bytes for events.
int32_t Replay::addValue(int32_t step, int32_t kind, float value) { return encode(step, kind, 4, &value); }

int32_t Replay::encode(int32_t step, int32_t kind, int32_t payloadSize, const void* payload) {
  if (writeLen >= capacity) return 0;
  if (step < lastWriteStep)
    FATAL_ERROR("Replay: an event at step %d comes after one at step %d", static_cast<int>(step),
                static_cast<int>(lastWriteStep));
  int64_t d = static_cast<int64_t>(step) - lastWriteStep;
  // A delta of 70000 becomes one filler of 65535 and an event with delta 4465, stored as 0x71
  // 0x11.
  while (d > 65535) {
    if (writeLen + 4 > capacity) return fillEnd();
    put(0xF0);
    put(0xFF);
    put(0xFF);
    d -= 65535;
  }
  if (writeLen + (d < 15 ? 1 : 3) + payloadSize + 1 > capacity) return fillEnd();
  const uint8_t k = static_cast<uint8_t>(kind & 15);
  if (d < 15) {
    // Delta 3 with kind 9 gives 0x39. A high nibble of 15 marks the long form, so a delta of 15
    // already needs it.
    put(static_cast<uint8_t>(d << 4) | k);
  } else {
    put(0xF0 | k);
    put(static_cast<uint8_t>(d & 0xFF));
    put(static_cast<uint8_t>(d >> 8));
  }
  if (payloadSize > 0) {
    std::memcpy(data + writeLen, payload, static_cast<std::size_t>(payloadSize));
    writeLen += payloadSize;
  }
  lastWriteStep = step;
  return 1;
}

// This leaves writeLen at the capacity, so later events are refused until clear or assign.
int32_t Replay::fillEnd() {
  while (writeLen < capacity) put(END);
  return 0;
}

int32_t Replay::decode(int32_t& step, int32_t& kind, float& value) const {
  int32_t at = readPos;
  if (at >= writeLen) {
    step = lastReadStep;
    kind = END;
    return writeLen;
  }
  const uint8_t b = data[at++];
  kind = b & 15;
  int32_t delta = b >> 4;
  // The first byte alone tells how many more are needed, 0 to 6, so the length is checked before
  // they are read.
  const int32_t need = (delta == 15 ? 2 : 0) + (hasPayload(kind) ? 4 : 0);
  if (at + need > writeLen) {
    // Cut by the end of the stream.
    step = lastReadStep;
    kind = END;
    return writeLen;
  }
  if (delta == 15) {
    delta = data[at] | (data[at + 1] << 8);
    at += 2;
  }
  step = lastReadStep + delta;
  if (hasPayload(kind)) {
    std::memcpy(&value, data + at, 4);
    at += 4;
  }
  return at;
}

int32_t Replay::peek(int32_t& step, int32_t& kind, float& value) const { return decode(step, kind, value); }

int32_t Replay::read(int32_t& step, int32_t& kind, float& value) {
  readPos = decode(step, kind, value);
  lastReadStep = step;
  return readPos;
}

bool Replay::assign(const uint8_t* bytes, int32_t size) {
  if (size < 0 || size > capacity) return false;
  if (size > 0) std::memcpy(data, bytes, static_cast<std::size_t>(size));
  writeLen = size;
  lastWriteStep = 0;
  rewind();
  return true;
}
