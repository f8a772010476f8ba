// The fast-load archive (".cpk"): many small files packed into one, read in a
// single pass and then served from memory.
//
// File layout (32-bit little-endian words): entry count N, total unpacked size
// T, two unused words, N entries of (name offset, data offset, data size), all
// offsets from the start of the unpacked archive. The file's first 4096 bytes
// are the first 4096 of the archive, stored plain; the rest of the file is one
// zlib stream holding the other T - 4096 bytes. Names are zero-terminated,
// upper case, "\" between levels, sorted in ascending byte order.
//
// The unpacked archive lies directly below 0x1FD8000 in guest memory (its
// start rounded down to 16 bytes). Once
// loaded, each entry's name offset holds the guest address of its name.
#pragma once

#include <cstdint>

constexpr uint32_t kFastFileTop = 0x1FD8000;
constexpr uint32_t kFastFileHeader = 4096;
// Room for a look-up key; longer names are not found.
constexpr int32_t kFastFileKeySize = 256;

struct FastFileEntry {
  uint32_t name;  // guest address of the name once loaded
  uint32_t offset;
  uint32_t size;
};

// Loads the archive at a device path ("host0:...", "cdrom0:..."), replacing
// any loaded one. 0 when loaded; -1 when the file does not open, and -1 after a
// message naming the file and the fault when it is not a sound archive.
int32_t loadFastFile(const char* path);
void unloadFastFile();
bool fastFileLoaded();
// The entry of a name relative to the current directory, or null.
const FastFileEntry* findFastFile(const char* name, const char* currentDirectory);
// The key that findFastFile looks up (empty when the name does not fit).
const char* fastFileKey(const char* name, const char* currentDirectory);
const char* fastFileName(const FastFileEntry* entry);
const uint8_t* fastFileData(const FastFileEntry* entry);
// The guest address where the loaded archive starts (0 when none).
uint32_t fastFileStart();
int32_t fastFileCount();
// Changes with every load and unload: an open archive file checks it.
uint32_t fastFileGeneration();
const FastFileEntry* fastFileEntry(int32_t index);
