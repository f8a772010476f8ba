/*
 * Answers numbered file requests from a remote caller, using a small table of host descriptors.
 * The caller sees slot numbers, not host descriptors. A slot open for reading has only its
 * descriptor, while one open for writing shares its index with an active FileReplacement that owns
 * the descriptor, so a close has to go through the owner. Most outcomes travel as a result word in
 * the reply, and the handler's own return value is the reply's size.
 */
#include "console/iop/FileService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/ee/HostFile.h"
#include "console/iop/FileReplacement.h"
#include "console/iop/HostPath.h"
#include "console/iop/Sif.h"

namespace iop {

namespace {

// Host descriptors by slot number; -1 marks a free slot.
int serviceFds[kMaxServiceFiles];
// A file opened for writing is written through a copy that replaces it at the close.
FileReplacement replacements[kMaxServiceFiles];
bool serviceReady = false;

// Static storage starts as 0, which would read as an open descriptor, so the table is filled with
// -1 on first use. Each entry point calls this, so none depends on another having run.
void prepare() {
  if (serviceReady) return;
  for (int& fd : serviceFds) fd = -1;
  serviceReady = true;
}

// Copied with memcpy, as the request need not be aligned. The index counts words, and the caller
// must have checked that the word lies inside the request.
int32_t word(const void* data, uint32_t index) {
  int32_t w;
  std::memcpy(&w, static_cast<const char*>(data) + 4 * index, 4);
  return w;
}

// Returns the reply's size, so that a handler can store its result and return in one step.
uint32_t putWord(void* reply, int32_t value) {
  std::memcpy(reply, &value, 4);
  return 4;
}

// The zero-terminated name at `offset` of the request; null when it is missing,
// not terminated inside the request, or empty.
const char* nameOf(const void* send, uint32_t sendSize, uint32_t offset) {
  // Tested first so that the subtraction below cannot wrap.
  if (sendSize <= offset) return nullptr;
  const char* name = static_cast<const char*>(send) + offset;
  const void* end = std::memchr(name, 0, sendSize - offset);
  if (!end || end == name) return nullptr;
  return name;
}

// Creates the "iop" state directory when it is missing, since confinePath needs a root that
// exists.
bool hostFile(const char* name, char* out, std::size_t size) {
  char dir[kHostPathSize];
  return stateDirectory("iop", dir, sizeof dir) && confinePath(dir, name, NameStyle::Host, out, size);
}

// Gives the table entry instead of its value: a close can then clear it, and its distance from the
// table's start is the slot number that selects the replacement.
int* fdOf(const void* send, uint32_t sendSize) {
  if (sendSize < 4) return nullptr;
  int32_t d = word(send, 0);
  if (d < 0 || d >= kMaxServiceFiles || serviceFds[d] < 0) return nullptr;
  return &serviceFds[d];
}

int32_t handle(void*, uint32_t function, const void* send, uint32_t sendSize, void* reply, uint32_t capacity) {
  prepare();
  // Checked once for all functions: the largest reply is a result word and a full chunk, 4 + 1016
  // = 1020 bytes. This -1 is returned without any reply being written.
  if (capacity < 4 + kFileChunk) return -1;
  switch (function) {
    case 1:  // reset
      resetFileService();
      return static_cast<int32_t>(putWord(reply, 0));
    // Both notices are only acknowledged; open files stay open.
    case 9:  // shutdown notice
    case 10:  // start-up notice
      return static_cast<int32_t>(putWord(reply, 0));
    case 2: {  // open
      const char* name = nameOf(send, sendSize, 4);
      char path[kHostPathSize];
      if (sendSize < 5 || !name || !hostFile(name, path, sizeof path)) return static_cast<int32_t>(putWord(reply, -1));
      // The slot is chosen before the file is opened, because its index decides which replacement
      // is used and a full table then leaves nothing to undo.
      int slot = -1;
      for (int i = 0; i < kMaxServiceFiles; ++i)
        if (serviceFds[i] < 0) {
          slot = i;
          break;
        }
      if (slot < 0) return static_cast<int32_t>(putWord(reply, -1));
      struct stat st;
      int fd;
      // Any mode word but 1 means writing, from an empty copy; readers of the name still get the
      // old file until the close.
      if (word(send, 0) == 1) {
        fd = ee::openRegularFile(path, O_RDONLY);
      } else {
        // Written anew: what stands under the name must be a file, or nothing.
        bool other = lstat(path, &st) == 0 && !S_ISREG(st.st_mode);
        fd = other ? -1 : replacements[slot].open(path, false);
      }
      if (fd < 0) return static_cast<int32_t>(putWord(reply, -1));
      serviceFds[slot] = fd;
      return static_cast<int32_t>(putWord(reply, slot));
    }
    case 3: {  // close
      int* fd = fdOf(send, sendSize);
      if (!fd) return static_cast<int32_t>(putWord(reply, -1));
      FileReplacement& replacement = replacements[fd - serviceFds];
      bool stored = true;
      if (replacement.active())
        stored = replacement.commit();
      else
        close(*fd);
      *fd = -1;
      // The slot is free again even when the commit failed; the -1 tells the caller that the old
      // contents still stand.
      return static_cast<int32_t>(putWord(reply, stored ? 0 : -1));
    }
    case 4: {  // read
      int* fd = fdOf(send, sendSize);
      if (!fd || sendSize < 8) return static_cast<int32_t>(putWord(reply, -1));
      int32_t count = word(send, 1);
      if (count < 0) return static_cast<int32_t>(putWord(reply, -1));
      // A request for 2000 bytes gets at most 1016, and the caller has to ask again for the rest.
      if (count > static_cast<int32_t>(kFileChunk)) count = kFileChunk;
      char* data = static_cast<char*>(reply) + 4;
      int32_t total = 0;
      while (total < count) {
        ssize_t n = read(*fd, data + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += static_cast<int32_t>(n);
      }
      putWord(reply, total);
      // Only the bytes actually read are sent: 10 bytes make a reply of 14.
      return 4 + total;
    }
    case 5: {  // write
      int* fd = fdOf(send, sendSize);
      if (!fd || sendSize < 8) return static_cast<int32_t>(putWord(reply, -1));
      int32_t count = word(send, 1);
      // The count may not exceed the bytes that came with it: a request of 108 bytes carries at
      // most 100. sendSize is at least 8 here, so the subtraction cannot wrap.
      if (count < 0 || count > static_cast<int32_t>(kFileChunk) || static_cast<uint32_t>(count) > sendSize - 8)
        return static_cast<int32_t>(putWord(reply, -1));
      // Only a file opened for writing has a copy to write to.
      FileReplacement& replacement = replacements[fd - serviceFds];
      // A short count is passed on as it is, but it has spoiled the copy, so the later close
      // answers -1.
      int32_t total = replacement.active() ? replacement.write(static_cast<const char*>(send) + 8, count) : -1;
      return static_cast<int32_t>(putWord(reply, total < 0 ? -1 : total));
    }
    case 6:  // seek
    case 7:  // tell
    case 8: {  // end of file
      int* fd = fdOf(send, sendSize);
      if (!fd) return static_cast<int32_t>(putWord(reply, -1));
      if (function == 6) {
        if (sendSize < 12) return static_cast<int32_t>(putWord(reply, -1));
        int32_t whence = word(send, 2);
        int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
        // An unknown whence never reaches lseek, so the position stays where it was.
        off_t at = how < 0 ? -1 : lseek(*fd, word(send, 1), how);
        return static_cast<int32_t>(putWord(reply, at < 0 || at > 0x7FFFFFFF ? -1 : static_cast<int32_t>(at)));
      }
      off_t at = lseek(*fd, 0, SEEK_CUR);
      if (function == 7) return static_cast<int32_t>(putWord(reply, static_cast<int32_t>(at)));
      struct stat st;
      if (fstat(*fd, &st) != 0) return static_cast<int32_t>(putWord(reply, -1));
      // For a file being written this is the size of its copy so far. An empty file is at its end
      // at once.
      return static_cast<int32_t>(putWord(reply, at >= st.st_size ? 1 : 0));
    }
    case 11:  // remove
    case 12: {  // size
      const char* name = nameOf(send, sendSize, 0);
      char path[kHostPathSize];
      // A failed size request answers 0, not -1, so a missing file and an empty one look the same
      // to the caller.
      if (!name || !hostFile(name, path, sizeof path)) return static_cast<int32_t>(putWord(reply, function == 11 ? -1 : 0));
      struct stat st;
      // lstat does not follow links, so a symbolic link is neither removed nor measured.
      bool regular = lstat(path, &st) == 0 && S_ISREG(st.st_mode);
      if (function == 11) return static_cast<int32_t>(putWord(reply, regular && unlink(path) == 0 ? 0 : -1));
      return static_cast<int32_t>(putWord(reply, regular && st.st_size <= 0x7FFFFFFF ? static_cast<int32_t>(st.st_size) : 0));
    }
    default:
      return -1;
  }
}

}  // namespace

int32_t startFileService(int32_t, const char*) {
  prepare();
  registerRpcServer(kFileServer, handle, nullptr);
  return 0;
}

void resetFileService() {
  prepare();
  // abandon closes the descriptor that serviceFds repeats; the else keeps it from being closed
  // twice.
  for (int i = 0; i < kMaxServiceFiles; ++i) {
    // A file left open for writing keeps what it held before.
    if (replacements[i].active())
      replacements[i].abandon();
    else if (serviceFds[i] >= 0)
      close(serviceFds[i]);
    serviceFds[i] = -1;
  }
}

int openServiceFiles() {
  prepare();
  int n = 0;
  for (int fd : serviceFds) n += fd >= 0;
  return n;
}

}  // namespace iop
