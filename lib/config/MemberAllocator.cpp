/*
 * Hands out a cell when the free list and the current chunk are both used up, opening a new chunk
 * first.
 */
#include "lib/config/MemberAllocator.h"

void* MemberCells::free_ = nullptr;
char* MemberCells::fresh_ = nullptr;
char* MemberCells::freshEnd_ = nullptr;
int MemberCells::chunkCount_ = 0;

void* MemberCells::takeFresh() {
  if (freshEnd_ - fresh_ < static_cast<std::ptrdiff_t>(kCellBytes)) {
    // 65536 bytes yield 1365 cells of 48; the last 16 go unused.
    fresh_ = ee::HeapAllocator<char>().allocate(kChunkBytes);
    freshEnd_ = fresh_ + kChunkBytes;
    ++chunkCount_;
  }
  void* cell = fresh_;
  fresh_ += kCellBytes;
  return cell;
}
