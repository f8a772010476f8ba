/*
 * Turns a command line into Options, builds and loads a scene, draws it through the viewer and
 * checks the last picture. parseOptions fills the options; run() then works in a fixed order:
 * empty object model, scripts, loaded files, the SceneHost's set-up, the viewer, the demos, the
 * hooks and the views. During the loop the update hook moves the scene and reads back finished
 * frames, while the drawing hooks queue placements, particles and overlays. Display lags behind
 * drawing, so run() drains the last frames before it compares pixels and pictures, and returns 0
 * or 1.
 */
#include "tools/sceneview/SceneView.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

#include "console/dma/Channel.h"
#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/HostFile.h"
#include "console/gs/FrameWriter.h"
#include "console/gs/Screen.h"
#include "game/CarConfig.h"
#include "game/DRAV.h"
#include "game/Director.h"
#include "game/Hud.h"
#include "game/RaceText.h"
#include "game/ShotSequence.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/FadeQuad.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/Line.h"
#include "lib/config/Class.h"
#include "lib/config/StderrConfigFile.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"
#include "lib/driving/RacingLineData.h"
#include "lib/platform/IO.h"
#include "lib/program/RegisteredClasses.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/QzFiles.h"
#include "console/ee/LaunchOptions.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Window.h"
#include "lib/scene/DynamicGeometry.h"
#include "lib/scene/World.h"
#include "lib/viewer/OrbitCamera.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"
#include "tools/scenebuild/FontWriter.h"
#include "tools/scenebuild/SceneFile.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/sceneview/AdjustersDemo.h"
#include "tools/sceneview/BatchCard.h"
#include "tools/sceneview/DirectorFilm.h"
#include "tools/sceneview/FollowFilm.h"
#include "tools/sceneview/DriveDemo.h"
#include "lib/util/TimeBase.h"
#include "tools/sceneview/PauseMenu.h"
#include "tools/scenebuild/MenuContent.h"
#include "tools/sceneview/EffectsDemo.h"
#include "tools/sceneview/ParticleDemo.h"
#include "tools/sceneview/RawReflections.h"
#include "tools/sceneview/SceneHost.h"
#include "tools/sceneview/WorldPicture.h"
#include "tools/sceneview/ReflectionDemo.h"
#include "tools/sceneview/ShadowDemo.h"
#include "tools/sceneview/StormDemo.h"
#include "tools/sceneview/SkidDemo.h"
#include "tools/sceneview/TestCarsDemo.h"
#include "tools/sceneview/ReplayDemo.h"
#include "tools/sceneview/GhostDemo.h"
#include "tools/sceneview/ZoneDemo.h"
#include "tools/sceneview/GlareDemo.h"
#include "tools/testsupport/PictureCompare.h"

namespace sceneview {

namespace {

// Used twice: as the name the built font carries and, with ".qz" added, as the name of the memory
// file it is loaded from.
constexpr const char* kViewerFont = "viewer text";

// Collects the leading comma-separated numbers and puts the text from the first part that is no
// number into rest. "0,0,1,1,0,0,0,cam" gives seven values and the rest "cam"; "1,2," gives two
// values and an empty rest. The result is true in every case, so callers judge the input by the
// count of values and by rest.
bool parseFloats(const std::string& text, std::vector<float>& out, std::string& rest) {
  out.clear();
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t comma = text.find(',', at);
    std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    float v = std::strtof(part.c_str(), &end);
    // strtof stops at the terminator of an empty part just as it does after a whole number, so
    // emptiness needs a test of its own. The rest is cut from this part onwards, later commas
    // included.
    if (part.empty() || *end) {
      rest = text.substr(at);
      return true;
    }
    out.push_back(v);
    if (comma == std::string::npos) {
      rest.clear();
      return true;
    }
    at = comma + 1;
  }
  rest.clear();
  return true;
}

// Accepts decimal numbers from 0 to 1000000 and leaves out untouched on failure. strtol clamps a
// number too large for long, which the upper limit then rejects, so the cast to int cannot
// overflow.
bool parseInt(const std::string& text, int& out) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end || v < 0 || v > 1000000) return false;
  out = int(v);
  return true;
}

// The bytes of the files, kept alive while the reader uses them.
struct LoadedFiles {
  // Each file's bytes have an allocation of their own, so the pointer given to Qz::addMemoryFile
  // stays good while the list grows.
  std::vector<std::unique_ptr<std::vector<uint8_t>>> data;
  std::vector<std::string> names;
  void add(const std::string& name, std::vector<uint8_t> bytes) {
    data.push_back(std::make_unique<std::vector<uint8_t>>(std::move(bytes)));
    names.push_back(name);
    Qz::addMemoryFile(name.c_str(), data.back()->data(), data.back()->size());
  }
  // The names are taken back in the destructor's body, which runs before the members are
  // destroyed, so Qz holds no pointer to freed bytes.
  ~LoadedFiles() {
    for (const std::string& n : names) Qz::removeMemoryFile(n.c_str());
  }
};


// Runs the scripts as the start-up does, before the files are loaded (host
// mode, names below the data root); false when one cannot be opened. Script
// errors are reported and the script goes on. The viewer makes the fade
// quads they declare.
bool runScripts(const std::vector<std::string>& scripts) {
  // This comes before the test for an empty list, so a run without scripts also drops the fade
  // quads an earlier run left behind.
  FadeQuad::deleteAll();
  if (scripts.empty()) return true;
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  // The files, and with them the scripts' objects, stay for the run: the
  // scene host configures its particle systems from them after this.
  static auto* files = new std::vector<std::unique_ptr<StderrConfigFile>>;
  // The list is allocated once and not deleted. The files of an earlier run go here, when the next
  // run with scripts starts; a run without scripts returns above and leaves them.
  files->clear();
  for (const std::string& name : scripts) {
    files->push_back(std::make_unique<StderrConfigFile>());
    if (!files->back()->open(name.c_str())) {
      ee::consoleErrPrintf("sceneview: --script: cannot open '%s' below the data root\n", name.c_str());
      return false;
    }
    files->back()->run();
  }
  return true;
}

// The loaded textures side by side, each in a cell of up to 128 x 128 pixels
// at its own size or scaled down, in rows from the top left; a crop shows its
// rectangle.
void drawTextureSheet(Lumo::RenderState& rs) {
  Lumo::Window& window = *rs.window;
  const int cell = 128, gap = 8;
  int x = gap, y = gap;
  // The sprites below carry no depth value, which leaves them at depth 0, so the depth test must
  // not judge them. The end of the function turns it on again, whatever it was before.
  rs.setDepthTest(0);
  for (Texture* t : Base<Texture>::findMatchingWithGroups("*")) {
    int u = 0, v = 0, w = t->getWidth(0), h = t->getHeight(0);
    // The rectangle starts as the whole of level 0, so a texture whose crop changes nothing is
    // shown complete. One without width or height is skipped and uses up no cell.
    t->getCropRect(u, v, w, h);
    if (w <= 0 || h <= 0) continue;
    rs.textureContextMode = 0;
    Texture* before = rs.boundTexture[rs.currentContext];
    t->bind(rs);
    // When the context still has the earlier texture bound, and that is not this texture's own
    // image, the bind had no effect. Drawing then would show the earlier texture in this cell.
    if (rs.boundTexture[rs.currentContext] == before && before != t->getImageTexture()) continue;
    // The scale doubles until both sides fit the cell. A 512 x 256 texture goes through 2 to 4 and
    // is drawn 128 x 64.
    int scale = 1;
    while (w / scale > cell || h / scale > cell) scale *= 2;
    // Integer division can bring a thin side to 0, which would draw nothing: 1024 x 4 at scale 8
    // gives a height of 0, raised here to 1.
    int dw = w / scale > 0 ? w / scale : 1, dh = h / scale > 0 ? h / scale : 1;
    // The sprite's own width decides the wrap, while x moves on by a full cell and gap. On a 640
    // wide target the columns start at 8, 144, 280, 416 and 552, and the last takes only sprites
    // up to 80 wide.
    if (x + dw > window.targetWidth - gap) {
      x = gap;
      y += cell + gap;
    }
    auto xyz = [&](int px, int py) {
      return uint64_t((window.offsetX + px) * 16) | uint64_t((window.offsetY + py) * 16) << 16;
    };
    // Texel coordinates go out in sixteenths, as the screen positions do, with the second one 16
    // bits up: (2, 3) becomes 32 and 48 << 16.
    auto uv = [](int a, int b) { return uint64_t(a * 16) | uint64_t(b * 16) << 16; };
    // The bits add up to 0x116 for context 0 and 0x316 for context 1. The context must be the one
    // the texture was bound in above.
    uint32_t prim = 6 | 1 << 4 | 1 << 8 | uint32_t(rs.currentContext) << 9;  // sprite, TME, FST, CTXT
    // The first entry is the colour: 0x80 in each channel leaves the texels as they are when the
    // two are multiplied, and 1.0 goes in as Q. A sprite then needs two vertices, its top left and
    // bottom right corners, each a texel coordinate followed by the position that completes the
    // vertex.
    rs.appendPrimitive(prim, {{0x01, 0x80808080ull | uint64_t(0x3F800000) << 32},
                              {0x03, uv(u, v)},
                              {0x05, xyz(x, y)},
                              {0x03, uv(u + w, v + h)},
                              {0x05, xyz(x + dw, y + dh)}});
    x += cell + gap;
  }
  rs.setDepthTest(1);
}

// False with a message when the font of the HUD is not loaded.
bool hudFontLoaded(std::string& error) {
  // The search returns the closest font, which may be another one, so its name is compared before
  // the display relies on it.
  Font* font = Font::findClosestMatch(scenebuild::kHudFont, scenebuild::kHudFontSize);
  if (font && std::string(font->getName()) == scenebuild::kHudFont) return true;
  error = std::string("no font '") + scenebuild::kHudFont + "' in the loaded files";
  return false;
}


// The race display over the "hud" scene, one per view, each over a race state
// of its own that moves with the frames: the first view in km/h and second in
// the split, the second in mph with a new lap record; the markers point at two
// cars behind (a third, ahead, has none). Its sprites and texts leave their
// lists with it.
struct HudPicture {
  // One view's display with the settings it was built from. The display is declared after the car
  // and the keys, so it is destroyed before them. laidOut holds the view's sizes at the last
  // layout; write() compares against it and drawMarkers() takes its proportions from it.
  struct Player {
    CarConfig car;
    HudKeys keys;
    std::unique_ptr<::Hud> hud;
    std::unique_ptr<Sprite> lapPlate, placePlate;
    ::View* view = nullptr;
    HudView laidOut;
    bool laid = false;
  };
  std::vector<std::unique_ptr<Player>> players;
  bool on = false;

  // False with a message when the scene's fonts or images are not loaded.
  bool make(std::string& error) {
    if (!hudFontLoaded(error)) return false;
    for (const char* image : {scenebuild::kHudTachImage, scenebuild::kHudMarkerImage, scenebuild::kHudLapImage,
                              scenebuild::kHudPlaceImage, "needle"}) {
      if (!Base<ImageTexture>::find(image)) {
        error = std::string("no texture '") + image + "' in the loaded files";
        return false;
      }
    }
    RaceText::rankStrings() = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
    // Set only after the font and every image have been found; while it is false attach() makes no
    // displays, and the write and draw methods have nothing to go through.
    on = true;
    return true;
  }
  // One display per view, laid out for its height.
  void attach(Viewer& viewer) {
    if (!on) return;
    for (int i = 0; i < int(viewer.views.size()); ++i) {
      const HudView view = viewOf(*viewer.views[i]);
      // A view lower than the window counts as split and gets the smaller dial. This reads the
      // viewport's pixels, so the view's viewport must be up to date before attach() is called.
      const bool split = view.pixelHeight < view.windowHeight;
      // With several views a full-screen one is the backdrop the others share
      // (the 2D passes draw inside the first view).
      if (viewer.views.size() > 1 && !split) continue;
      auto p = std::make_unique<Player>();
      p->view = viewer.views[i];
      CarConfig& c = p->car;
      c.tachSpriteName = scenebuild::kHudTachImage;
      c.needleSpriteName = "needle";
      c.tachScale = split ? 0.75f : 1.0f;
      // Keeps the dial 16 pixels from the right edge and its foot at the bottom. In a 448 pixel
      // view at scale 1 it stands at 496, 278; in a 224 pixel half at 0.75 it stands at 528, 97,
      // the 127.5 being cut to 127.
      c.tachPosX = 640 - 16 - int(128.0f * c.tachScale);
      const int ph = view.palMode ? int(float(view.pixelHeight) / Sprite::kPalFactor) : view.pixelHeight;
      c.tachPosY = ph - int(170.0f * c.tachScale);
      c.needlePosX = c.needlePosY = 64;
      c.needleHotX = 4;
      c.needleHotY = 8;
      c.gearPosX = 64;
      c.gearPosY = 72;
      c.speedPosX = 64;
      c.speedPosY = 132;
      c.maxRPMs = 8000.0f;
      c.minNeedle = -210.0f;
      c.maxNeedle = 30.0f;
      HudKeys& k = p->keys;
      k.mainFontName = scenebuild::kHudMainFont;
      k.mainFontSize = scenebuild::kHudMainFontSize;
      k.gearFontName = k.speedFontName = scenebuild::kHudGaugeFont;
      k.gearFontSize = k.speedFontSize = scenebuild::kHudGaugeFontSize;
      k.generalColor = {255, 255, 255, 255};
      k.totalTimeColor = {255, 230, 80, 255};
      k.effectColor = {255, 60, 40, 255};
      k.lapString = "LAP %d/%d";
      k.lapCurrentString = "LAP";
      k.lapLastString = "LAST";
      k.lapBestString = "BEST";
      k.lapTimeTab = 60;
      k.lapRecString = "NEW LAP RECORD";
      k.topLapRecString = "TRACK LAP RECORD";
      k.rankTextX = 20;
      k.rankTextY = 44;
      k.lapTextX = 18;
      k.lapTextY = 8;
      // Read before this player joins the list, so it is true for the first display made. That
      // need not be view 0, since a full-screen backdrop is passed over above.
      k.useMetric = players.empty();
      p->hud = std::make_unique<::Hud>(k, c, 6500.0f);
      p->lapPlate.reset(Sprite::create(scenebuild::kHudLapImage, 0, 0, 0, 0, 0, 200));
      p->placePlate.reset(Sprite::create(scenebuild::kHudPlaceImage, 0, 0, 0, 0, 0, 200));
      players.push_back(std::move(p));
    }
  }
  static HudView viewOf(::View& v) {
    const Lumo::Viewport& vp = v.getViewport();
    return {Lumo::Window::instance().getHeight(), vp.pixelHeight, vp.pixelY, vp.pixelWidth,
            frameGlobals.palMode != 0};
  }
  // This frame's texts; a view whose size changed is laid out again.
  void write(int frame) {
    for (std::size_t i = 0; i < players.size(); ++i) {
      Player& p = *players[i];
      const HudView view = viewOf(*p.view);
      // The first call lays out in any case, since laid is still false. The two plates are placed
      // from the same layout's margin, so they follow the texts when the view changes.
      if (!p.laid || view.pixelHeight != p.laidOut.pixelHeight || view.pixelY != p.laidOut.pixelY ||
          view.windowHeight != p.laidOut.windowHeight) {
        p.hud->layoutHud(view);
        p.laidOut = view;
        p.laid = true;
        const HudLayout& l = p.hud->layout();
        p.lapPlate->setPosition(640 - 140, l.margin + 4);
        p.placePlate->setPosition(640 - 84, l.margin + 44);
      }
      // The state comes from the frame number and not from the clock, so a given frame shows the
      // same values in every run. At frame 60 t is 1: the first view has speed 21, 3600 rpm and a
      // race time of 84.47.
      const float t = float(frame) / 60.0f;
      HudFrame f;
      f.forwardSpeed = 18.0f + 6.0f * float(i) + 3.0f * t;
      f.gear = 3 + int(i);
      f.rpm = 3000.0f + 2000.0f * float(i) + 600.0f * t;
      f.lapIndex = 1;
      f.numLaps = 3;
      f.place = int(i);
      f.raceTime = 83.47f + t;
      f.cumulativeTimes = {62.51f, f.raceTime};
      f.hasLapTable = true;
      // The first view's best lap, 61.20, beats the 62.51 it has just driven, so it shows a split
      // difference. The second view's best is that 62.51, which goes with the record flags set for
      // it below.
      f.tableBestLapTime = i == 0 ? 61.20f : 62.51f;
      f.lapRecord = f.topLapRecord = i == 1;
      f.splitDisplay = i == 0;
      f.splitDifference = -0.84f;
      f.splitTime = f.raceTime;
      f.raceClock = f.raceTime;
      p.hud->update(f, frame);
    }
  }
  // The markers of the view just drawn, from its post-draw pass; a view
  // without a camera draws none there, and gets them over the views.
  void drawMarkers(Lumo::RenderState& rs, ::View* drawn) {
    const rt::vector<HudOpponent> opponents = {{12.0f, -0.6f}, {40.0f, 2.5f}, {-6.0f, 0.0f}};
    for (const std::unique_ptr<Player>& p : players) {
      const HudView& v = p->laidOut;
      // Only the display of the view being drawn takes part. The width test also guards the
      // division in the call below, which turns the view's sizes into a height to width ratio.
      if (p->view != drawn || v.pixelWidth <= 0) continue;
      p->hud->drawMarkers(rs, 0.0f, opponents, float(v.pixelHeight) / float(v.pixelWidth));
    }
  }
  void drawMarkersOfViewsWithoutCamera(Lumo::RenderState& rs, Viewer& viewer) {
    bool drew = false;
    for (const std::unique_ptr<Player>& p : players) {
      // Views with a camera got their markers in their own post-draw pass; drawing them here again
      // would double them.
      if (p->view->getCamera()) continue;
      p->view->getViewport().apply(rs, 0, 0, 1);
      drawMarkers(rs, p->view);
      drew = true;
    }
    // The loop has left the viewport of the last view without a camera in the render state. The
    // first view's is put back for the 2D drawing that follows.
    if (drew) viewer.views[0]->getViewport().apply(rs, 0, 0, 1);
  }
};

// Queues the displayed picture (`shown` when it was read here, else the GS's
// to be read out by the writer) as PREFIX-NNNN.png, written when it differs
// from the one before; false (reported) when a picture cannot be written.
bool writeChangedFrame(gs::FrameWriter& writer, const std::string& prefix, int frame, gs::Picture* shown) {
  char number[16];
  // The number is padded to four digits, so that frame 7 of the prefix "run" becomes
  // "run-0007.png"; from 10000 on the names simply grow longer.
  std::snprintf(number, sizeof number, "-%04d.png", frame);
  std::string error;
  if (shown ? writer.write(prefix + number, *shown, true, error)
            : writer.writeDisplay(prefix + number, gs::consoleGs(), true, error))
    return true;
  if (!error.empty()) ee::consoleErrPrintf("sceneview: %s\n", error.c_str());
  return false;
}

// The value the script object "viewer" gives the key, or null.
Value* viewerScriptValue(const char* key) {
  for (Scope* instance : Viewer::describe()->getInstances()) {
    if (!instance->nameMatches("viewer")) continue;
    Symbol* s = instance->find(key);
    // A key that exists but is null counts as not set, and the search goes on with the next
    // instance of that name. Callers can therefore take null to mean that the tool's own default
    // applies.
    if (s && s->isInstanceVariable() && !static_cast<Variable*>(s)->getValue()->IsNull())
      return static_cast<Variable*>(s)->getValue();
  }
  return nullptr;
}
// A plain function, because SceneHost::attachViewer takes a function pointer to ask which keys the
// script has set.
bool viewerScriptSets(const char* key) { return viewerScriptValue(key) != nullptr; }

// Whether the script turns on one of the viewer's text lines.
bool viewerTextAsked() {
  // A key the script sets to 0 does not count, so the font is built only when at least one of
  // these lines is turned on.
  for (const char* key : {"drawMainText", "drawGfxStats", "drawCameraStats"})
    if (Value* v = viewerScriptValue(key); v && v->ToInt() != 0) return true;
  return false;
}

// The font of the viewer's text lines when no scene brings one: the
// builder's glyphs at 18 pixels.
std::vector<uint8_t> viewerFontFile() {
  scenebuild::SceneFile file;
  scenebuild::RasterFont font = scenebuild::rasterFont(scenebuild::kDejaVuSansBold, kViewerFont, 18);
  // The image goes into the file first: the font refers to it by class index and by the index
  // returned here.
  const int32_t image = scenebuild::addImageTexture(file, font.image);
  font.font.texture = {file.classIndex("ImageTexture"), image};
  scenebuild::addFont(file, font.font);
  return file.bytes();
}

// The viewer's display as the scene viewer has it: 640 x 448, no fog and no
// main text line unless the script's "viewer" sets them, full or half height as asked; the
// window opened and the textures above its buffers.
void openToolDisplay(Viewer& viewer, int frameMode) {
  Lumo::Window& window = *viewer.window;
  if (!viewerScriptSets("screenWidth")) window.width = 640;
  if (!viewerScriptSets("screenHeight")) window.height = 448;
  if (!viewerScriptSets("enableFog")) viewer.enableFog = 0;
  if (!viewerScriptSets("drawMainText")) viewer.drawMainText = 0;
  // Size and mode are settled before the window opens. The render state is attached after that,
  // and the texture memory is reset last, when the window's buffers are in place.
  window.setFrameMode(frameMode);
  window.open(0);
  window.attachRenderState(*viewer.renderState);
  // The opening's colour mask went out before the window was open.
  viewer.renderState->setColorMask(1, 1, 1, 1);
  Texture::resetTextureMemory(*viewer.renderState);
}

// An empty name means the first loaded camera and may give null, which the views accept. Null for
// a name that was given means the camera is missing, which run() reports as an error.
Camera* findCamera(const std::string& name) {
  if (name.empty()) return Base<Camera>::count() ? Base<Camera>::instances[0] : nullptr;
  return Base<Camera>::find(name.c_str());
}

// A view of its own clear colour, which is the viewer's while it draws.
// Unless the script sets lodKNominalFOV, each view's camera is the nominal
// one: its pictures keep their levels of detail, fade distances and mipmaps.
class ToolView : public ::View {
 public:
  // The script is asked once, here. Views must therefore be made after the scripts have run, or a
  // lodKNominalFOV set there would be overridden in each render.
  ToolView(const char* name, const float clear[3]) : ::View(name), ownNominal_(!viewerScriptSets("lodKNominalFOV")) {
    for (int c = 0; c < 3; ++c) clear_[c] = clear[c];
  }
  void render(Lumo::RenderState& rs, Viewer& viewer) override {
    for (int c = 0; c < 3; ++c) (&viewer.clearColor.x)[c] = clear_[c];
    // A view without a camera shows its clear colour (the viewer's draws nothing).
    if (!getCamera()) {
      // The colour is copied into the viewport as well, because this path clears through the
      // viewport itself and returns before the viewer's render, which uses the viewer's colour.
      for (int c = 0; c < 3; ++c) getViewport().clearColor[c] = clear_[c];
      getViewport().apply(rs, 1, 1, 1);
      return;
    }
    if (ownNominal_) viewer.lodKNominalFOV = getCamera()->vfov;
    ::View::render(rs, viewer);
  }

 private:
  float clear_[3];
  bool ownNominal_;
};


}  // namespace

// Loads the named files together and returns one "name: error" line for each that failed; an empty
// result means success. A file that fails does not stop the others, so the caller can report all
// the faults at once. The names may be those of memory files registered through LoadedFiles.
std::vector<std::string> loadFiles(const std::vector<std::string>& names) {
  ee::ConsoleCapture quiet;  // the reader's own lines; the faults are returned
  std::vector<std::unique_ptr<QzIn>> readers;
  std::vector<std::string> faults;
  for (const std::string& n : names) {
    readers.push_back(std::make_unique<QzIn>());
    readers.back()->open(n.c_str());
  }
  // Space is reserved once, after all the files have been opened and before any is loaded. initAll
  // likewise waits until the last file is in, so it runs over the objects of all of them.
  BaseDescriptor::reserveAll();
  for (auto& r : readers) {
    if (!r->failed()) r->load();
    if (r->failed()) faults.push_back(std::string(r->name().c_str()) + ": " + r->error().c_str());
  }
  QzIn::initAll();
  return faults;
}

std::string usage() {
  return "usage: sceneview [--scene NAME] [--view X,Y,W,H,R,G,B[,CAMERA]]... [--camera NAME] [--pal] [--half]\n"
         "                 [--frames N] [--output OUT.png] [--expect PICTURE.png [--tolerance N]]\n"
         "                 [--pixel X,Y,R,G,B]... [--place PATTERN,X,Y,Z[,SCALE]]... [--textures] [--batches]\n"
         "                 [--hud] [--menu debug|pause|off] [--particles spray|spin|sparks[,SCRIPT]]\n"
         "                 [--effects rain|splash|explosion|roadside|leaves[,SCRIPT]]\n"
         "                 [--frame-output PREFIX] [--world [--fly LINE] [--racing-lines]] [--window] [--decal TEXTURE,MESHES,PASS,PASSES,X,Z,SIZE]...\n"
         "                 [--script FILE]... [--reflection TEXTURE] [--view-pass] [--vis-lists FILE] [--top-view] [--inspect] [--stats] [--show-lines]\n"
         "                 [--strip OUT.png,COUNT,EVERY] [--lit-zone]\n"
         "                 [--shadows blob|projected]\n"
         "                 [--glare]\n"
         "                 [--storm FRAME]\n"
         "                 [--dynamic-reflection]\n"
         "                 [--skid]\n"
         "                 [--drive CONTROLS]\n"
         "                 [--replay RECORD-FILE] [--ghost GHOST-FILE]\n"
         "                 [--test-cars N[,cones|drop|reset|follow]] (with --world)\n"
         "                 [--director] (with --test-cars and a director script; a replay takes it when scripted)\n"
         "                 [--follow-camera SETTING] (with --test-cars: a script's CameraParams films car 0)\n"
         "                 [FILE.qz...]\n";
}

// Fills o from the arguments and stops at the first bad one with a message in error; o may then be
// partly filled. Checks that involve several options stand after the loop, so the order in which
// the options are given does not matter to them. --camera is held back for the same reason.
bool parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  std::string camera;
  bool framesGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument and moves the index past it. It is taken as it stands, even with a
    // leading dash: "--output --pal" names a picture "--pal".
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--scene") {
      if (!value(o.scene)) return false;
    } else if (a == "--view") {
      if (!value(v)) return false;
      std::vector<float> f;
      std::string rest;
      parseFloats(v, f, rest);
      // Exactly seven numbers must come first; what follows them, if anything, is the camera's
      // name. "0,0,1,0.5,0,0,0,rear" is the upper half of the screen, black, seen by "rear".
      if (f.size() != 7) {
        error = "--view '" + v + "': four fractions and three colour components, then an optional camera";
        return false;
      }
      // The test is written as "not inside the range" so that a NaN, which strtof can read and for
      // which both comparisons are false, is refused too.
      for (int k = 0; k < 4; ++k)
        if (!(f[k] >= 0.0f && f[k] <= 1.0f)) {
          error = "--view '" + v + "': the position and size are fractions of the screen, from 0 to 1";
          return false;
        }
      View view;
      view.x = f[0];
      view.y = f[1];
      view.width = f[2];
      view.height = f[3];
      for (int c = 0; c < 3; ++c) view.clear[c] = f[4 + c];
      view.camera = rest;
      o.views.push_back(view);
    } else if (a == "--camera") {
      if (!value(camera)) return false;
    } else if (a == "--pal") {
      o.pal = true;
    } else if (a == "--ntsc") {
      // The last one given counts: --ntsc takes back an earlier --pal, as --full takes back an
      // earlier --half.
      o.pal = false;
    } else if (a == "--half") {
      o.fullHeight = false;
    } else if (a == "--full") {
      o.fullHeight = true;
    } else if (a == "--frames") {
      if (!value(v)) return false;
      if (!parseInt(v, o.frames)) {
        error = "--frames '" + v + "' is not a count of frames";
        return false;
      }
      // Remembers that the count was asked for, since the defaults set after the loop for --strip
      // and --window must not replace it.
      framesGiven = true;
    } else if (a == "--output") {
      if (!value(o.output)) return false;
    } else if (a == "--expect") {
      if (!value(o.expect)) return false;
    } else if (a == "--tolerance") {
      if (!value(v)) return false;
      if (!parseInt(v, o.tolerance) || o.tolerance > 255) {
        error = "--tolerance '" + v + "' is not a channel difference from 0 to 255";
        return false;
      }
    } else if (a == "--pixel") {
      if (!value(v)) return false;
      std::vector<float> f;
      std::string rest;
      parseFloats(v, f, rest);
      // Whole numbers: a column and a row from 0, three channels from 0 to 255.
      bool whole = f.size() == 5 && rest.empty();
      // The loop runs only while whole holds, so no value is read when fewer than five were given.
      // A column of 10.5 fails because its floor is 10, and 256 fails as a channel but passes as a
      // row.
      for (std::size_t c = 0; whole && c < 5; ++c)
        whole = f[c] >= 0.0f && f[c] <= (c < 2 ? 65535.0f : 255.0f) && f[c] == std::floor(f[c]);
      if (!whole) {
        error = "--pixel '" + v + "': X,Y,R,G,B (a column and a row from 0, channels from 0 to 255)";
        return false;
      }
      o.pixels.push_back({int(f[0]), int(f[1]), int(f[2]), int(f[3]), int(f[4])});
    } else if (a == "--window") {
      o.window = true;
    } else if (a == "--world") {
      o.world = true;
    } else if (a == "--racing-lines") {
      o.racingLines = true;
    } else if (a == "--fly") {
      if (!value(o.fly)) return false;
    } else if (a == "--view-pass") {
      o.viewPass = true;
    } else if (a == "--top-view") {
      o.topView = true;
    } else if (a == "--inspect") {
      o.inspect = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--show-lines") {
      o.showLines = true;
    } else if (a == "--vis-lists") {
      if (!value(o.visibilityLists)) return false;
    } else if (a == "--storm") {
      if (!value(v)) return false;
      if (!parseInt(v, o.storm) || o.storm < 1) {
        error = "--storm '" + v + "' is not a frame (from 1)";
        return false;
      }
      // run() takes the scene host's set-up and frame steps when viewPass is on. The demos that
      // need the host turn it on themselves, so the user does not have to give --view-pass as
      // well.
      o.viewPass = true;
    } else if (a == "--lit-zone") {
      o.world = o.litZone = true;
    } else if (a == "--shadows") {
      if (!value(o.shadows)) return false;
      o.viewPass = true;
    } else if (a == "--glare") {
      o.viewPass = o.glare = true;
    } else if (a == "--dynamic-reflection") {
      o.viewPass = o.dynamicReflection = true;
    } else if (a == "--skid") {
      o.viewPass = o.skid = true;
    } else if (a == "--drive") {
      if (!value(v)) return false;
      o.viewPass = true;
      o.drive = v;
    } else if (a == "--replay") {
      if (!value(o.replay)) return false;
      o.viewPass = true;
    } else if (a == "--ghost") {
      if (!value(o.ghost)) return false;
      o.viewPass = true;
    } else if (a == "--textures") {
      o.textures = true;
    } else if (a == "--place") {
      if (!value(v)) return false;
      std::size_t comma = v.find(',');
      std::vector<float> f;
      std::string rest;
      if (comma != std::string::npos) parseFloats(v.substr(comma + 1), f, rest);
      // The missing comma is tested first, as no numbers have been read in that case.
      // "tree*,1,0,-5" places what matches "tree*" at (1, 0, -5) with the scale 0.001 used below;
      // a fourth number replaces that scale, and text after the numbers is an error.
      if (comma == std::string::npos || (f.size() != 3 && f.size() != 4) || !rest.empty()) {
        error = "--place '" + v + "': PATTERN,X,Y,Z and an optional scale";
        return false;
      }
      o.placements.push_back(placed(v.substr(0, comma), f[0], f[1], f[2], f.size() == 4 ? f[3] : 0.001f));
    } else if (a == "--batches") {
      o.batches = true;
    } else if (a == "--hud") {
      o.hud = true;
    } else if (a == "--menu") {
      if (!value(o.menu)) return false;
      if (o.menu != "debug" && o.menu != "pause" && o.menu != "off") {
        error = "--menu '" + o.menu + "': debug, pause or off";
        return false;
      }
    } else if (a == "--effects") {
      if (!value(v)) return false;
      const std::size_t comma = v.find(',');
      // Without a comma the position is npos and substr gives the whole text. The script then
      // keeps the default that Options holds.
      o.effects = v.substr(0, comma);
      if (comma != std::string::npos) o.effectsScript = v.substr(comma + 1);
      if (!EffectsDemo::isDemo(o.effects)) {
        error = "--effects '" + v + "': rain, splash, explosion, roadside or leaves, and an optional script";
        return false;
      }
    } else if (a == "--particles") {
      if (!value(v)) return false;
      std::size_t comma = v.find(',');
      o.particles = v.substr(0, comma);
      if (comma != std::string::npos) o.particleScript = v.substr(comma + 1);
      if (!ParticleDemo::isDemo(o.particles)) {
        error = "--particles '" + v + "': spray, spin or sparks, and an optional script";
        return false;
      }
    } else if (a == "--test-cars") {
      if (!value(v) || !TestCarsDemo::parse(v, o.testCars, o.testCarScenario, error)) return false;
      o.viewPass = true;
    } else if (a == "--director") {
      o.director = true;
    } else if (a == "--follow-camera") {
      if (!value(o.followCamera)) return false;
    } else if (a == "--strip") {
      if (!value(v) || !o.strip.parse(v, error)) return false;
    } else if (a == "--frame-output") {
      if (!value(o.frameOutput)) return false;
    } else if (a == "--decal") {
      if (!value(v)) return false;
      std::size_t first = v.find(',');
      // A missing first comma is carried over as npos, so the single test of second below covers
      // both. "mark,road*,0,2,3,4,0.5" gives texture "mark", meshes "road*", pass 0, two passes, x
      // 3, z 4 and size 0.5.
      std::size_t second = first == std::string::npos ? first : v.find(',', first + 1);
      std::vector<float> f;
      std::string rest;
      if (second != std::string::npos) parseFloats(v.substr(second + 1), f, rest);
      if (second == std::string::npos || f.size() != 5 || !rest.empty() || (f[0] != 0 && f[0] != 1) ||
          (f[1] != 1 && f[1] != 2) || !(f[4] > 0)) {
        error = "--decal '" + v + "': TEXTURE,MESHES,PASS (0 or 1),PASSES (1 or 2),X,Z,SIZE (above 0)";
        return false;
      }
      DecalPlacement d;
      d.texture = v.substr(0, first);
      d.meshes = v.substr(first + 1, second - first - 1);
      d.pass = int(f[0]);
      d.twoPass = f[1] == 2;
      d.x = f[2];
      d.z = f[3];
      d.size = f[4];
      o.decals.push_back(d);
    } else if (a == "--script") {
      if (!value(v)) return false;
      o.scripts.push_back(v);
    } else if (a == "--reflection") {
      if (!value(o.reflection)) return false;
    } else if (a.size() > 1 && a[0] == '-') {
      // Only a dash with something after it lands here; a lone "-" is taken as a file name below.
      error = "unknown option '" + a + "'";
      return false;
    } else {
      o.files.push_back(a);
    }
  }
  if (o.scene == "hud") o.hud = true;
  // Defaults for a run whose length was not given: a strip runs for as many frames as it needs,
  // and a window then sets 0, which means until it is closed. With both the window's 0 stands, as
  // it is set last.
  if (o.strip.active() && !framesGiven) o.frames = o.strip.framesNeeded();
  if (o.window && !framesGiven) o.frames = 0;
  if (!o.window && o.frames == 0) {
    error = "--frames 0 runs until the window is closed: it needs --window";
    return false;
  }
  if (o.testCars && !o.world) {
    error = "--test-cars runs the race world: it needs --world";
    return false;
  }
  if ((!o.replay.empty() || !o.ghost.empty()) && !o.world) {
    error = std::string(o.replay.empty() ? "--ghost" : "--replay") + " runs the race world: it needs --world";
    return false;
  }
  // Each condition adds 1 when it holds, as the negations bind before the additions and those
  // before the comparison. A sum of 2 or 3 means that more than one of them would run the race
  // world.
  if (!o.replay.empty() + !o.ghost.empty() + (o.testCars > 0) > 1) {
    error = "--replay, --ghost and --test-cars each run the race world: give one of them";
    return false;
  }
  // --replay is enough by itself, because run() films a replay with the director when the scripts
  // give it shots.
  if (o.strip.takesCuts() && !o.director && o.replay.empty()) {
    error = "--strip with cuts takes the director's cuts: it needs --director or --replay";
    return false;
  }
  if (!o.followCamera.empty() && (!o.testCars || o.director)) {
    error = "--follow-camera films test car 0: it needs --test-cars and no --director";
    return false;
  }
  if (o.director && !o.testCars && o.replay.empty()) {
    error = "--director films test car 0: it needs --test-cars or --replay";
    return false;
  }
  if (!o.fly.empty() && !o.world) {
    error = "--fly '" + o.fly + "' flies through the world: it needs --world";
    return false;
  }
  // Views that name a camera keep it. Without any --view a default view is added to carry the
  // name, and since run() takes a scene's own views only when the list is empty, --camera also
  // replaces those.
  if (!camera.empty()) {
    if (o.views.empty()) o.views.push_back(View());
    for (View& view : o.views)
      if (view.camera.empty()) view.camera = camera;
  }
  return true;
}

// Runs one scene from loading to the checks and returns 0 when everything held, otherwise 1 with
// the reason on the error console. A failure during set-up returns at once; the locals'
// destructors then undo the file registrations, the clock mode and the host.
int run(const Options& options) {
  // Each run starts from an empty object model, as a process does: an earlier
  // run's objects (its cameras, geometries, world) would be found by this one.
  drav::registerClasses();
  BaseDescriptor::clearAll(true);
  // Declared ahead of the host and the viewer, so that on return those are destroyed while the
  // files' bytes still exist.
  LoadedFiles files;
  std::vector<std::string> names;
  std::vector<View> views = options.views;
  std::vector<Placement> placements = options.placements;
  if (!options.replay.empty() || !options.ghost.empty()) {
    // racesim's set-up, before the scene is loaded as racesim loads it: the
    // loaded objects read the scripts' settings.
    std::string error;
    if (!runRaceScripts(error)) {
      ee::consoleErrPrintf("sceneview: %s: %s\n", options.replay.empty() ? "--ghost" : "--replay", error.c_str());
      return 1;
    }
  }
  if (!options.scene.empty()) {
    const scenebuild::Scene* scene = scenebuild::findScene(options.scene);
    if (!scene) {
      ee::consoleErrPrintf("sceneview: no scene '%s' (scenebuild --list names them)\n", options.scene.c_str());
      return 1;
    }
    std::string name = options.scene + ".qz";
    files.add(name, scenebuild::buildScene(*scene));
    names.push_back(name);
    // Views given on the command line replace the scene's and do not add to them. The placements
    // are judged separately, so one may come from the options and the other from the scene.
    if (views.empty())
      for (const scenebuild::View& v : scene->views)
        views.push_back({v.x, v.y, v.width, v.height, {v.clear[0], v.clear[1], v.clear[2]}, v.camera});
    if (placements.empty())
      for (const scenebuild::Place& p : scene->placements)
        placements.push_back(placed(p.geometry, p.x, p.y, p.z, p.scale));
  }
  for (const std::string& f : options.files) {
    std::vector<uint8_t> bytes;
    if (!ee::readRegularFile(f.c_str(), bytes)) {
      ee::consoleErrPrintf("sceneview: cannot open '%s': %s\n", f.c_str(), ee::regularFileError(errno));
      return 1;
    }
    files.add(f, std::move(bytes));
    names.push_back(f);
  }
  // From here on there is at least one view, and so one entry in cameras, which the later uses of
  // views[0] and cameras[0] rely on. That camera may still be null.
  if (views.empty()) views.push_back(View());
  SceneHost::Settings settings = options.litZone ? ZoneDemo::settings() : SceneHost::Settings();
  settings.visibilityListsPath = options.visibilityLists;
  // The list of views must be final here: the host makes its lens glare for this number of views,
  // and updateView later passes their indices.
  settings.views = static_cast<int>(views.size());
  if (options.storm) StormDemo::addTo(settings);
  SceneHost host{settings};
  // The effect demos and the view pass run through the host's set-up and frame steps.
  const bool world = options.world || !options.effects.empty() || options.viewPass;
  // The host's set-up comes in two halves. This one registers the classes before any file is read;
  // finishSetUp below works on the loaded objects, so scripts and files have to be dealt with in
  // between.
  if (world) host.beginSetUp();
  std::vector<std::string> scripts = options.scripts;
  // The demo's own script goes last, after those the user named have run.
  if (!options.effects.empty()) scripts.push_back(options.effectsScript);
  if (!runScripts(scripts)) return 1;
  // The question is put to the script objects, so it must follow runScripts, and the answer must
  // come before loadFiles for the font to be among the files loaded.
  if (viewerTextAsked()) {
    const std::string name = std::string(kViewerFont) + ".qz";
    files.add(name, viewerFontFile());
    names.push_back(name);
  }
  // The builder's menu font and end screens, for a script that names them.
  if (viewerScriptSets("menuFontName") || viewerScriptSets("endScreens")) {
    files.add("menu.qz", scenebuild::menuContentFile());
    names.push_back("menu.qz");
  }
  std::vector<std::string> faults = loadFiles(names);
  for (const std::string& f : faults) ee::consoleErrPrintf("sceneview: %s\n", f.c_str());
  if (!faults.empty()) return 1;
  // Checked as soon as the files are in, so that a misspelt name ends the run before a display is
  // opened.
  for (const DecalPlacement& d : options.decals)
    if (!findTexture(d.texture)) {
      ee::consoleErrPrintf("sceneview: --decal: no texture '%s' in the loaded files\n", d.texture.c_str());
      return 1;
    }
  if (!options.reflection.empty() && !setRawReflections(options.reflection)) return 1;
  std::vector<Math::Vector3> hits;
  if (world) {
    host.finishSetUp();
    // Taken once, after finishSetUp has combined the worlds that the downward queries go through.
    // The post-draw hook draws these same points in each frame.
    hits = host.racingLineHits();
  }
  EffectsDemo effects;
  if (!options.effects.empty()) {
    std::string error;
    if (!effects.start(options.effects, host, error)) {
      ee::consoleErrPrintf("sceneview: --effects: %s\n", error.c_str());
      return 1;
    }
    // Each demo has a camera of its own unless views are given.
    if (options.views.empty() && !views.empty()) views[0].camera = EffectsDemo::cameraOf(options.effects);
  }
  std::vector<Camera*> cameras;
  for (const View& v : views) {
    Camera* c = findCamera(v.camera);
    // A name that finds nothing is an error. A view without a name, in a scene without cameras,
    // keeps null and shows only its clear colour.
    if (!c && !v.camera.empty()) {
      ee::consoleErrPrintf("sceneview: no camera '%s' in the loaded files\n", v.camera.c_str());
      return 1;
    }
    cameras.push_back(c);
  }
  Line* flyLine = nullptr;
  if (!options.fly.empty()) {
    Line* line = nullptr;
    // The search takes a pattern, so the exact name is compared again here. If several lines share
    // the name, the last one found is flown.
    for (Line* l : Base<Line>::findMatchingWithGroups(options.fly.c_str()))
      if (options.fly == l->getName()) line = l;
    if (!line) {
      ee::consoleErrPrintf("sceneview: --fly: no line '%s' in the loaded files\n", options.fly.c_str());
      return 1;
    }
    if (!cameras[0]) {
      ee::consoleErrPrintf("sceneview: --fly: the first view has no camera to fly\n");
      return 1;
    }
    flyLine = line;
  }

  gs::setWindowEnabled(options.window);
  const bool realClock = ee::clockMode() == ee::ClockMode::Real;
  ee::setClockMode(options.window ? ee::ClockMode::Real : ee::ClockMode::Virtual);
  // Puts the clock mode back on every way out of run(), the early error returns included, so that
  // a later run in the same process finds it as it was.
  struct ClockBack {
    bool real;
    ~ClockBack() { ee::setClockMode(real ? ee::ClockMode::Real : ee::ClockMode::Virtual); }
  } clockBack{realClock};
  frameGlobals.palMode = options.pal ? 1 : 0;
  // The viewer's constructor makes the scripts' SuperLOD switches over the
  // loaded geometries.
  std::unique_ptr<FastMatcher> geometries = world ? host.geometryIndex() : nullptr;
  Viewer viewer(geometries.get(), 3);
  // The scripts' other adjusters, while their objects stand (the controls
  // script below starts a new global scope).
  AdjustersDemo adjusters;
  {
    std::string error;
    if (!adjusters.start(geometries.get(), flyLine, error)) {
      ee::consoleErrPrintf("sceneview: --script: %s\n", error.c_str());
      return 1;
    }
  }
  Lumo::RenderState& rs = *viewer.renderState;
  openToolDisplay(viewer, options.fullHeight ? 1 : 0);
  startScene(rs);
  if (placements.empty()) placements.push_back(Sceno::World::getWorld() ? worldPlacement() : defaultPlacement());
  HudPicture hud;
  if (options.hud) {
    std::string error;
    if (!hud.make(error)) {
      ee::consoleErrPrintf("sceneview: --hud: %s\n", error.c_str());
      return 1;
    }
  }
  // After the controls script: the pads take its mapping.
  const bool pauseMenu = options.menu == "pause";
  host.attachViewer(viewer, geometries.get(), pauseMenu, &viewerScriptSets);
  // Without --menu the menu is there when someone or something can operate it: in a window, or
  // when an "input" launch option feeds the pads. With --menu, anything but "off" turns it on.
  const bool menuOn = options.menu.empty() ? options.window || !ee::launchOption("input").empty() : options.menu != "off";
  if (menuOn) viewer.menuDisabled = 0;
  PauseMenu pause;
  if (pauseMenu) pause.attach(viewer);
  // The soft reset ends the run, as it ends the game's race; the end
  // screens follow with --end-screens.
  struct SoftReset {
    Viewer* viewer;
    int fired = 0;
  } softReset{&viewer};
  viewer.softResetHook = {[](void* s) {
                            auto& reset = *static_cast<SoftReset*>(s);
                            // The hook may be called more than once before the loop ends; the
                            // count keeps the message to one line. After the run it also tells
                            // that the end screens are due.
                            if (!reset.fired++) std::printf("sceneview: soft reset\n");
                            reset.viewer->quit = 1;
                            return 1;
                          },
                          &softReset};
  if (viewer.bgmChannel && !viewer.BGMPlaylist.empty()) viewer.nextBGMTrack();
  ZoneDemo zone;
  if (options.litZone) {
    std::string error;
    if (!zone.start(rs, host, error)) {
      ee::consoleErrPrintf("sceneview: --lit-zone: %s\n", error.c_str());
      return 1;
    }
    // The world's statics under the visitor.
    placements.insert(placements.begin(), worldPlacement());
  }
  ShadowDemo shadows;
  if (!options.shadows.empty()) {
    std::string error;
    if (!shadows.start(rs, options.shadows, error)) {
      ee::consoleErrPrintf("sceneview: --shadows: %s\n", error.c_str());
      return 1;
    }
  }
  GlareDemo glare;
  if (options.glare) {
    std::string error;
    if (!glare.start(cameras[0], host, options.frames, error)) {
      ee::consoleErrPrintf("sceneview: --glare: %s\n", error.c_str());
      return 1;
    }
  }
  StormDemo storm;
  if (options.storm) {
    std::string error;
    if (!storm.start(host, options.storm, error)) {
      ee::consoleErrPrintf("sceneview: --storm: %s\n", error.c_str());
      return 1;
    }
  }
  ReflectionDemo mirror;
  if (options.dynamicReflection) {
    std::string error;
    if (!mirror.start(rs, host, error)) {
      ee::consoleErrPrintf("sceneview: --dynamic-reflection: %s\n", error.c_str());
      return 1;
    }
  }
  SkidDemo skid;
  if (options.skid) {
    std::string error;
    if (!skid.start(host, error)) {
      ee::consoleErrPrintf("sceneview: --skid: %s\n", error.c_str());
      return 1;
    }
  }
  DriveDemo drive;
  if (!options.drive.empty()) {
    std::string error;
    if (!drive.start(options.drive, ee::launchOption("data"), cameras.empty() ? nullptr : cameras[0], error)) {
      ee::consoleErrPrintf("sceneview: --drive: %s\n", error.c_str());
      return 1;
    }
  }
  TestCarsDemo testCars;
  if (options.testCars) {
    std::string error;
    if (!testCars.start(options.testCars, options.testCarScenario, cameras.empty() ? nullptr : cameras[0], error)) {
      ee::consoleErrPrintf("sceneview: --test-cars: %s\n", error.c_str());
      return 1;
    }
  }
  ReplayDemo replay;
  if (!options.replay.empty()) {
    std::string error;
    if (!replay.start(options.replay, ee::launchOption("data"), options.scene, error)) {
      ee::consoleErrPrintf("sceneview: --replay: %s\n", error.c_str());
      return 1;
    }
  }
  GhostDemo ghost;
  if (!options.ghost.empty()) {
    std::string error;
    if (!ghost.start(options.ghost, ee::launchOption("data"), error)) {
      ee::consoleErrPrintf("sceneview: --ghost: %s\n", error.c_str());
      return 1;
    }
  }
  Director* director = nullptr;
  MovableBody* filmed = nullptr;
  // A replay is filmed by the director whenever the scripts give it shots.
  if (options.director || replay.active()) {
    director = Director::instance();
    filmed = replay.active() ? replay.car(0) : testCars.car(0);
    // No shots is an error only when --director asked for them. For a replay the director is
    // dropped instead, and the viewer's orbit camera chases the car, since chase below depends on
    // this pointer.
    if (ShotSequence::shotList().empty()) {
      if (options.director) {
        ee::consoleErrPrintf("sceneview: --director: the scripts give the director \"director\" no shots\n");
        return 1;
      }
      director = nullptr;
    }
  }
  FollowFilm followFilm;
  if (!options.followCamera.empty()) {
    std::string error;
    if (!followFilm.start(options.followCamera, testCars.car(0), cameras.empty() ? nullptr : cameras[0], error)) {
      ee::consoleErrPrintf("sceneview: --follow-camera: %s\n", error.c_str());
      return 1;
    }
    // The film's camera takes the place of the first view's, which start() was given just before.
    // The views are made from this list further down, so the exchange has to happen before that.
    if (!cameras.empty()) cameras[0] = followFilm.camera();
  }
  ParticleDemo particles;
  if (!options.particles.empty()) {
    std::string error;
    if (!particles.start(options.particles, options.particleScript, error)) {
      ee::consoleErrPrintf("sceneview: --particles: %s\n", error.c_str());
      return 1;
    }
  }
  AnimationStrip strip = options.strip;
  std::unique_ptr<gs::FrameWriter> frames;
  if (!options.frameOutput.empty()) frames = std::make_unique<gs::FrameWriter>();
  // While frame `frame`'s drawing (from 1) is displayed: its picture is read
  // out once, for the frames written, the strip and the last frame's checks.
  gs::Picture shownPicture, picture;
  // The run's last frame: the one asked for, or where the loop was ended.
  int lastFrame = options.frames;
  bool displayed = false;
  auto shown = [&](int frame) {
    // The loop asks for frame - 3, so its first three calls ask for -2, -1 and 0, when none of
    // this run's drawings is displayed yet.
    if (frame < 1) return true;
    const bool last = frame == lastFrame;
    // An ordinary frame is not read out here. Without --frame-output it costs nothing, and with it
    // the writer takes the picture from the display itself, which the null pointer tells it.
    if (!last && !strip.wants(frame)) {
      if (!frames) return true;
      gs::pollPrivilegedRegisters();
      return writeChangedFrame(*frames, options.frameOutput, frame, nullptr);
    }
    displayed = lumotest::displayedPicture(shownPicture);
    // A blank display does not end the loop. The flag keeps the outcome of the latest read-out,
    // and run() reports it after the drain.
    if (!displayed) return true;
    strip.frameShown(frame, shownPicture);
    if (last) picture = shownPicture;
    return !frames || writeChangedFrame(*frames, options.frameOutput, frame, &shownPicture);
  };

  // The loop's hooks: the frame's steps before the drawing, the scene of
  // each view, and the overlays over the views.
  struct Loop {
    // The viewer's hooks carry a plain function and one pointer. This struct is what the pointer
    // leads to: its functions capture run()'s locals by reference, and the small lambdas given to
    // the viewer only forward to them.
    Viewer* viewer;
    std::function<int()> update;
    std::function<void(Lumo::RenderState&, int)> preDraw;
    std::function<void(Lumo::RenderState&)> worldPass;
    std::function<void(Lumo::RenderState&)> postDraw;
    std::function<void(Lumo::RenderState&)> overlays;
  } loop;
  loop.viewer = &viewer;
  int frame = 0;
  bool failed = false;
  bool filmedBefore = false;
  loop.update = [&]() {
    ++frame;
    // The last send's fault, found by the DMA wait of the next frame.
    if (frame > 1 && dma::channel(1).sync() != 0) {
      ee::consoleErrPrintf("sceneview: frame %d: %s\n", frame - 1, "DMA channel 1 reported a fault");
      failed = true;
      return 0;
    }
    // Drawing is one frame behind: frame k's drawing is displayed from the
    // swap of frame k + 2.
    if (!shown(frame - 3)) {
      failed = true;
      return 0;
    }
    // Prints the line of the frame before, counted from 0, now that it has been drawn: in frame 5
    // that is number 3. The last frame's line is printed after the loop.
    if (glare.active() && frame > 1) std::printf("%s\n", glare.logLine(frame - 2, rs).c_str());
    const int f = frame - 1;
    if (effects.active()) effects.step(frameGlobals.frameTime, cameras.empty() ? nullptr : cameras[0]);
    if (glare.active()) glare.step(f);
    if (mirror.active()) mirror.step(f);
    if (skid.active()) skid.step();
    // The car is left alone in the first frame, which therefore shows it where start() put it.
    if (drive.active() && f > 0) drive.step(frameGlobals.frameTime);
    // The cars' touches of light-group triggers count for this frame.
    if ((testCars.active() || replay.active() || ghost.active()) && world) host.physicsStep();
    if (testCars.active()) testCars.step(f);
    if (replay.active()) replay.step();
    if (ghost.active()) ghost.step();
    // The cameras follow after the cars have been stepped, so they are placed by this frame's
    // positions and do not trail by one.
    if (followFilm.active()) followFilm.step(*viewer.views[0]);
    if (director && filmed) {
      const DirectorFrame shot = filmWithDirector(*director, viewer.orbitCamera, *filmed);
      // A new shot is announced and marked in the strip. The first frame the director places
      // counts as one even if it is not flagged as changed, which is why filmedBefore stays set
      // from then on.
      if (shot.placed && (shot.changed || !filmedBefore)) {
        std::printf("sceneview: frame %d: shot %s, %.1f m along %s\n", frame, shot.shot->getName().c_str(),
                    static_cast<double>(shot.distance), shot.line->getName());
        strip.cut(frame);
      }
      filmedBefore = filmedBefore || shot.placed;
    }
    // Moves the flight's camera on. It also repeats the physics step made above for the cars,
    // which only copies the same frame number again.
    if (world) host.update();
    adjusters.step(frame, viewer);
    // With the race world, its physics steps evaluate the step list.
    animateFrame(rs, !testCars.active());
    if (particles.active()) particles.step(frameGlobals.frameTime);
    if (zone.active()) zone.step(frameGlobals.frameTime);
    storm.step();
    hud.write(frame);
    // A strip made of cuts ends the run as soon as it has its pictures, so frame can stay below
    // the count asked for. That is why lastFrame is set anew after the loop.
    if (strip.takesCuts() && strip.full()) return 0;
    // Zero makes this the last frame. With a count of 0 the hook does not end the run by itself,
    // and it goes on until the viewer quits.
    return options.frames > 0 && frame >= options.frames ? 0 : 1;
  };
  // A scene without a world shows its placements; a world is the view pass's.
  const bool placed = !Sceno::World::getWorld();
  // Runs for each view. The index matters to the host, which updates its lens glare per view,
  // while the placements are queued anew into each view's lists.
  loop.preDraw = [&](Lumo::RenderState& r, int view) {
    if (world) host.updateView(r, view);
    if (placed) queueScene(r, placements, options.decals);
  };
  // The particle systems go into the lists after the backdrop has been drawn,
  // with the world's own transparent things.
  loop.worldPass = [&](Lumo::RenderState& r) {
    if (particles.active()) DRAV::queueParticleSystems(r);
    if (effects.active()) effects.queue(r);
  };
  loop.postDraw = [&](Lumo::RenderState& r) {
    // The markers use the hits found at set-up, so they show where the line met the road then.
    if (options.world) drawWorld(r, host.racingLine(), hits);
    if (options.world && options.racingLines) drawRacingLines(r);
    adjusters.drawMap(r, viewer.views[viewer.currentViewIndex]->getCamera());
    hud.drawMarkers(r, viewer.views[viewer.currentViewIndex]);
  };
  loop.overlays = [&](Lumo::RenderState& r) {
    if (options.textures) drawTextureSheet(r);
    if (options.batches) drawBatchCard(r);
    // Views without a camera draw nothing in their post-draw pass, so their markers come here,
    // after the views are done.
    hud.drawMarkersOfViewsWithoutCamera(r, viewer);
  };
  viewer.updateHook = {[](void* l) { return static_cast<Loop*>(l)->update(); }, &loop};
  viewer.preDrawHook = {[](void* l) {
                          Loop& loop = *static_cast<Loop*>(l);
                          loop.preDraw(*loop.viewer->renderState, loop.viewer->currentViewIndex);
                          return 1;
                        },
                        &loop};
  viewer.worldPassHook = {[](void* l) {
                            Loop& loop = *static_cast<Loop*>(l);
                            loop.worldPass(*loop.viewer->renderState);
                            return 1;
                          },
                          &loop};
  viewer.postDrawHook = {[](void* l) {
                           Loop& loop = *static_cast<Loop*>(l);
                           loop.postDraw(*loop.viewer->renderState);
                           return 1;
                         },
                         &loop};
  viewer.statisticsHook = {[](void* l) {
                             Loop& loop = *static_cast<Loop*>(l);
                             loop.overlays(*loop.viewer->renderState);
                             return 1;
                           },
                           &loop};
  // Each view clears to its own colour.
  viewer.clearFrameBuffer = 1;
  // The placements go into the lists from the pre-draw hook, before the
  // backdrop pass would draw and empty them; a scene without a world has
  // no sky.
  if (placed) viewer.hideSky = 1;
  viewer.topView = options.topView ? 1 : 0;
  if (options.stats) viewer.statisticsEcho = &std::cout;
  viewer.showLines = options.showLines ? 1 : 0;
  // controller1 comes from the viewer's set-up in attachViewer, so the two cameras can be given
  // their pad only after that call.
  viewer.orbitCamera.setInput(viewer.controller1);
  viewer.topCamera.init(viewer.controller1);
  // The flight and the inspection steer the viewer's orbit camera, placed
  // where the first view's camera stands, with its field of view.
  // The replay and the ghost are chased by it unless the director films.
  const bool chase = (replay.active() || ghost.active()) && !director;
  if ((flyLine || options.inspect || director || chase) && cameras[0]) {
    Camera& from = *cameras[0];
    OrbitCamera& orbit = viewer.orbitCamera;
    // The clipping distances and the aspect ratio are copied from the first view's camera, then
    // its position, direction and field of view, so the picture does not jump when the orbit
    // camera takes over.
    orbit.setAspectRatio(from.getAspectRatio());
    orbit.setNearClipping(from.getNearClipping());
    orbit.setFarClipping(from.getFarClipping());
    Math::Angle heading, pitch;
    OrbitCamera::anglesOf(from.getDirection(), heading, pitch);
    orbit.setFromEye(from.getPosition(), heading, pitch, from.fov);
    // From here the first view looks through the orbit camera, which the director, the flight and
    // the chase move. It must be exchanged before host.fly and before the views take their
    // cameras, as both read this entry.
    cameras[0] = &orbit;
  }
  if (chase) {
    // Both are given the camera, though parseOptions lets only one of them be active in a run.
    replay.setCamera(&viewer.orbitCamera);
    ghost.setCamera(&viewer.orbitCamera);
  }
  if (flyLine) {
    // Racing lines run against the driving direction: the flight follows the cars.
    LineFlight::Settings flight;
    flight.backward = flyLine->isA(Base<Driving::RacingLineData>::descriptor.classId);
    host.fly(cameras[0], *flyLine, flight);
  }
  // This list owns the views, while the viewer holds plain pointers to them, so it has to last
  // through the loop, the drain and the end screens.
  std::vector<std::unique_ptr<::View>> toolViews;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const View& v = views[i];
    toolViews.push_back(std::make_unique<ToolView>(i ? ("view" + std::to_string(i)).c_str() : "default", v.clear));
    ::View* view = toolViews.back().get();
    // The first view takes the place of the one the viewer already has; the others are added
    // behind it. So views[i], cameras[i] and the viewer's index i belong together.
    if (i == 0)
      viewer.views[0] = view;
    else
      viewer.addView(view);
    view->viewportPosX = v.x;
    view->viewportPosY = v.y;
    view->viewportWidth = v.width;
    view->viewportHeight = v.height;
    // Turns the four fractions into pixels and so comes after all of them. The displays attached
    // below read the result to tell a split view from a full one.
    view->updateViewport();
    // Each camera draws as far as it was made to.
    if (cameras[i]) view->farClippingDistance = cameras[i]->getFarClipping();
    view->setCamera(cameras[i]);
  }
  hud.attach(viewer);
  viewer.run(-1);
  if (failed) return 1;
  // If the run ended early, the frame reached is the last one, and shown() must know it to keep
  // its picture. The loop stopped at frame - 3: after 10 frames it has shown 7, and the lines
  // below show 8, 9 and 10.
  lastFrame = frame;
  // The pipeline drains: the last two frames' drawings are displayed in turn.
  if (!shown(frame - 2)) return 1;
  viewer.window->swap();
  if (!shown(frame - 1)) return 1;
  // The last frame's drawing has not been sent yet. It goes out here, and the swap after it puts
  // it on display.
  viewer.sendFrame();
  viewer.window->swap();
  if (!shown(frame)) return 1;
  // In the loop a fault shows up one frame later. The last send has no next frame, so it is waited
  // for here, before its picture is judged.
  if (dma::channel(1).sync() != 0) {
    ee::consoleErrPrintf("sceneview: frame %d: %s\n", frame, "DMA channel 1 reported a fault");
    return 1;
  }
  if (glare.active()) std::printf("%s\n", glare.logLine(frame - 1, rs).c_str());
  std::printf("sceneview: %d frames, %.2f s\n", frame, frameGlobals.time);
  // The game shows its end screens when its race ends; the last one shown is
  // PREFIX-end.png.
  if (softReset.fired && viewer.endScreenSprites.size()) {
    const uint64_t start = TimeBase::now();
    viewer.showEndScreens();
    std::printf("sceneview: %d end screens, %.0f ms\n", viewer.endScreenSprites.size(),
                static_cast<double>(TimeBase::now() - start) * Viewer::kMsPerCycle);
    gs::Picture last;
    std::string error;
    // Written only with --frame-output and only if something is displayed. The false asks for the
    // picture to be kept without comparing it with the one before, unlike the numbered frames.
    if (frames && lumotest::displayedPicture(last) && !frames->write(options.frameOutput + "-end.png", last, false, error)) {
      ee::consoleErrPrintf("sceneview: %s\n", error.c_str());
      return 1;
    }
  }
  std::string error;
  // The pictures were queued, so this comes after the last write, the end screens' included; a
  // failure that shows only now still fails the run.
  if (frames && !frames->finish(error)) {
    if (!error.empty()) ee::consoleErrPrintf("sceneview: %s\n", error.c_str());
    return 1;
  }
  if (strip.active()) {
    if (!strip.write(error)) {
      ee::consoleErrPrintf("sceneview: %s\n", error.c_str());
      return 1;
    }
  }

  // Without a displayed picture there is nothing to write or compare, so the checks below are not
  // reached.
  if (!displayed) {
    ee::consoleErrPrintf("sceneview: nothing is displayed\n");
    return 1;
  }
  // From here the checks go on after a failure, so one run reports every wrong pixel and the
  // picture difference together. Only an expected picture that cannot be read ends it at once.
  int status = 0;
  if (!options.output.empty() && !gs::writePng(options.output, picture, error)) {
    ee::consoleErrPrintf("sceneview: %s\n", error.c_str());
    status = 1;
  }
  for (const PixelCheck& p : options.pixels) {
    if (p.x >= picture.width || p.y >= picture.height) {
      ee::consoleErrPrintf("sceneview: --pixel %d,%d,%d,%d,%d: (%d, %d) is outside the %d x %d picture\n", p.x, p.y,
                           p.r, p.g, p.b, p.x, p.y, picture.width, picture.height);
      status = 1;
      // Reading such a pixel would go past the picture, so the check counts as failed and the next
      // one follows. Negative positions cannot occur, as parseOptions refuses them.
      continue;
    }
    lumotest::Rgb got = lumotest::pixelAt(picture, p.x, p.y);
    if (got.r != p.r || got.g != p.g || got.b != p.b) {
      ee::consoleErrPrintf("sceneview: pixel (%d, %d) is (%d, %d, %d), not (%d, %d, %d)\n", p.x, p.y, got.r, got.g,
                   got.b, p.r, p.g, p.b);
      status = 1;
    }
  }
  if (!options.expect.empty()) {
    gs::Picture expected;
    if (!gs::readPng(options.expect, expected, error)) {
      ee::consoleErrPrintf("sceneview: %s\n", error.c_str());
      return 1;
    }
    lumotest::PictureDiff d = lumotest::comparePictures(picture, expected, options.tolerance);
    if (!d.matches()) {
      // The name is added to the whole of the other: "out.png" gives "out.png.diff.png". Without
      // --output it lies beside the expected picture.
      std::string diff = (options.output.empty() ? options.expect : options.output) + ".diff.png";
      ee::consoleErrPrintf("sceneview: the frame differs from %s: %s (tolerance %d); see %s\n", options.expect.c_str(),
                   d.describe(picture, expected).c_str(), options.tolerance, diff.c_str());
      // A difference picture that cannot be written is only reported; the mismatch itself already
      // makes the status 1.
      if (!lumotest::writeDiffPng(diff, picture, expected, options.tolerance, error))
        ee::consoleErrPrintf("sceneview: %s\n", error.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace sceneview
