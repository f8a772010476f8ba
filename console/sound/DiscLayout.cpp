/*
 * Finds which file of the disc directory starts at a sector by walking the tree in sorted order
 * and adding up file sizes in sectors. One running counter passes through the whole recursion, so
 * files in subdirectories take their sectors in place.
 */
#include "console/sound/DiscLayout.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/iop/HostPath.h"

namespace sounddriver {
namespace {

bool walk(const char* dir, uint32_t sector, uint32_t& next, HostString& found, int depth) {
  if (depth > 32) return false;
  struct dirent** entries = nullptr;
  int n = scandir(dir, &entries, nullptr, alphasort);
  if (n < 0) return false;
  bool done = false;
  for (int i = 0; i < n; ++i) {
    const char* name = entries[i]->d_name;
    if (!done && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
      char path[iop::kHostPathSize];
      int len = std::snprintf(path, sizeof path, "%s/%s", dir, name);
      struct stat st;
      // A path too long for the buffer is skipped, and lstat keeps symbolic links from being
      // followed; neither takes up sectors.
      if (len > 0 && size_t(len) < sizeof path && lstat(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
          done = walk(path, sector, next, found, depth + 1);
        } else if (S_ISREG(st.st_mode)) {
          // An empty file takes no sectors and shares its start with the next file, so it must not
          // match.
          if (next == sector && st.st_size > 0) {
            found = path;
            done = true;
          }
          // Rounds up to whole sectors: 2049 bytes take 2, so a file at 24 puts the next at 26.
          next += uint32_t((st.st_size + kDiscSectorSize - 1) / kDiscSectorSize);
        }
      }
    }
    // Runs even after a match, since scandir allocates each entry.
    std::free(entries[i]);
  }
  std::free(entries);
  return done;
}

}  // namespace

bool discFileAtSector(uint32_t sector, HostString& path) {
  char root[iop::kHostPathSize], real[iop::kHostPathSize];
  if (!iop::discRoot(root, sizeof root) || !realpath(root, real)) return false;
  uint32_t next = kDiscFirstSector;
  path.clear();
  return walk(real, sector, next, path, 0);
}

}  // namespace sounddriver
