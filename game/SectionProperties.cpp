/*
 * Describes the section settings to the script system and loads them into a table indexed by
 * section type. describe ties script keys to fields by their offsets and adds the named constants;
 * loadAll then goes through the script's instances of that class and configures one object from
 * each. It writes only the entries it finds, so clearTable has to run first for absent types to
 * read as null.
 */
#include "game/SectionProperties.h"

#include <cstddef>

#include "lib/carsim/ConfigKeys.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/ValueConversion.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&SectionProperties::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* SectionProperties::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("SectionProperties");
  using carsim::key;
  using S = SectionProperties;
  cls->add(key<int>("typeId", offsetof(S, typeId)))
      ->add(key<rt::string>("mainTireSpray", offsetof(S, mainTireSpray)))
      ->add(key<bool>("emitTireSpin", offsetof(S, emitTireSpin)))
      ->add(key<bool>("emitSprayInWorldSpace", offsetof(S, emitSprayInWorldSpace)))
      ->add(key<bool>("emitRain", offsetof(S, emitRain)))
      ->add(key<bool>("emitRainSplash", offsetof(S, emitRainSplash)))
      ->add(key<bool>("dontClipRain", offsetof(S, dontClipRain)))
      ->add(key<bool>("emitWatermarks", offsetof(S, emitWatermarks)))
      ->add(key<bool>("emitCarReflection", offsetof(S, emitCarReflection)))
      ->add(key<int>("seType", offsetof(S, seType)))
      ->add(key<int>("seDepthL", offsetof(S, seDepthL)))
      ->add(key<int>("seDepthR", offsetof(S, seDepthR)))
      ->add(key<int>("seDelay", offsetof(S, seDelay)))
      ->add(key<int>("seFeedback", offsetof(S, seFeedback)));
  // These names let a script write a type such as ST_WET instead of its number; the ST_ values
  // suit typeId and the ET_ values seType.
  const struct {
    const char* name;
    int32_t value;
  } constants[] = {
      {"ST_DEFAULT", ST_DEFAULT},   {"ST_DIRT", ST_DIRT},
      {"ST_INDOOR", ST_INDOOR},     {"ST_METAL", ST_METAL},
      {"ST_GRASS", ST_GRASS},       {"ST_WET", ST_WET},
      {"ST_DARKDIRT", ST_DARKDIRT}, {"ST_GREENDIRT", ST_GREENDIRT},
      {"ST_PIPE", ST_PIPE},         {"ST_TUNNEL", ST_TUNNEL},
      {"ST_BRIDGE", ST_BRIDGE},     {"ST_ENTRANCE", ST_ENTRANCE},
      {"ST_ALWAYSRAIN", ST_ALWAYSRAIN}, {"ST_RAISEDGROUND", ST_RAISEDGROUND},
      {"ET_OFF", Sound::ET_OFF},           {"ET_ROOM", Sound::ET_ROOM},
      {"ET_STUDIO_A", Sound::ET_STUDIO_A}, {"ET_STUDIO_B", Sound::ET_STUDIO_B},
      {"ET_STUDIO_C", Sound::ET_STUDIO_C}, {"ET_HALL", Sound::ET_HALL},
      {"ET_SPACE", Sound::ET_SPACE},       {"ET_ECHO", Sound::ET_ECHO},
      {"ET_DELAY", Sound::ET_DELAY},       {"ET_PIPE", Sound::ET_PIPE},
  };
  for (const auto& c : constants) cls->add(new Constant(SymbolName(c.name), makeIntValue(c.value)));
  return cls;
}
#pragma GCC diagnostic pop

void SectionProperties::clearTable(Table& table) {
  for (SectionProperties*& entry : table) entry = nullptr;
}

void SectionProperties::loadAll(Table& table) {
  for (Scope* instance : describe()->getInstances()) {
    auto* properties = new SectionProperties;
    properties->configure(instance->getName());
    // The type can be read only after configure; before that it is the default -1, which the range
    // check below refuses.
    const int32_t type = properties->typeId;
    if (type < 0 || type >= kSectionTypes) {
      LOG_MESSAGE(LOG_WARNING,
                  "Section " << properties->getName().c_str() << " has an invalid type id (" << type << ")!");
      // The message above still uses the object's name, so the delete comes after it. Nothing else
      // has taken the pointer yet.
      delete properties;
      continue;
    }
    // The table takes over the pointer. If two objects both give type 5, entry 5 ends up with the
    // second.
    table[type] = properties;
  }
}
