// The scenes the builder knows: each writes one QZ file and says how the scene
// viewer shows it (its views).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/scenebuild/SceneFile.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace scenebuild {

// One view of a scene: a viewport (fractions of the screen, y from the
// bottom), its clear colour and the camera drawn in it.
struct View {
  float x, y, width, height;
  float clear[3];
  std::string camera;
};

// Where the viewer draws the geometries whose names match the pattern, in
// metres, at a scale from mesh units.
struct Place {
  std::string geometry;
  float x, y, z, scale;
};

struct Scene {
  std::string name;
  std::string description;
  void (*build)(SceneFile& file);
  std::vector<View> views;
  // Without any, every geometry at the origin scaled by 0.001.
  std::vector<Place> placements{};
};

const std::vector<Scene>& scenes();
// The ring of the scene "ring": the street circuit's road as one circle.
constexpr float kRingRadius = 60.0f;
StreetCircuit ringCircuit();
// The scene of that name; null when none.
const Scene* findScene(const std::string& name);
// The QZ file of a scene.
std::vector<uint8_t> buildScene(const Scene& scene);
// The configuration script that goes with a scene's file (the fade quads it
// places), or null for a scene without one.
const char* sceneScript(const std::string& name);
// Further files that go beside a scene's file: name and text.
std::vector<std::pair<std::string, std::string>> sceneFiles(const std::string& name);

}  // namespace scenebuild
