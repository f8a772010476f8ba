// The platform's file calls for the "host0:" and "cdrom0:" devices, and the
// disc library's search.
//
// "host0:" names a file below the data root, "cdrom0:" one on the disc image
// (read only). Descriptors are small integers 3 to 31 of the stand-in's own
// table; failures are negative. A "host0:" file opened for writing with
// truncation is written through a copy beside it that its close renames over
// it: a process killed midway leaves the old file whole, a write that falls
// short (a full disk) makes the close fail and keeps the old file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace iop {

// Open mode bits.
constexpr int kOpenRead = 0x0001;
constexpr int kOpenWrite = 0x0002;
constexpr int kOpenReadWrite = 0x0003;
constexpr int kOpenAppend = 0x0100;
constexpr int kOpenCreate = 0x0200;
constexpr int kOpenTruncate = 0x0400;
constexpr int kOpenExclusive = 0x0800;

// Seek origins.
constexpr int kSeekSet = 0;
constexpr int kSeekCur = 1;
constexpr int kSeekEnd = 2;

// Error results.
constexpr int kErrNotFound = -2;
constexpr int kErrIo = -5;
constexpr int kErrBadDescriptor = -9;
constexpr int kErrAccess = -13;
constexpr int kErrExists = -17;
constexpr int kErrInvalid = -22;
constexpr int kErrTooMany = -24;
constexpr int kErrNoDevice = -19;

constexpr int kMaxPlatformFiles = 32;

// The disc image's layout: 2048-byte sectors, files in sorted name order
// (directories in place), the first at sector 24, what a disc's volume
// descriptors and tables leave free.
constexpr uint32_t kDiscSectorSize = 2048;
constexpr uint32_t kDiscFirstSector = 24;

// The name below the disc root ("MUSIC/A.WAV") of the file whose data start
// at `sector`: the reverse of the disc search. False when none does.
bool discFileAtSector(uint32_t sector, char* out, std::size_t size);

// Open platform descriptors (tests).
int openPlatformFiles();

}  // namespace iop

int sceOpen(const char* name, int mode);
// Closes a platform file descriptor; -1 when it is not open.
int sceClose(int fd);
int sceRead(int fd, void* buffer, int count);
int sceWrite(int fd, const void* buffer, int count);
// Returns the new position, or a negative error.
int sceLseek(int fd, int offset, int whence);

// A file found on the disc: its first sector and its size in bytes.
struct sceCdlFILE {
  uint32_t lsn;
  uint32_t size;
  char name[16];
  uint8_t date[8];
};

// The disc library's start; returns 1.
int sceCdInit(int mode);
// The media type of the disc; returns 1.
int sceCdMmode(int media);
// Searches a disc name ("\DATA\X.QZ;1"); 1 when found (file filled), 0 when not.
// Sectors are those of a disc laid out in sorted name order, 2048 bytes each.
int sceCdSearchFile(sceCdlFILE* file, const char* name);
