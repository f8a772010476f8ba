/*
 * Builds, places and fills the race display: dial sprites, texts and the markers of cars behind.
 * The constructor creates and styles the parts without positions, so layoutHud() has to run before
 * the display is drawn, and again whenever the view or the visibility changes. Each frame update()
 * then empties and rewrites the texts and turns the needle, while drawMarkers() draws straight
 * through the render state. The layout, marker and formatting helpers are free functions that work
 * from their arguments alone. The mask and the hidden flag decide what both the sprites and the
 * texts show.
 */
#include "game/Hud.h"

#include <cmath>
#include <cstdlib>

#include "game/CarConfig.h"
#include "game/RaceText.h"
#include "game/SpriteDef.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Texture.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/util/ErrorStream.h"

namespace {

// Written into a text's stream, these switch between its colour slots 0 and 1; slot 1 gets the
// blinking colour, so part of a text can blink.
constexpr char kCtlColor0 = '\x01', kCtlColor1 = '\x02';
constexpr float kPalFactor = 1.1428572f;
constexpr float kPi = 3.14159265f;

const char* fontName(const rt::string& name) { return name.empty() ? nullptr : name.c_str(); }

// The result is cut toward zero: 100 becomes 87 in PAL mode (100 / 1.1428572 is about 87.5).
int32_t palScaled(int32_t v, bool pal) { return pal ? static_cast<int32_t>(static_cast<float>(v) / kPalFactor) : v; }

// Null for an empty name, silently, and for an unmatched one, with a warning. Either way the race
// goes on without that sprite, so every use has to test for null.
Sprite* hudSprite(const rt::string& imageName, const char* key) {
  if (imageName.empty()) return nullptr;
  Sprite* s = SpriteDef::createSpriteFromImage(imageName.c_str());
  if (!s) LOG_MESSAGE(LOG_WARNING, "HUD: no image matches " << key << " '" << imageName << "': that sprite is not drawn");
  return s;
}

void setupText(Text2D& t, const Math::Vector4& colour, int hAlign, int hScrAlign) {
  t.setColor(colour, 0);
  t.setShadow(1);
  t.setHAlign(hAlign);
  t.setVAlign(3);
  t.setHScrAlign(hScrAlign);
  t.setVScrAlign(3);
}

// A lap outside the vector reads as 0, so callers need not check how many laps have been timed.
float cumulative(const HudFrame& f, int32_t i) {
  if (i < 0 || static_cast<size_t>(i) >= f.cumulativeTimes.size()) return 0.0f;
  return f.cumulativeTimes[static_cast<size_t>(i)];
}

// The time of lap i from the cumulative times.
float lapTime(const HudFrame& f, int32_t i) { return i <= 0 ? cumulative(f, 0) : cumulative(f, i) - cumulative(f, i - 1); }

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Registers the keys as variables of cls at base plus their offset in HudKeys, so HudKeys can sit
// inside a larger configured object; base must be its offset there. The converter has to match the
// member's type, because the offset carries no type to check it against.
void HudKeys::addKeys(Class* cls, std::size_t base) {
  auto key = [&](const char* k, std::size_t offset, ValueConverter<void>* converter) {
    cls->add(new InstanceVariable(SymbolName(k), static_cast<int32_t>(base + offset), converter, nullValue()));
  };
  auto* integer = ValueConverter<int>::instance();
  auto* number = ValueConverter<float>::instance();
  auto* text = ValueConverter<rt::string>::instance();
  auto* colour = ValueConverter<ColorRGBA8>::instance();
// The key's text is the member's own name, so renaming a member also renames the key that
// configurations must use.
#define HUD_KEY(name, converter) key(#name, offsetof(HudKeys, name), converter)
  HUD_KEY(totalTimeTextX, integer);
  HUD_KEY(totalTimeTextY, integer);
  HUD_KEY(lapsTimeTextX, integer);
  HUD_KEY(lapsTimeTextY, integer);
  HUD_KEY(lapTimeSpacing, integer);
  HUD_KEY(lapTimeTab, integer);
  HUD_KEY(lapTextX, integer);
  HUD_KEY(lapTextY, integer);
  HUD_KEY(rankTextX, integer);
  HUD_KEY(rankTextY, integer);
  HUD_KEY(maxLapTimes, integer);
  HUD_KEY(topScale, number);
  HUD_KEY(rankScale, number);
  HUD_KEY(lapTimeScale, number);
  HUD_KEY(generalScale, number);
  HUD_KEY(mainFontName, text);
  HUD_KEY(mainFontSize, integer);
  HUD_KEY(gearFontName, text);
  HUD_KEY(gearFontSize, integer);
  HUD_KEY(speedFontName, text);
  HUD_KEY(speedFontSize, integer);
  HUD_KEY(unitsSpriteName, text);
  HUD_KEY(totalTimeColor, colour);
  HUD_KEY(generalColor, colour);
  HUD_KEY(effectColor, colour);
  HUD_KEY(topDropEffect, integer);
  HUD_KEY(rankDropEffect, integer);
  HUD_KEY(lapString, text);
  HUD_KEY(ghostFullString, text);
  HUD_KEY(wrongWayString, text);
  HUD_KEY(topLapRecString, text);
  HUD_KEY(lapRecString, text);
  HUD_KEY(topRaceRecString, text);
  HUD_KEY(raceRecString, text);
  HUD_KEY(topLapTopRaceRecString, text);
  HUD_KEY(topLapRaceRecString, text);
  HUD_KEY(lapTopRaceRecString, text);
  HUD_KEY(lapRaceRecString, text);
  HUD_KEY(waitingForOtherPlayerString, text);
  HUD_KEY(lapBestString, text);
  HUD_KEY(lapCurrentString, text);
  HUD_KEY(lapLastString, text);
  HUD_KEY(lapGhostString, text);
  HUD_KEY(useMetric, ValueConverter<bool>::instance());
  HUD_KEY(hudMarkerErrMultiplier, number);
  HUD_KEY(hudMarkerSize, number);
  HUD_KEY(hudMarkerGap, number);
  HUD_KEY(hudMarkerFadeStartDistance, number);
  HUD_KEY(hudMarkerFadeEndDistance, number);
  HUD_KEY(hudMarkerColorStartDistance, number);
  HUD_KEY(hudMarkerColorEndDistance, number);
  HUD_KEY(hudMarkerTextureName, text);
#undef HUD_KEY
}
#pragma GCC diagnostic pop

HudLayout computeHudLayout(const HudKeys& k, const CarConfig& car, const HudView& view) {
  HudLayout l;
  const int32_t h = palScaled(view.windowHeight, view.palMode);
  const int32_t ph = palScaled(view.pixelHeight, view.palMode);
  const int32_t py = palScaled(view.pixelY, view.palMode);
  // The margin is what the window has left after the view's offset and height: 448 - (400 + 20) =
  // 28. It is added to every y below except the ones derived from y0, which already holds it.
  const int32_t m = h - (ph + py);
  l.margin = m;
  l.viewHeight = ph;
  const float x0 = static_cast<float>(car.tachPosX);
  const float y0 = static_cast<float>(m + car.tachPosY);
  const float s = car.tachScale;
  l.tachX = static_cast<int32_t>(x0);
  l.tachY = static_cast<int32_t>(y0);
  l.tachScale = s;
  // Positions on the dial are scaled about the tachometer's corner: with x0 = 20, scale 0.5 and
  // needlePosX = 64 the needle goes to 52. Sprites get whole pixels, while the gear and speed
  // texts keep the fraction.
  l.needleX = static_cast<int32_t>(x0 + s * static_cast<float>(car.needlePosX));
  l.needleY = static_cast<int32_t>(y0 + s * static_cast<float>(car.needlePosY));
  l.unitsX = static_cast<int32_t>(x0 + s * static_cast<float>(car.unitsPosX));
  l.unitsY = static_cast<int32_t>(y0 + s * static_cast<float>(car.unitsPosY));
  l.gearX = x0 + s * static_cast<float>(car.gearPosX);
  l.gearY = y0 + s * static_cast<float>(car.gearPosY);
  l.gearScale = car.gearTextScale * s;
  l.speedX = x0 + s * static_cast<float>(car.speedPosX);
  l.speedY = y0 + s * static_cast<float>(car.speedPosY);
  l.speedScale = car.speedTextScale * s;
  auto at = [m](float& x, float& y, int32_t px, int32_t py2) {
    x = static_cast<float>(px);
    y = static_cast<float>(m + py2);
  };
  at(l.totalTimeX, l.totalTimeY, k.totalTimeTextX, k.totalTimeTextY);
  at(l.lapsTimeX, l.lapsTimeY, k.lapsTimeTextX, k.lapsTimeTextY);
  at(l.lapX, l.lapY, k.lapTextX, k.lapTextY);
  at(l.rankX, l.rankY, k.rankTextX, k.rankTextY);
  at(l.splitX, l.splitY, 0, k.rankTextY + 10);
  // For a view height of 400 the wrong-way text goes 100 below the margin and the preview text 123
  // (400 / 3 - 10, in whole numbers).
  at(l.wrongWayX, l.wrongWayY, 0, ph / 4);
  at(l.previewX, l.previewY, 0, ph / 3 - 10);
  at(l.messageX, l.messageY, 0, 10);
  return l;
}

// Gives the marker of a car d behind, or nothing when it is beyond the fade's end or not behind at
// all. Positions are in a space from -1 to 1 across and -a to a in height, the same one
// drawMarkers() projects with.
std::optional<HudMarker> placeHudMarker(const HudKeys& k, float d, float ownLateral, float otherLateral, float a) {
  if (d > k.hudMarkerFadeEndDistance) return std::nullopt;
  HudMarker m;
  if (d > k.hudMarkerFadeStartDistance) {
    // With a fade from 20 to 60, a distance of 30 gives 1 - 10 / 40 = 0.75. Equal start and end
    // distances cannot divide by zero, since no d then reaches this branch.
    m.alpha = 1.0f - (d - k.hudMarkerFadeStartDistance) / (k.hudMarkerFadeEndDistance - k.hudMarkerFadeStartDistance);
  } else {
    if (d < 0.0f) return std::nullopt;
    m.alpha = 1.0f;
  }
  if (d > k.hudMarkerColorEndDistance) {
    m.green = 1.0f;
  } else if (d > k.hudMarkerColorStartDistance) {
    // Drawn with full red and no blue, the marker goes from red when close to yellow when far.
    // Halfway between the two distances green is 0.5.
    m.green = (d - k.hudMarkerColorStartDistance) / (k.hudMarkerColorEndDistance - k.hudMarkerColorStartDistance);
  } else {
    m.green = 0.0f;
  }
  // The angle is 0 for a car straight behind, which puts the point at (0, -1), the bottom middle.
  // A scaled lateral difference of 2 at d = 2 gives 45 degrees and the point (0.71, -0.71).
  const float angle = std::atan2((ownLateral - otherLateral) * k.hudMarkerErrMultiplier, d);
  const float x = std::sin(angle);
  const float y = -std::cos(angle);
  const float g = k.hudMarkerGap;
  float scale = 1.0f;
  m.rotation = angle;
  // A point past the left or right limit is pulled back along its ray from the centre, so its
  // direction is kept. With a gap of 0.1, x = -0.95 is scaled by 0.9 / 0.95, and the marker is
  // turned a quarter to suit the side edge.
  if (x < g - 1.0f) {
    scale = std::min(1.0f, (g - 1.0f) / x);
    m.rotation = -kPi / 2.0f;
  } else if (x > 1.0f - g) {
    scale = std::min(1.0f, (1.0f - g) / x);
    m.rotation = kPi / 2.0f;
  }
  // Tested last, on the unscaled y, so the bottom edge decides the rotation in the corners while
  // the smaller scale satisfies both limits. With a = 0.75 and a gap of 0.05, y = -1 is scaled by
  // 0.7.
  if (y < g - a) {
    scale = std::min(scale, (g - a) / y);
    m.rotation = 0.0f;
  }
  m.x = x * scale;
  m.y = y * scale;
  return m;
}

// Alpha is measured against 128, not 255: 64 gives 0.5 and 128 gives 1.0, while a larger alpha
// exceeds 1.
Math::Vector4 hudTextColor(const ColorRGBA8& c) {
  return Math::Vector4(static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f,
                       static_cast<float>(c.b) / 255.0f, static_cast<float>(c.a) / 128.0f);
}

Math::Vector4 hudBlinkColor(const Math::Vector4& first, const Math::Vector4& second, int64_t frame) {
  // A triangle wave over 60 frames: frame 0 shows the second colour, frame 30 the first and frame
  // 45 an even mix. A negative frame is shifted into the cycle, so -15 counts as 45.
  int64_t k = frame % 60;
  if (k < 0) k += 60;
  const float f = static_cast<float>(k < 30 ? k : 60 - k) / 30.0f;
  return Math::Vector4(first.x * f + second.x * (1.0f - f), first.y * f + second.y * (1.0f - f),
                       first.z * f + second.z * (1.0f - f), first.w * f + second.w * (1.0f - f));
}

// Writes at least three digits and drops the fraction: 10 m/s gives 036 in metric and 022
// otherwise. The sign is dropped too, so reversing shows a positive speed.
void writeHudSpeed(std::ostream& out, float metresPerSecond, bool metric) {
  const float scaled = metresPerSecond * (metric ? 3.6f : 2.25f);
  // Out of an int's range (a car thrown off the world) the speed saturates.
  int64_t v = std::fabs(scaled) < 1.0e9f ? static_cast<int64_t>(scaled) : 999;
  v = std::llabs(v);
  // The hundreds are written as one number, so 1234 comes out whole as 12, 3 and 4.
  out << v / 100 << (v % 100) / 10 << v % 10;
}

char hudGearChar(int32_t gear) {
  static const char kGears[] = "RN123456789????";
  // Gear -1 maps to R, 0 to N and 1 to the digit 1. The - 1 keeps the string's terminator out of
  // range.
  const int32_t i = gear + 1;
  return i >= 0 && i < static_cast<int32_t>(sizeof kGears - 1) ? kGears[i] : '?';
}

// Expands the configured format by hand, so its text cannot ask for arguments that do not exist:
// "Lap %d/%d" with 2 and 5 gives "Lap 2/5". A third %d, an unknown specifier or a lone % at the
// end is written as it stands.
void writeLapCount(std::ostream& out, const char* format, int32_t lap, int32_t laps) {
  int used = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out << *p;
      continue;
    }
    const char next = p[1];
    if (next == '%') {
      out << '%';
      ++p;
    } else if ((next == 'd' || next == 'i') && used < 2) {
      out << (used++ == 0 ? lap : laps);
      ++p;
    } else {
      out << '%';
    }
  }
}

Hud::Hud(const HudKeys& k, const CarConfig& car, float redlineRpm)
    : speedText(fontName(k.speedFontName), k.speedFontSize),
      gearText(fontName(k.gearFontName), k.gearFontSize),
      totalTimeText(fontName(k.mainFontName), k.mainFontSize),
      lapsTimeText(fontName(k.mainFontName), k.mainFontSize),
      lapText(fontName(k.mainFontName), k.mainFontSize),
      rankText(fontName(k.mainFontName), k.mainFontSize),
      splitText(fontName(k.mainFontName), k.mainFontSize),
      wrongWayText(fontName(k.mainFontName), k.mainFontSize),
      messageText(fontName(k.mainFontName), k.mainFontSize),
      previewText(fontName(k.mainFontName), k.mainFontSize),
      keys_(k),
      car_(car),
      redlineRpm_(redlineRpm) {
  tachometer = hudSprite(car.tachSpriteName, "tachSpriteName");
  needle = hudSprite(car.needleSpriteName, "needleSpriteName");
  if (needle) {
    // The needle and the redline share this hot spot, and layoutHud() gives them one position and
    // one angle formula, so they line up when the engine reaches the redline.
    needle->setHotSpot(car.needleHotX, car.needleHotY);
    needle->setDepth(kSpriteDepth);
  }
  redline = hudSprite(car.redlineSpriteName, "redlineSpriteName");
  if (redline) {
    redline->setHotSpot(car.needleHotX, car.needleHotY);
    redline->setDepth(kRedlineDepth);
  }
  units = hudSprite(k.unitsSpriteName, "unitsSpriteName");
  if (units) units->setDepth(kSpriteDepth);

  const Math::Vector4 general = hudTextColor(k.generalColor);
  for (Text2D* t : {&speedText, &gearText}) {
    setupText(*t, general, 2, 0);
    t->setDepth(kTextDepth);
  }
  // Must follow the loop, because setupText() switches the shadow on.
  speedText.setShadow(0);
  setupText(totalTimeText, hudTextColor(k.totalTimeColor), 0, 0);
  totalTimeText.setShadowOffset(k.topDropEffect);
  totalTimeText.setScale(k.topScale);
  setupText(lapsTimeText, general, 0, 0);
  lapsTimeText.setLineSpacing(k.lapTimeSpacing);
  lapsTimeText.setScale(k.lapTimeScale);
  lapsTimeText.setTabStop(0, k.lapTimeTab);
  setupText(lapText, general, 1, 1);
  lapText.setShadowOffset(k.topDropEffect);
  lapText.setScale(k.topScale);
  setupText(rankText, general, 1, 1);
  rankText.setShadowOffset(k.rankDropEffect);
  rankText.setScale(k.rankScale);
  for (Text2D* t : {&splitText, &wrongWayText, &messageText}) {
    setupText(*t, general, 2, 2);
    t->setScale(k.generalScale);
  }
  setupText(previewText, general, 2, 2);

  // Looked up by name rather than created, so the destructor does not delete it.
  marker = Base<ImageTexture>::find(k.hudMarkerTextureName.c_str());
  if (!marker) {
    LOG_MESSAGE(LOG_WARNING, "Cannot find HUD marker texture: " << k.hudMarkerTextureName
                                                                  << " (the opponent markers are not drawn)");
  }
}

Hud::~Hud() {
  delete tachometer;
  delete needle;
  delete redline;
  delete units;
}

// Recomputes all positions and sets the sprites' hidden flags. Texts have no such flag here:
// update() leaves them empty when their group is not shown.
void Hud::layoutHud(const HudView& view) {
  layout_ = computeHudLayout(keys_, car_, view);
  const HudLayout& l = layout_;
  const int hidden = shows(HUD_TACHOMETER) ? 0 : 1;
  if (tachometer) {
    tachometer->setPosition(l.tachX, l.tachY);
    tachometer->setScale(l.tachScale);
  }
  for (Sprite* s : {needle, redline}) {
    if (!s) continue;
    s->setPosition(l.needleX, l.needleY);
    s->setScale(l.tachScale);
  }
  // With a redline of 6,000 of 8,000 rpm and a needle range of -120 to 120 degrees, the mark
  // stands at 0.75 * 240 - 120 = 60 degrees. A maximum of 0 leaves the rotation alone instead of
  // dividing by it.
  if (redline && car_.maxRPMs != 0.0f) {
    redline->setRotation((redlineRpm_ / car_.maxRPMs * (car_.maxNeedle - car_.minNeedle) + car_.minNeedle) *
                         kDegreesToRadians);
  }
  if (units) {
    units->setPosition(l.unitsX, l.unitsY);
    units->setScale(l.tachScale);
  }
  for (Sprite* s : {tachometer, needle, redline, units}) {
    if (s) s->setHidden(hidden);
  }
  gearText.setPosition(l.gearX, l.gearY);
  gearText.setScale(l.gearScale);
  speedText.setPosition(l.speedX, l.speedY);
  speedText.setScale(l.speedScale);
  totalTimeText.setPosition(l.totalTimeX, l.totalTimeY);
  lapsTimeText.setPosition(l.lapsTimeX, l.lapsTimeY);
  lapText.setPosition(l.lapX, l.lapY);
  rankText.setPosition(l.rankX, l.rankY);
  splitText.setPosition(l.splitX, l.splitY);
  wrongWayText.setPosition(l.wrongWayX, l.wrongWayY);
  previewText.setPosition(l.previewX, l.previewY);
  messageText.setPosition(l.messageX, l.messageY);
}

void Hud::setHudMask(int32_t mask, const HudView& view) {
  // The new mask reaches the sprites only through the layout, hence the call that follows.
  hudMask = mask;
  layoutHud(view);
}

void Hud::setHudHidden(bool hidden, const HudView& view) {
  hudHidden = hidden;
  layoutHud(view);
}

// Picks one message by priority: both records at once, lap record, race record, waiting, then a
// full ghost buffer. Only the last is held back during a replay. The pointer refers to a string in
// keys_, so it must not outlive the Hud or a change of that key.
const char* Hud::message(const HudFrame& f) const {
  const HudKeys& k = keys_;
  if (f.lapRecord && f.raceRecord) {
    if (f.topLapRecord) return (f.topRaceRecord ? k.topLapTopRaceRecString : k.topLapRaceRecString).c_str();
    return (f.topRaceRecord ? k.lapTopRaceRecString : k.lapRaceRecString).c_str();
  }
  if (f.lapRecord) return (f.topLapRecord ? k.topLapRecString : k.lapRecString).c_str();
  if (f.raceRecord) return (f.topRaceRecord ? k.topRaceRecString : k.raceRecString).c_str();
  if (f.waitingForOtherPlayer) return k.waitingForOtherPlayerString.c_str();
  if (!f.playingReplay && f.recordingGhost && f.ghostBufferFull) return k.ghostFullString.c_str();
  return nullptr;
}

// Writes up to three lines of label, tab and time: the current lap, the last lap, then either the
// ghost's time or the best of the table. With cumulative times of 60 and 125, the second lap
// counts as 65 seconds.
void Hud::writeLapTimes(const HudFrame& f, const Math::Vector4& blink) {
  const HudKeys& k = keys_;
  Text2D& t = lapsTimeText;
  const int32_t n = f.lapIndex < 0 ? 0 : f.lapIndex;
  const float current = lapTime(f, n);
  bool enclosed = false;
  auto line = [&](const rt::string& label, float time, bool enclose) {
    t << label << '\t';
    if (enclose) t << kCtlColor1;
    formatLapTime(t, 2, time);
    if (enclose) t << kCtlColor0;
    t << '\n';
    enclosed = enclosed || enclose;
  };
  if (!f.ghostCar && !f.finished) line(k.lapCurrentString, current, false);
  const float last = n > 0 ? lapTime(f, n - 1) : 0.0f;
  if (n > 0) line(k.lapLastString, last, f.lapRecord);
  if (f.ghostLapTime >= 0.0f) {
    // The ghost's line blinks for the first five seconds of a lap if the lap before has exactly
    // the ghost's time.
    line(k.lapGhostString, f.ghostLapTime, n > 0 && current < 5.0f && last == f.ghostLapTime);
  } else if (!f.recordingGhost && f.hasLapTable) {
    line(k.lapBestString, f.tableBestLapTime, f.topLapRecord && f.lapRecord);
  }
  // Slot 1 needs the new blink colour in each frame that uses it; enclosed covers the ghost line,
  // which can blink without a lap record.
  if (enclosed || f.lapRecord) t.setColor(blink, 1);
}

// The frame is read only, so the end of the split display is handed back in the result and the
// caller has to act on it.
Hud::Result Hud::update(const HudFrame& f, int64_t frameCounter) {
  Result result;
  // Streaming appends, so without this the previous frame's text would stay; it also blanks the
  // groups that are switched off.
  for (Text2D* t : {&speedText, &gearText, &totalTimeText, &lapsTimeText, &lapText, &rankText, &splitText,
                    &wrongWayText, &messageText, &previewText}) {
    t->clear();
  }
  const Math::Vector4 general = hudTextColor(keys_.generalColor);
  const Math::Vector4 blink = hudBlinkColor(general, hudTextColor(keys_.effectColor), frameCounter);
  if (shows(HUD_TACHOMETER)) {
    writeHudSpeed(speedText, f.forwardSpeed, keys_.useMetric);
    gearText << hudGearChar(f.gear);
    if (needle && car_.maxRPMs != 0.0f) {
      needle->setRotation((f.rpm / car_.maxRPMs * (car_.maxNeedle - car_.minNeedle) + car_.minNeedle) *
                          kDegreesToRadians);
    }
  }
  if (shows(HUD_TIMES)) {
    if (f.raceRecord) {
      totalTimeText.setColor(blink, 1);
      totalTimeText << kCtlColor1;
    }
    formatLapTime(totalTimeText, 0, f.raceTime);
    writeLapTimes(f, blink);
  }
  if (shows(HUD_LAP_AND_PLACE) && !f.menuHelp) {
    // The lap index counts from 0, and a negative one, like 0, is shown as lap 1.
    writeLapCount(lapText, keys_.lapString.c_str(), std::max(f.lapIndex, 0) + 1, f.numLaps);
    if (f.place >= 0) rankText << getRankString(f.place, false);
  }
  // The texts outside the mask's groups go with the rest of the display.
  const bool any = !hudHidden && hudMask != 0;
  if (!f.playingReplay && !f.demoMode) {
    if (f.splitDisplay && any) {
      formatSignedLapTime(splitText, 0, f.splitDifference);
      // The clock is cut to hundredths, so 37.019 counts as 37.01. A split taken at 30.00 is
      // reported as ended once the clock passes 37.00, and its text is still written in that
      // frame. While the display is hidden this test does not run.
      const float clock = std::trunc(f.raceClock * 100.0f) / 100.0f;
      if (f.splitTime + 7.0f < clock) result.splitDisplayEnded = true;
    }
    if (f.wrongWay && any) wrongWayText << keys_.wrongWayString;
  } else {
    // A replay or demo never shows a split, so a pending one is ended at once.
    result.splitDisplayEnded = f.splitDisplay;
  }
  const char* text = any ? message(f) : nullptr;
  if (text) {
    messageText << text;
    // The whole message blinks through slot 0, unlike the record times, which blink through slot
    // 1.
    messageText.setColor(blink, 0);
  } else {
    messageText.setColor(general, 0);
  }
  if (f.cameraPreview && any) previewText << "CAMERA PREVIEW";
  return result;
}

void Hud::drawMarkers(Lumo::RenderState& rs, float ownLateral, const rt::vector<HudOpponent>& opponents,
                      float aspect) {
  if (!marker || !shows(HUD_MARKERS) || !rs.transformStack) return;
  TransformStack& ts = *rs.transformStack;
  // Three matrices are pushed here and popped at the end in reverse order; a return added in
  // between would leave the stacks unbalanced.
  ts.projection->push(Math::Matrix4::identity);
  ts.view->push(Math::Matrix4::identity);
  ts.model->push(Math::Matrix4::identity);
  TransformStack::setOrtho(*ts.projection, -1.0f, 1.0f, -aspect, aspect, -1.0f, 1.0f);
  ts.projection->markChanged();
  rs.setDepthWrite(0);
  rs.setDepthTest(1);
  rs.setDepthFunc(1);
  rs.setTexturing(0);
  rs.setBlending(0);
  for (const HudOpponent& o : opponents) {
    const std::optional<HudMarker> m = placeHudMarker(keys_, o.behind, ownLateral, o.lateral, aspect);
    if (!m) continue;
    Math::Matrix4 place = Math::Matrix4::identity;
    place.translate(Math::Vector3(m->x, m->y, 0.0f));
    place.rotateZ(Math::Angle(m->rotation));
    ts.model->push(place);
    marker->bind(rs);
    Im::begin(rs, Im::TRIANGLE_STRIP);
    Im::color4f(rs, 1.0f, m->green, 0.0f, m->alpha);
    // The quad is 0.05 wide and 0.1 high, with its origin in the middle of its lower side. At
    // rotation 0 it therefore stands up into the view from the bottom edge. The corners alternate
    // right and left, as a triangle strip needs.
    const float corners[4][4] = {{0.025f, 0.1f, 1, 1}, {-0.025f, 0.1f, 0, 1}, {0.025f, 0.0f, 1, 0}, {-0.025f, 0.0f, 0, 0}};
    for (const auto& c : corners) {
      Im::texCoord(c[2], c[3]);
      alignas(16) const Math::Vector4 p(c[0], c[1], 0.0f, 1.0f);
      Im::vertex(rs, p);
    }
    Im::end(rs);
    ts.model->pop();
  }
  // Has to come before the state and matrices are put back, or vertices still batched would be
  // drawn with the wrong ones.
  Im::flush(rs);
  // These are fixed values, not the ones the caller had set, so drawing that follows cannot rely
  // on its earlier depth function.
  rs.setDepthFunc(2);
  rs.setDepthWrite(1);
  ts.model->pop();
  ts.view->pop();
  ts.projection->pop();
}
