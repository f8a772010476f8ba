/*
 * Saves the traffic of a GS as a stream of bytes and plays such a stream back into a GS. The
 * recorder passes each call on and turns it into a record with put(); privileged writes instead
 * come back through the observer, which makes their records. Replay is one template over a byte
 * source, so a file and a block of memory get the same checks and messages, and each record goes
 * to the GS as soon as it is read.
 */
#include "console/gs/GsStream.h"

#include <bit>
#include <cstring>

#include "console/ee/HeapAllocator.h"
#include "console/gs/Gs.h"

namespace gs {
namespace {

constexpr char kMagic[8] = {'D', 'R', 'A', 'V', 'G', 'S', '1', '\n'};
// The recorder splits at this limit and the replay refuses anything larger, so both must use the
// same value. It allows 128 MB of image data in one record.
constexpr uint32_t kMaxImageRecord = 1u << 24;  // doublewords in one record

void le(uint8_t* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = uint8_t(v >> (8 * i));
}
// `bytes` must be 8 or less; `v` starts at zero, so the bytes above a shorter value stay clear.
uint64_t fromLe(const uint8_t* in, int bytes) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, in, std::size_t(bytes));
  } else {
    for (int i = 0; i < bytes; ++i) v |= uint64_t(in[i]) << (8 * i);
  }
  return v;
}

}  // namespace

GsRecorder::GsRecorder(Gs& gs, const std::string& path) : gs_(gs), path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error_ = path + ": cannot create the stream file";
    // Without a file the observer is not set, but calls still reach the GS.
    return;
  }
  put(kMagic, sizeof kMagic);
  gs_.setPrivilegedObserver(&GsRecorder::privilegedWritten, this);
}

GsRecorder::~GsRecorder() {
  close();
  gs_.clearPrivilegedObserver(this);
}

void GsRecorder::put(const void* data, std::size_t bytes) {
  // The first error stops all later records, so nothing is appended after a broken one.
  if (!file_ || !error_.empty()) return;
  if (std::fwrite(data, 1, bytes, file_) != bytes) error_ = path_ + ": cannot write the stream file";
}

// The GS first, so that the guest stores it takes (SIGNAL, FINISH, LABEL) are
// recorded before the write.
void GsRecorder::writeRegister(uint8_t address, uint64_t value) {
  gs_.writeRegister(address, value);
  uint8_t rec[10] = {'R', address};
  le(rec + 2, value, 8);
  put(rec, sizeof rec);
}

void GsRecorder::writeImage(const uint64_t* data, std::size_t doublewords) {
  while (doublewords > 0) {
    // 2^24 + 5 doublewords become a record of 2^24 and one of 5. An empty transfer writes no
    // record, which suits the replay, as it refuses a count of zero.
    uint32_t n = doublewords > kMaxImageRecord ? kMaxImageRecord : uint32_t(doublewords);
    uint8_t head[5] = {'I'};
    le(head + 1, n, 4);
    put(head, sizeof head);
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t d[8];
      le(d, data[i], 8);
      put(d, 8);
    }
    gs_.writeImage(data, n);
    data += n;
    doublewords -= n;
  }
}

// Recorded by the observer, after any guest stores the write takes first.
void GsRecorder::writePrivileged(uint32_t offset, uint64_t value) {
  gs_.writePrivileged(offset, value);
}

void GsRecorder::privilegedWritten(void* recorder, uint32_t offset, uint64_t value) {
  uint8_t rec[13] = {'P'};
  le(rec + 1, offset, 4);
  le(rec + 5, value, 8);
  static_cast<GsRecorder*>(recorder)->put(rec, sizeof rec);
}

void GsRecorder::vblank() {
  gs_.vblank();
  noteVblank();
}

void GsRecorder::noteVblank() {
  uint8_t rec = 'V';
  put(&rec, 1);
}

// May be called again, as the destructor does after an explicit close, with the same result.
// fclose writes out what is still buffered, so a full disk may show only here.
bool GsRecorder::close() {
  if (file_) {
    if (std::fclose(file_) != 0 && error_.empty()) error_ = path_ + ": cannot write the stream file";
    file_ = nullptr;
  }
  return error_.empty();
}

namespace {

// Where a replay reads its records: a file, or bytes in memory.
class FileSource {
 public:
  explicit FileSource(std::FILE* f) : f_(f) {}
  int next() { return std::fgetc(f_); }
  bool read(uint8_t* out, std::size_t n) { return std::fread(out, 1, n, f_) == n; }

 private:
  std::FILE* f_;
};

class MemorySource {
 public:
  MemorySource(const uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}
  int next() { return at_ == end_ ? EOF : *at_++; }
  bool read(uint8_t* out, std::size_t n) {
    // Compares with what is left, so no pointer past the end is formed; a failed read consumes
    // nothing.
    if (std::size_t(end_ - at_) < n) return false;
    std::memcpy(out, at_, n);
    at_ += n;
    return true;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

// `offset` is the start of the current record, as it moves only once a record is done: after the
// header and one register record, an unknown type is reported at 8 + 10 = 18. On failure the GS
// and `stats` keep what the earlier records did.
template <class Source>
bool replay(Source& in, const std::string& name, Gs& gs, ReplayStats& stats, std::string& error) {
  long offset = 0;
  auto fail = [&](const char* what) {
    error = name + ": " + what + " at offset " + std::to_string(offset);
    return false;
  };
  uint8_t magic[8];
  if (!in.read(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) return fail("not a GS stream (bad header)");
  offset = 8;
  host::vector<uint64_t> image;
  for (;;) {
    int type = in.next();
    if (type == EOF) break;
    uint8_t buf[12];
    switch (type) {
      case 'R':
        if (!in.read(buf, 9)) return fail("truncated register record");
        gs.writeRegister(buf[0], fromLe(buf + 1, 8));
        ++stats.registers;
        offset += 10;
        break;
      case 'P':
        if (!in.read(buf, 12)) return fail("truncated privileged register record");
        gs.writePrivileged(uint32_t(fromLe(buf, 4)), fromLe(buf + 4, 8));
        ++stats.privileged;
        offset += 13;
        break;
      case 'V':
        gs.vblank();
        ++stats.vblanks;
        offset += 1;
        break;
      case 'I': {
        if (!in.read(buf, 4)) return fail("truncated image record");
        uint32_t n = uint32_t(fromLe(buf, 4));
        // Checked before the resize, so a damaged count cannot ask for a huge buffer.
        if (n == 0 || n > kMaxImageRecord) return fail("image record of a bad size");
        image.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
          uint8_t d[8];
          if (!in.read(d, 8)) return fail("truncated image record");
          image[i] = fromLe(d, 8);
        }
        gs.writeImage(image.data(), n);
        stats.imageDoublewords += n;
        offset += 5 + long(n) * 8;
        break;
      }
      default:
        return fail("unknown record type");
    }
  }
  return true;
}

}  // namespace

bool replayStream(const std::string& path, Gs& gs, ReplayStats& stats, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open the stream file";
    return false;
  }
  FileSource in(f);
  bool ok = replay(in, path, gs, stats, error);
  std::fclose(f);
  return ok;
}

bool replayStreamBytes(const uint8_t* data, std::size_t size, const std::string& name, Gs& gs,
                       ReplayStats& stats, std::string& error) {
  MemorySource in(data, size);
  return replay(in, name, gs, stats, error);
}

}  // namespace gs
