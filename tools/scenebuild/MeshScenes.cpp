/*
 * Turns strips of vertices into batches and files them as meshes and geometries, together with the
 * cameras, textures and painters of two whole scenes. Vertices go through stripBatches into a
 * PainterVU1Data builder, and takeBatches copies the builder's guest memory into plain BatchDescs
 * and frees it. The scenes are built from the bottom up, texture, painter, mesh, then geometry,
 * because a reference needs the position that the add call of its target returns.
 */
#include "tools/scenebuild/MeshScenes.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "console/ee/GuestMemory.h"
#include "lib/Lumo/PainterVU1Data.h"
#include "tools/scenebuild/TextureImages.h"

namespace scenebuild {

namespace {

// A square of 4000 mesh units facing +z at depth z, in one colour; the texture
// four times across it, shifted by half a grid cell so that its centre falls
// inside a cell.
std::vector<std::vector<StripVertex>> square(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 128, int16_t z = 0) {
  std::vector<StripVertex> strip;
  // Bit 0 of the corner picks x and bit 1 picks y, which gives the zigzag order that a four-vertex
  // strip needs to cover the square with two triangles.
  for (int corner = 0; corner < 4; ++corner) {
    StripVertex v;
    v.x = corner & 1 ? 2000 : -2000;
    v.y = corner & 2 ? 2000 : -2000;
    v.z = z;
    v.r = r;
    v.g = g;
    v.b = b;
    v.a = a;
    // In 4.12, 512 is 0.125 and 16896 is 4.125, a span of four repeats. The shift of 0.125 is 8 of
    // the grid's 64 texels, half a cell, so the centre falls at 2.125, clear of the dark lines. t
    // runs against y, largest at the bottom.
    v.s = corner & 1 ? 16896 : 512;
    v.t = corner & 2 ? 512 : 16896;
    strip.push_back(v);
  }
  return {strip};
}

// 64 x 64 white texels with a dark line two texels wide every 16.
ImageDesc gridImage() {
  ImageDesc d;
  d.name = "grid";
  d.width = d.height = 64;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) d.pixels.push_back(x % 16 < 2 || y % 16 < 2 ? 0xFF303030u : 0xFFFFFFFFu);
  return d;
}

// Each call adds another mesh to the file; nothing is looked up or reused.
NamedRef meshRef(SceneFile& file, const DrawTriMeshDesc& mesh) { return {"DrawTriMesh", addDrawTriMesh(file, mesh)}; }

// A geometry of three square levels, green, yellow and red, over the bounds.
void addLodGeometry(SceneFile& file, const std::string& name, const NamedRef& painter) {
  GeometryDesc lod;
  lod.name = name;
  lod.flags = 0x08;  // levels on, no fog
  const uint8_t colours[3][3] = {{0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
  for (int level = 0; level < 3; ++level) {
    DrawTriMeshDesc mesh;
    mesh.name = name + "Level" + std::to_string(level);
    mesh.batches = stripBatches(square(colours[level][0], colours[level][1], colours[level][2]), true);
    mesh.painter = painter;
    lod.lods[level].push_back(meshRef(file, mesh));
    // Distances are stored squared: level 1 covers 20 to 60 m as 400 to 3600. A level's far bound
    // is the next one's near bound, so the levels leave no gap between them.
    lod.lodNearSquare[level] = kLodBounds[level] * kLodBounds[level];
    lod.lodFarSquare[level] = kLodBounds[level + 1] * kLodBounds[level + 1];
  }
  lod.boxMin = {-2000, -2000, 0};
  lod.boxMax = {2000, 2000, 0};
  lod.boxValid = true;
  addGeometry(file, lod);
}

// A geometry of one level holding one mesh.
void addSingleGeometry(SceneFile& file, const std::string& name, const DrawTriMeshDesc& mesh) {
  GeometryDesc g;
  g.name = name;
  g.flags = 0;
  g.lods[0].push_back(meshRef(file, mesh));
  addGeometry(file, g);
}

}  // namespace

std::vector<BatchDesc> stripBatches(const std::vector<std::vector<StripVertex>>& strips, bool textured,
                                    bool batchPerStrip, StripLayout* layout) {
  PainterVU1Data builder(PainterVU1Data::kColours, textured ? 1 : 0);
  for (const std::vector<StripVertex>& s : strips) {
    // These arrays last for one pass of the loop, so the builder must be finished with the
    // pointers in strip when addStrip returns.
    std::vector<int16_t> positions, st;
    std::vector<uint8_t> colours;
    for (const StripVertex& v : s) {
      positions.insert(positions.end(), {v.x, v.y, v.z});
      colours.insert(colours.end(), {v.r, v.g, v.b, v.a});
      st.insert(st.end(), {v.s, v.t});
    }
    PainterVU1Data::Strip strip;
    strip.count = static_cast<int>(s.size());
    strip.positions = positions.data();
    strip.colours = colours.data();
    // Handed over only when the builder was made with one texture channel; st is filled either way
    // but otherwise goes unused.
    if (textured) strip.st[0] = st.data();
    builder.addStrip(strip, batchPerStrip);
  }
  // The last batch is still open after the final strip, and it has to be closed before takeBatches
  // can collect it.
  builder.closeBatch();
  // The builder ends with this function, so the caller gets copies.
  if (layout) {
    layout->placements.assign(builder.placements().begin(), builder.placements().end());
    layout->positionWords.assign(builder.positionWords().begin(), builder.positionWords().end());
  }
  return takeBatches(builder);
}

std::vector<BatchDesc> takeBatches(PainterVU1Data& builder) {
  std::vector<BatchDesc> batches;
  for (const DrawDataEntry& e : builder.entries()) {
    // The entry holds a guest address, so it is translated to a host pointer before reading. After
    // the copy the block is freed here with the 16-byte aligned delete[], which must match its
    // allocation.
    uint8_t* data = ee::fromGuest<uint8_t>(e.address);
    BatchDesc batch;
    // qwc counts 16-byte units.
    batch.data.assign(data, data + e.qwc * 16);
    batch.triangles = static_cast<int16_t>(e.triangles);
    batch.vertices = static_cast<int16_t>(e.vertices);
    batches.push_back(std::move(batch));
    // The builder leaves its batches to the mesh that takes them.
    ::operator delete[](data, std::align_val_t(16));
  }
  // The entries' memory is already freed, so they must go too, or the builder would keep stale
  // addresses.
  builder.entries().release();
  return batches;
}

void addFrontEye(SceneFile& file) {
  CameraDesc eye;
  eye.name = "eye";
  eye.position = {0.0f, 0.0f, 4.5f};
  eye.farClipping = 100.0f;
  addCamera(file, eye);
}

void addMeshGeometry(SceneFile& file, const char* name, std::vector<BatchDesc> batches, const NamedRef& painter) {
  DrawTriMeshDesc mesh;
  mesh.name = name;
  mesh.batches = std::move(batches);
  mesh.painter = painter;
  GeometryDesc g;
  g.name = name;
  g.flags = 0x08;  // levels on, no fog
  g.lods[0].push_back(meshRef(file, mesh));
  addGeometry(file, g);
}

void lodScene(SceneFile& file) {
  CameraDesc eye;
  eye.name = "eye";
  addCamera(file, eye);
  int32_t grid = addImageTexture(file, gridImage());
  NamedRef gridPainter{"SimplePainter", addSimplePainter(file, {"grid", {}, {"ImageTexture", grid}})};
  NamedRef flat{"SimplePainter", addSimplePainter(file, {"flat", {}, {}})};
  // Each geometry gets its own three meshes, named such as "lodNearLevel0", all sharing one
  // painter.
  for (const char* name : {"lodNear", "lodMiddle", "lodFar"}) addLodGeometry(file, name, gridPainter);

  DrawTriMeshDesc parts;
  parts.name = "glass";
  parts.flags = 0x04;  // transparent
  parts.batches = stripBatches(square(255, 0, 0, 32, 1000), false);
  std::vector<BatchDesc> far = stripBatches(square(0, 255, 0, 32, -1000), false);
  parts.batches.insert(parts.batches.end(), far.begin(), far.end());
  // One centre per part, in the order the batches were joined: red at +1000, then green at -1000.
  // The two lists must stay in step.
  parts.centers = {{0, 0, 1000}, {0, 0, -1000}};
  parts.painter = flat;
  addSingleGeometry(file, "glass", parts);

  DrawTriMeshDesc combined;
  combined.name = "combined";
  combined.flags = 0x20;  // drawn combined by its painter
  combined.batches = stripBatches(square(0, 255, 0), true);
  combined.painter = gridPainter;
  addSingleGeometry(file, "combined", combined);
}

void benchScene(SceneFile& file) {
  CameraDesc wall;
  wall.name = "wall";
  wall.position = {0.0f, 0.0f, 32.0f};
  addCamera(file, wall);
  NamedRef painters[4];
  const uint32_t bases[4] = {0x4080C0, 0xC08040, 0x40C080, 0x8040C0};
  for (int p = 0; p < 4; ++p) {
    std::string name = "tile" + std::to_string(p);
    ImageDesc image = patternImage(name, bases[p]);
    image.mode = 0;  // modulated by the vertex colours
    int32_t texture = addImageTexture(file, image);
    SimplePainterDesc painter{"tiled" + std::to_string(p), {}, {"ImageTexture", texture}};
    painters[p] = {"SimplePainter", addSimplePainter(file, painter)};
  }
  // A strip of n vertices makes n - 2 triangles: 26 columns of two vertices are 52, hence 50
  // triangles.
  constexpr int kColumns = kBenchStripTriangles / 2 + 1, kGrid = 10;
  for (int sheet = 0; sheet < kBenchSheets; ++sheet) {
    // Centres run from -11250 to 11250 in steps of 2500, balanced about the origin with 500 units
    // between sheets. The outermost edges, at 12250, still fit the vertices' 16 bits.
    const int cx = (sheet % kGrid) * 2500 - 11250, cy = (sheet / kGrid) * 2500 - 11250;
    std::vector<std::vector<StripVertex>> strips;
    for (int row = 0; row < kBenchStripsPerSheet; ++row) {
      std::vector<StripVertex> strip;
      for (int i = 0; i < 2 * kColumns; ++i) {
        // Even vertices lie on the strip's upper edge and odd ones on its lower. Position depends
        // only on column, edge and sheet, so neighbouring strips meet exactly.
        const int c = i / 2, y = row + (i % 2 ? 0 : 1);
        StripVertex v;
        v.x = static_cast<int16_t>(cx - 1000 + c * 2000 / (kColumns - 1));
        v.y = static_cast<int16_t>(cy - 1000 + y * 2000 / kBenchStripsPerSheet);
        // The wave's height of 200 is also the z extent of the box below; change them together.
        v.z = static_cast<int16_t>(std::lround(200.0 * std::sin(0.3 * c + 0.5 * y + sheet)));
        // The largest values are 80 + 2 * 25 = 130 here and 80 + 3 * 20 = 140 for blue, so neither
        // overflows its byte.
        v.r = static_cast<uint8_t>(80 + 2 * c);
        v.b = static_cast<uint8_t>(80 + 3 * y);
        // 8192 is 2.0 in 4.12, so the texture repeats twice across a sheet.
        v.s = static_cast<int16_t>(c * 8192 / (kColumns - 1));
        v.t = static_cast<int16_t>(y * 8192 / kBenchStripsPerSheet);
        strip.push_back(v);
      }
      strips.push_back(std::move(strip));
    }
    char name[24];
    std::snprintf(name, sizeof name, "sheet%02d", sheet);
    DrawTriMeshDesc mesh;
    mesh.name = name;
    mesh.batches = stripBatches(strips, true, true);
    // Ten sheets to a row and four painters shift the pattern by two from row to row: sheet 0 uses
    // painter 0, sheet 10 painter 2.
    mesh.painter = painters[sheet % 4];
    GeometryDesc g;
    g.name = name;
    g.flags = 0;
    g.center = {float(cx), float(cy), 0.0f};
    g.boxMin = {float(cx - 1000), float(cy - 1000), -200.0f};
    g.boxMax = {float(cx + 1000), float(cy + 1000), 200.0f};
    g.boxValid = true;
    g.lods[0].push_back(meshRef(file, mesh));
    addGeometry(file, g);
  }
}

}  // namespace scenebuild
