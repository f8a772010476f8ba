// Files on a memory card ("mem0$NAME", "mem1$NAME"), kept in the memory-card
// directory of the card, through the memory-card library.
#pragma once

#include "lib/platform/IO.h"

namespace Psx2 {

class MemCardIO : public IO {
 public:
  static constexpr int32_t kObjects = 2;
  static MemCardIO* getNew();
  static void closeAll();

  int32_t open(const char* name, int32_t mode) override;
  int32_t close() override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t write(const void* buffer, int32_t count) override;
  int32_t eof() override;
  // Whence 2 counts back from the end. Returns the new position.
  int32_t lseek(int32_t offset, int32_t whence) override;
  int32_t tell() override;

  // Deletes a card file: 0, or -1.
  static int32_t removeFile(const char* name);
  // A card file's size; 0 when it is not there or the card fails its test,
  // -1 for a bad port.
  static int32_t fileSize(const char* name);

  int32_t cardDescriptor = -1;
  int32_t position = 0;
  int32_t size = 0;
  int32_t port = 0;
};

}  // namespace Psx2
