/*
 * Script objects of the class reach the image textures in two steps. describe ties each script key
 * to a byte offset in the object, and configureAll then walks the class's instances, fills a fresh
 * object from each and calls apply. apply writes into the matched textures themselves, so where
 * two objects match the same texture, the later one wins for the values both set.
 */
#include "lib/viewer/TextureSettings.h"

#include <cstddef>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/Texture.h"
#include "lib/config/Class.h"
#include "lib/config/InstanceKey.h"
#include "lib/config/Constant.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&TextureSettings::describe>();

using ConfigKeys::key;

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* TextureSettings::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Texture");
  using T = TextureSettings;
  // The converter writes through a raw offset, so the type given to a key has to be the member's
  // own type.
  cls->add(key<int>("textureNamesLength", offsetof(T, textureNamesLength)))
      ->add(key<rt::vector<rt::string>>("textureNames", offsetof(T, textureNames)))
      ->add(key<int16_t>("lodK", offsetof(T, lodK)))
      ->add(key<uint16_t>("lodL", offsetof(T, lodL)))
      ->add(key<int>("alphaTestFunc", offsetof(T, alphaTestFunc)))
      ->add(key<float>("alphaTestRef", offsetof(T, alphaTestRef)))
      ->add(key<float>("alphaThreshold", offsetof(T, alphaThreshold)));
  const struct {
    const char* name;
    int32_t value;
  } constants[] = {
      {"ALPHA_NEVER", ALPHA_NEVER},   {"ALPHA_ALWAYS", ALPHA_ALWAYS},   {"ALPHA_LESS", ALPHA_LESS},
      {"ALPHA_LEQUAL", ALPHA_LEQUAL}, {"ALPHA_EQUAL", ALPHA_EQUAL},     {"ALPHA_GEQUAL", ALPHA_GEQUAL},
      {"ALPHA_GREATER", ALPHA_GREATER}, {"ALPHA_NOTEQUAL", ALPHA_NOTEQUAL},
  };
  for (const auto& c : constants) cls->add(new Constant(SymbolName(c.name), makeIntValue(c.value)));
  return cls;
}
#pragma GCC diagnostic pop

void TextureSettings::configureAll() {
  // A new object per instance starts from the unset markers, so neither a script value nor a
  // method taken from a texture carries over to the next instance.
  for (Scope* instance : describe()->getInstances()) {
    TextureSettings settings;
    settings.configure(instance->getName());
    settings.apply();
  }
}

void TextureSettings::apply() {
  for (const rt::string& pattern : textureNames) {
    Array<ImageTexture*>& matched = Base<ImageTexture>::findMatching(pattern.c_str());
    if (matched.size() == 0)
      LOG_MESSAGE(LOG_WARNING, "Texture '" << getName() << "': textureNames pattern '" << pattern
                                           << "' matches no image texture");
    for (ImageTexture* texture : matched) {
      if (lodK != kUnsetLodK) texture->lodK = lodK;
      if (lodL != kUnsetLodL) texture->lodL = lodL;
      const bool funcSet = alphaTestFunc != kUnsetAlphaTestFunc;
      // Zero counts as a set reference; the default of -1 does not.
      const bool refSet = !(alphaTestRef < 0.0f);
      if (!funcSet && !refSet) continue;
      // Taken into the object itself: later matches get the first one's value.
      if (!funcSet) alphaTestFunc = texture->alphaTestFunc;
      // If the script gives only a method and the first match has reference 0.5, later matches get
      // 0.5 too, under this object's other patterns as well.
      if (!refSet) alphaTestRef = texture->alphaTestRef;
      texture->alphaTestFunc = alphaTestFunc;
      texture->alphaTestRef = alphaTestRef;
    }
  }
}
