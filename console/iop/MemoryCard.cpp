/*
 * Serves memory card requests from one host directory per port. The work is done inside each call,
 * but its outcome is delivered as an asynchronous library would: the request is stored as pending
 * with its result, and sceMcSync hands both out and clears them. Until then further requests are
 * refused with -1, so each accepted request needs its own sceMcSync. Open files sit in a table,
 * and those opened for writing also have an active FileReplacement at the same index. Whether a
 * card is present and formatted comes from a launch option or from setCardState.
 */
#include "console/iop/MemoryCard.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/ee/HostFile.h"
#include "console/ee/LaunchOptions.h"
#include "console/iop/FileReplacement.h"
#include "console/iop/HostPath.h"

namespace {

// sceMcSync reports these numbers to the caller; kNone means that no request is waiting.
enum Command { kNone = 0, kGetInfo = 1, kOpen, kClose, kRead, kWrite, kSeek, kMkdir, kDelete, kGetDir };

// An open card file, with hostFd -1 when the entry is free. The port is kept so that reads and
// writes can check the card again.
struct CardFile {
  int hostFd;
  int port;
};

// A file opened for writing is worked on in a copy that replaces it at the
// close: a crash leaves the card's file as it was.
iop::FileReplacement replacements[iop::kMaxCardFiles];

struct McState {
  bool started = false;
  // Set once setCardState has been called for the port; from then on `state` counts and the launch
  // option is no longer read.
  bool overridden[2] = {false, false};
  iop::CardState state[2] = {iop::CardState::Ready, iop::CardState::Ready};
  bool seen[2] = {false, false};  // the card was looked at since it was inserted
  int pending = kNone;
  int result = 0;
  CardFile files[iop::kMaxCardFiles];
  bool filesReady = false;
};

McState mc;

// Fills the table with -1 on first use, since a descriptor of 0 would pass for an open file. A
// reset clears filesReady, which brings the filling about again.
CardFile* filesTable() {
  if (!mc.filesReady) {
    for (CardFile& f : mc.files) f = {-1, -1};
    mc.filesReady = true;
  }
  return mc.files;
}

// The return value tells only whether the request was taken. The request's own success or failure
// is `result`, which the caller gets from sceMcSync.
int accept(int command, int result) {
  if (!mc.started || mc.pending != kNone) return -1;
  mc.pending = command;
  mc.result = result;
  return 0;
}

bool validPort(int port, int slot) { return (port == 0 || port == 1) && slot == 0; }

// The card's result for requests that need a usable card: 0 when it is ready.
int cardProblem(int port) {
  // A card of the other kind counts as no card here, although sceMcGetInfo tells the two apart.
  switch (iop::cardState(port)) {
    case iop::CardState::Ready:
      return 0;
    case iop::CardState::Unformatted:
      return iop::kMcErrUnformatted;
    default:
      return iop::kMcErrNoCard;
  }
}

// The port indexes `names`, so it must have passed validPort or come from an open file. An empty
// name is refused because confinePath would turn it into the card's own directory.
bool cardPath(int port, const char* name, char* out, std::size_t size) {
  char dir[iop::kHostPathSize];
  const char* names[2] = {"mc0", "mc1"};
  if (!name || !*name) return false;
  return iop::stateDirectory(names[port], dir, sizeof dir) &&
         iop::confinePath(dir, name, iop::NameStyle::Host, out, size);
}

CardFile* fileOf(int fd) {
  if (fd < 0 || fd >= iop::kMaxCardFiles) return nullptr;
  CardFile* f = &filesTable()[fd];
  return f->hostFd >= 0 ? f : nullptr;
}

// ENOTDIR, a file standing where the path needs a directory, also counts as a missing entry.
int errorOf(int e) { return e == ENOENT || e == ENOTDIR ? iop::kMcErrNoEntry : iop::kMcErrInvalid; }

}  // namespace

namespace iop {

void setCardState(int port, CardState state) {
  if (port < 0 || port > 1) return;
  // A different state, or the first override, counts as a newly inserted card; setting the same
  // state again does not.
  if (mc.state[port] != state || !mc.overridden[port]) mc.seen[port] = false;
  mc.overridden[port] = true;
  mc.state[port] = state;
}

CardState cardState(int port) {
  if (port < 0 || port > 1) return CardState::Missing;
  // Without an override the option is read at each call, and a value not listed here means a ready
  // card.
  if (mc.overridden[port]) return mc.state[port];
  std::string option = ee::launchOption(port == 0 ? "card0" : "card1");
  if (option == "missing") return CardState::Missing;
  if (option == "other") return CardState::OtherKind;
  if (option == "unformatted") return CardState::Unformatted;
  return CardState::Ready;
}

void resetMemoryCards() {
  // abandon closes the descriptor that hostFd repeats, so only files opened for reading are closed
  // directly. Uncommitted writes are dropped.
  for (int i = 0; i < kMaxCardFiles; ++i) {
    if (replacements[i].active())
      replacements[i].abandon();
    else if (mc.filesReady && mc.files[i].hostFd >= 0)
      close(mc.files[i].hostFd);
  }
  // Clears `started` and any pending result too, so sceMcInit is needed again.
  mc = McState();
}

}  // namespace iop

int sceMcInit() {
  // Only lets accept take requests; open files and a pending result survive a second call.
  mc.started = true;
  return 0;
}

int sceMcGetInfo(int port, int slot, int* type, int* freeClusters, int* format) {
  if (!validPort(port, slot)) return -1;
  iop::CardState state = iop::cardState(port);
  int kind = 0, formatted = 0, result = iop::kMcErrNoCard;
  switch (state) {
    case iop::CardState::Missing:
      break;
    case iop::CardState::OtherKind:
      kind = iop::kCardOlderKind;
      formatted = 1;
      // The first look at a card reports -1 and later ones 0, which lets a program notice that a
      // card was changed.
      result = mc.seen[port] ? 0 : -1;
      break;
    case iop::CardState::Unformatted:
      kind = iop::kCardConsole;
      // An unformatted card gives this result at each look, whether seen before or not.
      result = iop::kMcErrUnformatted;
      break;
    case iop::CardState::Ready:
      kind = iop::kCardConsole;
      formatted = 1;
      result = mc.seen[port] ? 0 : -1;
      break;
  }
  // `seen` and the outputs change only after the request is accepted, so a refused call does not
  // use up the first look.
  int accepted = accept(kGetInfo, result);
  if (accepted < 0) return accepted;
  if (state != iop::CardState::Missing) mc.seen[port] = true;
  if (type) *type = kind;
  // A fixed figure for a formatted card, not measured on the host.
  if (freeClusters) *freeClusters = formatted ? 8000 : 0;
  if (format) *format = formatted;
  return 0;
}

int sceMcOpen(int port, int slot, const char* name, int mode) {
  if (!validPort(port, slot)) return -1;
  int problem = cardProblem(port);
  if (problem) return accept(kOpen, problem);
  char path[iop::kHostPathSize];
  if (!cardPath(port, name, path, sizeof path)) return accept(kOpen, iop::kMcErrNoEntry);
  int slotIndex = -1;
  for (int i = 0; i < iop::kMaxCardFiles; ++i)
    if (filesTable()[i].hostFd < 0) {
      slotIndex = i;
      break;
    }
  if (slotIndex < 0) return accept(kOpen, iop::kMcErrTooMany);
  struct stat st;
  int fd;
  // The bits match those in FileCalls.h: 2 writes, 0x200 creates, 0x400 truncates. Mode 3 also
  // counts as writing.
  bool writing = (mode & 2) != 0;
  if (writing) {
    // Writes land at their offsets in a copy of the file (emptied only when
    // asked), which replaces it when it is closed.
    bool exists = lstat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
      fd = -1;
      // No system call has failed here, so errno is set by hand for errorOf: EISDIR becomes
      // kMcErrInvalid, and ENOENT below becomes kMcErrNoEntry.
      errno = EISDIR;
    } else if (!exists && !(mode & 0x200)) {
      fd = -1;
      errno = ENOENT;
    } else {
      // Mode 0x602 starts from an empty copy; mode 2 starts from the old bytes and needs the file
      // to exist.
      fd = replacements[slotIndex].open(path, !(mode & 0x400));
    }
  } else {
    fd = ee::openRegularFile(path, O_RDONLY);
  }
  if (fd < 0) return accept(kOpen, errorOf(errno));
  int accepted = accept(kOpen, slotIndex);
  // The file was opened before accept was asked, so a refusal has to undo it. The table entry is
  // not filled yet, and the slot stays free.
  if (accepted < 0) {
    if (writing)
      replacements[slotIndex].abandon();
    else
      close(fd);
    return accepted;
  }
  filesTable()[slotIndex] = {fd, port};
  return 0;
}

int sceMcClose(int fd) {
  CardFile* f = fileOf(fd);
  if (!f) return accept(kClose, iop::kMcErrBadDescriptor);
  // Checked before the file is touched, because a commit cannot be taken back. A refused close
  // leaves the file open, to be closed after sceMcSync.
  if (!mc.started || mc.pending != kNone) return -1;
  iop::FileReplacement& replacement = replacements[f - filesTable()];
  bool stored = true;
  if (replacement.active())
    stored = replacement.commit();
  else
    close(f->hostFd);
  *f = {-1, -1};
  // The descriptor is gone even when the commit failed; kMcErrInvalid then means the card still
  // has the old file.
  return accept(kClose, stored ? 0 : iop::kMcErrInvalid);
}

int sceMcRead(int fd, void* buffer, int size) {
  CardFile* f = fileOf(fd);
  if (!f || size < 0 || (size > 0 && !buffer)) return accept(kRead, iop::kMcErrBadDescriptor);
  // The card's state may have changed since the file was opened.
  if (int problem = cardProblem(f->port)) return accept(kRead, problem);
  // accept would refuse as well, but only after the read had moved the position and filled the
  // buffer.
  if (mc.pending != kNone || !mc.started) return -1;
  int total = 0;
  while (total < size) {
    ssize_t n = read(f->hostFd, static_cast<char*>(buffer) + total, static_cast<size_t>(size - total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += static_cast<int>(n);
  }
  return accept(kRead, total);
}

int sceMcWrite(int fd, const void* buffer, int size) {
  CardFile* f = fileOf(fd);
  if (!f || size < 0 || (size > 0 && !buffer)) return accept(kWrite, iop::kMcErrBadDescriptor);
  if (int problem = cardProblem(f->port)) return accept(kWrite, problem);
  if (mc.pending != kNone || !mc.started) return -1;
  // Only a file opened for writing has a copy to write to.
  iop::FileReplacement& replacement = replacements[f - filesTable()];
  // A short write reports its count, but the copy is then spoiled and sceMcClose gives
  // kMcErrInvalid.
  int total = replacement.active() ? replacement.write(buffer, size) : -1;
  return accept(kWrite, total > 0 ? total : (size == 0 ? 0 : iop::kMcErrInvalid));
}

int sceMcSeek(int fd, int offset, int whence) {
  CardFile* f = fileOf(fd);
  if (!f) return accept(kSeek, iop::kMcErrBadDescriptor);
  int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
  // Keeps lseek from moving the position for a refused request. accept itself answers -1 when one
  // is pending, so kMcErrInvalid is recorded only for a bad whence.
  if (how < 0 || mc.pending != kNone || !mc.started) return accept(kSeek, iop::kMcErrInvalid);
  off_t at = lseek(f->hostFd, offset, how);
  return accept(kSeek, at < 0 || at > 0x7FFFFFFF ? iop::kMcErrInvalid : static_cast<int>(at));
}

int sceMcMkdir(int port, int slot, const char* name) {
  if (!validPort(port, slot)) return -1;
  if (int problem = cardProblem(port)) return accept(kMkdir, problem);
  char path[iop::kHostPathSize];
  if (!cardPath(port, name, path, sizeof path)) return accept(kMkdir, iop::kMcErrNoEntry);
  // A name that already exists gets the same code as a missing parent directory.
  if (mkdir(path, 0777) != 0) return accept(kMkdir, errno == EEXIST ? iop::kMcErrNoEntry : errorOf(errno));
  return accept(kMkdir, 0);
}

int sceMcDelete(int port, int slot, const char* name) {
  if (!validPort(port, slot)) return -1;
  if (int problem = cardProblem(port)) return accept(kDelete, problem);
  char path[iop::kHostPathSize];
  if (!cardPath(port, name, path, sizeof path)) return accept(kDelete, iop::kMcErrNoEntry);
  struct stat st;
  if (lstat(path, &st) != 0) return accept(kDelete, iop::kMcErrNoEntry);
  // rmdir removes only an empty directory; one with entries gives kMcErrInvalid.
  int done = S_ISDIR(st.st_mode) ? rmdir(path) : unlink(path);
  return accept(kDelete, done == 0 ? 0 : iop::kMcErrInvalid);
}

int sceMcGetDir(int port, int slot, const char* name, unsigned, int maxEntries, sceMcTblGetDir* table) {
  if (!validPort(port, slot)) return -1;
  if (int problem = cardProblem(port)) return accept(kGetDir, problem);
  if (!name || maxEntries < 0 || (maxEntries > 0 && !table)) return accept(kGetDir, iop::kMcErrInvalid);
  // The directory part is confined like any name; the last piece is a pattern.
  const char* last = name;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\') last = p + 1;
  std::string dirPart(name, static_cast<std::size_t>(last - name));
  char dir[iop::kHostPathSize];
  // A directory that cannot be resolved, or a name ending in a separator, gives an empty listing
  // and not an error.
  if (!cardPath(port, dirPart.empty() ? "." : dirPart.c_str(), dir, sizeof dir) || !*last)
    return accept(kGetDir, 0);
  DIR* d = opendir(dir);
  if (!d) return accept(kGetDir, 0);
  int count = 0;
  while (dirent* e = readdir(d)) {
    if (count == maxEntries) break;
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (iop::FileReplacement::isCopyName(e->d_name)) continue;
    // Without flags "*" also matches names that start with a dot. Names too long for entryName
    // with its terminator are left out, which keeps the strcpy below within bounds.
    if (fnmatch(last, e->d_name, 0) != 0 || std::strlen(e->d_name) >= sizeof table[0].entryName) continue;
    std::string full = std::string(dir) + "/" + e->d_name;
    struct stat st;
    // lstat leaves symbolic links out of the listing.
    if (lstat(full.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) continue;
    sceMcTblGetDir& entry = table[count++];
    std::memset(&entry, 0, sizeof entry);
    entry.attributes = S_ISDIR(st.st_mode) ? 0x8000u : 0u;
    // Sizes beyond 32 bits are shown as the largest value the field holds.
    entry.fileSizeByte = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    std::strcpy(entry.entryName, e->d_name);
  }
  closedir(d);
  return accept(kGetDir, count);
}

// Gives 1 when a result is handed over and -1 when none waits. The work was finished in the
// request itself, so there is no answer for one still running.
int sceMcSync(int, int* command, int* result) {
  if (mc.pending == kNone) return -1;
  if (command) *command = mc.pending;
  if (result) *result = mc.result;
  // Lets accept take the next request; the same result cannot be fetched twice.
  mc.pending = kNone;
  return 1;
}
