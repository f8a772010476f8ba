/*
 * Decodes 16-bit PCM WAV images into interleaved samples and writes such files back. A read goes
 * from a path through openRegular into memory, then readWavFile hands the whole image to parseWav,
 * which walks the chunks and needs the format chunk before the data chunk. WavWriter keeps a
 * running frame count and rewrites the header from it after each write, so open must succeed
 * before write has an effect.
 */
#include "console/sound/WavFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/ee/HostFile.h"

namespace sounddriver {
namespace {

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

constexpr uint32_t kFormatPcm = 1;
constexpr uint32_t kFormatExtensible = 0xFFFE;

}  // namespace

bool parseWav(const uint8_t* data, size_t size, WavData& out, HostString& error) {
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  uint32_t channels = 0, rate = 0;
  size_t at = 12;
  // Stops when fewer than the 8 bytes of a chunk header are left, which also keeps the subtraction
  // for `available` from going below zero.
  while (at + 8 <= size) {
    const uint8_t* chunk = data + at;
    uint32_t length = le32(chunk + 4);
    size_t body = at + 8;
    size_t available = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (length < 16 || available < 16) {
        error = "format chunk too short";
        return false;
      }
      const uint8_t* f = data + body;
      uint32_t format = le16(f);
      // An extensible header keeps its real format code in the first two bytes of the sub-format
      // field, 24 bytes into the chunk.
      if (format == kFormatExtensible && length >= 40 && available >= 40) format = le16(f + 24);
      channels = le16(f + 2);
      rate = le32(f + 4);
      uint32_t bits = le16(f + 14);
      if (format != kFormatPcm) {
        char text[48];
        std::snprintf(text, sizeof text, "not PCM (format %u)", format);
        error = text;
        return false;
      }
      if (bits != 16) {
        error = "not 16 bits per sample";
        return false;
      }
      if (channels < 1 || channels > 2) {
        error = "not mono or stereo";
        return false;
      }
      if (rate < 4000 || rate > 192000) {
        error = "unsupported frame rate";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The frame size depends on the channel count, which is still zero without a format chunk,
      // so the division below would fail.
      if (!haveFormat) {
        error = "data chunk before the format chunk";
        return false;
      }
      size_t bytes = length < available ? length : available;
      // Rounds down to whole frames: 10 bytes of stereo give 10 / 4 = 2 frames, and the last 2
      // bytes are dropped.
      uint32_t frames = uint32_t(bytes / (2 * channels));
      out.channels = channels;
      out.rate = rate;
      out.frames = frames;
      out.samples.resize(size_t(frames) * channels);
      const uint8_t* s = data + body;
      for (size_t i = 0; i < out.samples.size(); ++i)
        out.samples[i] = static_cast<int16_t>(le16(s + 2 * i));
      return true;
    }
    // Chunks are padded to an even length.
    size_t next = body + size_t(length) + (length & 1);
    // A sum that wrapped around size_t would send the walk backwards or hold it in place, so it
    // ends the search.
    if (next <= at) break;
    at = next;
  }
  error = haveFormat ? "no data chunk" : "no format chunk";
  return false;
}

namespace {

// A regular file opened for reading (never a FIFO or device, never waiting).
std::FILE* openRegular(const char* path) {
  int fd = ee::openRegularFile(path, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "rb");
  // fdopen takes over the descriptor only when it succeeds.
  if (!f) close(fd);
  return f;
}

}  // namespace

bool readFileBytes(const char* path, uint32_t size, host::vector<uint8_t>& out) {
  std::FILE* f = openRegular(path);
  if (!f) return false;
  out.resize(size);
  size_t got = std::fread(out.data(), 1, size, f);
  std::fclose(f);
  out.resize(got);
  return true;
}

bool readWavFile(const char* path, WavData& out, HostString& error) {
  std::FILE* f = openRegular(path);
  if (!f) {
    error = errno == ENOENT || errno == ENOTDIR ? "not found" : ee::regularFileError(errno);
    return false;
  }
  host::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + got);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "read error";
    return false;
  }
  return parseWav(bytes.data(), bytes.size(), out, error);
}

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const char* path, uint32_t rate, uint32_t channels) {
  close();
  file_ = std::fopen(path, "wb");
  if (!file_) return false;
  rate_ = rate;
  channels_ = channels;
  frames_ = 0;
  writeHeader();
  return true;
}

void WavWriter::writeHeader() {
  uint8_t h[44];
  uint32_t dataBytes = frames_ * channels_ * 2;
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the 44-byte header: three stereo frames hold 12
  // data bytes, so 48 is stored.
  put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, kFormatPcm);
  put16(h + 22, channels_);
  put32(h + 24, rate_);
  put32(h + 28, rate_ * channels_ * 2);
  put16(h + 32, channels_ * 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes);
  std::fseek(file_, 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, file_);
  // Back to the end, or the next samples would overwrite those already written.
  std::fseek(file_, 0, SEEK_END);
}

void WavWriter::write(const int16_t* frames, uint32_t count) {
  if (!file_ || count == 0) return;
  uint8_t block[4096];
  size_t samples = size_t(count) * channels_;
  size_t done = 0;
  while (done < samples) {
    // At most 2048 samples a round: 3000 stereo frames are 6000 samples, written as 2048, 2048 and
    // 1904.
    size_t n = samples - done < sizeof block / 2 ? samples - done : sizeof block / 2;
    for (size_t i = 0; i < n; ++i) put16(block + 2 * i, uint16_t(frames[done + i]));
    std::fwrite(block, 2, n, file_);
    done += n;
  }
  frames_ += count;
  // Needs the raised count, and comes before the flush so that the flush hands over both the
  // samples and the new sizes.
  writeHeader();
  std::fflush(file_);
}

void WavWriter::close() {
  if (!file_) return;
  writeHeader();
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace sounddriver
