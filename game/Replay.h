// One car's recorded controls: a compact byte stream of events, each the
// step at which it takes effect (as a difference from the previous event's
// step) and its kind, with a 4-byte value for the kinds that carry one.
//
// An event is one byte (delta << 4 | kind) when the delta is 0 to 14, else
// 0xF0 | kind and the delta as an unsigned 16-bit little-endian number,
// followed by a 4-byte float for the control values, SYNC and RESET (its
// reset mode);
// deltas above 65535 are bridged by fillers (0xF0 0xFF 0xFF, a NOP). Every
// written event leaves at least one byte free; an event that does not fit
// fills the rest of the buffer with END bytes (0x0F), so a full recording
// ends in an END. The buffer is allocated once and never grows.
//
// Steps never decrease between two clears: an earlier one is a fatal error.
// Reading never passes writeLen: an event cut by it reads as an END.
#pragma once

#include <cstdint>

class Replay {
 public:
  enum Kind : int32_t {
    NOP = 0,
    START = 1,
    STEERING = 2,
    DIRECT_STEERING = 3,
    THROTTLE = 4,
    BRAKE = 5,
    HANDBRAKE = 6,
    REVERSE_OFF = 7,
    REVERSE_ON = 8,
    SHIFT_UP = 9,
    SHIFT_DOWN = 10,
    RESET = 13,
    SYNC = 14,
    END = 15,
  };

  explicit Replay(int32_t capacity);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Non-zero when written, 0 when the buffer is full (and now filled).
  int32_t add(int32_t step, int32_t kind);
  int32_t addValue(int32_t step, int32_t kind, float value);
  int32_t encode(int32_t step, int32_t kind, int32_t payloadSize, const void* payload);
  // The rest of the buffer filled with END bytes; 0.
  int32_t fillEnd();

  // The event at readPos, not consumed; the offset just past it. value is
  // written only for the kinds with a payload.
  int32_t peek(int32_t& step, int32_t& kind, float& value) const;
  // The event at readPos, consumed.
  int32_t read(int32_t& step, int32_t& kind, float& value);
  int32_t decode(int32_t& step, int32_t& kind, float& value) const;

  // A new recording; the bytes stay.
  void clear() {
    writeLen = 0;
    lastWriteStep = 0;
  }
  // Back to the first event for playback.
  void rewind() {
    readPos = 0;
    lastReadStep = 0;
  }
  // A recorded stream taken in (a record file's): false, nothing changed,
  // when it is longer than the capacity. Rewound.
  bool assign(const uint8_t* bytes, int32_t size);

  static bool hasPayload(int32_t kind) {
    return (kind >= STEERING && kind <= HANDBRAKE) || kind == RESET || kind == SYNC;
  }

  const uint8_t* bytes() const { return data; }
  int32_t size() const { return writeLen; }
  int32_t getCapacity() const { return capacity; }
  int32_t getReadPos() const { return readPos; }
  int32_t getLastWriteStep() const { return lastWriteStep; }
  bool atEnd() const { return readPos >= writeLen; }

 private:
  void put(uint8_t b) { data[writeLen++] = b; }

  uint8_t* data;
  int32_t capacity;
  int32_t readPos = 0;
  int32_t writeLen = 0;
  int32_t lastReadStep = 0;
  int32_t lastWriteStep = 0;
};
