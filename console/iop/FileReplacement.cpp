#include "console/iop/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace iop {

namespace {

constexpr char kCopyPrefix[] = ".~";
constexpr char kCopySuffix[] = ".tmp";

bool copyBytes(int from, int to) {
  char block[65536];
  for (;;) {
    ssize_t n = read(from, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(to, block + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
  }
}

// A rename is only lasting once the directory that holds it is on disk.
void syncDirectory(const char* path) {
  char dir[kHostPathSize];
  std::strcpy(dir, path);
  char* slash = std::strrchr(dir, '/');
  if (!slash) return;
  *(slash == dir ? slash + 1 : slash) = 0;
  int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int FileReplacement::open(const char* path, bool keep) {
  abandon();
  const char* slash = std::strrchr(path, '/');
  std::size_t dirLength = slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
  int n = std::snprintf(copy_, sizeof copy_, "%.*s%s%s.XXXXXX%s", static_cast<int>(dirLength), path, kCopyPrefix,
                        path + dirLength, kCopySuffix);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof copy_ || std::strlen(path) >= sizeof path_) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strcpy(path_, path);
  int fd = mkostemps(copy_, static_cast<int>(sizeof kCopySuffix - 1), O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  bool exists = stat(path, &st) == 0 && S_ISREG(st.st_mode);
  mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask) == 0;
  if (ok && keep && exists) {
    int old = ::open(path, O_RDONLY | O_CLOEXEC);
    ok = old >= 0 && copyBytes(old, fd) && lseek(fd, 0, SEEK_SET) == 0;
    if (old >= 0) close(old);
  }
  if (!ok) {
    int e = errno;
    close(fd);
    unlink(copy_);
    errno = e;
    return -1;
  }
  fd_ = fd;
  return fd;
}

bool FileReplacement::commit() {
  if (fd_ < 0) return false;
  bool ok = fsync(fd_) == 0;
  ok = close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok && rename(copy_, path_) == 0) {
    syncDirectory(path_);
    return true;
  }
  unlink(copy_);
  return false;
}

void FileReplacement::abandon() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  unlink(copy_);
}

bool FileReplacement::isCopyName(const char* name) {
  std::size_t n = std::strlen(name), prefix = sizeof kCopyPrefix - 1, suffix = sizeof kCopySuffix - 1;
  return n > prefix + suffix && std::strncmp(name, kCopyPrefix, prefix) == 0 &&
         std::strcmp(name + n - suffix, kCopySuffix) == 0;
}

}  // namespace iop
