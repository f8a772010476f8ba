/*
 * Serves the sce file and disc calls from files on the host. sceOpen checks the name and mode and
 * fills a slot of a fixed table; the slot's index is the descriptor that the read, write, seek and
 * close calls look up again. A file opened for writing with truncation also uses the replacement
 * at the same index, which takes its writes and finishes them at close. Disc sectors are not
 * stored: both lookups walk the disc tree afresh and count sectors in the same order, so a sector
 * found by name leads back to the same file.
 */
#include "console/iop/FileCalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/ee/HostFile.h"
#include "console/iop/FileReplacement.h"
#include "console/iop/HostPath.h"

namespace {

// The two flags keep the access asked for at open, so that sceRead and sceWrite can refuse before
// they reach the host.
struct PlatformFile {
  int hostFd;  // -1 when the slot is free
  bool writable;
  bool readable;
};

// Descriptors 0 to 2 are never handed out, so their slots stay free.
constexpr int kFirstDescriptor = 3;

PlatformFile* files() {
  static PlatformFile table[iop::kMaxPlatformFiles];
  static bool ready = false;
  // A zeroed slot would look open on host descriptor 0, so the table is set to -1 before its first
  // use.
  if (!ready) {
    for (PlatformFile& f : table) f = {-1, false, false};
    ready = true;
  }
  return table;
}

// A file written anew (opened for writing with truncation) is written through
// a copy that its close renames over it: a writer killed midway leaves the
// old file, one that runs out of room keeps it and its close fails.
iop::FileReplacement* replacements() {
  static iop::FileReplacement table[iop::kMaxPlatformFiles];
  return table;
}

// Null for a descriptor out of range or a free slot; callers must test it before they index
// replacements() with the same number.
PlatformFile* fileOf(int fd) {
  if (fd < kFirstDescriptor || fd >= iop::kMaxPlatformFiles) return nullptr;
  PlatformFile* f = &files()[fd];
  return f->hostFd >= 0 ? f : nullptr;
}

// Takes the errno of the host call that just failed, so it must be read before another call can
// change it. Errors without a case become kErrIo.
int errorOf(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return iop::kErrNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO:  // not a regular file
      return iop::kErrAccess;
    case EEXIST:
      return iop::kErrExists;
    case EMFILE:
    case ENFILE:
      return iop::kErrTooMany;
    default:
      return iop::kErrIo;
  }
}

}  // namespace

namespace iop {

int openPlatformFiles() {
  int n = 0;
  for (int fd = 0; fd < kMaxPlatformFiles; ++fd) n += files()[fd].hostFd >= 0;
  return n;
}

}  // namespace iop

// The checks run from the name to the mode to the slot, so a name without a known device prefix
// gives kErrNoDevice whatever the mode is.
int sceOpen(const char* name, int mode) {
  char host[iop::kHostPathSize];
  bool disc = false;
  if (!name) return iop::kErrInvalid;
  if (std::strncmp(name, "host0:", 6) != 0 && std::strncmp(name, "cdrom0:", 7) != 0) return iop::kErrNoDevice;
  if (!iop::devicePath(name, host, sizeof host, &disc)) return iop::kErrAccess;
  // The low two bits are the access: 1 reads, 2 writes, 3 does both, and 0 is refused.
  int access = mode & 3;
  if (access == 0) return iop::kErrInvalid;
  if (disc && (access & iop::kOpenWrite)) return iop::kErrAccess;
  int slot = -1;
  // Takes the lowest free slot, so a closed descriptor is the first to be reused if none below it
  // is free.
  for (int fd = kFirstDescriptor; fd < iop::kMaxPlatformFiles; ++fd)
    if (files()[fd].hostFd < 0) {
      slot = fd;
      break;
    }
  if (slot < 0) return iop::kErrTooMany;
  // The target itself is not opened on this path, so the exclusive, regular-file and create rules
  // are checked by hand. lstat does not follow a link, so a link in the target's place is refused
  // as not regular.
  if ((access & iop::kOpenWrite) && (mode & iop::kOpenTruncate)) {
    struct stat st;
    const bool exists = lstat(host, &st) == 0;
    if (exists && (mode & iop::kOpenExclusive)) return iop::kErrExists;
    if (exists && !S_ISREG(st.st_mode)) return iop::kErrAccess;
    if (!exists && !(mode & iop::kOpenCreate)) return iop::kErrNotFound;
    int hostFd = replacements()[slot].open(host, false);
    if (hostFd < 0) return errorOf(errno);
    // Access is 2 or 3 here, so only 3 makes the file readable.
    files()[slot] = {hostFd, true, access != iop::kOpenWrite};
    return slot;
  }
  int flags = access == 1 ? O_RDONLY : access == 2 ? O_WRONLY : O_RDWR;
  if (mode & iop::kOpenAppend) flags |= O_APPEND;
  if (mode & iop::kOpenCreate) flags |= O_CREAT;
  if (mode & iop::kOpenTruncate) flags |= O_TRUNC;
  if (mode & iop::kOpenExclusive) flags |= O_EXCL;
  int hostFd = ee::openRegularFile(host, flags);
  if (hostFd < 0) return errorOf(errno);
  files()[slot] = {hostFd, (access & iop::kOpenWrite) != 0, (access & iop::kOpenRead) != 0};
  return slot;
}

int sceClose(int fd) {
  PlatformFile* f = fileOf(fd);
  if (!f) return -1;
  iop::FileReplacement& replacement = replacements()[fd];
  // An active replacement finishes through commit, without a close of the host descriptor here.
  // The slot is freed even when this fails, so a failed close cannot be tried again.
  const bool closed = replacement.active() ? replacement.commit() : close(f->hostFd) == 0;
  *f = {-1, false, false};
  return closed ? 0 : iop::kErrIo;
}

int sceRead(int fd, void* buffer, int count) {
  PlatformFile* f = fileOf(fd);
  if (!f) return iop::kErrBadDescriptor;
  if (!f->readable) return iop::kErrAccess;
  if (count < 0 || (count > 0 && !buffer)) return iop::kErrInvalid;
  int total = 0;
  // The host may return fewer bytes than asked, so the loop goes on until the count is met or the
  // file ends. If 60 of 100 bytes are in and the next read fails, the caller gets 60 and not the
  // error.
  while (total < count) {
    ssize_t n = read(f->hostFd, static_cast<char*>(buffer) + total, static_cast<size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return total > 0 ? total : errorOf(errno);
    }
    // The end of the file gives a short count, or 0 when nothing was left.
    if (n == 0) break;
    total += static_cast<int>(n);
  }
  return total;
}

int sceWrite(int fd, const void* buffer, int count) {
  PlatformFile* f = fileOf(fd);
  if (!f) return iop::kErrBadDescriptor;
  if (!f->writable) return iop::kErrAccess;
  if (count < 0 || (count > 0 && !buffer)) return iop::kErrInvalid;
  // A copy's short write spoils it: its close then keeps the old file.
  if (iop::FileReplacement& replacement = replacements()[fd]; replacement.active()) {
    const int written = replacement.write(buffer, count);
    // A write of 0 bytes succeeds with what the replacement returned; for a larger count, 0 or
    // less is turned into an error.
    return written > 0 || count == 0 ? written : errorOf(errno);
  }
  int total = 0;
  while (total < count) {
    ssize_t n = write(f->hostFd, static_cast<const char*>(buffer) + total, static_cast<size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return total > 0 ? total : errorOf(errno);
    }
    total += static_cast<int>(n);
  }
  return total;
}

int sceLseek(int fd, int offset, int whence) {
  PlatformFile* f = fileOf(fd);
  if (!f) return iop::kErrBadDescriptor;
  // An unknown whence becomes -1, which the next check refuses.
  int how = whence == iop::kSeekSet ? SEEK_SET : whence == iop::kSeekCur ? SEEK_CUR : whence == iop::kSeekEnd ? SEEK_END : -1;
  if (how < 0) return iop::kErrInvalid;
  off_t at = lseek(f->hostFd, offset, how);
  if (at < 0) return iop::kErrInvalid;
  // The position is returned as an int, so larger ones cannot be reported.
  if (at > 0x7FFFFFFF) return iop::kErrIo;
  return static_cast<int>(at);
}

int sceCdInit(int) { return 1; }
int sceCdMmode(int) { return 1; }

namespace {

// Walks the disc tree in sorted order, giving each regular file its sectors
// (links are not part of the image), until `visit` (path, first sector) says so.
template <class Visit>
bool layOut(const char* dir, uint32_t* nextSector, const Visit& visit, int depth) {
  // Directories nested deeper than this add no files and take no sectors.
  if (depth > 32) return false;
  struct dirent** entries = nullptr;
  // Sorting makes the sectors repeatable: scandir alone would give the host directory's own order.
  int n = scandir(dir, &entries, nullptr, alphasort);
  if (n < 0) return false;
  bool found = false;
  for (int i = 0; i < n; ++i) {
    const char* name = entries[i]->d_name;
    // After a match the loop runs on only to free the remaining entries.
    if (!found && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
      char path[iop::kHostPathSize];
      int len = std::snprintf(path, sizeof path, "%s/%s", dir, name);
      struct stat st;
      if (len > 0 && static_cast<size_t>(len) < sizeof path && lstat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
          found = layOut(path, nextSector, visit, depth + 1);
        } else if (S_ISREG(st.st_mode)) {
          // The visitor gets the sector before it is advanced. Sizes round up, so one byte more
          // than a full sector takes two, and an empty file takes none and shares its first sector
          // with the next file.
          found = visit(path, *nextSector, st.st_size);
          *nextSector += static_cast<uint32_t>((st.st_size + iop::kDiscSectorSize - 1) / iop::kDiscSectorSize);
        }
      }
    }
    std::free(entries[i]);
  }
  std::free(entries);
  return found;
}

template <class Visit>
bool layOutDisc(const char* rootReal, const Visit& visit) {
  uint32_t next = iop::kDiscFirstSector;
  return layOut(rootReal, &next, visit, 0);
}

}  // namespace

namespace iop {

// Matches only the first sector of a file; one in the middle finds nothing. The path written to
// out is relative to the disc root.
bool discFileAtSector(uint32_t sector, char* out, std::size_t size) {
  char root[kHostPathSize], rootReal[PATH_MAX];
  if (!discRoot(root, sizeof root) || !realpath(root, rootReal)) return false;
  std::size_t rootLength = std::strlen(rootReal);
  return layOutDisc(rootReal, [&](const char* path, uint32_t first, off_t bytes) {
    // An empty file has the same first sector as the file after it, so it is passed over.
    if (first != sector || bytes == 0) return false;
    // The walked paths begin with rootReal and a slash, which this skips.
    const char* below = path + rootLength + 1;
    if (std::strlen(below) + 1 > size) return false;
    std::strcpy(out, below);
    return true;
  });
}

}  // namespace iop

// Returns 1 with the record filled, or 0 with the record untouched.
int sceCdSearchFile(sceCdlFILE* file, const char* name) {
  if (!file || !name) return 0;
  char root[iop::kHostPathSize], host[iop::kHostPathSize], rootReal[PATH_MAX];
  if (!iop::discRoot(root, sizeof root) || !iop::confinePath(root, name, iop::NameStyle::Disc, host, sizeof host))
    return 0;
  struct stat st;
  // The record's size field has 32 bits, so larger files are refused.
  if (stat(host, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0xFFFFFFFFll) return 0;
  if (!realpath(root, rootReal)) return 0;
  uint32_t lsn = 0;
  layOutDisc(rootReal, [&](const char* path, uint32_t first, off_t) {
    // The paths are compared as text, so host matches only when it is spelled from the real root
    // as the walk spells it.
    if (std::strcmp(path, host) != 0) return false;
    lsn = first;
    return true;
  });
  std::memset(file, 0, sizeof *file);
  file->lsn = lsn;
  file->size = static_cast<uint32_t>(st.st_size);
  const char* base = std::strrchr(host, '/');
  base = base ? base + 1 : host;
  // The disc's 8.3 name with its version, cut to the record's room.
  std::size_t n = std::strlen(base);
  // Keeps three bytes for ";1" and its terminator, which the last copy brings along.
  if (n > sizeof file->name - 3) n = sizeof file->name - 3;
  std::memcpy(file->name, base, n);
  std::memcpy(file->name + n, ";1", 3);
  return 1;
}
