/*
 * Turns the names a console program uses into host paths below a chosen root. The roots come from
 * launch options, with defaults from the environment for the state directory. A device path is
 * split by its prefix, and the rest is joined to the root in two stages: first piece by piece as
 * text, then by resolving links and comparing the result with the root. Results that do not fit
 * their buffer are refused, not cut short.
 */
#include "console/iop/HostPath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/ee/LaunchOptions.h"

namespace iop {

namespace {

// The terminator must fit too; on failure `out` is left untouched.
bool copyText(const char* text, char* out, std::size_t size) {
  std::size_t n = std::strlen(text);
  if (n + 1 > size) return false;
  std::memcpy(out, text, n + 1);
  return true;
}

// `*length` leaves out the terminator, and `text` need not have one. Nothing changes on failure,
// so the buffer and its length still agree.
bool append(char* out, std::size_t size, std::size_t* length, const char* text, std::size_t n) {
  if (*length + n + 1 > size) return false;
  std::memcpy(out + *length, text, n);
  *length += n;
  out[*length] = 0;
  return true;
}

// Both paths must be resolved already. The character after the prefix decides: with the root
// "/data", "/data/x" is inside and "/database" is not. The root "/" is a case of its own, because
// its slash is already part of the prefix.
bool isInside(const char* rootReal, const char* path) {
  std::size_t n = std::strlen(rootReal);
  if (std::strncmp(rootReal, path, n) != 0) return false;
  return path[n] == 0 || path[n] == '/' || (n == 1 && rootReal[0] == '/');
}

// Finds an entry of dir whose name equals piece ignoring case.
bool findIgnoringCase(const char* dir, const char* piece, char* match, std::size_t size) {
  DIR* d = opendir(dir);
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    // The first match in directory order wins when several names differ only in case.
    if (strcasecmp(e->d_name, piece) == 0 && std::strlen(e->d_name) < size) {
      std::strcpy(match, e->d_name);
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

bool dataRoot(char* out, std::size_t size) { return copyText(ee::launchOption("data", ".").c_str(), out, size); }

bool discRoot(char* out, std::size_t size) {
  if (ee::hasLaunchOption("disc")) return copyText(ee::launchOption("disc").c_str(), out, size);
  std::string data = ee::launchOption("data", ".");
  return copyText((data + "/disc").c_str(), out, size);
}

bool stateRoot(char* out, std::size_t size) {
  std::string state = ee::launchOption("state");
  if (state.empty()) {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // Only an absolute value counts; a relative one falls through to HOME.
    if (xdg && *xdg == '/')
      state = std::string(xdg) + "/drav";
    else if (home && *home)
      state = std::string(home) + "/.local/state/drav";
    else
      state = "./drav-state";
  }
  return copyText(state.c_str(), out, size);
}

bool makeDirectories(const char* path) {
  char buffer[kHostPathSize];
  if (!copyText(path, buffer, sizeof buffer)) return false;
  // Starting at the second character keeps a leading slash from becoming an empty name. "/a/b"
  // makes "/a" in the loop and "/a/b" after it.
  for (char* p = buffer + 1; *p; ++p) {
    if (*p != '/') continue;
    *p = 0;
    if (mkdir(buffer, 0777) != 0 && errno != EEXIST) return false;
    *p = '/';
  }
  if (mkdir(buffer, 0777) != 0 && errno != EEXIST) return false;
  struct stat st;
  // EEXIST is also what a plain file of that name gives, so the kind is checked at the end.
  return stat(buffer, &st) == 0 && S_ISDIR(st.st_mode);
}

// The name is joined as it stands, without confinePath's handling of pieces, so it should be a
// fixed name of the program's own.
bool stateDirectory(const char* name, char* out, std::size_t size) {
  char root[kHostPathSize];
  if (!stateRoot(root, sizeof root)) return false;
  std::size_t length = std::strlen(root);
  if (!append(root, sizeof root, &length, "/", 1) || !append(root, sizeof root, &length, name, std::strlen(name)))
    return false;
  if (!makeDirectories(root)) return false;
  return copyText(root, out, size);
}

bool confinePath(const char* root, const char* name, NameStyle style, char* out, std::size_t size) {
  if (!root || !name) return false;
  char rootReal[PATH_MAX];
  // realpath fails for a root that does not exist, so no name resolves below a missing root.
  if (!realpath(root, rootReal)) return false;
  char path[kHostPathSize];
  std::size_t length = 0;
  path[0] = 0;
  if (!append(path, sizeof path, &length, rootReal, std::strlen(rootReal))) return false;
  // Where each piece starts in `path`, to step back for "..".
  std::size_t starts[256];
  int depth = 0;
  const char* p = name;
  // With the root "/r", "a//b/../c" grows to "/r/a" and "/r/a/b"; ".." goes back to the stored
  // length 4, "/r/a", and the result is "/r/a/c".
  while (*p) {
    while (*p == '/' || *p == '\\') ++p;
    if (!*p) break;
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    std::size_t n = static_cast<std::size_t>(end - p);
    bool last = *end == 0;
    char piece[256];
    if (n >= sizeof piece) return false;
    std::memcpy(piece, p, n);
    piece[n] = 0;
    p = end;
    if (style == NameStyle::Disc && last) {
      // The ISO version: ";" and digits.
      char* semicolon = std::strrchr(piece, ';');
      // "X.QZ;1" becomes "X.QZ", while "X;" and "X;1a" are refused.
      if (semicolon) {
        bool digits = semicolon[1] != 0;
        for (char* d = semicolon + 1; *d; ++d) digits = digits && *d >= '0' && *d <= '9';
        if (!digits) return false;
        *semicolon = 0;
        n = std::strlen(piece);
      }
    }
    // Tested after the version is cut off, so a piece that was only ";1" is now empty and is
    // skipped.
    if (n == 0 || std::strcmp(piece, ".") == 0) continue;
    if (std::strcmp(piece, "..") == 0) {
      if (depth > 0) {
        length = starts[--depth];
        path[length] = 0;
      }
      continue;
    }
    if (depth == static_cast<int>(sizeof starts / sizeof starts[0])) return false;
    starts[depth++] = length;
    struct stat st;
    std::size_t before = length;
    if (!append(path, sizeof path, &length, "/", 1) || !append(path, sizeof path, &length, piece, n)) return false;
    // The exact spelling is preferred; the directory is searched only when that is missing.
    if (lstat(path, &st) != 0) {
      path[before] = 0;
      char match[256];
      if (findIgnoringCase(path[0] ? path : "/", piece, match, sizeof match)) {
        length = before;
        if (!append(path, sizeof path, &length, "/", 1) ||
            !append(path, sizeof path, &length, match, std::strlen(match)))
          return false;
      } else {
        // Restoring the slash brings back the piece as it was given, since its bytes still stand
        // behind the terminator and `length` still counts them. A file to be created keeps this
        // spelling.
        path[before] = '/';
      }
    }
  }
  // Links must not lead outside: check the file, else its directory.
  char real[PATH_MAX];
  if (realpath(path, real)) {
    if (!isInside(rootReal, real)) return false;
  } else {
    // A file about to be created has no resolved path yet, so the directory above it is compared
    // instead.
    char parent[kHostPathSize];
    std::memcpy(parent, path, length + 1);
    char* slash = std::strrchr(parent, '/');
    if (slash && slash != parent) *slash = 0;
    if (realpath(parent, real) && !isInside(rootReal, real)) return false;
    // A dangling link as the last piece could be created through: refuse it.
    struct stat st;
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) return false;
  }
  // The joined path goes out, not the resolved one, so callers can still tell with lstat that the
  // last piece is a link.
  return copyText(path, out, size);
}

// `isDisc` is set as soon as the prefix is known, even if the name is then refused; an unknown
// device leaves it alone.
bool devicePath(const char* path, char* out, std::size_t size, bool* isDisc) {
  if (!path) return false;
  char root[kHostPathSize];
  if (std::strncmp(path, "host0:", 6) == 0) {
    if (isDisc) *isDisc = false;
    return dataRoot(root, sizeof root) && confinePath(root, path + 6, NameStyle::Host, out, size);
  }
  if (std::strncmp(path, "cdrom0:", 7) == 0) {
    if (isDisc) *isDisc = true;
    return discRoot(root, sizeof root) && confinePath(root, path + 7, NameStyle::Disc, out, size);
  }
  return false;
}

bool deviceFileExists(const char* path) {
  char host[kHostPathSize];
  struct stat st;
  // stat follows links, so a link to a regular file inside the root counts as that file.
  return devicePath(path, host, sizeof host) && stat(host, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace iop
