// Ghost samples: a car's pose recorded as delta-compressed samples in a byte
// buffer (the same bytes follow the ghost file's header), and played back
// interpolated between two samples. Ghost time is in steps of 1/300 s since
// the lap's start.
//
// A sample: a flags byte (0x01 position, 0x02 orientation, 0x04 wheel angle,
// 0x08 the brake's value, 0x10 speed, 0x20 event, 0x80 absolute position),
// a delta byte (steps since the previous sample, at most 255; 0 in the first
// sample after a reset), then the fields present, little-endian: the
// position as three floats (absolute) or three signed 16-bit changes in
// units of 2^-14 m; the orientation as axis and angle packed in four 12-bit
// numbers; the wheel angle and the speed (+40 m/s) in a byte each; an event
// code (signed byte) and its value x 255. Every keyPeriod-th sample is a key
// sample: absolute position, orientation, wheel angle and speed.
//
// The player's position drifts between key samples: each change is cut
// toward zero to 2^-14 m (at most 61 um per axis and sample, while the
// recorder keeps its exact last position), and a key sample puts it right.
// Step 0 means "no sample yet" to the recorder and "not started" to the
// player: a first sample at step 0 leaves the recorder as it was before it,
// so the next sample is a first one again.
//
// Playback reads only the bytes before data + used: a sample whose fields
// run past them, or that carries flags the recorder never writes, ends the
// playback as the end of the data does and marks the player damaged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/math/Quaternion.h"
#include "lib/math/Vector3.h"

class CarSim;

struct GhostBuffer {
  // The ghost file's header: its second word is the sample byte count.
  static constexpr int32_t kFileHeader = 280;
  static constexpr uint32_t kFileMagic = 0x4B465347;  // "GSFK"

  GhostBuffer() = default;
  ~GhostBuffer() { delete[] data; }
  GhostBuffer(const GhostBuffer&) = delete;
  GhostBuffer& operator=(const GhostBuffer&) = delete;

  // used 0, capacity stored, the bytes allocated (once) and zeroed.
  void allocate(int32_t size);

  // A ghost file's bytes taken in: its samples become the buffer's used
  // bytes. False with the fault (nothing changed) when the file is shorter
  // than its header, or its count is negative, beyond the bytes that follow
  // the header or beyond the capacity.
  bool takeFile(const uint8_t* bytes, int32_t size, std::string& fault);
  // A ghost file: the header given (its second word set to used), then the
  // used sample bytes.
  std::vector<uint8_t> fileImage(const uint8_t (&header)[kFileHeader]) const;

  int32_t capacity = 0;
  int32_t used = 0;
  uint8_t* data = nullptr;
  // The bytes allocated: a full recording shrinks the capacity to its last
  // whole sample, the next reset gives the buffer back whole.
  int32_t allocated = 0;
};

struct GhostRecorder {
  int32_t minInterval = 1;
  int32_t keyPeriod = 60;
  int32_t lastStep = 0;
  int32_t count = 0;
  GhostBuffer* buffer = nullptr;
  uint8_t* cursor = nullptr;
  int32_t full = 0;
  Math::Vector3 lastPosition;
  Math::Quaternion lastOrientation;
  float lastWheelAngle = 0.0f;
  float lastSpeed = 0.0f;
  int32_t lastBrake = 0;
};

struct GhostPose {
  Math::Vector3 position;
  Math::Quaternion orientation;
  float wheelAngle = 0.0f;  // rad, 0..2 pi
  float speed = 0.0f;       // m/s
  int32_t brake = 0;
};

struct GhostPlayer {
  GhostBuffer* buffer = nullptr;
  const uint8_t* cursor = nullptr;
  GhostPose a, b;
  int32_t aStep = 0;  // 0: not started
  int32_t bStep = 0;
  int32_t bEvent = -1;
  float bEventValue = 0.0f;
  // Set when a sample was damaged or cut; the playback ended there.
  int32_t damaged = 0;
};

namespace Ghost {

// Event codes are signed bytes: eventSums holds kEventCodes floats, and a
// negative code adds to none.
constexpr int32_t kEventCodes = 128;
// Bytes of a key sample, without an event.
constexpr int32_t kKeySampleSize = 22;

void initRecorder(GhostRecorder& recorder, GhostBuffer* buffer, int32_t minInterval, int32_t keyPeriod);
void resetRecorder(GhostRecorder& recorder);
// Stores the buffer, then resets.
void attach(GhostRecorder& recorder, GhostBuffer* buffer);
// Appends one sample of the car at step (event -1: none).
void record(GhostRecorder& recorder, const CarSim& carSim, int32_t event, int32_t step, float eventValue);
// The same from a pose (the car's place, wheel angle, speed and brake).
void record(GhostRecorder& recorder, const GhostPose& pose, int32_t event, int32_t step, float eventValue);
void writeInt32(GhostRecorder& recorder, int32_t value);

void initPlayer(GhostPlayer& player, GhostBuffer* buffer);
void rewindPlayer(GhostPlayer& player);
// Stores the buffer, then rewinds.
void attach(GhostPlayer& player, GhostBuffer* buffer);
// The pose at step: 1 while the recording covers it, 0 once exhausted (the
// pose of the last sample).
int32_t play(GhostPlayer& player, GhostPose& pose, int32_t step, float* eventSums);
// The sample at the cursor into b, over a; its delta byte, 0 at the end of
// the data (or at a damaged sample).
int32_t decode(GhostPlayer& player);

// The pose the recorder reads from a car.
GhostPose poseOf(const CarSim& carSim);

}  // namespace Ghost
