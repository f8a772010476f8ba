// A player's heads-up display over its own view: the tachometer sprites
// (dial, needle, optional redline mark, units label) with the gear and speed
// texts, the race time, the lap times, the lap counter, the place, the split
// time, the wrong-way warning, the record and status messages and the camera
// preview label; and where the markers pointing at opponents close behind go.
//
// The player owns one `Hud`, made from its HUD keys (`HudKeys`, added to the
// player's script class by `HudKeys::addKeys`) and its car's configuration.
// Each frame it hands over what the display shows as a `HudFrame` (speed,
// gear, engine speed, lap, place, times, flags) and the view's size as a
// `HudView`; the texts and sprites are drawn by the viewer's 2D passes.
//
//   Hud hud(keys, carConfig, redlineRpm);
//   hud.layoutHud(view);                  // again when the view's size changes
//   hud.update(frame, frameCounter);      // writes this frame's texts
//
// Positions are those of a virtual screen of the window's width and height,
// y downwards from the top; in the PAL display mode the heights are first
// divided by 8/7, so that a 512-line window is laid out as 447 lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>

#include "lib/Lumo/Text2D.h"
#include "lib/config/ColorRGBA8.h"
#include "lib/math/Vector4.h"
#include "lib/util/Containers.h"

class CarConfig;
class Class;
namespace Lumo {
class RenderState;
}
class ImageTexture;
class Sprite;

// The player's HUD keys, with their defaults.
struct HudKeys {
  // No value comes from the scripts for the place text unless they set it:
  // the default puts it under the lap counter at the top right.
  static constexpr int32_t kDefaultRankTextX = 10, kDefaultRankTextY = 40;

  int32_t totalTimeTextX = 10, totalTimeTextY = 20;
  int32_t lapsTimeTextX = 10, lapsTimeTextY = 40;
  int32_t lapTimeSpacing = 6;
  int32_t lapTimeTab = 20;
  int32_t lapTextX = 10, lapTextY = 10;
  int32_t rankTextX = kDefaultRankTextX, rankTextY = kDefaultRankTextY;
  int32_t maxLapTimes = 4;
  float topScale = 1.0f, rankScale = 1.0f, lapTimeScale = 1.0f, generalScale = 1.0f;
  rt::string mainFontName;
  int32_t mainFontSize = 17;
  rt::string gearFontName;
  int32_t gearFontSize = 16;
  rt::string speedFontName;
  int32_t speedFontSize = 16;
  rt::string unitsSpriteName;
  ColorRGBA8 totalTimeColor, generalColor, effectColor;
  int32_t topDropEffect = 1, rankDropEffect = 1;
  rt::string lapString, ghostFullString, wrongWayString;
  rt::string topLapRecString, lapRecString, topRaceRecString, raceRecString;
  rt::string topLapTopRaceRecString, topLapRaceRecString, lapTopRaceRecString, lapRaceRecString;
  rt::string waitingForOtherPlayerString;
  rt::string lapBestString, lapCurrentString, lapLastString, lapGhostString;
  bool useMetric = false;
  float hudMarkerErrMultiplier = 5.0f;
  float hudMarkerSize = 0.15f;
  float hudMarkerGap = 0.075f;
  float hudMarkerFadeStartDistance = 20.0f, hudMarkerFadeEndDistance = 75.0f;
  float hudMarkerColorStartDistance = 5.0f, hudMarkerColorEndDistance = 75.0f;
  rt::string hudMarkerTextureName = "HUD_marker.png";

  // Adds the keys to a script class whose objects hold these keys `base`
  // bytes from their start.
  static void addKeys(Class* cls, std::size_t base);
};

// The bits of the HUD mask.
enum HudMaskBits : int32_t {
  HUD_MAP = 1,
  HUD_TIMES = 2,
  HUD_TACHOMETER = 4,
  HUD_LAP_AND_PLACE = 8,
  HUD_MARKERS = 16,
  HUD_ALL = 31,
};

// The view the display is laid out over.
struct HudView {
  int32_t windowHeight = 448;
  int32_t pixelHeight = 448;
  int32_t pixelY = 0;  // from the bottom of the window
  int32_t pixelWidth = 640;
  bool palMode = false;
};

// What the display shows this frame, filled by the player from its car and
// the race.
struct HudFrame {
  float forwardSpeed = 0.0f;  // metres per second
  int32_t gear = 0;           // -1 reverse, 0 neutral
  float rpm = 0.0f;
  int32_t lapIndex = 0;  // -1 before the start line
  int32_t numLaps = 1;
  int32_t place = -1;  // from 0; negative: none
  float raceTime = 0.0f;
  // Cumulative times: entry i is the time at the end of lap i, the entry of
  // the current lap runs.
  rt::vector<float> cumulativeTimes;
  float ghostLapTime = -1.0f;  // negative: none
  float tableBestLapTime = -1.0f;
  bool hasLapTable = false;
  bool ghostCar = false;
  bool finished = false;
  bool recordingGhost = false;
  bool ghostBufferFull = false;
  bool playingReplay = false;
  bool demoMode = false;
  bool splitDisplay = false;
  float splitDifference = 0.0f;
  float splitTime = 0.0f;
  float raceClock = 0.0f;
  bool wrongWay = false;
  bool lapRecord = false, topLapRecord = false;
  bool raceRecord = false, topRaceRecord = false;
  bool waitingForOtherPlayer = false;
  bool cameraPreview = false;
  // The pause menu's help line shows: it runs across the top edge where the
  // lap counter and the place stand, so those two give way to it.
  bool menuHelp = false;
};

// Where the HUD objects go; sprite positions are integers as the sprites take
// them.
struct HudLayout {
  int32_t margin = 0;  // from the top of the window to the top of the view
  int32_t viewHeight = 0;
  int32_t tachX = 0, tachY = 0;
  float tachScale = 1.0f;
  int32_t needleX = 0, needleY = 0;
  int32_t unitsX = 0, unitsY = 0;
  float gearX = 0, gearY = 0, gearScale = 1.0f;
  float speedX = 0, speedY = 0, speedScale = 1.0f;
  float totalTimeX = 0, totalTimeY = 0;
  float lapsTimeX = 0, lapsTimeY = 0;
  float lapX = 0, lapY = 0;
  float rankX = 0, rankY = 0;
  float splitX = 0, splitY = 0;
  float wrongWayX = 0, wrongWayY = 0;
  float previewX = 0, previewY = 0;
  float messageX = 0, messageY = 0;
};

HudLayout computeHudLayout(const HudKeys& keys, const CarConfig& car, const HudView& view);

// An opponent's marker: in the view's orthographic space (x -1 to 1, y -a to
// a), rotated about z; its colour is (1, green, 0, alpha).
struct HudMarker {
  float x = 0, y = 0, rotation = 0;
  float green = 0, alpha = 1;
};
// The marker of a car `behind` metres behind the own car (negative: ahead)
// with the two lateral offsets from the track line, in a view of aspect
// `aspect` (pixel height over width); none for a car ahead or too far back.
std::optional<HudMarker> placeHudMarker(const HudKeys& keys, float behind, float ownLateral, float otherLateral,
                                        float aspect);

// Text colour of a script colour: (r/255, g/255, b/255, a/128).
Math::Vector4 hudTextColor(const ColorRGBA8& c);
// The colour between the first and the second blink colour, a triangle wave of
// 60 frames: the second on multiples of 60, the first 30 frames later.
Math::Vector4 hudBlinkColor(const Math::Vector4& first, const Math::Vector4& second, int64_t frame);
// Three digits of the speed, in km/h or mph, either direction alike.
void writeHudSpeed(std::ostream& out, float metresPerSecond, bool metric);
// 'R', 'N', '1'..'9', or '?' past them.
char hudGearChar(int32_t gear);
// A script's lap-counter format with its two integers: %d and %i take them in
// turn, %% is a percent sign, and any other conversion is written as it
// stands, so that a format from a script never reads what it was not given.
void writeLapCount(std::ostream& out, const char* format, int32_t lap, int32_t laps);

// An opponent the markers may point at: metres behind the own car along the
// track (negative: ahead) and its lateral offset from the track line.
struct HudOpponent {
  float behind = 0.0f;
  float lateral = 0.0f;
};

class Hud {
 public:
  static constexpr int32_t kTextDepth = 245, kSpriteDepth = 250, kRedlineDepth = 500;
  static constexpr float kDegreesToRadians = 0.017453292f;

  // Makes the sprites and texts. A sprite image that matches nothing, or a
  // missing marker texture, is reported once, naming it; that sprite, or the
  // markers, are then not drawn.
  Hud(const HudKeys& keys, const CarConfig& car, float redlineRpm);
  ~Hud();
  Hud(const Hud&) = delete;
  Hud& operator=(const Hud&) = delete;

  void layoutHud(const HudView& view);
  void setHudMask(int32_t mask, const HudView& view);
  void setHudHidden(bool hidden, const HudView& view);
  bool shows(int32_t bit) const { return !hudHidden && (hudMask & bit) != 0; }

  // What update reports back to the player for its car.
  struct Result {
    bool splitDisplayEnded = false;  // the car's split display is to be cleared
  };
  // Clears every text and writes this frame's.
  Result update(const HudFrame& frame, int64_t frameCounter);

  // The markers over the view just drawn, in its orthographic space, for the
  // cars the player passes (those it may point at: not the own car, not ghost
  // cars, and only while the race shows markers at all); nothing without the
  // marker texture or with bit 16 off.
  void drawMarkers(Lumo::RenderState& rs, float ownLateral, const rt::vector<HudOpponent>& opponents, float aspect);

  const HudLayout& layout() const { return layout_; }
  const HudKeys& keys() const { return keys_; }
  ImageTexture* markerTexture() const { return marker; }

  int32_t hudMask = HUD_ALL;
  bool hudHidden = false;

  Sprite* tachometer = nullptr;
  Sprite* needle = nullptr;
  Sprite* redline = nullptr;
  Sprite* units = nullptr;
  Text2D speedText, gearText, totalTimeText, lapsTimeText, lapText, rankText;
  Text2D splitText, wrongWayText, messageText, previewText;

 private:
  void writeLapTimes(const HudFrame& frame, const Math::Vector4& blink);
  const char* message(const HudFrame& frame) const;

  HudKeys keys_;
  const CarConfig& car_;
  float redlineRpm_;
  ImageTexture* marker = nullptr;
  HudLayout layout_;
};
