// The texts of identifier and string literal tokens on their way from the
// scanner to the parser's actions. The scanner's buffer moves when it refills
// and a trial parse keeps tokens queued, so each text is copied out; the
// copies are cut from runtime heap chunks, each counting the texts it still
// holds, and a chunk whose texts are all given back is used again: a text
// costs a copy and two counts instead of a pool block of its own. A text
// longer than a chunk gets a chunk to itself. Sanitizer builds give every text
// a heap block of its own, where use after release is caught. Each text is
// laid out as a name block's text (SymbolName): at a multiple of 8 bytes, its
// NUL and zeros after it up to the next multiple of 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/config/SymbolName.h"

class TokenTextArea {
 public:
  static constexpr std::size_t kChunkBytes = 0x10000;

  TokenTextArea() = default;
  TokenTextArea(const TokenTextArea&) = delete;
  TokenTextArea& operator=(const TokenTextArea&) = delete;
  // Frees every chunk, texts not given back included.
  ~TokenTextArea();

  // A NUL-terminated, zero-padded copy of the length bytes at text, held
  // until release.
  char* copy(const char* text, std::size_t length) {
#if !defined(DRAV_SANITIZE)
    std::size_t need = blockBytes(length);
    if (need <= static_cast<std::size_t>(end_ - fresh_)) {
      char* out = place(current_, fresh_, text, length);
      fresh_ += need;
      return out;
    }
#endif
    return copySlow(text, length);
  }
  // Gives back a text from copy; null does nothing.
  void release(char* text) {
    if (!text) return;
    Chunk* chunk = chunkOf(text);
    if (--chunk->live != 0) return;
    // The current chunk's texts all back: it starts over.
    if (chunk == current_)
      fresh_ = firstBlock(chunk);
    else
      recycle(chunk);
  }
  // The length of a text from copy.
  static std::size_t length(const char* text) {
    uint32_t n;
    std::memcpy(&n, text - kHeader + sizeof(uint32_t), sizeof n);
    return n;
  }

  // Inspection: chunks held, and texts not given back.
  int chunkCount() const { return chunkCount_; }
  int64_t liveTexts() const;

 private:
  struct Chunk {
    Chunk* prev;
    Chunk* next;
    // Bytes of the chunk, this record included.
    std::size_t bytes;
    // Texts handed out and not given back.
    uint32_t live;
  };
  // In front of each text: the distance from its chunk's start to the text,
  // then the text's length.
  static constexpr std::size_t kHeader = 2 * sizeof(uint32_t);
  static_assert(kHeader % 8 == 0 && sizeof(Chunk) % 8 == 0, "texts start at a multiple of 8 bytes");

  static std::size_t blockBytes(std::size_t length) { return kHeader + SymbolName::paddedSize(length); }
  static char* firstBlock(Chunk* chunk) { return reinterpret_cast<char*>(chunk) + sizeof(Chunk); }
  static Chunk* chunkOf(char* text) {
    uint32_t distance;
    std::memcpy(&distance, text - kHeader, sizeof distance);
    return reinterpret_cast<Chunk*>(text - distance);
  }
  // Writes the text's block at at in chunk; the text.
  static char* place(Chunk* chunk, char* at, const char* text, std::size_t length) {
    char* out = at + kHeader;
    uint32_t distance = static_cast<uint32_t>(out - reinterpret_cast<char*>(chunk));
    uint32_t n = static_cast<uint32_t>(length);
    std::memcpy(at, &distance, sizeof distance);
    std::memcpy(at + sizeof distance, &n, sizeof n);
    // The last word first: the NUL and the padding after the text.
    std::memset(out + SymbolName::paddedSize(length) - 8, 0, 8);
    copyBytes(out, text, length);
    out[length] = '\0';
    ++chunk->live;
    return out;
  }

  // memcpy, with the short texts most tokens have copied in line: two
  // overlapping moves of a fixed size, no byte read or written outside.
  static void copyBytes(char* out, const char* text, std::size_t length) {
    if (length >= 8 && length <= 16) {
      move<8>(out, text);
      move<8>(out + length - 8, text + length - 8);
    } else if (length >= 4 && length < 8) {
      move<4>(out, text);
      move<4>(out + length - 4, text + length - 4);
    } else if (length < 4) {
      for (std::size_t i = 0; i < length; ++i) out[i] = text[i];
    } else {
      std::memcpy(out, text, length);
    }
  }
  template <std::size_t N>
  static void move(char* out, const char* text) {
    char bytes[N];
    std::memcpy(bytes, text, N);
    std::memcpy(out, bytes, N);
  }

  char* copySlow(const char* text, std::size_t length);
  // A chunk other than the current one whose texts are all back: a spare is
  // kept for the next, anything else goes back to the heap.
  void recycle(Chunk* chunk);
  Chunk* newChunk(std::size_t bytes);
  void freeChunk(Chunk* chunk);

  // Every chunk held, in a list.
  Chunk* chunks_ = nullptr;
  int chunkCount_ = 0;
  // Where texts are cut from, and a whole chunk kept for later.
  Chunk* current_ = nullptr;
  char* fresh_ = nullptr;
  char* end_ = nullptr;
  Chunk* spare_ = nullptr;
};
