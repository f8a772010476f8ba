// Files of the development host ("host0:") and of the disc ("cdrom0:"),
// through the platform's file calls.
#pragma once

#include "lib/platform/IO.h"

namespace Psx2 {

class HostIO : public IO {
 public:
  static constexpr int32_t kObjects = 16;
  // The first object not in use, or null.
  static HostIO* getNew();
  static void closeAll();

  int32_t open(const char* name, int32_t mode) override;
  int32_t close() override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t write(const void* buffer, int32_t count) override;
  int32_t eof() override;
  int32_t lseek(int32_t offset, int32_t whence) override;
  int32_t tell() override;

  int32_t platformDescriptor = -1;
  int32_t size = 0;
};

}  // namespace Psx2
