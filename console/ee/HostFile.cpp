#include "console/ee/HostFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ee {

int openRegularFile(const char* path, int flags, int mode) {
  // Without O_NONBLOCK an open of a FIFO waits for its other end.
  int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;  // ENXIO: a FIFO opened for writing that no one reads
  struct stat st;
  int problem = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? ENXIO : 0;
  int status = problem ? 0 : fcntl(fd, F_GETFL);
  if (!problem && (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)) problem = errno;
  if (problem) {
    close(fd);
    errno = problem;
    return -1;
  }
  return fd;
}

const char* regularFileError(int error) {
  if (error == EISDIR) return "is a directory";
  if (error == ENXIO) return "is not a regular file";
  return std::strerror(error);
}

bool readRegularFile(const char* path, void (*append)(void*, const char*, std::size_t), void* out) {
  int fd = openRegularFile(path, O_RDONLY);
  if (fd < 0) return false;
  char block[8192];  // small: this runs on the game's stack
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int e = errno;
      close(fd);
      errno = e;
      return n == 0;
    }
    append(out, block, static_cast<std::size_t>(n));
  }
}

}  // namespace ee
