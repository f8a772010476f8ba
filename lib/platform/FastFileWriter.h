// Writing and reading fast-load archives on the host, for the packing tool and
// tests (the game itself only loads them, see FastFile.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Psx2 {

struct FastFileItem {
  std::string name;  // as stored: upper case, "\" between levels
  std::string data;
};

// An entry as a listing shows it.
struct FastFileListing {
  std::string name;
  uint32_t size;
};

// The stored form of a relative path: "data/Config/a.drv" -> "DATA\CONFIG\A.DRV".
std::string fastFileStoredName(const std::string& path);

// Builds an archive of the items (stored names made from their names). The
// header's third word holds the format version 1, the fourth the length of
// the compressed stream. False, with the reason, for duplicate or empty names,
// names with a "." or ".." piece and archives that do not fit in 32 bits.
bool packFastFile(std::vector<FastFileItem> items, std::string* archive, std::string* error);

// Packs every regular file below a directory, named relative to it, into the
// host file `output`. The files are read and compressed a piece at a time, so
// memory stays small whatever their size; a failed pack removes the output.
// Links are not followed out of the directory, nor into directories: a link to
// a file inside is packed under the link's name. What is left out (links out,
// links to directories, FIFOs and other special files) is added to `skipped`,
// each as "PATH: why".
bool packFastFileDirectory(const std::string& directory, const std::string& output, std::string* error,
                           std::vector<std::string>* skipped = nullptr);

// Unpacks and checks an archive: the items in stored order. False, with the
// reason, for anything loadFastFile would refuse.
bool unpackFastFile(const std::string& archive, std::vector<FastFileItem>* items, std::string* error);

// Checks the archive file at a host path as unpackFastFile does, streaming its
// data (only the entry table and the names are kept), and lists its entries.
// The header is checked against the file's size before anything is unpacked.
bool listFastFile(const std::string& path, std::vector<FastFileListing>* entries, std::string* error);

}  // namespace Psx2
