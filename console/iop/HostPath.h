// Where the console's devices live on the host, and names confined to them.
//
// "host0:" is the data root, "cdrom0:" the disc image directory, and the state
// directory holds the memory cards and the "iop$" files. A name inside a root
// never leaves it: "." and empty pieces are skipped, ".." stops at the root, a
// leading separator means the root, and a symbolic link that points outside is
// refused. Both "/" and "\" separate pieces.
#pragma once

#include <cstddef>

namespace iop {

// Room for a host path; longer ones are refused.
constexpr std::size_t kHostPathSize = 1024;

// The roots, from the launch options "data" (default "."), "disc" (default
// DATA/disc) and "state" (default $XDG_STATE_HOME/drav, else
// $HOME/.local/state/drav). False when the result does not fit.
bool dataRoot(char* out, std::size_t size);
bool discRoot(char* out, std::size_t size);
bool stateRoot(char* out, std::size_t size);
// A directory below the state root ("mc0", "iop"), created when missing.
bool stateDirectory(const char* name, char* out, std::size_t size);

enum class NameStyle {
  Host,  // names as they are; a piece that is not there is matched ignoring case
  Disc,  // disc names: upper case on the image, a ";N" version on the last piece
};

// Joins root and name into out. The file need not exist; its directory must
// resolve inside the root when it does. False when the name would leave the
// root, a piece is invalid, or the result is too long.
bool confinePath(const char* root, const char* name, NameStyle style, char* out, std::size_t size);

// Splits a device path ("host0:x", "cdrom0:\X;1") into its host path. False
// for other devices and for names that leave their root.
bool devicePath(const char* path, char* out, std::size_t size, bool* isDisc = nullptr);

// Whether a device path names an existing regular file.
bool deviceFileExists(const char* path);

// mkdir -p; true when the directory exists afterwards.
bool makeDirectories(const char* path);

}  // namespace iop
