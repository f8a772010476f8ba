// Read-only files inside the loaded fast-load archive.
#pragma once

#include "lib/platform/FastFile.h"
#include "lib/platform/IO.h"

namespace Psx2 {

class FastIO : public IO {
 public:
  static constexpr int32_t kObjects = 16;
  static FastIO* getNew();
  static void closeAll();

  // Opens the archive entry of a name (relative to the current directory);
  // -1 when it is not in the archive or the mode writes.
  int32_t open(const char* name, int32_t mode) override;
  int32_t openEntry(const FastFileEntry* entry);
  int32_t close() override;
  int32_t read(void* buffer, int32_t count) override;
  // Writes nothing: the archive is read only.
  int32_t write(const void* buffer, int32_t count) override;
  int32_t eof() override;
  // Whence 2 counts back from the end; the position is kept inside the file.
  int32_t lseek(int32_t offset, int32_t whence) override;
  int32_t tell() override;

  const FastFileEntry* entry = nullptr;
  int32_t position = 0;
  uint32_t generation = 0;  // the archive's, at open
};

}  // namespace Psx2
