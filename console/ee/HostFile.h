// Host files opened as the stand-in's devices and the tools open them: only
// regular files, and never waiting on a FIFO or a device to open.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <cctype>
#include <cstddef>
#include <string>

namespace ee {

// Opens the regular file at `path` with `flags` (O_RDONLY, O_WRONLY | O_CREAT,
// ...; a new file gets `mode`) and returns its descriptor, blocking as usual
// from then on. Anything else that stands under the name is refused without
// waiting: -1 with errno EISDIR for a directory, ENXIO for a FIFO, a device or
// a socket, else the open's own errno.
int openRegularFile(const char* path, int flags, int mode = 0666);

// What a failed openRegularFile (or read) says about the file, after its
// errno: "is a directory", "is not a regular file", else the system's text.
const char* regularFileError(int error);

// Reads the regular file at `path` whole, appending to `out` (a container of
// char). False with errno set when it cannot be opened or read.
bool readRegularFile(const char* path, void (*append)(void* out, const char* bytes, std::size_t n), void* out);
template <class Bytes>
bool readRegularFile(const char* path, Bytes& out) {
  return readRegularFile(
      path,
      [](void* to, const char* bytes, std::size_t n) {
        auto& o = *static_cast<Bytes*>(to);
        o.insert(o.end(), bytes, bytes + n);
      },
      &out);
}

// The text of one of our small text files (a key map, an input script...):
// false with `error` "PATH: cannot open the WHAT: why" when it cannot be read.
template <class Text>
bool readTextFile(const std::string& path, const char* what, Text& text, std::string& error) {
  if (readRegularFile(path.c_str(), text)) return true;
  error = path + ": cannot open the " + what + ": " + regularFileError(errno);
  return false;
}

// A line of such a file without its '#' comment and trailing white space.
inline void stripComment(std::string& line) {
  if (std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
}

// Walks such a file's lines: each(line, fail) for every line that holds more
// than a comment, stripped as above; fail(what) sets `error` to
// "NAME:LINE: what" and returns false, which ends the walk.
template <class Each>
bool forEachLine(const std::string& name, const std::string& text, std::string& error, Each each) {
  std::size_t at = 0;
  for (int number = 1; at < text.size(); ++number) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    stripComment(line);
    if (line.empty()) continue;
    auto fail = [&](const std::string& what) {
      error = name + ":" + std::to_string(number) + ": " + what;
      return false;
    };
    if (!each(line, fail)) return false;
  }
  return true;
}

}  // namespace ee
