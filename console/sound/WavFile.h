// 16-bit PCM WAV files: the sound driver's sample and music format, and its
// headless output.
//
// Read: a RIFF "WAVE" file with a "fmt " chunk of format 1 (PCM) or 0xFFFE
// (extensible with the PCM sub-format), 16 bits per sample, 1 or 2 channels,
// 4000 to 192000 frames per second, and a "data" chunk. Other chunks are
// skipped. A truncated data chunk is taken up to the last whole frame.
#pragma once

#include <cstdint>
#include <cstdio>

#include "console/ee/HeapAllocator.h"
#include "console/sound/HostString.h"

namespace sounddriver {

struct WavData {
  host::vector<int16_t> samples;  // interleaved frames
  uint32_t channels = 0;
  uint32_t rate = 0;
  uint32_t frames = 0;
};

// Decodes a file image. On failure returns false and sets `error` to the fault.
bool parseWav(const uint8_t* data, size_t size, WavData& out, HostString& error);
// Reads and decodes a file; `error` names the file's fault ("not found", ...).
bool readWavFile(const char* path, WavData& out, HostString& error);
// Reads `size` bytes of a file from its start (all of it when the file is shorter).
bool readFileBytes(const char* path, uint32_t size, host::vector<uint8_t>& out);

// Writes 16-bit stereo or mono frames. The header's sizes are brought up to
// date after every write, so the file is complete whenever the program stops.
class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool open(const char* path, uint32_t rate, uint32_t channels);
  bool isOpen() const { return file_ != nullptr; }
  void write(const int16_t* frames, uint32_t count);
  void close();
  uint32_t framesWritten() const { return frames_; }

 private:
  void writeHeader();

  std::FILE* file_ = nullptr;
  uint32_t rate_ = 0;
  uint32_t channels_ = 0;
  uint32_t frames_ = 0;
};

}  // namespace sounddriver
