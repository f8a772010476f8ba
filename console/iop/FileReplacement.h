// A host file rewritten so that a crash cannot leave it half written: the
// writes go to a copy beside it, which is flushed to disk and renamed over the
// file when it is committed. After a crash the old file or the new one is
// there, never an empty or partial one.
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
  // The descriptor, or -1 with errno set (nothing is left behind then).
  int open(const char* path, bool keep);
  // Flushes and closes the copy and renames it over the file. False when a step
  // fails: the file is then unchanged and the copy removed.
  bool commit();
  // Closes and removes the copy; the file is unchanged.
  void abandon();

  bool active() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Whether a directory entry's name is such a copy (listings leave them out).
  static bool isCopyName(const char* name);

 private:
  int fd_ = -1;
  char path_[kHostPathSize] = {};
  char copy_[kHostPathSize] = {};
};

}  // namespace iop
