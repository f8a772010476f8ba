// A client of one I/O-processor server: bind once, then blocking remote calls.
//
//   IOP::RpcClient client;
//   client.bind(0x12346, 0);
//   int32_t reply = client.call(3, &request, sizeof request);
//   if (client.lastCallFailed()) ...
//
// The servers are those of the loaded modules (console/iop/Sif.h).
#pragma once

#include <cstdint>

#include "console/iop/Sif.h"

namespace IOP {

class RpcClient {
 public:
  // Bind attempts before a server that never answers is given up.
  static constexpr int kBindAttempts = 64;

  RpcClient();

  // Binds to the server; does nothing when already bound. Returns 0 when
  // bound; otherwise prints "Cannot bind RPC" and returns -1, the client
  // staying unbound.
  int32_t bind(uint32_t serverId, uint32_t mode = 0);
  bool isBound() const { return bound_ != 0; }

  // A call whose reply is one word: returns that word, or -1 when the call
  // failed (unbound client, a server that refused it); lastCallFailed tells
  // the two apart.
  int32_t call(uint32_t function, const void* send, uint32_t sendSize);
  // A call with a reply of up to receiveSize bytes into `receive`. Returns 0,
  // or -1 when it failed (then nothing was written to `receive`).
  int32_t call(uint32_t function, const void* send, uint32_t sendSize, void* receive, uint32_t receiveSize);

  bool lastCallFailed() const { return lastFailed_ != 0; }

 private:
  int32_t bound_;
  int32_t lastFailed_;
  sceSifClientData client_;
  // Every one-word call receives into this word.
  static int32_t replyWord_;
};

}  // namespace IOP
