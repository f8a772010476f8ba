#include "console/gs/GsStream.h"

#include <cstring>

#include "console/ee/HeapAllocator.h"
#include "console/gs/Gs.h"

namespace gs {
namespace {

constexpr char kMagic[8] = {'D', 'R', 'A', 'V', 'G', 'S', '1', '\n'};
constexpr uint32_t kMaxImageRecord = 1u << 24;  // doublewords in one record

void le(uint8_t* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = uint8_t(v >> (8 * i));
}
uint64_t fromLe(const uint8_t* in, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint64_t(in[i]) << (8 * i);
  return v;
}

}  // namespace

GsRecorder::GsRecorder(Gs& gs, const std::string& path) : gs_(gs), path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error_ = path + ": cannot create the stream file";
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

bool GsRecorder::close() {
  if (file_) {
    if (std::fclose(file_) != 0 && error_.empty()) error_ = path_ + ": cannot write the stream file";
    file_ = nullptr;
  }
  return error_.empty();
}

bool replayStream(const std::string& path, Gs& gs, ReplayStats& stats, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + ": cannot open the stream file";
    return false;
  }
  long offset = 0;
  auto fail = [&](const char* what) {
    error = path + ": " + what + " at offset " + std::to_string(offset);
    std::fclose(f);
    return false;
  };
  uint8_t magic[8];
  if (std::fread(magic, 1, 8, f) != 8 || std::memcmp(magic, kMagic, 8) != 0)
    return fail("not a GS stream (bad header)");
  offset = 8;
  host::vector<uint64_t> image;
  for (;;) {
    int type = std::fgetc(f);
    if (type == EOF) break;
    uint8_t buf[12];
    switch (type) {
      case 'R':
        if (std::fread(buf, 1, 9, f) != 9) return fail("truncated register record");
        gs.writeRegister(buf[0], fromLe(buf + 1, 8));
        ++stats.registers;
        offset += 10;
        break;
      case 'P':
        if (std::fread(buf, 1, 12, f) != 12) return fail("truncated privileged register record");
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
        if (std::fread(buf, 1, 4, f) != 4) return fail("truncated image record");
        uint32_t n = uint32_t(fromLe(buf, 4));
        if (n == 0 || n > kMaxImageRecord) return fail("image record of a bad size");
        image.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
          uint8_t d[8];
          if (std::fread(d, 1, 8, f) != 8) return fail("truncated image record");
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
  std::fclose(f);
  return true;
}

}  // namespace gs
