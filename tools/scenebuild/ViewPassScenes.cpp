#include "tools/scenebuild/ViewPassScenes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "tools/scenebuild/SceneGraphWriters.h"

namespace scenebuild {

void addStreetProps(SceneFile& file, const StreetCircuit& c, int count) {
  GeometryDesc post;
  post.name = "prop";
  post.boxMin = {-0.5f, 0, -0.5f};
  post.boxMax = {0.5f, 3, 0.5f};
  post.boxValid = true;
  post.center = {0, 1500, 0};
  const int32_t geometry = addGeometry(file, post);
  const int32_t cellsX = c.cellsX(), cellsZ = c.cellsZ();
  std::map<int32_t, std::vector<ObjectRefDesc>> cells;
  // A fixed sequence, so the file is the same each time.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const float width = static_cast<float>(cellsX) * c.cellSize, depth = static_cast<float>(cellsZ) * c.cellSize;
  for (int i = 0; i < count; ++i) {
    const float x = c.originX() + 1.0f + next() * (width - 2.0f);
    const float z = c.originZ() + 1.0f + next() * (depth - 2.0f);
    StaticInstanceDesc s;
    s.name = "prop" + std::to_string(i);
    s.instance = {"Geometry", geometry};
    s.world[12] = x;
    s.world[14] = z;
    s.maxDistanceSquared = kPropReach * kPropReach;
    const int32_t col = static_cast<int32_t>((x - c.originX()) / c.cellSize);
    const int32_t row = static_cast<int32_t>((z - c.originZ()) / c.cellSize);
    cells[col + row * cellsX].push_back({"Sceno::StaticInstance", addStaticInstance(file, s)});
  }
  WorldDesc world{"streetProps", cellsX, cellsZ, c.cellSize, c.originX(), c.originZ(), {}};
  world.cells.assign(static_cast<std::size_t>(cellsX * cellsZ), -1);
  for (auto& [slot, statics] : cells) {
    const int32_t col = slot % cellsX, row = slot / cellsX;
    GridCellDesc cell{"props_" + std::to_string(col) + "_" + std::to_string(row),
                      c.originX() + (static_cast<float>(col) + 0.5f) * c.cellSize,
                      c.originZ() + (static_cast<float>(row) + 0.5f) * c.cellSize,
                      statics,
                      {},
                      {}};
    world.cells[static_cast<std::size_t>(slot)] = addGridCell(file, cell);
  }
  addWorld(file, world);
}

std::string circuitVisibilityLists(const StreetCircuit& c, float radius) {
  const int32_t cellsX = c.cellsX(), cellsZ = c.cellsZ();
  auto centre = [&](int32_t cell, float& x, float& z) {
    x = c.originX() + (static_cast<float>(cell % cellsX) + 0.5f) * c.cellSize;
    z = c.originZ() + (static_cast<float>(cell / cellsX) + 0.5f) * c.cellSize;
  };
  std::string out = "version 3\n";
  char line[96];
  std::snprintf(line, sizeof line, "cellSize %g\n", static_cast<double>(c.cellSize));
  out += line;
  for (int32_t from = 0; from < cellsX * cellsZ; ++from) {
    float fx = 0, fz = 0;
    centre(from, fx, fz);
    std::vector<std::pair<int32_t, int>> seen;
    for (int32_t to = 0; to < cellsX * cellsZ; ++to) {
      float tx = 0, tz = 0;
      centre(to, tx, tz);
      const float d = std::hypot(tx - fx, tz - fz);
      if (radius < 0.0f)
        seen.push_back({to, 0});
      else if (d <= radius)
        seen.push_back({to, d > 0.5f * radius ? 1 : 0});
    }
    std::snprintf(line, sizeof line, "cell %g %g %d\n", static_cast<double>(fx), static_cast<double>(fz),
                  static_cast<int>(seen.size()));
    out += line;
    for (auto [to, top] : seen) {
      float tx = 0, tz = 0;
      centre(to, tx, tz);
      std::snprintf(line, sizeof line, " visible %4.0f %4.0f %5d %d\n", static_cast<double>(tx),
                    static_cast<double>(tz), 65535, top);
      out += line;
    }
  }
  return out;
}

}  // namespace scenebuild
