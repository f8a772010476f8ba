/*
 * Draws a top-down plan of the track, with a marker for each queued position, into its own
 * viewport. init sets defaults, reads the script values, then finds images and lines by name and
 * joins the lines' bounds. Each frame addCarDot and addDot queue markers; draw gets the visible
 * area from planRectangle, paints image, lines and markers, and empties the queue, so markers must
 * be queued again before the next draw. Until init has run, draw only empties the queue.
 */
#include "game/Map.h"

#include <cmath>
#include <cstddef>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Window.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/math/Angle.h"
#include "lib/math/Matrix4.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&Map::describe>();

// The margin round the plan, a fraction of its width and height on each side.
constexpr float kMargin = 0.04f;
constexpr float kHalfDot = 2.5f;

ImageTexture* firstImage(const rt::string& pattern) {
  if (pattern.empty()) return nullptr;
  Array<ImageTexture*>& found = Base<ImageTexture>::findMatching(pattern.c_str());
  return found.empty() ? nullptr : found[0];
}

// Alpha is divided by 128, the GS value for opaque, so {255, 0, 0, 128} becomes (1, 0, 0, 1).
Math::Vector4 colourOf(const ColorRGBA8& c) {
  return Math::Vector4(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 128.0f);
}

float clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

void vertex(Lumo::RenderState& rs, float x, float y, float z) {
  alignas(16) const Math::Vector4 p(x, y, z, 1.0f);
  Im::vertex(rs, p);
}

}  // namespace

Map::~Map() {
  delete viewport;
  lines.release();
  dots.release();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Each key ties a script name to a member's byte offset and a converter, so a member whose type
// changes needs its converter changed here too.
Class* Map::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Map");
  auto key = [&](const char* k, std::size_t offset, ValueConverter<void>* converter) {
    cls->add(new InstanceVariable(SymbolName(k), static_cast<int32_t>(offset), converter, nullValue()));
  };
  auto* text = ValueConverter<rt::string>::instance();
  auto* number = ValueConverter<float>::instance();
  auto* flag = ValueConverter<bool>::instance();
  auto* colour = ValueConverter<ColorRGBA8>::instance();
  key("linesName", offsetof(Map, linesName), text);
  key("sizeX", offsetof(Map, sizeX), number);
  key("sizeY", offsetof(Map, sizeY), number);
  key("offsetX", offsetof(Map, offsetX), number);
  key("offsetY", offsetof(Map, offsetY), number);
  key("cursorScale", offsetof(Map, cursorScale), number);
  key("scale", offsetof(Map, scale), number);
  key("scrollMap", offsetof(Map, scrollMap), flag);
  key("mapName", offsetof(Map, mapName), text);
  key("mapMinX", offsetof(Map, mapMinX), number);
  key("mapMaxX", offsetof(Map, mapMaxX), number);
  key("mapMinZ", offsetof(Map, mapMinZ), number);
  key("mapMaxZ", offsetof(Map, mapMaxZ), number);
  key("dotMinX", offsetof(Map, dotMinX), number);
  key("dotMaxX", offsetof(Map, dotMaxX), number);
  key("dotMinZ", offsetof(Map, dotMinZ), number);
  key("dotMaxZ", offsetof(Map, dotMaxZ), number);
  key("showLinesAlways", offsetof(Map, showLinesAlways), flag);
  key("dotName", offsetof(Map, dotName), text);
  key("playerColor", offsetof(Map, playerColor), colour);
  key("aiColor", offsetof(Map, aiColor), colour);
  key("ghostColor", offsetof(Map, ghostColor), colour);
  return cls;
}
#pragma GCC diagnostic pop

void Map::init(int lowerHalf) {
  // The defaults go in before configure, so keys the script leaves out keep them and a repeated
  // init starts afresh; mapName and dotName are not reset.
  linesName.assign(1, '*');
  sizeX = sizeY = 0.3f;
  offsetX = offsetY = 0.0f;
  cursorScale = 1.0f;
  scale = 200.0f;
  scrollMap = false;
  mapMinX = mapMaxX = mapMinZ = mapMaxZ = 0.0f;
  dotMinX = dotMinZ = -1e20f;
  dotMaxX = dotMaxZ = 1e20f;
  showLinesAlways = false;
  playerColor = {0, 0, 255, 128};
  aiColor = {255, 0, 0, 128};
  ghostColor = {128, 128, 128, 128};
  configure("map");
  // Added after configure, so it comes on top of the script's offset. With offsetY 0.02 and sizeY
  // 0.3 the viewport's bottom is 0.68, or 0.18 for the lower half.
  if (lowerHalf) offsetY += 0.5f;
  // The keys give the top-left corner from the window's top; a viewport
  // counts from its bottom.
  if (!viewport) viewport = new Lumo::Viewport();
  viewport->set(offsetX, 1.0f - offsetY - sizeY, sizeX, sizeY);

  mapTexture = firstImage(mapName);
  if (!mapName.empty() && !mapTexture)
    LOG_MESSAGE(LOG_INFO2, "Map '" << getName() << "': no image matches mapName '" << mapName << "'");
  dotTexture = firstImage(dotName);
  if (!dotName.empty() && !dotTexture)
    LOG_MESSAGE(LOG_INFO2, "Map '" << getName() << "': no image matches dotName '" << dotName << "'");

  lines.clear();
  for (Line* line : Base<Line>::findMatchingWithGroups(linesName.c_str())) lines.append(line);
  if (lines.empty()) LOG_MESSAGE(LOG_INFO2, "Map '" << getName() << "': no line matches '" << linesName << "'");
  // Lines without valid bounds add nothing; if none has any, bounds stays invalid and only a
  // scrolling plan can be framed.
  bounds.setEmpty();
  for (Line* line : lines)
    if (line->getBounds().isValid()) bounds.add(line->getBounds());
}

void Map::addCarDot(const Math::Vector3& position, const Math::Vector3& direction, int kind) {
  Dot d;
  d.position = position;
  d.direction = direction;
  d.hasDirection = 1;
  d.kind = kind;
  dots.append(d);
}

// hasDirection stays 0, so without a marker image the arrow is not turned and points along +x.
void Map::addDot(const Math::Vector3& position, int kind) {
  Dot d;
  d.position = position;
  d.kind = kind;
  dots.append(d);
}

bool Map::planRectangle(float& a, float& c, float& b, float& t) const {
  // The first queued dot is the centre, so queuing order matters; with an empty queue the whole
  // track is framed instead. A dot at x 50, z 20 with scale 200 gives x from -150 to 250 and v
  // from -220 to 180.
  if (scrollMap && !dots.empty()) {
    const Math::Vector3& p = dots[0].position;
    a = p.x - scale;
    c = p.x + scale;
    b = -p.z - scale;
    t = -p.z + scale;
  } else if (bounds.isValid()) {
    a = bounds.min.x;
    c = bounds.max.x;
    // Negating z swaps its ends: z from -100 to 300 becomes v from -300 to 100.
    b = -bounds.max.z;
    t = -bounds.min.z;
  } else {
    return false;
  }
  // Not (c > a) also catches a NaN.
  return c > a && t > b;
}

void Map::draw(Lumo::RenderState& rs) {
  float a = 0.0f, c = 0.0f, b = 0.0f, t = 0.0f;
  if (!viewport || !planRectangle(a, c, b, t)) {
    // Nothing to frame (or no set-up yet): an orthographic projection of no
    // width is never set up.
    dots.clear();
    return;
  }
  Lumo::Viewport* remembered = rs.viewport;
  // Scissored to the map: a scrolling plan's image reaches far beyond it.
  viewport->apply(rs, 0, 0, 1);
  TransformStack& ts = *rs.transformStack;
  ts.projection->push();

  // Equal x limits, as init sets them before the script, count as unset; the first plan drawn
  // fills them and later frames keep them.
  if (mapMinX == mapMaxX) {
    mapMinX = a;
    mapMaxX = c;
  }
  if (mapMinZ == mapMaxZ) {
    mapMinZ = b;
    mapMaxZ = t;
  }
  // A plan 400 units wide gets 16 more on each side, leaving room for markers at its edge.
  const float mx = kMargin * (c - a), my = kMargin * (t - b);
  TransformStack::setOrtho(*ts.projection, a - mx, c + mx, b - my, t + my, -1000.0f, 1000.0f);
  ts.projectionChanged();

  // With depth off, paint order decides what is on top: image, then lines, then markers.
  rs.setDepthTest(0);
  rs.setDepthWrite(0);
  rs.setTexturing(0);
  if (rs.litFlag) rs.litFlag = 0;

  // The plan is in world units, so the camera gives way to identity, and the quarter turn about x
  // brings world z onto the plan's vertical axis as v = -z.
  ts.view->push(Math::Matrix4::identity);
  Math::Matrix4 down = Math::Matrix4::identity;
  down.rotateX(Math::Angle::fromDegrees(90.0f));
  ts.model->push(down);
  ts.setModelRecord(nullptr);
  ts.modelViewChanged();

  if (mapTexture) drawImage(rs);
  // Lines also stand in for a missing image. With showLinesAlways they are blue even then;
  // otherwise they are white.
  if (showLinesAlways || !mapTexture) {
    const Math::Vector4 colour = showLinesAlways ? Math::Vector4(0, 0, 1, 1) : Math::Vector4(1, 1, 1, 1);
    for (Line* line : lines) line->draw(rs, colour);
  }
  drawDots(rs);
  dots.clear();

  // The map's own viewport never stays current: it goes with the map.
  if (remembered)
    remembered->apply(rs, 0, 0, 1);
  else
    rs.viewport = nullptr;
  ts.projection->pop();
  ts.projectionChanged();
  // Depth test and write are switched on whatever they were before, not put back to a remembered
  // state.
  rs.setDepthTest(1);
  rs.setDepthWrite(1);
  ts.view->pop();
  ts.model->pop();
  ts.setModelRecord(nullptr);
  ts.modelViewChanged();
}

void Map::drawImage(Lumo::RenderState& rs) {
  rs.setTexturing(1);
  mapTexture->bind(rs);
  Im::begin(rs, Im::TRIANGLE_STRIP);
  Im::color4f(rs, 1.0f, 1.0f, 1.0f, 1.0f);
  Im::texCoord(0.0f, 1.0f);
  vertex(rs, mapMinX, 0.0f, mapMinZ);
  Im::texCoord(0.0f, 0.0f);
  vertex(rs, mapMinX, 0.0f, mapMaxZ);
  Im::texCoord(1.0f, 1.0f);
  vertex(rs, mapMaxX, 0.0f, mapMinZ);
  Im::texCoord(1.0f, 0.0f);
  vertex(rs, mapMaxX, 0.0f, mapMaxZ);
  Im::end(rs);
  rs.setTexturing(0);
}

void Map::drawDots(Lumo::RenderState& rs) {
  TransformStack& ts = *rs.transformStack;
  for (const Dot& dot : dots) {
    const ColorRGBA8& c = dot.kind == 1 ? playerColor : dot.kind == 2 ? ghostColor : aiColor;
    const Math::Vector4 colour = colourOf(c);
    const Math::Vector3 at(clamp(dot.position.x, dotMinX, dotMaxX), dot.position.y,
                           clamp(dot.position.z, dotMinZ, dotMaxZ));
    ts.model->push();
    ts.model->top().translate(at);
    ts.model->top().scale(Math::Vector3(cursorScale, 1.0f, cursorScale));
    // The angle is negated because a positive turn about y takes +x towards -z: direction (0, 0,
    // 1) needs -90 degrees to point the tip along +z. Marker images are not turned.
    if (dot.hasDirection && !dotTexture)
      ts.model->top().rotateY(Math::Angle(-std::atan2(dot.direction.z, dot.direction.x)));
    ts.model->markChanged();
    ts.setModelRecord(nullptr);
    ts.modelViewChanged();
    if (dotTexture) {
      rs.setTexturing(1);
      dotTexture->bind(rs);
      Im::begin(rs, Im::TRIANGLE_STRIP);
      Im::color(rs, colour);
      Im::texCoord(0.0f, 0.0f);
      vertex(rs, -kHalfDot, 0.0f, -kHalfDot);
      Im::texCoord(0.0f, 1.0f);
      vertex(rs, -kHalfDot, 0.0f, kHalfDot);
      Im::texCoord(1.0f, 0.0f);
      vertex(rs, kHalfDot, 0.0f, -kHalfDot);
      Im::texCoord(1.0f, 1.0f);
      vertex(rs, kHalfDot, 0.0f, kHalfDot);
      Im::end(rs);
      rs.setTexturing(0);
    } else {
      Im::begin(rs, Im::TRIANGLES);
      Im::color4f(rs, 0.0f, 1.0f, 0.0f, colour.w);
      vertex(rs, 2.0f, 0.0f, 0.0f);
      Im::color(rs, colour);
      vertex(rs, -0.5f, 0.0f, 1.0f);
      vertex(rs, -0.5f, 0.0f, -1.0f);
      Im::end(rs);
    }
    ts.model->pop();
    // The matrix change is not announced here: the next dot, or the end of draw, calls
    // modelViewChanged after its own change.
    ts.setModelRecord(nullptr);
  }
}

// The label names what the next selection will do, not the present state: while scrolling it reads
// "Static Map".
const char* Map::toggleScroll(int arg) {
  if (arg > 0) scrollMap = !scrollMap;
  return scrollMap ? "Static Map" : "Scroll Map";
}

const char* Map::zoom(int arg) {
  // A larger scale shows more track, so 1 zooms out: 200 becomes 240, and zooming in from there
  // gives 192, not 200. Only a scrolling plan uses scale.
  if (arg > 0) scale *= arg == 1 ? 1.2f : 0.8f;
  return arg == 1 || arg == -1 ? "Zoom Out" : "Zoom In";
}

// Without a map image the lines are drawn either way, and only their colour changes.
const char* Map::toggleLines(int arg) {
  if (arg > 0) showLinesAlways = !showLinesAlways;
  return showLinesAlways ? "Don't show algorithmic line" : "Show algorithmic line";
}
