#include "tools/scenebuild/Scenes.h"

#include <cmath>

#include "tools/scenebuild/AnimatedScene.h"
#include "tools/scenebuild/CalibrationArea.h"
#include "tools/scenebuild/CarPartScene.h"
#include "tools/scenebuild/CircuitProps.h"
#include "tools/scenebuild/EffectsProps.h"
#include "tools/scenebuild/EffectsScene.h"
#include "tools/scenebuild/FontWriter.h"
#include "tools/scenebuild/GlareScene.h"
#include "tools/scenebuild/MeshScenes.h"
#include "tools/scenebuild/GroundScene.h"
#include "tools/scenebuild/LightZone.h"
#include "tools/scenebuild/SetPiecesScene.h"
#include "tools/scenebuild/ReflectionScene.h"
#include "tools/scenebuild/SampleCar.h"
#include "tools/scenebuild/ShadowScene.h"
#include "tools/scenebuild/LitScene.h"
#include "tools/scenebuild/PainterWriters.h"
#include "tools/scenebuild/RawMeshScene.h"
#include "tools/scenebuild/RaceContent.h"
#include "tools/scenebuild/SignFlagScene.h"
#include "tools/scenebuild/SkidScene.h"
#include "tools/scenebuild/StormScene.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/scenebuild/TextureImages.h"
#include "tools/scenebuild/AdjusterProps.h"
#include "tools/scenebuild/ViewPassScenes.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

namespace {

// The dusk sample's road: darker, and seen through at this alpha (128
// opaque).
constexpr uint8_t kDuskRoadLight = 88;
constexpr uint8_t kDuskRoadAlpha = 60;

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

// Collision shapes and a lap for the world queries: "ground", a flat strip of
// 10 indices over [0,8]x[0,2] with a fan of 5 a metre above [2,4]x[0,2];
// "barrier", a wall at x = 9 facing -x; "ribbon", a strip of 300 and a fan of
// 260 indices, too long for one VU0 load; their shapes "road" and "ribbon"
// (type 1) and "barrier" (type 3); and "lap", of length 20 around the strip.
void world(SceneFile& file) {
  addGeometry(file, "roadGeo");
  addGeometry(file, "barrierGeo");
  addGeometry(file, "ribbonGeo");

  TriMeshDesc ground{"ground", {}, {{{}, false}, {{}, true}}};
  for (int i = 0; i < 10; ++i) {
    ground.positions.push_back({static_cast<float>(2 * (i / 2)), 0, static_cast<float>(2 * (i % 2))});
    ground.strips[0].indices.push_back(static_cast<uint16_t>(i));
  }
  for (Vec3 p : {Vec3{3, 1, 1}, Vec3{2, 1, 0}, Vec3{2, 1, 2}, Vec3{4, 1, 2}, Vec3{4, 1, 0}}) {
    ground.strips[1].indices.push_back(static_cast<uint16_t>(ground.positions.size()));
    ground.positions.push_back(p);
  }
  addTriMesh(file, ground);
  addTriMesh(file, {"barrier", {{9, 0, 0}, {9, 0, 2}, {9, 2, 0}, {9, 2, 2}}, {{{0, 1, 2, 3}, false}}});

  // A ribbon along x over z in [10, 12], and a half disc of radius 10 about
  // (0, 0, 30) on its -z side, every triangle facing up.
  TriMeshDesc ribbon{"ribbon", {}, {{{}, false}, {{}, true}}};
  for (int i = 0; i < 300; ++i) {
    ribbon.positions.push_back({0.5f * static_cast<float>(i / 2), 0, 10.0f + 2.0f * static_cast<float>(i % 2)});
    ribbon.strips[0].indices.push_back(static_cast<uint16_t>(i));
  }
  ribbon.strips[1].indices.push_back(static_cast<uint16_t>(ribbon.positions.size()));
  ribbon.positions.push_back({0, 0, 30});
  for (int j = 0; j < 259; ++j) {
    const float a = -3.14159265f * static_cast<float>(j) / 258.0f;
    ribbon.strips[1].indices.push_back(static_cast<uint16_t>(ribbon.positions.size()));
    ribbon.positions.push_back({10 * std::cos(a), 0, 30 + 10 * std::sin(a)});
  }
  addTriMesh(file, ribbon);

  addCollisionGeometry(file, {"road", 0, 1, 0});
  addCollisionGeometry(file, {"barrier", 1, 3, 1});
  addCollisionGeometry(file, {"ribbon", 2, 1, 2});
  addLine(file, {"lap", {{0, 0.5f, 0}, {8, 0.5f, 0}, {8, 0.5f, 2}, {0, 0.5f, 2}, {0, 0.5f, 0}}, true});
}

// What sceneview --batches draws with: a camera at z = 1000 looking down -z,
// the "checker" and "stripes" images, and a painter with its material.
void batchScene(SceneFile& file) {
  CameraDesc front;
  front.name = "front";
  front.position = {0.0f, 0.0f, 1000.0f};
  front.farClipping = 5000.0f;
  addCamera(file, front);
  addImageTexture(file, checkerImage());
  addImageTexture(file, stripesImage());
  MaterialDesc matte;
  matte.name = "matte";
  addPainter(file, {"plain", addMaterial(file, matte)});
}

// A camera high over the circuit's start line.
void addOverviewCamera(SceneFile& file) {
  CameraDesc overview;
  overview.name = "overview";
  overview.position = {0.0f, 330.0f, 400.0f};
  // Looking down at 40 degrees towards -z.
  overview.orientation = {-0.3420201f, 0.0f, 0.0f, 0.9396926f};
  overview.farClipping = 2000.0f;
  addCamera(file, overview);
}

// The generated street circuit and the overview camera.
void streetCircuitOnly(SceneFile& file) {
  addStreetCircuit(file, StreetCircuit{});
  addOverviewCamera(file);
}

// The circuit with its loose props, for the race world.
void streetCircuit(SceneFile& file) {
  streetCircuitOnly(file);
  addCircuitProps(file, StreetCircuit{});
}

// The game's sample track: the circuit with its props and six sample cars
// parked in a row in the infield, which the race's cars take as theirs and
// put on the grid. At dusk the road is glossy (the cars' lamps shine in
// it), a steel ramp stands in the start straight's right lane and a
// hoarding on a gantry over the start, past which the field slows.
void sampleTrackOf(SceneFile& file, bool dusk) {
  // A glass pane across the start straight's left lane, with a trigger for
  // each effect of its breaking: the shards and the debris.
  StreetCircuit circuit;
  const EffectsLayout l = effectsLayout();
  circuit.extras = addGlassPane(file, l);
  const int32_t impactGeo = addGeometry(file, "impactGeo");
  for (const char* name : {"impactShards@0", "impactDebris@0"})
    circuit.collisionExtras.push_back(addImpactSheet(file, l, name, impactGeo));
  if (dusk) {
    circuit.roadLight = kDuskRoadLight;
    circuit.roadAlpha = kDuskRoadAlpha;
    const RampPieces ramp = addSparkRamp(file, l, SparkRamp{});
    circuit.extras.push_back(ramp.drawn);
    circuit.collisionExtras.push_back(ramp.collision);
    const RampPieces wet = addWetPatch(file, l, WetPatch{});
    circuit.extras.push_back(wet.drawn);
    circuit.collisionExtras.push_back(wet.collision);
    // Past the waiting grid the field slows, its brake lamps lit, while
    // from the grid the gantry's board hides a band of the road.
    circuit.slowZones.push_back({10.0f, 20.0f, 30.0f});
    circuit.extras.push_back(addStartGantry(file, l, StartGantry{}));
  }
  addStreetCircuit(file, circuit);
  addOverviewCamera(file);
  addCircuitProps(file, circuit);
  addEffectsParticlePictures(file);
  std::vector<Vec3> parked;
  for (int i = 0; i < 6; ++i) parked.push_back({-40.0f + 8.0f * static_cast<float>(i), kSampleCarRideHeight, 0.0f});
  addSampleCars(file, parked, true);
  // What the cars' marks and particles draw with.
  addImageTexture(file, skidRubberImage());
  addImageTexture(file, skidWaterImage());
  addImageTexture(file, particleSheetImage());
}

void sampleTrack(SceneFile& file) { sampleTrackOf(file, false); }
void sampleDuskTrack(SceneFile& file) { sampleTrackOf(file, true); }

// The ring with two sample cars parked in its middle: the race's car and
// its ghost car.
void ringTrack(SceneFile& file) {
  const StreetCircuit ring = ringCircuit();
  addStreetCircuit(file, ring);
  CameraDesc overview;
  overview.name = "overview";
  overview.position = {0.0f, 160.0f, 160.0f};
  overview.orientation = {-0.3420201f, 0.0f, 0.0f, 0.9396926f};
  overview.farClipping = 1000.0f;
  addCamera(file, overview);
  addSampleCars(file, {{-6.0f, kSampleCarRideHeight, 0.0f}, {6.0f, kSampleCarRideHeight, 0.0f}});
}

// The circuit with the car-like movable on its start line and a chase camera
// behind it, for sceneview --drive.
void driveScene(SceneFile& file) {
  const StreetCircuit circuit;
  addStreetCircuit(file, circuit);
  const Vec3 start = circuit.centre()[0];
  addShadowCar(file, start, 0.0f);
  CameraDesc chase;
  chase.name = "chase";
  chase.position = {start.x - 9.0f, start.y + 3.5f, start.z};
  // Looking along +x; sceneview --drive moves it with the car.
  chase.orientation = {0.0f, -0.7071068f, 0.0f, 0.7071068f};
  chase.farClipping = 1000.0f;
  addCamera(file, chase);
}

// The circuit and a camera straight above its middle, for its racing lines.
void streetCircuitTop(SceneFile& file) {
  streetCircuitOnly(file);
  CameraDesc top;
  top.name = "top";
  top.position = {0.0f, 420.0f, 0.0f};
  // Looking down, +x to the right: 89.9 degrees about x, a tenth of a degree
  // off straight down, so that it has a heading and the view pass draws for it.
  top.orientation = {-0.70648944f, 0.0f, 0.0f, 0.70772358f};
  top.farClipping = 2000.0f;
  addCamera(file, top);
  // Lower, over the first corner after the start.
  CameraDesc corner = top;
  corner.name = "topCorner";
  corner.position = {160.0f, 80.0f, -95.0f};
  addCamera(file, corner);
}

// The circuit with 5,000 props over its grid.
void streetCircuitProps(SceneFile& file) {
  streetCircuitOnly(file);
  addStreetProps(file, StreetCircuit{}, 5000);
}

// The circuit with billboards beside its road and backdrops, for the view pass.
void streetCircuitView(SceneFile& file) {
  streetCircuitOnly(file);
  addRoadsideBillboards(file, StreetCircuit{});
  addBackdrops(file);
  addSuperLODBlock(file, StreetCircuit{});
  addRenderAdjusterProps(file, StreetCircuit{});
  // Beside the start straight looking along +x, across it looking back
  // along -x, and high over it looking down.
  CameraDesc low;
  low.name = "roadside";
  low.position = {-30.0f, 4.0f, -120.0f};
  low.orientation = {0.0f, -0.7071068f, 0.0f, 0.7071068f};
  low.farClipping = 1000.0f;
  addCamera(file, low);
  CameraDesc back = low;
  back.name = "roadsideBack";
  back.position = {60.0f, 4.0f, -140.0f};
  back.orientation = {0.0f, 0.7071068f, 0.0f, 0.7071068f};
  addCamera(file, back);
  CameraDesc above = low;
  above.name = "above";
  above.position = {0.0f, 150.0f, -60.0f};
  above.orientation = {-0.5735764f, 0.0f, 0.0f, 0.8191520f};
  addCamera(file, above);
  // The SuperLOD block from beyond its switch distance, over the buildings,
  // and from within it.
  CameraDesc high = low;
  high.name = "high";
  high.position = {-30.0f, 60.0f, -125.0f};
  high.orientation = {-0.0616284f, -0.7044160f, -0.0616284f, 0.7044160f};
  addCamera(file, high);
  CameraDesc closer = low;
  closer.name = "closer";
  closer.position = {60.0f, 4.0f, -120.0f};
  addCamera(file, closer);
}

}  // namespace

const std::vector<Scene>& scenes() {
  static const std::vector<Scene> all = {
      {"twoviewports", "two cameras; the left half of the screen cleared red, the right half blue", &twoViewports,
       {{0.0f, 0.0f, 0.5f, 1.0f, {1.0f, 0.0f, 0.0f}, "left"}, {0.5f, 0.0f, 0.5f, 1.0f, {0.0f, 0.0f, 1.0f}, "right"}}},
      {"world", "collision meshes of strips and fans (some longer than one VU0 load), shapes of two types, a lap",
       &world, {}},
      {"textures", "the test images of the texture classes, with a crop, shared and animated textures (sceneview "
       "--textures shows them)", &textureScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.25f, 0.25f, 0.3f}, ""}}},
      {"batches", "a camera, two images and a painter with its material for the VU1 batches of sceneview --batches",
       &batchScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f}, "front"}}},
      {"particles", "a camera and the particle sheet of two cells, a puff and a spark (sceneview --particles "
       "runs the sample particle scripts in it)",
       &particleScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.3f, 0.32f, 0.36f}, "particles"}}},
      {"hud", "the fonts, the special characters and the sprite images of the race display (sceneview draws it "
       "over this scene)", &hudScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.25f, 0.3f, 0.35f}, ""}}},
      {"race", "the race's pictures: the countdown's discs and the finish banner", &raceScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.25f, 0.3f, 0.35f}, ""}}},
      {"lod", "three geometries of green, yellow and red levels at 10, 50 and 150 m (the last beyond its levels), "
       "a transparent geometry of two parts and a combined mesh", &lodScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f}, "eye"}},
       {{"lodNear", -3.5f, 1.5f, -10.0f, 0.001f}, {"lodMiddle", -15.0f, -10.0f, -50.0f, 0.003f},
        {"lodFar", 30.0f, 35.0f, -150.0f, 0.012f}, {"glass", 3.5f, -1.5f, -10.0f, 0.001f}}},
      {"bench", "the frame benchmark's wall: 100 geometries of 20 batches of 50 triangles, four textured painters",
       &benchScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.1f, 0.1f, 0.15f}, "wall"}}},
      {"ground", "a textured ground seen from above with a coplanar, a colour-flash and a fade mesh, a decal "
       "texture and a fade quad script (scenebuild writes it beside the file)", &groundScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.3f, 0.35f, 0.4f}, "above"}}},
      {"lit", "a sphere with normals on a floor under a lit simple painter, one directional light towards the "
       "camera and an ambient of 0.2", &litScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f}, "eye"}}},
      {"carparts", "the unlit multi-pass painters: a two-texture sign, a sphere reflecting red through its base's "
       "alpha, a square of two passes the second through uScale 2", &carPartScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f}, "eye"}},
       {{"sign", -1.3f, 0.0f, 0.0f, 0.001f}, {"chrome", 0.0f, 0.0f, 0.0f, 0.001f}, {"water", 1.3f, 0.0f, 0.0f, 0.001f}}},
      {"rawmesh", "a raw mesh panel of two passes, its base alpha in thirds, and a sky texture for its reflection "
       "(sceneview --reflection sky)", &rawMeshScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.0f, 0.0f, 0.0f}, "eye"}}},
      {"streetcircuit", "a street circuit: road, kerbs, walls, checkpoint triggers, reset and racing lines in a world "
       "grid, with props (cones, barrels, crates, a swinging barrier) that the race world knocks about", &streetCircuit,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "overview"}}},
      {"sample", "the game's sample track: the street circuit with its props and six sample cars in the "
       "infield, the race's cars", &sampleTrack, {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "overview"}}},
      {"sampledusk", "the sample track at dusk: a glossy road in which the cars' lamps shine, and a steel ramp in "
       "the start straight's right lane that strikes sparks from a fast car's wheels; a hoarding on a gantry over "
       "the start, and the computer drivers slow to 10 mph 20 to 30 m past the line", &sampleDuskTrack,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.16f, 0.14f, 0.22f}, "overview"}}},
      {"calib", "the calibration test area: a flat ground of 6.4 by 4 km with a long straight along +x from the "
       "start at the origin, two sample cars (the game's -t calib drives them with the braking and the turning "
       "test drivers)", &calibrationScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.55f, 0.65f, 0.75f}, "overview"}}},
      {"ring", "the sample's ring for scripted laps: the circuit's road as one circle of 60 m radius, three "
       "checkpoints, and two sample cars in its middle", &ringTrack,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "overview"}}},
      {"drive", "the street circuit with the car-like movable on its start line and a chase camera (sceneview "
       "--world --drive CONTROLS drives it)", &driveScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "chase"}}},
      {"racinglines", "the street circuit seen from straight above (sceneview --world --racing-lines draws its "
       "racing lines, their edges and speed-limit zones; the camera topCorner over its first corner)",
       &streetCircuitTop,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "top"}}},
      {"streetview", "the street circuit with roadside billboards (trees and lamps) and backdrops (sky, a turning "
       "cloud ring, a post-draw glow), a block in two levels of detail, a glowing sign, fading posts and the mini-map's images and line; sceneview --view-pass draws it through the view pass", &streetCircuitView,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "roadside"}}},
      {"streetcircuit5000", "the street circuit with 5,000 props over its grid (scenebuild writes its visibility "
       "lists beside the file)", &streetCircuitProps, {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "overview"}}},
      {"effects", "the street circuit with a covered bridge, an underpass, a hydrant, a fountain, a tree and a glass "
       "pane under an impact trigger on its start straight, and the particle pictures (sceneview --effects)", &effectsScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.42f, 0.46f, 0.52f}, "effectsDrive"}}},
      {"animated", "the street circuit with a sliding box, a swinging barrier and a turning door by the start "
       "straight, keyed by interpolators, the door also in an inset view (sceneview --view-pass --strip shows them "
       "move)", &animatedScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "trackside"},
        {0.64f, 0.6f, 0.32f, 0.36f, {0.35f, 0.45f, 0.55f}, "doorway"}},
       // The movables only, each at its own place.
       {{"slider", 0, 0, 0, 1}, {"barrierPost", 0, 0, 0, 1}, {"door", 0, 0, 0, 1}}},
      {"signflag", "the street circuit with a scrolling chevron sign on a gantry over the start straight and a "
       "waving chequered flag beside it (sceneview --view-pass --strip shows them move)", &signFlagScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "startLine"}}},
      {"glare", "the street circuit's start line with a low sun behind the building across the road, flare "
       "textures and the camera \"glare\" (sceneview --glare slides it past the building)", &glareScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "glare"}}},
      {"litzone", "the street circuit with a lit ball, a movable, before its underpass zone (sceneview --lit-zone)",
       &litZoneScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "roadside"}}, {{"visitor", 0, 0, 0, 0.001f}}},
      {"setpieces", "the street circuit with a breakable gate over the start straight (its intact static, fence "
       "panels and two swinging pieces behind two triggers), a sound-trigger zone and the crash and bell samples "
       "(sceneview --test-cars 1 with examples/setpieces.drv bursts through it)", &setPiecesScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "gateside"}}},
      {"shadows", "the street circuit at dusk with a car-like movable on the start straight, its blob shadow "
       "geometry and the shadow and headlight textures (sceneview --shadows)", &shadowScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.16f, 0.14f, 0.22f}, "dusk"}}},
      {"reflection", "the street circuit under its sky with a glossy car-like movable on the start straight whose "
       "dynamic reflect-lit paint shows its reflection texture (sceneview --dynamic-reflection)", &reflectionScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "mirrorChase"}}},
      {"cars", "the street circuit with six sample cars (wedges on four wheels, their brake and tail lamps) on "
       "the grid behind the start line", &carsScene, {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "carsChase"}}},
      {"storm", "the street circuit under a storm sky: lamp posts whose glows are a movable billboard set, "
       "their light pools and flash shadows, a lightning trigger (sceneview --storm)", &stormScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.13f, 0.14f, 0.18f}, "storm"}}},
      {"skid", "the street circuit by day with a wet patch across its start straight, the skid textures and the "
       "car-like movable where its scripted slide ends (sceneview --skid plays the slide)", &skidScene,
       {{0.0f, 0.0f, 1.0f, 1.0f, {0.35f, 0.45f, 0.55f}, "skid"},
        {0.58f, 0.58f, 0.4f, 0.4f, {0.35f, 0.45f, 0.55f}, "skidWet"}}},
  };
  return all;
}

// The circuit's road bent into one circle (its corners meeting, no
// straights, no hill, no special surfaces) for scripted laps at a steady lock.
StreetCircuit ringCircuit() {
  StreetCircuit ring;
  ring.halfX = ring.halfZ = ring.cornerRadius = kRingRadius;
  ring.hillHeight = 0.0f;
  ring.sections.clear();
  return ring;
}

const Scene* findScene(const std::string& name) {
  for (const Scene& s : scenes())
    if (s.name == name) return &s;
  return nullptr;
}

const char* sceneScript(const std::string& name) { return name == "ground" ? kGroundScript : nullptr; }

std::vector<std::pair<std::string, std::string>> sceneFiles(const std::string& name) {
  if (name == "setpieces") return setPiecesSamples();
  if (name != "streetcircuit" && name != "streetcircuit5000" && name != "streetview") return {};
  return {{"visLists.dat", circuitVisibilityLists(StreetCircuit{}, -1.0f)},
          {"visListsNear.dat", circuitVisibilityLists(StreetCircuit{}, 160.0f)}};
}

std::vector<uint8_t> buildScene(const Scene& scene) {
  SceneFile file;
  scene.build(file);
  return file.bytes();
}

}  // namespace scenebuild
