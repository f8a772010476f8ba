// A host file rewritten so that a crash cannot leave it half written: the
// writes go to a copy beside it (".~NAME.XXXXXX.tmp"), which is flushed to disk
// and renamed over the file when it is committed. After a crash the old file or
// the new one is there, never an empty or partial one, and a write that fails
// (a full disk) leaves the old one. A copy is locked while its writer lives;
// the copies that killed writers left are removed by the next open.
#pragma once

#include "console/iop/HostPath.h"

namespace iop {

class FileReplacement {
 public:
  FileReplacement() = default;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Opens the copy for reading and writing, positioned at its start; it begins
  // with the file's bytes when `keep` is set and the file exists, else empty.
  // Copies of the same file that no living writer holds are removed first.
  // The descriptor, or -1 with errno set (nothing is left behind then).
  int open(const char* path, bool keep);
  // Writes to the copy at its position: the bytes written. A write that fails
  // or falls short spoils the copy: it is then never committed.
  int write(const void* bytes, int count);
  // Flushes and closes the copy and renames it over the file. False when a step
  // or an earlier write failed: the file is then unchanged and the copy removed.
  bool commit();
  // Closes and removes the copy; the file is unchanged.
  void abandon();

  bool active() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Whether a directory entry's name is such a copy (listings leave them out),
  // of any file or, given `of`, of the file of that name.
  static bool isCopyName(const char* name, const char* of = nullptr);

 private:
  int fd_ = -1;
  bool spoiled_ = false;
  char path_[kHostPathSize] = {};
  char copy_[kHostPathSize] = {};
};

}  // namespace iop
