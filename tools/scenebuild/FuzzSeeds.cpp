/*
 * Builds a set of small QZ files in memory and returns each as a file name with its bytes. One
 * group comes from named scenes run through buildScene. The other comes from local functions that
 * each start a fresh SceneFile, add records through the writers and return file.bytes(), so no
 * state passes between seeds. Within a seed, records refer to one another by class and position,
 * so the order of the add calls is part of the data: a texture goes in before its painter, a mesh
 * before its geometry. Small helpers supply the images, square meshes and painters that the seeds
 * share.
 */
#include "tools/scenebuild/FuzzSeeds.h"

#include "tools/scenebuild/FontWriter.h"
#include "tools/scenebuild/InterpolatorWriters.h"
#include "tools/scenebuild/LightWriters.h"
#include "tools/scenebuild/LitPainterWriters.h"
#include "tools/scenebuild/MorphStrips.h"
#include "tools/scenebuild/MultitexturePainterWriters.h"
#include "tools/scenebuild/PainterWriters.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/MovableBillboardWriter.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/scenebuild/TextureWriter.h"
#include "tools/scenebuild/ViewPassScenes.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

namespace {

// A 4 x 4 image of the format: RGBA texels, or indices into a palette.
ImageDesc smallImage(const std::string& name, int32_t format) {
  // Both palette formats store the indices 0 to 15, so kClut4 uses its whole palette and the other
  // only the first 16 of its 256 entries. The colour products stay opaque even for palette entry
  // 255, where 255 * 0x010203 runs past 24 bits, because the carry lands in alpha bits that are
  // already set.
  ImageDesc image;
  image.name = name;
  image.format = format;
  image.width = image.height = 4;
  const int colours = format == kClut4 ? 16 : 256;
  for (int i = 0; i < 16; ++i)
    image.pixels.push_back(format == kRgba8888 ? 0xFF000000u | uint32_t(i * 0x0F0F0F) : uint32_t(i % colours));
  if (format != kRgba8888)
    for (int i = 0; i < colours; ++i) image.palette.push_back(0xFF000000u | uint32_t(i * 0x010203));
  return image;
}

// A square of one strip, 2 m a side in mesh units, drawn by the painter.
DrawTriMeshDesc squareMesh(const std::string& name, const NamedRef& painter, uint8_t layer) {
  // Bit 0 of k picks the x side and bit 1 the z side, giving (-1000, -1000), (1000, -1000),
  // (-1000, 1000), (1000, 1000). That zigzag is strip order; going round the outline instead would
  // fold the two triangles over each other.
  std::vector<StripVertex> strip(4);
  for (int k = 0; k < 4; ++k) {
    strip[k].x = int16_t(k & 1 ? 1000 : -1000);
    strip[k].z = int16_t(k & 2 ? 1000 : -1000);
    strip[k].s = int16_t(k & 1 ? 4096 : 0);
    strip[k].t = int16_t(k & 2 ? 4096 : 0);
  }
  DrawTriMeshDesc mesh;
  mesh.name = name;
  mesh.batches = stripBatches({strip}, true);
  // One centre per batch, sized from what stripBatches returned, so the two lists stay equal in
  // length if the strip changes.
  mesh.centers.assign(mesh.batches.size(), Vec3{});
  mesh.painter = painter;
  mesh.layer = layer;
  return mesh;
}

// Adds the mesh to the file at once but only returns the geometry, so the caller can write it as a
// Geometry, a static or part of a movable. The box is in metres: the mesh's 1000 units are its 1,
// and the 0.1 gives the flat square some height.
GeometryDesc squareGeometry(SceneFile& file, const std::string& name, const NamedRef& painter, uint8_t layer) {
  GeometryDesc g;
  g.name = name;
  g.flags = 0x08;
  g.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, squareMesh(name + "Mesh", painter, layer))});
  g.boxMin = {-1, 0, -1};
  g.boxMax = {1, 0.1f, 1};
  g.boxValid = true;
  return g;
}

// The painter stores the image's position, so the image has to be written first.
NamedRef texturedPainter(SceneFile& file, const std::string& name) {
  const int32_t image = addImageTexture(file, smallImage(name + "Image", kRgba8888));
  return {"SimplePainter", addSimplePainter(file, {name, {}, {"ImageTexture", image}})};
}

// A 2 x 1 world of 10 m cells: statics of the three kinds, a floor shape, a
// trigger and a line in the first cell; a movable tree across both cells
// animated by interpolators of several classes.
std::vector<uint8_t> cellsSeed() {
  SceneFile file;
  const NamedRef painter = texturedPainter(file, "paving");
  // The line runs through three points, x 0, 10 and 20, and so crosses both cells. The racing data
  // below keeps one curvature, left distance, right distance and flag for each of its three
  // points; adding a point means extending all of them.
  addLine(file, {"RacingLine0", {{0, 0, 5}, {10, 0, 5}, {20, 0, 5}}, true});
  RacingLineDesc racing;
  racing.line = {"RacingLine0", {{0, 1, 5}, {10, 1, 5}, {20, 1, 5}}, true};
  racing.curvature = {0.0f, 0.01f, 0.0f};
  racing.leftDist = racing.rightDist = {4.0f, 4.0f, 4.0f};
  racing.speedLimits = {{60.0f, 15.0f, 5.0f}};
  ObstacleDesc post;
  post.count = 4;
  const float xs[4] = {4, 6, 6, 4}, zs[4] = {4, 4, 6, 6};
  for (int k = 0; k < 4; ++k) {
    post.x[k] = xs[k];
    post.z[k] = zs[k];
  }
  racing.obstacles = {post};
  racing.flags = {0, 1, 0};
  addRacingLineData(file, racing);
  // The four vertices form one strip over x and z 0 to 10, exactly the first cell. The collision
  // shape and the trigger share this mesh.
  const int32_t mesh = addTriMesh(file, {"floor", {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}, {10, 0, 10}}, {{{0, 1, 2, 3}}}});
  addCollisionGeometry(file, {"floorShape", mesh, 0, -1});
  addTrigger(file, {"checkpoint@0", mesh, 0, -1, true});
  // The two zeros are the positions of the floor shape and the trigger added just above, each the
  // first of its class in this file. Adding another of either class earlier would make the cell
  // point at the wrong record.
  GridCellDesc first{"cell0", 5, 5, {}, {{"CollisionGeometry", 0}, {"Sceno::Trigger", 0}}, {{0, {0, 1}, 1}}};
  first.statics.push_back({"Sceno::StaticGeo", addStaticGeo(file, squareGeometry(file, "paving", painter, 1))});
  first.statics.push_back({"Sceno::StaticNoClipGeo",
                           addStaticNoClipGeo(file, squareGeometry(file, "kerb", painter, 2),
                                              {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 4, 1})});
  const int32_t shared = addGeometry(file, squareGeometry(file, "block", painter, 2));
  StaticInstanceDesc block{"blockAt", {"Geometry", shared}};
  // Elements 12 to 14 of a matrix hold the translation, so the shared geometry stands at (6, 0,
  // 6).
  block.world[12] = 6;
  block.world[14] = 6;
  first.statics.push_back({"Sceno::StaticInstance", addStaticInstance(file, block)});
  addGridCell(file, first);
  addGridCell(file, {"cell1", 15, 5, {}, {}, {{0, {1}, 1}}});
  // The list {0, 1} names the cells by the order in which they were added. Their centres 5 and 15
  // follow from an origin of 0 and cells of 10 m.
  addWorld(file, {"world", 2, 1, 10.0f, 0.0f, 0.0f, {0, 1}});

  MovableDesc gate;
  gate.geometry = squareGeometry(file, "gate", painter, 2);
  // x = 10 is the border between the cells, so the 2 m square reaches from 9 to 11 and touches
  // both.
  gate.transform[12] = 10;
  gate.transform[14] = 5;
  gate.prop = true;
  gate.mass = 40;
  gate.animated = true;
  // These are the positions of arm and shard before they are written. They hold only while gate is
  // the first movable in the file and arm and shard follow in that order.
  gate.children = {1, 2};
  MovableDesc arm, shard;
  arm.geometry.name = "arm";
  arm.transform[12] = 2;
  arm.topMovable = shard.topMovable = false;
  shard.geometry.name = "shard";
  shard.fragment = true;
  shard.enabled = false;
  const int32_t g = addMovable(file, gate);
  const int32_t a = addMovable(file, arm);
  addMovable(file, shard);
  // All the interpolators put their curves in this one pool, which is written once, after the last
  // of them.
  MatrixPoolWriter pool(file, "curves");
  // The number of values in a key depends on the class: three here, one angle for the axis
  // rotation, two for UV and four for the orientation.
  InterpolatorDesc slide{"Sceno::PositionInterpolator", "slide", {{0.0f, 1.0f, 2.0f}, {{0, 0, 0}, {2, 0, 1}, {4, 0, 0}}}};
  slide.curve.shape = KeyedCurve::kSmooth;
  slide.target = {"Sceno::Movable", g};
  addInterpolator(file, pool, slide);
  InterpolatorDesc swing{"Sceno::AxisRotationInterpolator", "swing", {{0.0f, 1.0f}, {{0}, {1.5f}}}};
  swing.target = {"Sceno::Movable", a};
  swing.endTreatment = 2;
  swing.evaluationPhase = 3;
  addInterpolator(file, pool, swing);
  InterpolatorDesc grow{"Sceno::ScaleInterpolator", "grow", {{0.0f, 2.0f}, {{1, 1, 1}, {1, 2, 1}}}};
  grow.target = {"Sceno::Movable", a};
  addInterpolator(file, pool, grow);
  InterpolatorDesc turn{"Sceno::RotationInterpolator", "turn", {{0.0f, 1.0f}, {{0, 0, 0}, {0, 1, 0}}}};
  turn.target = {"Sceno::Movable", g};
  turn.evaluationPhase = 2;
  addInterpolator(file, pool, turn);
  InterpolatorDesc scroll{"Sceno::UVInterpolator", "scroll", {{0.0f, 1.0f}, {{0, 0}, {1, 0}}}};
  scroll.target = painter;
  addInterpolator(file, pool, scroll);
  InterpolatorDesc tilt{"Sceno::OrientationInterpolator", "tilt", {{0.0f, 1.0f}, {{0, 0, 0, 1}, {0.1f, 0, 0, 0.995f}}}};
  tilt.target = {"Sceno::Movable", a};
  addInterpolator(file, pool, tilt);
  // The bases, as a file may hold them too.
  for (const char* base : {"Sceno::Interpolator", "Sceno::MovableInterpolator", "Sceno::PainterInterpolator",
                           "Sceno::TMInterpolator"}) {
    // Adding 7 skips "Sceno::", so the second base is named "MovableInterpolatorBase".
    InterpolatorDesc d{base, std::string(base + 7) + "Base", {{0.0f, 1.0f}, {{0}, {1}}}};
    // Only the painter base has "Painter" in its name and gets the painter; the other three drive
    // the gate.
    d.target = std::string(base).find("Painter") != std::string::npos ? painter : NamedRef{"Sceno::Movable", g};
    addInterpolator(file, pool, d);
  }
  pool.write();
  return file.bytes();
}

// Backdrops, the roadside billboards of a small circuit and a movable
// billboard set of two sprites.
std::vector<uint8_t> propsSeed() {
  SceneFile file;
  addBackdrops(file);
  StreetCircuit small;
  small.halfX = 30.0f;
  small.halfZ = 20.0f;
  small.cornerRadius = 10.0f;
  addRoadsideBillboards(file, small);
  const NamedRef painter = texturedPainter(file, "lampGlow");
  MovableBillboardDesc lamps;
  lamps.movable.geometry.name = "lamps";
  for (const char* name : {"lampA", "lampB"})
    lamps.movable.geometry.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, squareMesh(name, painter, 3))});
  // Offsets and positions have one entry for each of the two meshes, in the order of the loop
  // above.
  lamps.offsets = {{0, 4, 0}, {8, 4, 0}};
  lamps.positions = {{0, 4, 0}, {8, 4, 0}};
  lamps.singlePainter = true;
  addMovableBillboard(file, lamps);
  return file.bytes();
}

// The texture classes over images of each format.
std::vector<uint8_t> texturesSeed() {
  SceneFile file;
  const int32_t rgba = addImageTexture(file, smallImage("rgba", kRgba8888));
  addImageTexture(file, smallImage("clut8", kClut8));
  addImageTexture(file, smallImage("clut4", kClut4));
  const int32_t images = file.classIndex("ImageTexture");
  // The crops' numbers are chosen for the 4 x 4 image of smallImage, so a change of its size
  // affects them too.
  addCropImageTexture(file, {"corner", {images, rgba}, 0, 0, 2, 2});
  // The last argument is the name of an image, so it has to match the "rgba" given to smallImage
  // above.
  addSharedImageTexture(file, "sharedRgba", "rgba");
  addCropSharedImageTexture(file, {"sharedCorner", {images, rgba}, 2, 2, 2, 2}, "rgba");
  addTexture(file, "plain");
  addAnimatedTexture(file, "flicker");
  return file.bytes();
}

// Lights, the lit, reflecting and multi-pass painters, and deforming and
// morphing meshes, with a morph interpolator.
std::vector<uint8_t> paintersSeed() {
  SceneFile file;
  addLight(file, {"ambient"});
  DirectionalLightDesc sun;
  sun.name = "sun";
  addDirectionalLight(file, sun);
  PointLightDesc lamp;
  lamp.name = "lamp";
  lamp.position = {0, 5, 0};
  lamp.linearAttenuation = 0.1f;
  addPointLight(file, lamp);
  SpotLightDesc spot;
  spot.name = "spot";
  spot.cutOff = 0.5f;
  spot.exponent = 2.0f;
  addSpotLight(file, spot);
  MaterialDesc paint;
  paint.name = "paint";
  const Ref material = addMaterial(file, paint);
  const int32_t image = addImageTexture(file, smallImage("base", kRgba8888));
  const Ref base{file.classIndex("ImageTexture"), image};
  const Ref lit = addLitSimplePainter(file, {"lit", material, {base}, 8});
  ReflectLitPainterDesc shiny;
  shiny.name = "shiny";
  shiny.material = material;
  shiny.textures = {base, base};
  shiny.channels = {0, 0};
  addReflectLitPainter(file, shiny);
  // The same description is written a second time as another class, so the two painters differ in
  // name and class but share material, textures and channels.
  shiny.name = "dynamic";
  addDynamicReflectLitPainter(file, shiny);
  ReflectPainterDesc mirror;
  mirror.name = "mirror";
  mirror.material = material;
  mirror.textures = {base};
  mirror.channels = {0};
  mirror.reflectionTexture = base;
  addReflectPainter(file, mirror);
  addSimpleMultitexturePainter(file, {"twoPass", material, true, {base, base}, {0, 0}});
  XformMultitexturePainterDesc moving;
  moving.name = "moving";
  moving.material = material;
  moving.textures = {base};
  moving.channels = {0};
  // Each list has one value because the painter has one texture.
  moving.uOffset = moving.vOffset = moving.uAngle = moving.vAngle = moving.wAngle = {0.0f};
  moving.uScale = moving.vScale = {2.0f};
  moving.uvSpeed = true;
  addXformMultitexturePainter(file, moving);
  // The writer returned a numeric class reference, while meshes want the class by name, so only
  // the position is carried over.
  const NamedRef litRef{"LitSimplePainter", lit.position};

  DeformTriMeshDesc dent;
  dent.mesh = squareMesh("dent", litRef, 2);
  dent.deltaLists = {{{{{{0, -50, 0}, {0, 0, 0}, 0}}, 0, 0}}};
  dent.damageIdxs = {0};
  dent.centers = {{0, 0, 0}};
  dent.damageIDs = {0};
  GeometryDesc dented;
  dented.name = "dented";
  dented.lods[0].push_back({"DeformTriMesh", addDeformTriMesh(file, dent)});
  addGeometry(file, dented);
  // raised is copied from the finished flat, so both shapes have the same single strip of four
  // vertices; the loop then lifts only raised, by 200 mesh units or 0.2 m.
  std::vector<std::vector<StripVertex>> flat(1, std::vector<StripVertex>(4)), raised = flat;
  for (int k = 0; k < 4; ++k) {
    flat[0][k].x = raised[0][k].x = int16_t(k & 1 ? 500 : -500);
    flat[0][k].z = raised[0][k].z = int16_t(k & 2 ? 500 : -500);
    raised[0][k].y = 200;
  }
  MorphTriMeshDesc flag = morphStripMesh("flag", {flat, raised}, false);
  flag.mesh.painter = litRef;
  MovableDesc pole;
  pole.geometry.name = "pole";
  pole.geometry.lods[0].push_back({"MorphTriMesh", addMorphTriMesh(file, flag)});
  const int32_t p = addMovable(file, pole);
  MatrixPoolWriter pool(file, "weights");
  // Each key has one weight per shape, going from all flat at time 0 to all raised at time 1. The
  // target is the movable that holds the mesh, not the mesh.
  InterpolatorDesc wave{"Sceno::MorphInterpolator", "wave", {{0.0f, 1.0f}, {{1, 0}, {0, 1}}}};
  wave.target = {"Sceno::Movable", p};
  addInterpolator(file, pool, wave);
  pool.write();
  return file.bytes();
}

// A font of small glyphs and its palette image.
std::vector<uint8_t> fontSeed() {
  SceneFile file;
  // Six pixels keep the glyph texture small. rasterFont throws when the font file cannot be read,
  // and nothing here catches it, so the font must be installed for any seed to be returned.
  RasterFont small = rasterFont(kDejaVuSansBold, "DejaVu Sans Bold", 6);
  const int32_t image = addImageTexture(file, small.image);
  small.font.texture = {file.classIndex("ImageTexture"), image};
  addFont(file, small.font);
  return file.bytes();
}

}  // namespace

std::vector<FuzzSeed> qzFuzzSeeds() {
  std::vector<FuzzSeed> seeds;
  // Each name must be one that findScene knows, since its result is dereferenced directly. The
  // prefix keeps these apart from the local seeds, as in "scene-lod.qz" beside "cells.qz".
  for (const char* name : {"twoviewports", "batches", "ground", "world", "particles", "rawmesh", "lod"})
    seeds.push_back({std::string("scene-") + name + ".qz", buildScene(*findScene(name))});
  seeds.push_back({"cells.qz", cellsSeed()});
  seeds.push_back({"props.qz", propsSeed()});
  seeds.push_back({"textures.qz", texturesSeed()});
  seeds.push_back({"painters.qz", paintersSeed()});
  seeds.push_back({"font.qz", fontSeed()});
  return seeds;
}

}  // namespace scenebuild
