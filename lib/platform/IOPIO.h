// Files kept by the I/O processor's file service ("iop$NAME"), reached with
// remote calls on server 0x12347. They survive the hand-over to another
// program.
#pragma once

#include "lib/platform/IO.h"
#include "lib/platform/RpcClient.h"

namespace Psx2 {

class IOPIO : public IO {
 public:
  static constexpr int32_t kObjects = 4;
  static constexpr uint32_t kServer = 0x12347;
  // Bytes of file data in one read or write call.
  static constexpr int32_t kChunk = 1016;
  // The request buffer of the short calls; names longer than it allows fail.
  static constexpr int32_t kShortBufferSize = 256;
  static constexpr int32_t kDataBufferSize = 1024;

  static IOPIO* getNew();
  static void closeAll();

  // Read (mode 1) or write; both at once (mode 3) fails without a call.
  int32_t open(const char* name, int32_t mode) override;
  int32_t close() override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t write(const void* buffer, int32_t count) override;
  int32_t eof() override;
  int32_t lseek(int32_t offset, int32_t whence) override;
  int32_t tell() override;

  static int32_t removeFile(const char* name);
  static int32_t fileSize(const char* name);
  // The calls without a file: 1 reset (which frees every object), 10 start-up
  // notice, 9 shutdown notice. The reply word, or -1.
  static int32_t serviceCall(uint32_t function);
  // The service's client, made and bound on first use (again after a failed bind).
  static IOP::RpcClient* client();
  // Forgets the client, so the next use binds anew (after a reboot).
  static void dropClient();

  int32_t remoteDescriptor = -1;

 private:
  // A short call of one request word (and optional words after it).
  int32_t shortCall(uint32_t function, int32_t words, int32_t w1 = 0, int32_t w2 = 0);
};

}  // namespace Psx2
