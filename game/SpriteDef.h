// Which image a 2D sprite of the game shows, and where, from a script object
// of the class "SpriteDef" (or from the keys of an object that embeds one):
//
//   SpriteDef finish;
//   finish.name = "FINISH_*";        // the first loaded image matching it
//   finish.posX = 320; finish.posY = 100;
//   finish.hotX = 128; finish.hotY = 32;
//   finish.scaleX = 2; finish.scaleY = 2;
//
// `createSprite` makes a new sprite of it each time it is called. A pattern
// that matches no loaded image makes no sprite, without a report: the same
// scripts serve tracks whose images differ.
#pragma once

#include <cstdint>
#include <string>

#include "lib/Lumo/Array.h"
#include "lib/config/ConfigObject.h"
#include "lib/util/Containers.h"

class ImageTexture;
class Sprite;

class SpriteDef : public ConfigObject {
 public:
  SpriteDef() = default;
  ~SpriteDef() override;
  SpriteDef(const SpriteDef&) = delete;
  SpriteDef& operator=(const SpriteDef&) = delete;

  Class* getClass() override { return describe(); }
  static Class* describe();

  // Configures from the script object of that name and binds the image.
  void setSpriteDef(const char* defName);
  void findImage();
  // A new sprite at the definition's place and scale (depth 255), hidden
  // when asked; null without a matching image.
  Sprite* createSprite(int hidden);
  // A definition per name, configured, appended in order.
  static void createAll(const rt::vector<rt::string>& defNames, Array<SpriteDef*>& out);
  // A visible sprite of the first image matching the pattern, at (0, 0) with
  // its hot spot at its corner; null without one.
  static Sprite* createSpriteFromImage(const std::string& imageName);

  // The image's glob pattern (the script key "name"; the object's own name
  // is getName()).
  char* name = nullptr;
  ImageTexture* image = nullptr;
  int32_t posX = 0;
  int32_t posY = 0;
  int32_t hotX = 0;
  int32_t hotY = 0;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
};
