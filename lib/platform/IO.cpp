/*
 * Routes the free file functions to device objects. Opening picks a class from the archive look-up
 * or the name's prefix, the object enters itself in a 16-slot table, and later calls find it again
 * by descriptor minus 4096. The host mode, the two directories, the table and the counters are
 * shared state for the whole program, so a changed directory affects how later names resolve but
 * not files already open.
 */
#include "lib/platform/IO.h"

#include <cstring>

#include "console/iop/FileCalls.h"
#include "lib/platform/FastFile.h"
#include "lib/platform/FastIO.h"
#include "lib/platform/HostIO.h"
#include "lib/platform/IOPIO.h"
#include "lib/platform/MemCardIO.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/StringUtil.h"

namespace Psx2 {

namespace {

int32_t hostMode = 0;
char currentDir[kNameSize] = "\\";
char cardDir[kNameSize] = "BASLUS-12345Temp";
IO* slots[kDescriptorSlots] = {};
int32_t hostOpens = 0;
int32_t emptyLookups = 0;

// Null counts as the empty string. Up to 255 characters fit beside the terminator; a longer text
// ends in the fatal error instead of being cut, since a shortened directory would name another
// place.
void setText(char* buffer, const char* text, const char* what) {
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  if (n >= static_cast<std::size_t>(kNameSize))
    FATAL_ERROR("%s of %zu characters overflows its %d-character buffer", what, n, kNameSize - 1);
  std::memcpy(buffer, text, n + 1);
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

void IO::setHostMode(int32_t on) { hostMode = on ? 1 : 0; }
int32_t IO::isHostMode() { return hostMode; }
void IO::setCurrentDirectory(const char* directory) { setText(currentDir, directory, "current directory"); }
const char* IO::currentDirectory() { return currentDir; }
void IO::setMemCardDirectory(const char* directory) { setText(cardDir, directory, "memory-card directory"); }
const char* IO::memCardDirectory() { return cardDir; }

rt::string IO::resolvePath(const char* name) {
  if (!name) name = "";
  if (startsWith(name, "host0:") || startsWith(name, "cdrom0:")) return name;
  // The "$" form has the same length as the colon form, so skipping 6 characters turns "host0$a/b"
  // into "host0:a/b".
  if (startsWith(name, "host0$")) return rt::string("host0:") + (name + 6);
  if (startsWith(name, "cdrom0$")) return rt::string("cdrom0:") + (name + 7);
  if (!hostMode) {
    // With the directory "\DATA", the name "a.dat" becomes "\DATA\a.dat;1" before it is simplified
    // and put in upper case; ";1" is the version suffix of disc file names.
    rt::string path = rt::string(currentDir) + "\\" + name + ";1";
    return "cdrom0:" + toUpper(SimplifyPath(path));
  }
  // The root adds nothing: "a.txt" gives "host0:a.txt". Otherwise the directory's first character,
  // its backslash, is dropped, so "\data" gives "host0:data/a.txt".
  if (std::strcmp(currentDir, "\\") == 0) return rt::string("host0:") + name;
  return rt::string("host0:") + (currentDir[0] ? currentDir + 1 : "") + "/" + name;
}

// The lowest free slot is taken, so the descriptor of a closed file soon names another one. A full
// table gives -1, and the caller must then undo its own open.
int32_t IO::add(IO* object) {
  for (int32_t i = 0; i < kDescriptorSlots; ++i)
    if (!slots[i]) {
      slots[i] = object;
      return kFirstDescriptor + i;
    }
  return -1;
}

void IO::remove(IO* object) {
  for (IO*& slot : slots)
    if (slot == object) slot = nullptr;
}

// Descriptor 4096 is slot 0 and 4111 is slot 15. A number outside that range gives null without
// being counted; the statistic covers valid numbers whose slot is empty.
IO* IO::get(int32_t descriptor) {
  if (descriptor < kFirstDescriptor || descriptor >= kFirstDescriptor + kDescriptorSlots) return nullptr;
  IO* object = slots[descriptor - kFirstDescriptor];
  if (!object) ++emptyLookups;
  return object;
}

int32_t IO::hostOpenCount() { return hostOpens; }
int32_t IO::emptySlotLookups() { return emptyLookups; }
void countHostOpen() { ++hostOpens; }

bool IO::setName(const char* text) {
  if (!text) text = "";
  std::size_t n = std::strlen(text);
  if (n >= sizeof name) {
    // A name that does not fit leaves an empty one, not a cut one.
    name[0] = 0;
    return false;
  }
  std::memcpy(name, text, n + 1);
  return true;
}

int32_t IO::resetIopFiles() {
  // The old client goes first, so the reset request travels over a fresh binding.
  IOPIO::dropClient();
  return IOPIO::serviceCall(1);
}
int32_t IO::sendIopStartNotice() { return IOPIO::serviceCall(10); }
int32_t IO::sendIopShutdownNotice() { return IOPIO::serviceCall(9); }

void IO::resetAll() {
  // Objects are closed while the table and the client still exist, because closing an "iop$" file
  // makes a remote call. Dropping the client earlier would just have that call create a new one.
  HostIO::closeAll();
  FastIO::closeAll();
  MemCardIO::closeAll();
  IOPIO::closeAll();
  for (IO*& slot : slots) slot = nullptr;
  IOPIO::dropClient();
  hostMode = 0;
  setText(currentDir, "\\", "current directory");
  setText(cardDir, "BASLUS-12345Temp", "memory-card directory");
  hostOpens = 0;
  emptyLookups = 0;
}

namespace {

bool isCardName(const char* name) { return startsWith(name, "mem0$") || startsWith(name, "mem1$"); }

}  // namespace

// The archive look-up comes before the prefix tests, so an archived file wins over the device.
// Card and "iop$" objects are marked in use at the end of a successful open, which is why a failed
// one needs no release here.
int32_t open(const char* name, int32_t mode) {
  if (!name) return -1;
  IO* object = nullptr;
  if (const FastFileEntry* entry = findFastFile(name, IO::currentDirectory())) {
    // The archive is read only: a write would lose its data.
    if (mode & kWrite) return -1;
    FastIO* fast = FastIO::getNew();
    return fast ? fast->openEntry(entry) : -1;
  }
  if (isCardName(name))
    object = MemCardIO::getNew();
  else if (startsWith(name, "iop$"))
    object = IOPIO::getNew();
  else
    object = HostIO::getNew();
  return object ? object->open(name, mode) : -1;
}

int32_t close(int32_t descriptor) {
  IO* object = IO::get(descriptor);
  return object ? object->close() : -1;
}

int32_t read(int32_t descriptor, void* buffer, int32_t count) {
  IO* object = IO::get(descriptor);
  return object ? object->read(buffer, count) : -1;
}

int32_t write(int32_t descriptor, const void* buffer, int32_t count) {
  // Numbers below 3, negative ones included, report 0 bytes written without a table look-up.
  if (descriptor < 3) return 0;
  IO* object = IO::get(descriptor);
  return object ? object->write(buffer, count) : -1;
}

int32_t eof(int32_t descriptor) {
  IO* object = IO::get(descriptor);
  return object ? object->eof() : -1;
}

int32_t lseek(int32_t descriptor, int32_t offset, int32_t whence) {
  IO* object = IO::get(descriptor);
  return object ? object->lseek(offset, whence) : -1;
}

int32_t tell(int32_t descriptor) {
  IO* object = IO::get(descriptor);
  return object ? object->tell() : -1;
}

int32_t flush(int32_t) { return 0; }

int32_t remove(const char* name) {
  if (!name) return -1;
  if (startsWith(name, "iop$")) return IOPIO::removeFile(name);
  if (isCardName(name)) return MemCardIO::removeFile(name);
  return -1;
}

int32_t fileSize(const char* name) {
  if (!name) return 0;
  if (startsWith(name, "iop$")) return IOPIO::fileSize(name);
  if (isCardName(name)) return MemCardIO::fileSize(name);
  // Disc files are sized from the disc's directory, which takes no descriptor and does not consult
  // the archive. The search wants the path without its 7-character "cdrom0:".
  if (startsWith(name, "cdrom0:") || (!hostMode && !startsWith(name, "host0:"))) {
    rt::string path = IO::resolvePath(name);
    if (!startsWith(path.c_str(), "cdrom0:")) return 0;
    sceCdlFILE file{};
    if (!sceCdSearchFile(&file, path.c_str() + 7)) return 0;
    return file.size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(file.size);
  }
  int32_t descriptor = open(name, kRead);
  if (descriptor < 0) return 0;
  // Seeking 0 bytes from the end returns the end position, which is the size. This route needs a
  // free object and slot for a moment; without them the answer is 0.
  int32_t size = lseek(descriptor, 0, 2);
  close(descriptor);
  return size < 0 ? 0 : size;
}

}  // namespace Psx2
