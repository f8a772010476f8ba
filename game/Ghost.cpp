/*
 * Packs a car's motion into a byte stream and plays it back. A sample is a flag byte, the steps
 * since the sample before and the fields its flags name; a field left out keeps its previous
 * value. The recorder remembers the last pose written and appends at its cursor, while the player
 * holds two neighbouring samples, a and b, and blends between them as the step advances. Both
 * cursors point into the buffer's data, so allocate comes before attach. Playback only moves
 * forward until rewindPlayer.
 */
#include "game/Ghost.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/carsim/CarSim.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;

enum Flag : uint8_t {
  kPosition = 0x01,
  kOrientation = 0x02,
  kWheel = 0x04,
  // Unlike its neighbours this bit is the brake's value itself, not the mark of a stored field.
  kBrake = 0x08,
  kSpeed = 0x10,
  kEvent = 0x20,
  kAbsolute = 0x80,
  // The position, orientation, wheel and speed bits plus kAbsolute: 0x01 + 0x02 + 0x04 + 0x10 +
  // 0x80.
  kKey = 0x97,
};

// Truncated toward zero, when the result is within lo..hi.
bool truncatedWithin(float v, int32_t lo, int32_t hi, int32_t& out) {
  // The bounds are one wider and exclusive because truncation pulls towards zero: -32768.5 still
  // fits as -32768. The negated test also refuses NaN.
  if (!(v > static_cast<float>(lo) - 1.0f && v < static_cast<float>(hi) + 1.0f)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

// Truncated toward zero and clamped to lo..hi (NaN gives lo).
int32_t truncatedClamped(float v, int32_t lo, int32_t hi) {
  if (!(v > static_cast<float>(lo))) return lo;
  if (v >= static_cast<float>(hi)) return hi;
  return static_cast<int32_t>(v);
}

// Has no bounds check: record compares the whole sample's size with the capacity before the first
// byte goes out.
void put(GhostRecorder& r, uint8_t b) { *r.cursor++ = b; }

void putInt16(GhostRecorder& r, int32_t v) {
  put(r, static_cast<uint8_t>(v & 0xFF));
  put(r, static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Assembled byte by byte, lowest first, so neither alignment nor the machine's byte order matters.
uint32_t word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

float floatAt(const uint8_t* p) {
  const uint32_t w = word(p);
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

int32_t int16At(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

void addEvent(float* sums, int32_t code, float value) {
  if (sums && code >= 0 && code < Ghost::kEventCodes) sums[code] += value;
}

}  // namespace

// Frees the old block, so cursors into it must be attached again. A size of 0 or less still
// allocates one byte, which keeps data non-null.
void GhostBuffer::allocate(int32_t size) {
  delete[] data;
  capacity = allocated = std::max<int32_t>(size, 0);
  used = 0;
  // Zeroed: a damaged used count past the samples reads the same bytes in every run.
  data = new uint8_t[capacity > 0 ? capacity : 1]();
}

bool GhostBuffer::takeFile(const uint8_t* bytes, int32_t size, std::string& fault) {
  if (size < kFileHeader) {
    fault = "is shorter than its " + std::to_string(kFileHeader) + "-byte header (" + std::to_string(size) +
            " bytes)";
    return false;
  }
  // A count with its top bit set turns negative here and is refused below. On every refusal the
  // buffer keeps its earlier samples.
  const int32_t n = static_cast<int32_t>(word(bytes + 4));
  if (n < 0 || n > size - kFileHeader) {
    fault = "claims " + std::to_string(n) + " sample bytes, but " + std::to_string(size - kFileHeader) +
            " follow its header";
    return false;
  }
  if (n > capacity) {
    fault = "holds " + std::to_string(n) + " sample bytes, more than the buffer's " + std::to_string(capacity);
    return false;
  }
  if (n > 0) std::memcpy(data, bytes + kFileHeader, static_cast<std::size_t>(n));
  used = n;
  return true;
}

std::vector<uint8_t> GhostBuffer::fileImage(const uint8_t (&header)[kFileHeader]) const {
  std::vector<uint8_t> out(static_cast<std::size_t>(kFileHeader + used));
  std::memcpy(out.data(), header, kFileHeader);
  // Overwrites header bytes 4 to 7 with the count that takeFile reads back; 300 becomes 44, 1, 0,
  // 0.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(used) >> (8 * i));
  if (used > 0) std::memcpy(out.data() + kFileHeader, data, static_cast<std::size_t>(used));
  return out;
}

namespace Ghost {

// Leaves the cursor null, so attach or resetRecorder has to follow before anything is recorded.
void initRecorder(GhostRecorder& r, GhostBuffer* buffer, int32_t minInterval, int32_t keyPeriod) {
  r.buffer = buffer;
  r.minInterval = minInterval;
  // At least 1, because record takes the sample count modulo this value.
  r.keyPeriod = keyPeriod > 0 ? keyPeriod : 1;
  r.cursor = nullptr;
  r.full = 0;
  r.lastPosition = Math::Vector3();
  r.lastOrientation = Math::Quaternion();
  r.lastWheelAngle = 0.0f;
}

void resetRecorder(GhostRecorder& r) {
  r.lastStep = 0;
  r.count = 0;
  r.full = 0;
  r.cursor = r.buffer ? r.buffer->data : nullptr;
  if (r.buffer) {
    r.buffer->used = 0;
    // A recording that ran full has cut the capacity down to its length; this gives the whole
    // allocation back.
    r.buffer->capacity = std::max(r.buffer->capacity, r.buffer->allocated);
  }
}

void attach(GhostRecorder& r, GhostBuffer* buffer) {
  r.buffer = buffer;
  resetRecorder(r);
}

void writeInt32(GhostRecorder& r, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) put(r, static_cast<uint8_t>(v >> (8 * i)));
}

GhostPose poseOf(const CarSim& car) {
  GhostPose p;
  p.position = car.body->position;
  p.orientation = car.body->quaternion;
  p.wheelAngle = (car.wheels[0].rotation + car.wheels[1].rotation) * 0.5f;
  // Brings a negative mean angle into the range the one-byte wheel field can hold: -0.5 becomes
  // about 5.78.
  if (p.wheelAngle < 0.0f) p.wheelAngle += kTwoPi;
  p.speed = car.forwardSpeed;
  p.brake = car.brake > 0.0f ? 1 : 0;
  return p;
}

void record(GhostRecorder& r, const CarSim& car, int32_t event, int32_t step, float eventValue) {
  if (r.full || !r.buffer) return;
  record(r, poseOf(car), event, step, eventValue);
}

void record(GhostRecorder& r, const GhostPose& pose, int32_t event, int32_t step, float eventValue) {
  if (r.full || !r.buffer) return;
  bool key = true;
  uint32_t delta = 0;
  // A last step of 0 marks a recorder without samples: the first one is always a key with delta 0.
  if (r.lastStep != 0) {
    // An event forces a sample out early. With an interval of 4 and the last sample at step 100,
    // steps 101 to 103 are passed over unless they carry one.
    if (static_cast<uint32_t>(step) < static_cast<uint32_t>(r.lastStep + r.minInterval) && event == -1) return;
    // Keys store every field with an absolute position, ending the rounding that position changes
    // add up. A period of 10 makes samples 0, 10 and 20 keys.
    key = r.count % r.keyPeriod == 0;
    delta = std::min<uint32_t>(static_cast<uint32_t>(step) - static_cast<uint32_t>(r.lastStep), 255u);
  }
  ++r.count;

  uint8_t flags = static_cast<uint8_t>(pose.brake ? kBrake : 0);
  int32_t size = 2;
  if (key) {
    flags |= kKey;
    size = kKeySampleSize;
  } else {
    const Math::Vector3& p = pose.position;
    const Math::Vector3& l = r.lastPosition;
    if (p.x != l.x || p.y != l.y || p.z != l.z) {
      flags |= kPosition;
      size = 8;
    }
    const Math::Quaternion& q = pose.orientation;
    const Math::Quaternion& o = r.lastOrientation;
    if (q.x != o.x || q.y != o.y || q.z != o.z || q.w != o.w) {
      flags |= kOrientation;
      size += 6;
    }
    if (pose.wheelAngle != r.lastWheelAngle) {
      flags |= kWheel;
      size += 1;
    }
    if (pose.speed != r.lastSpeed) {
      flags |= kSpeed;
      size += 1;
    }
  }
  if (event != -1) {
    flags |= kEvent;
    size += 2;
  }
  int32_t change[3] = {0, 0, 0};
  if ((flags & kPosition) && !(flags & kAbsolute)) {
    const float d[3] = {pose.position.x - r.lastPosition.x, pose.position.y - r.lastPosition.y,
                        pose.position.z - r.lastPosition.z};
    for (int i = 0; i < 3; ++i) {
      // Changes are in units of 1/16384 and must fit 16 bits: 0.5 is stored as 8192, but 3.0 would
      // be 49152, so all three axes switch to full floats, 12 bytes in place of 6.
      if (!truncatedWithin(d[i] * 16384.0f, -32768, 32767, change[i])) {
        flags |= kAbsolute;
        size += 6;
        break;
      }
    }
  }
  // Tested before any byte is written, so the stream never ends in half a sample. The full mark
  // then stops recording until the next reset.
  if (r.buffer->used + size > r.buffer->capacity) {
    r.buffer->capacity = r.buffer->used;
    r.full = 1;
    return;
  }

  put(r, flags);
  put(r, static_cast<uint8_t>(delta));
  if (flags & kPosition) {
    if (flags & kAbsolute) {
      const float xyz[3] = {pose.position.x, pose.position.y, pose.position.z};
      for (float f : xyz) {
        int32_t w;
        std::memcpy(&w, &f, 4);
        writeInt32(r, w);
      }
    } else {
      for (int32_t c : change) putInt16(r, c);
    }
  }
  if (flags & kOrientation) {
    Math::Vector3 axis;
    Math::Angle angle;
    pose.orientation.getAxisAngle(axis, angle);
    const float length = axis.length();
    // A zero axis stays as it is, since scaling it would divide by zero.
    if (length > 0.0f) axis *= 1.0f / length;
    const int32_t x = truncatedClamped((axis.x + 1.0f) * 2047.5f, 0, 4095);
    const int32_t y = truncatedClamped((axis.y + 1.0f) * 2047.5f, 0, 4095);
    const int32_t z = truncatedClamped((axis.z + 1.0f) * 2047.5f, 0, 4095);
    const int32_t a = truncatedClamped(static_cast<float>(angle) * 4095.0f / kTwoPi, 0, 4095);
    put(r, static_cast<uint8_t>(x & 0xFF));
    put(r, static_cast<uint8_t>(y & 0xFF));
    put(r, static_cast<uint8_t>(z & 0xFF));
    put(r, static_cast<uint8_t>(a & 0xFF));
    // Four 12-bit numbers share six bytes: the low bytes went first, the top four bits follow in
    // pairs. With x 0xABC and y 0x123 this byte is 0xA1.
    put(r, static_cast<uint8_t>(((x >> 8) << 4) | (y >> 8)));
    put(r, static_cast<uint8_t>(((z >> 8) << 4) | (a >> 8)));
  }
  if (flags & kWheel) put(r, static_cast<uint8_t>(truncatedClamped(pose.wheelAngle * 255.0f / kTwoPi, 0, 255)));
  // The offset of 40 makes room for reversing: whole speeds from -40 to 215 fit. A speed of 20.7
  // is stored as 60 and read back as 20.
  if (flags & kSpeed) put(r, static_cast<uint8_t>(truncatedClamped(pose.speed + 40.0f, 0, 255)));
  if (flags & kEvent) {
    put(r, static_cast<uint8_t>(event & 0xFF));
    put(r, static_cast<uint8_t>(truncatedClamped(eventValue * 255.0f, 0, 255)));
  }

  r.lastPosition = pose.position;
  r.lastOrientation = pose.orientation;
  r.lastWheelAngle = pose.wheelAngle;
  r.lastSpeed = pose.speed;
  r.lastBrake = pose.brake;
  r.buffer->used += size;
  r.lastStep = step;
}

void initPlayer(GhostPlayer& p, GhostBuffer* buffer) {
  p.buffer = buffer;
  p.cursor = nullptr;
  p.a = GhostPose();
  p.b = GhostPose();
  p.bEvent = -1;
  p.damaged = 0;
}

void rewindPlayer(GhostPlayer& p) {
  p.cursor = p.buffer ? p.buffer->data : nullptr;
  p.aStep = 0;
  p.bStep = 0;
  p.bEvent = -1;
  p.damaged = 0;
}

void attach(GhostPlayer& p, GhostBuffer* buffer) {
  p.buffer = buffer;
  rewindPlayer(p);
}

// Reads the sample at the cursor into b, with a supplying the fields left out, and returns its
// step delta. A result of 0 also stands for the end of the data or damage.
int32_t decode(GhostPlayer& p) {
  p.bEvent = -1;
  if (!p.buffer || !p.cursor || p.damaged) return 0;
  // The used count is held within the capacity, so a wrong one can't lead reads past the buffer.
  const uint8_t* end = p.buffer->data + std::clamp(p.buffer->used, 0, p.buffer->capacity);
  if (p.cursor < p.buffer->data || p.cursor > end || end - p.cursor < 2) return 0;
  const uint8_t flags = p.cursor[0];
  const uint8_t delta = p.cursor[1];
  int32_t size = 2;
  if (flags & kPosition) size += flags & kAbsolute ? 12 : 6;
  if (flags & kOrientation) size += 6;
  if (flags & kWheel) size += 1;
  if (flags & kSpeed) size += 1;
  if (flags & kEvent) size += 2;
  // The recorder never writes bit 0x40, nor kAbsolute without a position. Either one, or a sample
  // cut short, stops decoding until the player is rewound.
  const bool unknown = (flags & 0x40) || ((flags & kAbsolute) && !(flags & kPosition));
  if (unknown || end - p.cursor < size) {
    p.damaged = 1;
    return 0;
  }
  const uint8_t* at = p.cursor + 2;
  GhostPose& b = p.b;
  const GhostPose& a = p.a;
  if (flags & kPosition) {
    if (flags & kAbsolute) {
      b.position = Math::Vector3(floatAt(at), floatAt(at + 4), floatAt(at + 8));
      at += 12;
    } else {
      const float unit = 1.0f / 16384.0f;
      b.position = Math::Vector3(a.position.x + static_cast<float>(int16At(at)) * unit,
                                 a.position.y + static_cast<float>(int16At(at + 2)) * unit,
                                 a.position.z + static_cast<float>(int16At(at + 4)) * unit);
      at += 6;
    }
  } else {
    b.position = a.position;
  }
  if (flags & kOrientation) {
    const int32_t x = at[0] | ((at[4] >> 4) << 8), y = at[1] | ((at[4] & 15) << 8);
    const int32_t z = at[2] | ((at[5] >> 4) << 8), angle = at[3] | ((at[5] & 15) << 8);
    const Math::Vector3 axis(static_cast<float>(x) / 2047.5f - 1.0f, static_cast<float>(y) / 2047.5f - 1.0f,
                             static_cast<float>(z) / 2047.5f - 1.0f);
    b.orientation.fromAxisAngle(axis, Math::Angle(static_cast<float>(angle) * kTwoPi / 4095.0f));
    at += 6;
  } else {
    b.orientation = a.orientation;
  }
  b.wheelAngle = flags & kWheel ? static_cast<float>(*at++) * kTwoPi / 255.0f : a.wheelAngle;
  b.speed = flags & kSpeed ? static_cast<float>(*at++) - 40.0f : a.speed;
  b.brake = (flags >> 3) & 1;
  if (flags & kEvent) {
    // Sign-extended from one byte, so only codes from -128 to 127 survive the round trip.
    p.bEvent = static_cast<int8_t>(at[0]);
    p.bEventValue = static_cast<float>(at[1]) / 255.0f;
    at += 2;
  }
  // Moves only after a complete sample, which is how play tells a first sample with delta 0 from
  // an empty buffer.
  p.cursor = at;
  return delta;
}

int32_t play(GhostPlayer& p, GhostPose& pose, int32_t step, float* eventSums) {
  if (p.aStep == 0) {
    const int32_t first = decode(p);
    if (first == 0 && p.cursor == (p.buffer ? p.buffer->data : nullptr)) {
      // Nothing recorded (or the first sample damaged).
      pose = p.a;
      return 0;
    }
    // Playback is anchored to the caller's step: starting at 500 with a second sample 4 steps
    // later puts b at 504. The step must not be 0, as that marks a player not yet started.
    p.aStep = step + first;
    p.a = p.b;
    addEvent(eventSums, p.bEvent, p.bEventValue);
    p.bStep = p.aStep + decode(p);
    pose = p.a;
    return 1;
  }
  const uint32_t at = static_cast<uint32_t>(step);
  for (;;) {
    const uint32_t bStep = static_cast<uint32_t>(p.bStep);
    if (at == bStep) {
      pose = p.b;
      addEvent(eventSums, p.bEvent, p.bEventValue);
      // Cleared once counted, so asking for the same step again, or moving past it, doesn't add
      // the event twice.
      p.bEvent = -1;
      return 1;
    }
    if (at < bStep) {
      // No later sample exists to blend with, so the pose is held and 0 reported.
      if (p.bStep == p.aStep) {
        pose = p.a;
        return 0;
      }
      // With a at 500 and b at 504, step 501 gives t = 0.25, a quarter of the way to b.
      const float t = static_cast<float>(step - p.aStep) / static_cast<float>(p.bStep - p.aStep);
      const float s = 1.0f - t;
      pose.position = p.a.position * s + p.b.position * t;
      pose.orientation.slerp(p.a.orientation, p.b.orientation, t);
      pose.wheelAngle = p.a.wheelAngle * s + p.b.wheelAngle * t;
      pose.speed = p.a.speed * s + p.b.speed * t;
      pose.brake = t < 0.5f ? p.a.brake : p.b.brake;
      return 1;
    }
    // Steps may jump over several samples; each one passed still adds its event to the sums.
    addEvent(eventSums, p.bEvent, p.bEventValue);
    p.a = p.b;
    p.aStep = p.bStep;
    const int32_t delta = decode(p);
    p.bStep = p.aStep + delta;
    // Past the end the last pose is held. The failed decode has set the event to -1, so further
    // calls add nothing.
    if (delta == 0) {
      pose = p.a;
      return 0;
    }
  }
}

}  // namespace Ghost
