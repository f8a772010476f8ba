// The mini-map: a plan of the track in a corner of a player's view, the
// track's image (or, without one, its lines) with a marker for each car.
// Every map is configured from the script object "map":
//
//   Map map;
//   map.linesName = "MapLine*";        // the lines of the plan
//   map.mapName = "mapImage";          // the track's image, and the world
//   map.mapMinX = -400; map.mapMaxX = 400;   // rectangle it covers
//   map.dotName = "mapDot";            // the marker image
//   map.offsetX = 0.68; map.offsetY = 0.02; map.sizeX = 0.3; map.sizeY = 0.3;
//
// Once per frame the dots are queued (`addCarDot`, the player's own car with
// kind 1) and `draw` draws the plan into the map's viewport, looking straight
// down, and empties the queue. The map shows the whole track, or with
// `scrollMap` the area of `scale` round the first dot. Without a map image
// the lines are drawn (white, or blue over an image with `showLinesAlways`);
// without a marker image each car is an arrow with a green tip.
#pragma once

#include <cstdint>

#include "game/Physics.h"
#include "lib/Lumo/Array.h"
#include "lib/config/ColorRGBA8.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Box.h"
#include "lib/math/Vector3.h"
#include "lib/util/Containers.h"

class ImageTexture;
class Line;
namespace Lumo {
class RenderState;
class Viewport;
}  // namespace Lumo

// The physics manager queues its cars' dots through MapDots.
class Map : public ConfigObject, public MapDots {
 public:
  struct Dot {
    Math::Vector3 position;
    Math::Vector3 direction;
    int32_t hasDirection = 0;
    // 1 the player's own car, 2 the ghost, else another car.
    int32_t kind = 0;
  };

  Map() = default;
  ~Map() override;
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;

  Class* getClass() override { return describe(); }
  static Class* describe();

  // The keys' first values, the script object "map", the viewport (moved
  // down half the screen for the lower half), the images and the lines.
  void init(int lowerHalf);
  void addCarDot(const Math::Vector3& position, const Math::Vector3& direction, int kind) override;
  void addDot(const Math::Vector3& position, int kind);
  // Draws the plan and the queued dots, then empties the queue. A map with
  // nothing to show (no line with bounds and no dot to scroll round) draws
  // nothing that frame.
  void draw(Lumo::RenderState& rs);

  // The debug menu's label functions: a positive argument acts.
  const char* toggleScroll(int arg);
  const char* zoom(int arg);
  const char* toggleLines(int arg);

  // The plan rectangle of this frame in map coordinates (u = x, v = -z):
  // false when it is empty.
  bool planRectangle(float& left, float& right, float& bottom, float& top) const;

  rt::string linesName;
  Array<Line*> lines;
  float sizeX = 0.3f, sizeY = 0.3f;
  float offsetX = 0.0f, offsetY = 0.0f;
  float cursorScale = 1.0f;
  float scale = 200.0f;
  bool scrollMap = false;
  Math::Box bounds;
  Array<Dot> dots;
  rt::string mapName;
  ImageTexture* mapTexture = nullptr;
  float mapMinX = 0.0f, mapMaxX = 0.0f, mapMinZ = 0.0f, mapMaxZ = 0.0f;
  float dotMinX = -1e20f, dotMaxX = 1e20f, dotMinZ = -1e20f, dotMaxZ = 1e20f;
  bool showLinesAlways = false;
  rt::string dotName;
  ImageTexture* dotTexture = nullptr;
  ColorRGBA8 playerColor{0, 0, 255, 128};
  ColorRGBA8 aiColor{255, 0, 0, 128};
  ColorRGBA8 ghostColor{128, 128, 128, 128};
  Lumo::Viewport* viewport = nullptr;

 private:
  void drawImage(Lumo::RenderState& rs);
  void drawDots(Lumo::RenderState& rs);
};
