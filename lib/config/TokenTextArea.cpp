/*
 * Does the work the inline copy and release leave over: moving to another chunk, giving a long
 * text its own, and retiring chunks whose texts are all back. The current chunk, the spare and the
 * used-up ones share one doubly linked list, so a chunk can be unlinked without a search and the
 * destructor reaches them all.
 */
#include "lib/config/TokenTextArea.h"

#include <new>

#include "console/ee/HeapAllocator.h"

TokenTextArea::~TokenTextArea() {
  while (chunks_) freeChunk(chunks_);
}

int64_t TokenTextArea::liveTexts() const {
  int64_t live = 0;
  for (const Chunk* chunk = chunks_; chunk; chunk = chunk->next) live += chunk->live;
  return live;
}

char* TokenTextArea::copySlow(const char* text, std::size_t length) {
  std::size_t need = blockBytes(length);
#if !defined(DRAV_SANITIZE)
  if (sizeof(Chunk) + need <= kChunkBytes) {
    // The current chunk is used up; it goes when its last text comes back.
    Chunk* used = current_;
    // The switch comes before any recycling, because freeChunk clears current_, fresh_ and end_
    // when it is given the current chunk.
    current_ = spare_ ? spare_ : newChunk(kChunkBytes);
    spare_ = nullptr;
    fresh_ = firstBlock(current_);
    end_ = reinterpret_cast<char*>(current_) + kChunkBytes;
    if (used && used->live == 0) recycle(used);
    char* out = place(current_, fresh_, text, length);
    fresh_ += need;
    return out;
  }
#endif
  // This chunk never becomes current_, so the room left in the current one stays in use.
  Chunk* alone = newChunk(sizeof(Chunk) + need);
  return place(alone, firstBlock(alone), text, length);
}

void TokenTextArea::recycle(Chunk* chunk) {
  if (chunk->bytes == kChunkBytes && !spare_) {
    spare_ = chunk;
  } else {
    freeChunk(chunk);
  }
}

TokenTextArea::Chunk* TokenTextArea::newChunk(std::size_t bytes) {
  auto* chunk = new (ee::HeapAllocator<char>().allocate(bytes)) Chunk{nullptr, chunks_, bytes, 0};
  if (chunks_) chunks_->prev = chunk;
  chunks_ = chunk;
  ++chunkCount_;
  return chunk;
}

void TokenTextArea::freeChunk(Chunk* chunk) {
  if (chunk->prev)
    chunk->prev->next = chunk->next;
  else
    chunks_ = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  if (chunk == current_) {
    current_ = nullptr;
    fresh_ = end_ = nullptr;
  }
  if (chunk == spare_) spare_ = nullptr;
  --chunkCount_;
  // The size must be the one newChunk allocated, which is why the chunk records it.
  ee::HeapAllocator<char>().deallocate(reinterpret_cast<char*>(chunk), chunk->bytes);
}
