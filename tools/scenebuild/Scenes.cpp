#include "tools/scenebuild/Scenes.h"

namespace scenebuild {

namespace {

// Two cameras on the z axis looking at the origin, one for each half of the
// screen.
void twoViewports(SceneFile& file) {
  CameraDesc left;
  left.name = "left";
  left.position = {0.0f, 0.0f, 10.0f};
  addCamera(file, left);
  CameraDesc right = left;
  right.name = "right";
  right.position = {0.0f, 2.0f, 10.0f};
  addCamera(file, right);
}

}  // namespace

const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = {
      {"twoviewports", "two cameras; the left half of the screen cleared red, the right half blue", &twoViewports,
       {{0.0f, 0.0f, 0.5f, 1.0f, {1.0f, 0.0f, 0.0f}, "left"}, {0.5f, 0.0f, 0.5f, 1.0f, {0.0f, 0.0f, 1.0f}, "right"}}},
  };
  return all;
}

const Scene* findScene(const std::string& name) {
  for (const Scene& s : scenes())
    if (s.name == name) return &s;
  return nullptr;
}

std::vector<uint8_t> buildScene(const Scene& scene) {
  SceneFile file;
  scene.build(file);
  return file.bytes();
}

}  // namespace scenebuild
