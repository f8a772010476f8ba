/*
 * Builds a flat ground cell by cell: each cell gets its own collision quad and its own drawn tile,
 * and a grid cell record refers to both by index. The shared look and the one collision geometry
 * are added before the loop because the cells refer to them. The world is written last, once its
 * table of cells is filled. A second entry point puts this ground, two sample cars and a camera
 * into one file.
 */
#include "tools/scenebuild/CalibrationArea.h"

#include <string>
#include <vector>

#include "tools/scenebuild/CircuitLook.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/SampleCar.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

namespace {

// A drawn tile's mesh reaches this far from its centre (mesh units are
// millimetres in 16 bits); its placement scales it to the cell.
constexpr float kTileHalf = 25.0f;

}  // namespace

void addCalibrationArea(SceneFile& file, const CalibrationArea& a) {
  const CircuitLook look = addCircuitLook(file);
  const int32_t groundGeo = addGeometry(file, "testAreaGeo");
  WorldDesc world{"testArea", a.cellsX, a.cellsZ, a.cellSize, a.originX, a.originZ, {}};
  world.cells.assign(static_cast<std::size_t>(a.cellsX * a.cellsZ), -1);
  // With the default 400 m cells, half is 200 and scale is 200 / 25 = 8. The mesh reaches 25000
  // units whatever the cell size, which stays inside the 16-bit limit of 32767.
  const float half = a.cellSize * 0.5f, scale = half / kTileHalf, x = kTileHalf * 1000.0f;
  static const uint8_t full[3] = {128, 128, 128};
  for (int row = 0; row < a.cellsZ; ++row)
    for (int col = 0; col < a.cellsX; ++col) {
      const std::string suffix = std::to_string(col) + "_" + std::to_string(row);
      const float cx = a.originX + (static_cast<float>(col) + 0.5f) * a.cellSize;
      // For the default straight, row 3, this gives -1400 + 3.5 * 400 = 0, so the origin lies on
      // its centre line.
      const float cz = a.originZ + (static_cast<float>(row) + 0.5f) * a.cellSize;
      const Vec3 lo{cx - half, 0.0f, cz - half}, hi{cx + half, 0.0f, cz + half};
      // The collision quad, facing up.
      TriMeshDesc mesh{"testArea" + suffix,
                       {{lo.x, 0, lo.z}, {lo.x, 0, hi.z}, {hi.x, 0, lo.z}, {hi.x, 0, hi.z}},
                       {{{0, 1, 2, 3}, false}}};
      const int32_t shape = addCollisionGeometry(file, {mesh.name, addTriMesh(file, mesh), 0, groundGeo});
      // The drawn tile: paving in 100 m squares (texture coordinates stop
      // short of 8 repeats), the straight's row asphalt.
      const bool straight = row == a.straightRow;
      // A 400 m cell gives 4 repeats. A whole number lets the pattern meet at the tile edges.
      const float repeats = a.cellSize / 100.0f;
      QuadMesh tile;
      tile.quad({{-x, 0, -x}, 0, 0}, {{x, 0, -x}, repeats, 0}, {{x, 0, x}, repeats, repeats},
                {{-x, 0, x}, 0, repeats}, full);
      GeometryDesc g;
      g.name = "testTile" + suffix;
      g.lods[0].push_back(
          {"DrawTriMesh", addDrawTriMesh(file, tile.mesh(g.name, straight ? look.asphalt : look.paving, true, 1))});
      // The box is in world metres, unlike the mesh, whose units the placement matrix scales in x
      // and z and then moves to the cell's centre.
      g.boxMin = lo;
      g.boxMax = hi;
      g.boxValid = true;
      const int32_t drawn =
          addStaticNoClipGeo(file, g, {scale, 0, 0, 0, 0, 1, 0, 0, 0, 0, scale, 0, cx, 0, cz, 1});
      GridCellDesc cell{"cell_" + suffix, cx, cz, {{"Sceno::StaticNoClipGeo", drawn}}, {{"CollisionGeometry", shape}}, {}};
      world.cells[static_cast<std::size_t>(col + row * a.cellsX)] = addGridCell(file, cell);
    }
  addWorld(file, world);
}

void calibrationScene(SceneFile& file) {
  addCalibrationArea(file, CalibrationArea{});
  addSampleCars(file, {{-40.0f, kSampleCarRideHeight, -60.0f}, {-40.0f, kSampleCarRideHeight, 60.0f}});
  CameraDesc overview;
  overview.name = "overview";
  // From 260 m up at 60 degrees down, the view's centre meets the ground about 150 m ahead, near x
  // = 30.
  overview.position = {-120.0f, 260.0f, 0.0f};
  // Looking along +x and 60 degrees down.
  overview.orientation = {-0.3535534f, -0.6123724f, -0.3535534f, 0.6123724f};
  overview.farClipping = 4000.0f;
  addCamera(file, overview);
}

}  // namespace scenebuild
