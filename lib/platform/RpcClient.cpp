/*
 * Binds to a server on the I/O processor by retrying the request, then passes remote calls to it
 * through the SIF RPC library. A call made before a successful bind fails without reaching the
 * library.
 */
#include "lib/platform/RpcClient.h"

#include <cstring>

#include "console/ee/Console.h"
#include "lib/platform/Iop.h"

namespace IOP {

int32_t RpcClient::replyWord_ = 0;

RpcClient::RpcClient() : bound_(0), lastFailed_(0), client_{} { initIopServices(); }

int32_t RpcClient::bind(uint32_t serverId, uint32_t mode) {
  if (bound_) return 0;
  initIopServices();
  for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
    if (sceSifBindRpc(&client_, serverId, mode) < 0) {
      ee::consolePrintf("Cannot bind RPC\n");
      return -1;
    }
    idleWait(10001);
    // A non-negative return only means the request was accepted; `server` becomes non-null once
    // the server has answered.
    if (client_.server) {
      bound_ = 1;
      return 0;
    }
  }
  ee::consolePrintf("Cannot bind RPC: server 0x%x does not answer\n", serverId);
  return -1;
}

int32_t RpcClient::call(uint32_t function, const void* send, uint32_t sendSize) {
  replyWord_ = 0;
  if (call(function, send, sendSize, &replyWord_, sizeof replyWord_) < 0) return -1;
  return replyWord_;
}

int32_t RpcClient::call(uint32_t function, const void* send, uint32_t sendSize, void* receive,
                        uint32_t receiveSize) {
  // Marked failed up front, so both early returns leave the flag set.
  lastFailed_ = 1;
  // Larger sizes would turn negative in the int casts below.
  if (!bound_ || sendSize > 0x7FFFFFFF || receiveSize > 0x7FFFFFFF) return -1;
  if (sceSifCallRpc(&client_, function, 0, send, static_cast<int>(sendSize), receive, static_cast<int>(receiveSize),
                    nullptr, nullptr) < 0)
    return -1;
  lastFailed_ = 0;
  return 0;
}

}  // namespace IOP
