// The swappable-textures file: "LUMS", a zero word, the inflated size, a word
// not read, then one zlib stream that inflates into the swappable-textures
// buffer. Levels whose pixels live there refer to it by offset.
#include <zlib.h>

#include <cstring>

#include "console/ee/Heap.h"
#include "lib/Lumo/SimpleWriter.h"
#include "lib/Lumo/Texture.h"
#include "lib/platform/IO.h"

namespace {

constexpr int kHeaderBytes = 16;
constexpr int kReadBytes = 4096;

// zlib's memory comes from the runtime heap, not the memory pool.
voidpf swapAlloc(voidpf, uInt items, uInt size) { return ee::heapMalloc(std::size_t(items) * size); }
void swapFree(voidpf, voidpf p) { ee::heapFree(p); }

// memcpy reads the word at any alignment; the header array is only byte-aligned.
int32_t word(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void headerPass(const char* name, int32_t fd) {
  uint8_t header[kHeaderBytes];
  int32_t n = Psx2::read(fd, header, kHeaderBytes);
  // A short read gives -1 here, and the test of n comes first below, so header bytes that were
  // never filled are not looked at.
  int32_t size = n == kHeaderBytes ? word(header + 8) : -1;
  if (n != kHeaderBytes || std::memcmp(header, "LUMS", 4) != 0 || word(header + 4) != 0 || size < 0) {
    LOG_MESSAGE(LOG_WARNING, "swappable teture file " << name << " is invalid/old");
    return;
  }
  // The size comes from the file, so it is compared with the memory left before anything is
  // allocated; on refusal swapBuffer keeps its earlier value.
  if (size > Qz::memoryLeft()) {
    LOG_MESSAGE(LOG_WARNING, "swappable teture file " << name << " is invalid/old: " << size
                                                      << " bytes are more than the memory has left");
    return;
  }
  // A size of zero still gets one byte: the non-null pointer tells dataPass that the header was
  // accepted, and the zero size then makes it return early.
  ImageTexture::swapBuffer = new uint8_t[size > 0 ? size : 1];
  ImageTexture::swapBufferSize = size;
}

void dataPass(const char* name, int32_t fd) {
  if (!ImageTexture::swapBuffer) {
    LOG_MESSAGE(LOG_WARNING, name << ": no swappable-textures buffer: the header pass has not made one");
    return;
  }
  if (ImageTexture::swapBufferSize == 0) return;
  uint8_t* block = new uint8_t[kReadBytes + 64];
  // Rounds up to a 64-byte boundary, 1 to 64 bytes further on, which the 64 spare bytes cover:
  // 0x1010 becomes 0x1040. delete[] needs the unrounded block.
  uint8_t* buffer = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 64) & ~uintptr_t(63));
  int32_t n = Psx2::read(fd, buffer, kReadBytes);
  z_stream stream{};
  stream.zalloc = swapAlloc;
  stream.zfree = swapFree;
  stream.next_in = buffer + kHeaderBytes;
  // The first chunk also holds the header, which is skipped. A failed or too short read leaves no
  // input, and inflate then ends the loop with an error.
  stream.avail_in = n > kHeaderBytes ? uInt(n - kHeaderBytes) : 0;
  stream.next_out = ImageTexture::swapBuffer;
  stream.avail_out = uInt(ImageTexture::swapBufferSize);
  if (inflateInit(&stream) != Z_OK) {
    LOG_MESSAGE(LOG_WARNING, name << ": unable to initialize z-lib deflation");
    delete[] block;
    return;
  }
  int result;
  for (;;) {
    result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK || stream.avail_in > 0) break;  // the end, an error, or a full buffer
    n = Psx2::read(fd, buffer, kReadBytes);
    if (n <= 0) {
      result = Z_BUF_ERROR;  // the file ends inside the stream
      break;
    }
    stream.next_in = buffer;
    stream.avail_in = uInt(n);
  }
  if (result != Z_STREAM_END && stream.avail_out == 0 && stream.avail_in > 0)
    LOG_MESSAGE(LOG_WARNING, name << ": There is still available data");
  else if (result != Z_STREAM_END)
    LOG_MESSAGE(LOG_WARNING, name << ": error while decompressing textures (code=" << result << ")");
  else if (stream.avail_out > 0)
    LOG_MESSAGE(LOG_WARNING, name << ": error while decompressing textures (code=" << Z_BUF_ERROR << ")");
  inflateEnd(&stream);
  delete[] block;
}

}  // namespace

// Needs two calls per file: a non-zero flag makes the buffer, then a zero flag fills it. Each call
// opens the file anew, so both passes start at its first byte.
void ImageTexture::loadSwappable(const char* name, int headerPassFlag) {
  int32_t fd = Psx2::open(name, Psx2::kRead);
  if (fd < 0) {
    LOG_MESSAGE(LOG_WARNING, "unable to open swappable textures: " << name);
    return;
  }
  if (headerPassFlag)
    headerPass(name, fd);
  else
    dataPass(name, fd);
  Psx2::close(fd);
}
