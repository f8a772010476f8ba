/*
 * Builds the keyboard's bindings from text, one key and one target per line. The built-in map and
 * a file both go through parse, which needs the SDL library for the key names and swaps the new
 * list in only once all of it has been read.
 */
#include "console/input/KeyMap.h"

#include "console/sdl/Sdl.h"

#include <cerrno>
#include <sstream>

#include "console/ee/HostFile.h"

namespace hostinput {
namespace {

constexpr const char* kDefaultMap =
    "Up up\nDown down\nLeft left\nRight right\n"
    "W ly-\nS ly+\nA lx-\nD lx+\n"
    "I ry-\nK ry+\nJ rx-\nL rx+\n"
    "Space cross\nZ cross\nX circle\nC square\nV triangle\n"
    "Q l1\nE r1\n1 l2\n3 r2\nF l3\nG r3\n"
    "Return start\nBackspace select\n";

// Button names are tried first; a failed lookup leaves button at -1, which tells read that the
// binding is a stick's. "lx-" gives stick 0 and direction -1.
bool target(const std::string& word, KeyBinding& b) {
  b.button = padButtonNumber(word.c_str());
  if (b.button >= 0) return true;
  if (word.size() != 3 || (word[2] != '-' && word[2] != '+')) return false;
  b.stick = stickNumber(word.substr(0, 2).c_str());
  b.direction = word[2] == '-' ? -1 : 1;
  return b.stick >= 0;
}

}  // namespace

// If SDL cannot be loaded, parse fails, its message is dropped here and the map stays empty.
KeyMap KeyMap::defaults() {
  KeyMap map;
  std::string error;
  map.parse("default key map", kDefaultMap, error);
  return map;
}

bool KeyMap::load(const std::string& path, std::string& error) {
  std::string text;
  if (!ee::readTextFile(path, "key map", text, error)) return false;
  return parse(path, text, error);
}

bool KeyMap::parse(const std::string& name, const std::string& text, std::string& error) {
  // Key names are SDL's: the library is loaded only for a window's keyboard.
  std::string why;
  const sdl::Api* api = sdl::load(why);
  if (!api) {
    error = name + ": cannot read key names: " + why;
    return false;
  }
  std::vector<KeyBinding> bindings;
  const bool read = ee::forEachLine(name, text, error, [&](std::string line, auto fail) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return true;
    line.erase(0, first);
    // Key names may contain blanks, so the last blank splits the line: "Left Shift l3" binds the
    // key "Left Shift" to l3.
    std::size_t split = line.find_last_of(" \t");
    if (split == std::string::npos) return fail("expected: KEY TARGET");
    KeyBinding b;
    b.key = line.substr(0, line.find_last_not_of(" \t", split) + 1);
    if (!target(line.substr(split + 1), b)) return fail("unknown target '" + line.substr(split + 1) + "'");
    SDL_Scancode code = api->SDL_GetScancodeFromName(b.key.c_str());
    if (code == SDL_SCANCODE_UNKNOWN) return fail("unknown key '" + b.key + "'");
    b.scancode = int(code);
    bindings.push_back(b);
    return true;
  });
  if (!read) return false;
  bindings_ = std::move(bindings);
  return true;
}

}  // namespace hostinput
