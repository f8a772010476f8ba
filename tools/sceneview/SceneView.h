// The scene viewer: loads QZ files as the game does, runs frames as the viewer
// framework runs them (opening, viewports and cameras, drawing, path sync,
// packet swap, display swap, end tag, send) and writes, compares or shows the
// displayed picture.
#pragma once

#include <string>
#include <vector>

#include "tools/sceneview/AnimationStrip.h"
#include "tools/sceneview/SceneDraw.h"

namespace sceneview {

struct View {
  float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
  float clear[3] = {0.7f, 0.7f, 0.7f};
  // Empty: the first camera loaded.
  std::string camera;
};

struct PixelCheck {
  int x, y, r, g, b;
};

struct Options {
  std::vector<std::string> files;
  // A scene of the content builder, built into memory and loaded first; its
  // views are used when no view is given.
  std::string scene;
  std::vector<View> views;
  bool pal = false;
  bool fullHeight = true;
  // Frames to run; 0 with a window: until it is closed.
  int frames = 2;
  std::string output;
  std::string expect;
  int tolerance = 0;
  std::vector<PixelCheck> pixels;
  bool window = false;
  // Every loaded texture drawn as a sprite, in rows from the top left.
  bool textures = false;
  // The card of VU1 batches (BatchCard.h) in the last view's camera.
  bool batches = false;
  // The HUD of the "hud" scene over the views (on with that scene): the
  // screen text "LAP 1/3" with a shadow and a box, the opaque sprite
  // "panel", the rotated sprite "needle" and an immediate line strip.
  bool hud = false;
  // The viewer's menus: "debug" (START opens the debug menu), "pause" (the
  // pause menu in the game's style, with the help line) or "off"; empty:
  // the debug menu when a pad can drive it (an input file or a window).
  std::string menu;
  // Each frame whose picture differs from the last one written goes to
  // PREFIX-NNNN.png, NNNN the frame from 1.
  std::string frameOutput;
  // The race world's test cars among the props (--test-cars N[,SCENARIO],
  // TestCarsDemo.h); 0: none.
  int testCars = 0;
  std::string testCarScenario;
  // Pictures of the animation side by side (--strip OUT.png,COUNT,EVERY).
  AnimationStrip strip;
  // Where the loaded geometries are drawn in every view with a camera; empty:
  // the default placement (every geometry at the origin, scaled by 0.001).
  std::vector<Placement> placements;
  // A particle demo (spray, spin or sparks, ParticleDemo.h) and its script,
  // read below the data root.
  std::string particles;
  std::string particleScript = "particles.drv";
  // An effect demo (rain, explosion or roadside, EffectsDemo.h) of the "effects" scene
  // through the scene host, and its script, read below the data root.
  std::string effects;
  std::string effectsScript = "effects.drv";
  // Decals made in every view (`--decal`).
  std::vector<DecalPlacement> decals;
  // Configuration scripts run after loading, names below the data root as the
  // start-up opens them; the fade quads they declare are drawn in the views.
  std::vector<std::string> scripts;
  // The scene host's set-up around the load (combining, snapping, binding),
  // its frame steps, and the racing line and the hits under it over the
  // world drawn in every view.
  bool world = false;
  // With world: every racing line with its edges and speed-limit zones.
  bool racingLines = false;
  // With world: the first view's camera flies along the line of this name
  // (LineFlight.h), from the first frame on.
  std::string fly;
  // Every view is drawn through the viewer's view pass (backdrops, the
  // world's cells with their statics, billboards and movables), with the
  // lists of that file below the data root; --view-pass is accepted and is
  // the default. A scene without a world draws its placements instead.
  bool viewPass = true;
  std::string visibilityLists;
  // The viewer's top view: the top camera over the world grid, with the
  // grid overlay.
  bool topView = false;
  // The pad or keyboard steers the orbit camera of the first view (or the
  // top camera with topView).
  bool inspect = false;
  // Each frame's statistics text on stdout.
  bool stats = false;
  // The viewer's debug lines: every line in the colour of its name.
  bool showLines = false;
  // The reflection texture of every raw mesh (`--reflection`), as the cars give it.
  std::string reflection;
  // The visitor rolling into the street circuit's lit zone (--scene litzone).
  bool litZone = false;
  // The car's shadow (blob or projected) and headlight (--scene shadows).
  std::string shadows;
  // The camera sliding past the building that hides the sun (--scene glare).
  bool glare = false;
  // --storm FRAME: the lightning's trigger touched in that frame (--scene storm).
  int storm = 0;
  // The glossy car driving with its dynamic reflection (--scene reflection).
  bool dynamicReflection = false;
  // The car's scripted slide laying skid and water marks (--scene skid).
  bool skid = false;
  // A controls file: a car simulation drives the scene's car (DriveDemo).
  std::string drive;
  // The director of the scripts films test car 0 (of --test-cars, or of
  // --replay, which takes it whenever the scripts give it shots) through the
  // first view (DirectorFilm.h); each cut is a line on stdout and, with a
  // strip of cuts, a picture.
  bool director = false;
  // A camera setting the scripts declare (CameraParams): it films test car 0
  // through the first view (FollowFilm.h).
  std::string followCamera;
  // A record file of racesim: the test cars replay it (ReplayDemo).
  std::string replay;
  // A ghost file: it plays beside a live test car (GhostDemo).
  std::string ghost;
};

// Parses the command line (without the program name); false with a message
// naming the fault.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);
std::string usage();

// Loads the files (on disk or added as memory files) as the game does: opens
// every one, reserves for all, loads each, then initialises; the faults of the
// files, one line each.
std::vector<std::string> loadFiles(const std::vector<std::string>& names);

// Runs the viewer; 0 when everything asked for was done and matched, 1 when a
// file could not be loaded or a comparison failed (each reported on stderr).
int run(const Options& options);

}  // namespace sceneview
