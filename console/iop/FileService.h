// The I/O processor's file service of "iopfs.irx": small files kept by the
// I/O processor, reached with remote calls on server 0x12347. The stand-in
// keeps them in STATE/iop, so they last from one run to the next as they last
// across the hand-over to another program on the console.
//
// Calls (words 32-bit little-endian; names zero-terminated):
//    1 reset: closes every file        2 open: mode word (1 read, 0 write), name
//    3 close: descriptor               4 read: descriptor, count <= 1016
//    5 write: descriptor, count, bytes 6 seek: descriptor, offset, whence
//    7 tell                            8 end of file
//    9 shutdown notice                10 start-up notice
//   11 remove: name                   12 size: name
// Every reply starts with a result word (-1 for failure); a read reply carries
// the bytes after it, a seek reply the new position.
#pragma once

#include <cstdint>

namespace iop {

constexpr uint32_t kFileServer = 0x12347;
constexpr uint32_t kFileChunk = 1016;
constexpr int kMaxServiceFiles = 8;

// Starts the service (the module's start); registers the server.
int32_t startFileService(int32_t argLength, const char* args);
// Closes every open file and forgets the service's state (reboot, tests).
void resetFileService();
// Open files of the service (tests).
int openServiceFiles();

}  // namespace iop
