// Recorded GS streams: a file of general register writes, image data,
// privileged register writes and vertical blanks, in the order the GS saw them.
//
// Layout (little-endian): the 8 bytes "DRAVGS1\n", then records, each a type
// byte followed by its data:
//   'R'  register address (1 byte), value (8 bytes)
//   'I'  doubleword count (4 bytes), that many 8-byte doublewords
//   'P'  privileged register offset (4 bytes), value (8 bytes)
//   'V'  a vertical blank (no data)
// 'P' records are every privileged write the recorded GS takes (its privileged
// observer): the recorder's own, the graphics library's, and the guest's stores
// to the GS's bound register page, at the poll point that took them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/gif/GsSink.h"

namespace gs {

class Gs;

// Passes everything to a GS and writes it to a stream file as well; each record
// follows what the GS took while handling it (guest stores taken first). The
// recorder is the GS's privileged observer while it lives; the GS outlives it.
class GsRecorder : public gif::GsSink {
 public:
  GsRecorder(Gs& gs, const std::string& path);
  ~GsRecorder() override;
  GsRecorder(const GsRecorder&) = delete;
  GsRecorder& operator=(const GsRecorder&) = delete;

  // False (with `error()`) when the file could not be created or written.
  bool ok() const { return file_ != nullptr && error_.empty(); }
  const std::string& error() const { return error_; }

  void writeRegister(uint8_t address, uint64_t value) override;
  void writeImage(const uint64_t* data, std::size_t doublewords) override;
  void writePrivileged(uint32_t offset, uint64_t value);
  // A vertical blank of the GS, recorded.
  void vblank();
  void noteVblank() override;
  // Flushes and closes the file; false when anything failed.
  bool close();

 private:
  static void privilegedWritten(void* recorder, uint32_t offset, uint64_t value);
  void put(const void* data, std::size_t bytes);

  Gs& gs_;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::string error_;
};

struct ReplayStats {
  uint64_t registers = 0, imageDoublewords = 0, privileged = 0, vblanks = 0;
};

// Feeds a stream file to the GS. A missing file, a wrong header or a broken
// record stops the replay with a message naming the file and the offset.
bool replayStream(const std::string& path, Gs& gs, ReplayStats& stats, std::string& error);
// The same for a stream held in memory, named `name` in messages.
bool replayStreamBytes(const uint8_t* data, std::size_t size, const std::string& name, Gs& gs,
                       ReplayStats& stats, std::string& error);

}  // namespace gs
