// scenebuild: writes the content builder's scenes as QZ files. It runs on the
// console's entry: the mesh scenes' batches are built in guest memory.
//
//   scenebuild --list          the scenes, one per line: name, then what it holds
//   scenebuild SCENE OUT.qz    writes the scene, and its script (if it has one)
//                              as OUT.cfg, and its further files beside it
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "tools/scenebuild/Scenes.h"

namespace {

// False with a message when the file cannot be written.
bool writeFile(const std::string& name, const void* data, std::size_t size) {
  std::FILE* out = std::fopen(name.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "scenebuild: cannot create '%s': %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(data, 1, size, out) == size;
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::fprintf(stderr, "scenebuild: cannot write '%s'\n", name.c_str());
  return ok;
}

}  // namespace

int guestMain(int argc, char** argv) {
  // The heap's start-up line (and the libraries' other notes) would mix with
  // the list; faults still reach the console's error stream.
  ee::consoleOut().setstate(std::ios::badbit);
  if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
    for (const scenebuild::Scene& s : scenebuild::scenes()) std::printf("%s\t%s\n", s.name.c_str(), s.description.c_str());
    return 0;
  }
  if (argc != 3 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: scenebuild --list | scenebuild SCENE OUT.qz\n");
    return 2;
  }
  const scenebuild::Scene* scene = scenebuild::findScene(argv[1]);
  if (!scene) {
    std::fprintf(stderr, "scenebuild: no scene '%s' (scenebuild --list names them)\n", argv[1]);
    return 2;
  }
  std::vector<uint8_t> bytes = scenebuild::buildScene(*scene);
  if (!writeFile(argv[2], bytes.data(), bytes.size())) return 1;
  if (const char* script = scenebuild::sceneScript(argv[1])) {
    std::string name = argv[2];
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.find('/', dot) == std::string::npos) name.erase(dot);
    if (!writeFile(name + ".cfg", script, std::strlen(script))) return 1;
  }
  const std::string out = argv[2];
  const std::size_t slash = out.rfind('/');
  for (const auto& [name, text] : scenebuild::sceneFiles(argv[1]))
    if (!writeFile((slash == std::string::npos ? "" : out.substr(0, slash + 1)) + name, text.data(), text.size()))
      return 1;
  return 0;
}
