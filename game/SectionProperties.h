// What a section type means to the race: the tyre effects the cars emit
// there, rain, the car's reflection and the sound's reverb. The script class
// "SectionProperties" with the ST_ section types and the ET_ reverb types as
// its constants; the race holds a table of kSectionTypes entries indexed by
// section type, a null entry meaning every switch off (the reflection too)
// and no reverb.
#pragma once

#include <cstdint>

#include "lib/carsim/SectionType.h"
#include "lib/config/ConfigObject.h"
#include "lib/sound/Sound.h"

class SectionProperties : public ConfigObject {
 public:
  // The reverb types are the sound library's (ET_OFF to ET_PIPE).
  using EffectType = Sound::EffectType;
  using Table = SectionProperties* [kSectionTypes];

  static Class* describe();
  Class* getClass() override { return describe(); }

  static void clearTable(Table& table);
  // One object per script object of the class, in the class's order,
  // configured from it and stored at its typeId: a later one with the same
  // type replaces an earlier one. A typeId outside 0 to 13 is reported (a
  // warning) and that object is not stored. The objects live for the run.
  static void loadAll(Table& table);

  int32_t typeId = -1;
  rt::string mainTireSpray;        // the tyre-spray effect the cars emit here
  bool emitTireSpin = false;
  bool emitSprayInWorldSpace = false;
  bool emitRain = false;
  bool emitRainSplash = false;
  bool dontClipRain = false;
  bool emitWatermarks = false;
  bool emitCarReflection = true;
  int32_t seType = Sound::ET_OFF;         // reverb; ET_OFF switches it off
  int32_t seDepthL = 0;
  int32_t seDepthR = 0;
  int32_t seDelay = 0;
  int32_t seFeedback = 0;
};
