/*
 * Builds the whole scene and gathers its further files in memory before opening anything for
 * writing, so an exception from either step leaves the disk untouched. After that the scene, its
 * script and the further files go out in that order. The first failed write ends the run with 1,
 * and files finished before it stay.
 */
#include "tools/scenebuild/WriteScene.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace scenebuild {

namespace {

// False with a message when the file cannot be written.
bool writeFile(const std::string& name, const void* data, std::size_t size) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "scenebuild: cannot create '%s': %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(data, 1, size, out) == size;
  // The close stands first in the condition so that it runs even after a short write; buffered
  // bytes may fail only here.
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::fprintf(stderr, "scenebuild: cannot write '%s'\n", name.c_str());
  return ok;
}

}  // namespace

int writeScene(const Scene& scene, const std::string& out) {
  std::vector<uint8_t> bytes;
  std::vector<std::pair<std::string, std::string>> files;
  try {
    bytes = buildScene(scene);
    files = sceneFiles(scene.name);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "scenebuild: %s: %s\n", scene.name.c_str(), e.what());
    return 1;
  }
  if (!writeFile(out, bytes.data(), bytes.size())) return 1;
  if (const char* script = sceneScript(scene.name)) {
    std::string name = out;
    std::size_t dot = name.rfind('.');
    // Cuts an extension only when no slash follows the dot: "a/b.qz" gives "a/b.cfg", while
    // "a.d/b" gives "a.d/b.cfg".
    if (dot != std::string::npos && name.find('/', dot) == std::string::npos) name.erase(dot);
    if (!writeFile(name + ".cfg", script, std::strlen(script))) return 1;
  }
  const std::size_t slash = out.rfind('/');
  for (const auto& [name, text] : files)
    if (!writeFile((slash == std::string::npos ? "" : out.substr(0, slash + 1)) + name, text.data(), text.size()))
      return 1;
  return 0;
}

}  // namespace scenebuild
