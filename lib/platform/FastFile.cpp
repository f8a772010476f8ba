/*
 * Reads one archive into guest memory below kFastFileTop and answers name look-ups from there.
 * loadFastFile copies the plain header, inflates the rest in 4096-byte reads, and publishes the
 * entry table once its checks pass. findFastFile joins the current directory and the name into the
 * shared key buffer, then searches the sorted table by halves. The archive, the key and the
 * generation counter are single globals: a new load replaces the old archive, and a new look-up
 * overwrites the key. Entry pointers hold until the archive is unloaded or replaced, and both
 * change the generation.
 */
#include "lib/platform/FastFile.h"

#include <zlib.h>

#include <cstring>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"
#include "console/iop/FileCalls.h"

#if defined(DRAV_SANITIZE)
#include <sanitizer/asan_interface.h>
#define ARCHIVE_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ARCHIVE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ARCHIVE_POISON(p, n) ((void)(p), (void)(n))
#define ARCHIVE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

uint32_t archiveStart = 0;
// The memory that a load took from the heap's unused space.
uint32_t claimedStart = 0;

uint32_t heapTop() { return ee::heapBase() + static_cast<uint32_t>(ee::heapInfo().arena); }

// The heap keeps its unused space poisoned for AddressSanitizer: the archive
// takes its bytes out of that state, and gives back what the heap has not
// reached since.
void claim(uint32_t start) {
  claimedStart = start;
  ARCHIVE_UNPOISON(ee::fromGuest<uint8_t>(start), kFastFileTop - start);
}

void release() {
  // Without a claim this does nothing, so unloading with no archive loaded leaves the heap's
  // poisoning alone.
  if (!claimedStart) return;
  uint32_t from = claimedStart > heapTop() ? claimedStart : heapTop();
  if (from < kFastFileTop) ARCHIVE_POISON(ee::fromGuest<uint8_t>(from), kFastFileTop - from);
  claimedStart = 0;
}
FastFileEntry* entriesBegin = nullptr;
FastFileEntry* entriesEnd = nullptr;
char key[kFastFileKeySize];
uint32_t generation = 1;

uint32_t word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Callers that have already closed the file pass -1, so that it is not closed twice.
int32_t refuse(const char* path, int fd, const char* fault) {
  if (fd >= 0) sceClose(fd);
  ee::consoleErrPrintf("loadFastFile: %s: %s\n", path, fault);
  return -1;
}

// Checks the unpacked entry table and turns name offsets into addresses.
const char* checkEntries(uint8_t* start, uint32_t total, uint32_t count) {
  const char* previous = nullptr;
  // The first pass checks the whole table before the second changes it, so a refused archive never
  // has half its names turned into addresses. The caller has bounded count, which keeps each
  // 12-byte entry inside the archive.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = start + 16 + 12 * i;
    uint32_t name = word(e), offset = word(e + 4), size = word(e + 8);
    if (name >= total) return "an entry's name lies outside the archive";
    if (!std::memchr(start + name, 0, total - name)) return "an entry's name runs past the archive's end";
    // Written as a subtraction because offset + size can wrap: 4096 + 0xFFFFFFFF gives 4095 in 32
    // bits and would pass.
    if (offset > total || size > total - offset) return "an entry's data lie outside the archive";
    const char* text = reinterpret_cast<const char*>(start + name);
    // Equal names are refused too. findFastFile's search depends on this order.
    if (previous && std::strcmp(previous, text) >= 0) return "the entries are not sorted by name";
    previous = text;
  }
  for (uint32_t i = 0; i < count; ++i) {
    FastFileEntry* entry = reinterpret_cast<FastFileEntry*>(start + 16 + 12 * i);
    // archiveStart must already hold the new start. The data offset stays relative, which is why
    // fastFileData adds the start and fastFileName does not.
    FastFileEntry fixed{archiveStart + word(start + 16 + 12 * i), word(start + 20 + 12 * i),
                        word(start + 24 + 12 * i)};
    std::memcpy(entry, &fixed, sizeof fixed);
  }
  return nullptr;
}

}  // namespace

int32_t loadFastFile(const char* path) {
  if (!path) return -1;
  int fd = sceOpen(path, iop::kOpenRead);
  if (fd < 0) return -1;
  static uint8_t chunk[kFastFileHeader];
  if (sceRead(fd, chunk, kFastFileHeader) != static_cast<int>(kFastFileHeader))
    return refuse(path, fd, "shorter than its 4096-byte header");
  // A whole header arrived: whatever follows, the previous archive is gone.
  unloadFastFile();
  uint32_t count = word(chunk), total = word(chunk + 4);
  if (total < kFastFileHeader) return refuse(path, fd, "its total size is smaller than the header");
  uint32_t top = heapTop();
  // The free space is rounded down like the start below: with 5000 bytes free, a 5000-byte archive
  // would start 8 bytes inside the heap, so 4992 is the limit.
  if (top > kFastFileTop || total > ((kFastFileTop - top) & ~15u))
    return refuse(path, fd, "too large: it would overlap the heap below the stack");
  // Dividing avoids the wrap of 12 * count; a 4096-byte archive has room for 340 entries.
  if (count > (total - 16) / 12) return refuse(path, fd, "its entry table is larger than the archive");
  // The entry table's words want alignment: the start is rounded down to 16.
  uint32_t start = (kFastFileTop - total) & ~15u;
  uint8_t* memory = ee::fromGuest<uint8_t>(start);
  // The claim comes before the first write, which AddressSanitizer would otherwise report. From
  // here on a failure has to release it.
  claim(start);
  // The loop below reuses chunk as its read buffer, so the header is copied out first.
  std::memcpy(memory, chunk, kFastFileHeader);
  z_stream stream{};
  stream.next_out = memory + kFastFileHeader;
  stream.avail_out = total - kFastFileHeader;
  if (inflateInit(&stream) != Z_OK) {
    release();
    return refuse(path, fd, "the inflater does not start");
  }
  bool ended = false, anyInput = false;
  const char* fault = nullptr;
  for (;;) {
    int n = sceRead(fd, chunk, kFastFileHeader);
    if (n < 0) {
      fault = "read error";
      break;
    }
    if (n == 0) break;
    if (ended) {
      fault = "data after the end of the compressed stream";
      break;
    }
    anyInput = true;
    stream.next_in = chunk;
    stream.avail_in = static_cast<uInt>(n);
    int result = inflate(&stream, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      ended = true;
      if (stream.avail_in > 0) {
        fault = "data after the end of the compressed stream";
        break;
      }
    } else if (result == Z_BUF_ERROR || (result == Z_OK && stream.avail_out == 0 && stream.avail_in > 0)) {
      // Input left over with no output space means that more data wants to come out than total
      // allows.
      fault = "the compressed stream unpacks to more than the announced size";
      break;
    } else if (result != Z_OK) {
      fault = "the compressed stream is corrupt";
      break;
    }
    if (n < static_cast<int>(kFastFileHeader)) break;
  }
  uLong produced = stream.total_out;
  inflateEnd(&stream);
  sceClose(fd);
  // A file that ends right after its header passes when total is exactly 4096, as nothing is left
  // to inflate.
  if (!fault && !ended && (anyInput || total > kFastFileHeader))
    fault = "truncated: the compressed stream ends early";
  if (!fault && produced != total - kFastFileHeader)
    fault = "the compressed stream unpacks to less than the announced size";
  if (fault) {
    release();
    return refuse(path, -1, fault);
  }
  archiveStart = start;
  if (const char* entryFault = checkEntries(memory, total, count)) {
    archiveStart = 0;
    release();
    return refuse(path, -1, entryFault);
  }
  entriesBegin = reinterpret_cast<FastFileEntry*>(memory + 16);
  entriesEnd = entriesBegin + count;
  // The unload above has counted once already, so a successful load moves the counter by two.
  ++generation;
  return 0;
}

void unloadFastFile() {
  ++generation;
  release();
  archiveStart = 0;
  entriesBegin = entriesEnd = nullptr;
}

uint32_t fastFileGeneration() { return generation; }
bool fastFileLoaded() { return archiveStart != 0; }
uint32_t fastFileStart() { return archiveStart; }
int32_t fastFileCount() { return archiveStart ? static_cast<int32_t>(entriesEnd - entriesBegin) : 0; }

const FastFileEntry* fastFileEntry(int32_t index) {
  // With nothing loaded the count is 0, so each index is refused.
  if (index < 0 || index >= fastFileCount()) return nullptr;
  return entriesBegin + index;
}

const char* fastFileName(const FastFileEntry* entry) { return entry ? ee::fromGuest<const char>(entry->name) : nullptr; }

const uint8_t* fastFileData(const FastFileEntry* entry) {
  return entry ? ee::fromGuest<const uint8_t>(archiveStart + entry->offset) : nullptr;
}

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Joins directory and name into key, resolving "." and ".." on the way: "data/maps" with
// "../ui/a.tm2" becomes "DATA\UI\A.TM2". Returns false when the text does not fit.
bool buildKey(const char* name, const char* directory) {
  int32_t length = 0;
  auto put = [&](char c) {
    // One byte is kept for the terminator, so a key has at most 255 characters.
    if (length + 1 >= kFastFileKeySize) return false;
    key[length++] = c;
    return true;
  };
  key[0] = 0;
  if (!directory) directory = "";
  if (isSeparator(directory[0])) ++directory;
  for (const char* p = directory; *p; ++p)
    if (!put(*p)) return false;
  if (length == 0 || !isSeparator(key[length - 1]))
    if (!put('\\')) return false;
  const char* p = name;
  while (*p) {
    // p stands at the start of a piece here. Dots count as a level only with a separator after
    // them, so a closing ".." is copied as plain text.
    if (p[0] == '.' && isSeparator(p[1])) {
      p += 2;
    } else if (p[0] == '.' && p[1] == '.' && isSeparator(p[2])) {
      p += 3;
      if (length == 1 && isSeparator(key[0])) {
        length = 0;
      } else {
        // Back to just after the separator before the last level.
        int32_t end = length;
        // With "data\maps\" the length is 10: end steps back to 9, sep stops at 4, and the new
        // length 5 leaves "data\".
        if (end > 0 && isSeparator(key[end - 1])) --end;
        int32_t sep = end - 1;
        while (sep >= 0 && !isSeparator(key[sep])) --sep;
        if (sep >= 0) {
          length = sep + 1;
        } else {
          length = 0;
          put('\\');
        }
      }
    } else if (isSeparator(*p)) {
      if (!put('\\')) return false;
      ++p;
    } else {
      while (*p && !isSeparator(*p))
        if (!put(*p++)) return false;
      if (*p) {
        if (!put('\\')) return false;
        ++p;
      }
    }
  }
  key[length] = 0;
  for (int32_t i = 0; i < length; ++i) {
    char c = key[i];
    if (c >= 'a' && c <= 'z') key[i] = static_cast<char>(c - 'a' + 'A');
    if (c == '/') key[i] = '\\';
  }
  return true;
}

}  // namespace

// The result points at the shared key buffer, so copy it before the next look-up.
const char* fastFileKey(const char* name, const char* currentDirectory) {
  if (!name || !buildKey(name, currentDirectory)) key[0] = 0;
  return key;
}

const FastFileEntry* findFastFile(const char* name, const char* currentDirectory) {
  if (!archiveStart || !name) return nullptr;
  if (!buildKey(name, currentDirectory)) return nullptr;
  // Finds the first name that is not below the key, in the same strcmp order that checkEntries
  // demanded at loading.
  const FastFileEntry* lo = entriesBegin;
  const FastFileEntry* hi = entriesEnd;
  while (lo < hi) {
    const FastFileEntry* mid = lo + (hi - lo) / 2;
    if (std::strcmp(fastFileName(mid), key) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  // lo equals entriesEnd when the key sorts after the last name or the table is empty; there is no
  // entry to read then.
  if (lo != entriesEnd && std::strcmp(fastFileName(lo), key) == 0) return lo;
  return nullptr;
}
