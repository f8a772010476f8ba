// Script overrides of the loaded image textures' level-of-detail constants
// and alpha test, per name pattern: the script class "Texture". The viewer's
// set-up applies every such object once to the textures loaded by then.
#pragma once

#include <cstdint>

#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class TextureSettings : public ConfigObject {
 public:
  // Alpha-test methods, in the GS's numbering.
  enum : int32_t {
    ALPHA_NEVER = 0,
    ALPHA_ALWAYS = 1,
    ALPHA_LESS = 2,
    ALPHA_LEQUAL = 3,
    ALPHA_EQUAL = 4,
    ALPHA_GEQUAL = 5,
    ALPHA_GREATER = 6,
    ALPHA_NOTEQUAL = 7,
  };
  static constexpr int16_t kUnsetLodK = 32767;
  static constexpr uint16_t kUnsetLodL = 65535;
  static constexpr int32_t kUnsetAlphaTestFunc = -1;

  static Class* describe();
  Class* getClass() override { return describe(); }

  // Applies every "Texture" object, in the class's order, to the image
  // textures whose names match its patterns. A method or reference the object
  // leaves unset is taken from its first matched texture and then stands for
  // every later texture of that object.
  static void configureAll();
  // This object's settings applied to the matching textures.
  void apply();

  rt::vector<rt::string> textureNames;
  int32_t textureNamesLength = 0;
  int16_t lodK = kUnsetLodK;
  uint16_t lodL = kUnsetLodL;
  float alphaThreshold = -1.0f;  // accepted; nothing reads it
  int32_t alphaTestFunc = kUnsetAlphaTestFunc;
  float alphaTestRef = -1.0f;  // any negative value: not set
};
