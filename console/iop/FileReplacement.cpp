/*
 * Rewrites a file through a locked temporary copy in the same directory, so that one rename can
 * put it in place. Opening makes the copy, writes fill it, and committing flushes it, renames it
 * and then syncs the directory; abandoning is the way out of a failed step. The flock held from
 * creation to close tells a living writer's copy from a leftover one, and the sweep at each open
 * relies on it.
 */
#include "console/iop/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/ee/HostFile.h"

namespace iop {

namespace {

constexpr char kCopyPrefix[] = ".~";
constexpr char kCopySuffix[] = ".tmp";
constexpr std::size_t kPrefixLength = sizeof kCopyPrefix - 1;
constexpr std::size_t kSuffixLength = sizeof kCopySuffix - 1;
constexpr std::size_t kUniqueLength = 7;  // ".XXXXXX"

// Writes all of `n` bytes; false when a write fails or writes nothing.
bool writeAll(int fd, const char* bytes, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    ssize_t w = ::write(fd, bytes + done, n - done);
    // A signal can interrupt the call before a byte has moved; the same range is tried again.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool copyBytes(int from, int to) {
  char block[65536];
  for (;;) {
    ssize_t n = read(from, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(to, block, static_cast<std::size_t>(n))) return false;
  }
}

// The directory part of `path` ("." when it has none) and its last piece.
void split(const char* path, char (&dir)[kHostPathSize], const char** base) {
  const char* slash = std::strrchr(path, '/');
  *base = slash ? slash + 1 : path;
  if (!slash) {
    std::strcpy(dir, ".");
    return;
  }
  // A slash at index 0 is the root itself and is kept: "/a" gives "/", while "/x/a" gives "/x".
  std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  // Needs a path shorter than kHostPathSize; open refuses longer ones before either caller gets
  // here.
  std::memcpy(dir, path, n);
  dir[n] = 0;
}

// A rename is only lasting once the directory that holds it is on disk.
void syncDirectory(const char* path) {
  char dir[kHostPathSize];
  const char* base;
  split(path, dir, &base);
  int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Removes the copies of `path` whose writers are gone: a living writer holds
// its copy's lock.
void removeStaleCopies(const char* path) {
  char dir[kHostPathSize];
  const char* base;
  split(path, dir, &base);
  DIR* d = opendir(dir);
  if (!d) return;
  int dirFd = dirfd(d);
  while (dirent* e = readdir(d)) {
    if (!FileReplacement::isCopyName(e->d_name, base)) continue;
    // O_NONBLOCK keeps a FIFO of such a name from blocking the open, and O_NOFOLLOW refuses a
    // symbolic link.
    int fd = openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // LOCK_NB makes a held lock fail at once instead of waiting for its writer to finish.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dirFd, e->d_name, 0);
    close(fd);
  }
  closedir(d);
}

}  // namespace

int FileReplacement::open(const char* path, bool keep) {
  // One object holds one copy at a time; a copy still open here is dropped without being
  // committed.
  abandon();
  const char* slash = std::strrchr(path, '/');
  // Counts the slash too: "a/b.sav" gives 2 and the copy "a/.~b.sav.XXXXXX.tmp". Staying in the
  // same directory keeps the later rename within one file system.
  std::size_t dirLength = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
  int n = std::snprintf(copy_, sizeof copy_, "%.*s%s%s.XXXXXX%s", static_cast<int>(dirLength), path, kCopyPrefix,
                        path + dirLength, kCopySuffix);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof copy_ || std::strlen(path) >= sizeof path_) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strcpy(path_, path);
  removeStaleCopies(path);
  // mkostemps overwrites the X's in place, so each attempt starts again from this pattern.
  char pattern[kHostPathSize];
  std::strcpy(pattern, copy_);
  int fd = -1;
  // The copy is locked as soon as it is made; one that another open found
  // unlocked in the moment between and removed is made again.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    std::strcpy(copy_, pattern);
    fd = mkostemps(copy_, static_cast<int>(kSuffixLength), O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat made;
    // flock waits while a sweep holds the lock; a link count of 0 afterwards shows that the sweep
    // has removed the name.
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &made) != 0 || made.st_nlink == 0) {
      close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    errno = EAGAIN;
    return -1;
  }
  struct stat st;
  bool exists = stat(path, &st) == 0 && S_ISREG(st.st_mode);
  mode_t mask = umask(0);
  umask(mask);
  // mkostemps creates with mode 0600. An existing file's permission bits are carried over; a new
  // one gets what a plain create would give, 0644 under a umask of 022.
  bool ok = fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask) == 0;
  if (ok && keep && exists) {
    int old = ee::openRegularFile(path, O_RDONLY);
    ok = old >= 0 && copyBytes(old, fd) && lseek(fd, 0, SEEK_SET) == 0;
    if (old >= 0) close(old);
  }
  if (!ok) {
    // close and unlink may change errno, so the cause of the failure is saved across them.
    int e = errno;
    close(fd);
    unlink(copy_);
    errno = e;
    return -1;
  }
  fd_ = fd;
  spoiled_ = false;
  return fd;
}

int FileReplacement::write(const void* bytes, int count) {
  if (fd_ < 0 || count < 0) {
    errno = EBADF;
    return -1;
  }
  int total = 0;
  while (total < count) {
    ssize_t n = ::write(fd_, static_cast<const char*>(bytes) + total, static_cast<size_t>(count - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno of its own.
      if (n == 0) errno = ENOSPC;
      spoiled_ = true;
      break;
    }
    total += static_cast<int>(n);
  }
  return total;
}

bool FileReplacement::commit() {
  if (fd_ < 0) return false;
  if (spoiled_) {
    abandon();
    return false;
  }
  // The bytes must be on disk before the rename, or a crash could leave the file's name on data
  // never written.
  bool ok = fsync(fd_) == 0;
  // Renamed while still open and locked, so that no other open takes it for
  // a killed writer's.
  if (ok && rename(copy_, path_) == 0) {
    close(fd_);
    fd_ = -1;
    syncDirectory(path_);
    return true;
  }
  abandon();
  return false;
}

void FileReplacement::abandon() {
  if (fd_ < 0) return;
  unlink(copy_);
  close(fd_);
  fd_ = -1;
  spoiled_ = false;
}

bool FileReplacement::isCopyName(const char* name, const char* of) {
  std::size_t n = std::strlen(name);
  // The fixed parts take 2 + 7 + 4 = 13 characters, and a longer name is required, so the index
  // arithmetic cannot drop below zero.
  if (n <= kPrefixLength + kUniqueLength + kSuffixLength || std::strncmp(name, kCopyPrefix, kPrefixLength) != 0 ||
      std::strcmp(name + n - kSuffixLength, kCopySuffix) != 0 || name[n - kSuffixLength - kUniqueLength] != '.')
    return false;
  // ".~a.sav.k3Xq9Z.tmp" has 18 characters, which leaves 5 for "a.sav". The length is compared as
  // well, so that "a.sav2" does not match.
  std::size_t base = n - kPrefixLength - kUniqueLength - kSuffixLength;
  return !of || (std::strlen(of) == base && std::strncmp(name + kPrefixLength, of, base) == 0);
}

}  // namespace iop
