/*
 * Binds a scripted sprite definition to the first loaded image that matches its pattern and makes
 * sprites from it. The image is looked up when the definition is set, and again by createSprite as
 * long as none has been found, so an image loaded later is still picked up. Once bound, the image
 * stays until findImage is called again.
 */
#include "game/SpriteDef.h"

#include <cstddef>

#include "lib/Lumo/Sprite.h"
#include "lib/Lumo/Texture.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&SpriteDef::describe>();

constexpr int kDepth = 255;

ImageTexture* firstImage(const char* pattern) {
  Array<ImageTexture*>& found = Base<ImageTexture>::findMatching(pattern);
  return found.empty() ? nullptr : found[0];
}

}  // namespace

// The pattern belongs to this object and is freed with delete[], so whatever is stored in it must
// come from new[].
SpriteDef::~SpriteDef() { delete[] name; }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* SpriteDef::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("SpriteDef");
  auto key = [&](const char* k, std::size_t offset, ValueConverter<void>* converter) {
    cls->add(new InstanceVariable(SymbolName(k), static_cast<int32_t>(offset), converter, nullValue()));
  };
  key("name", offsetof(SpriteDef, name), ValueConverter<char*>::instance());
  key("posX", offsetof(SpriteDef, posX), ValueConverter<int>::instance());
  key("posY", offsetof(SpriteDef, posY), ValueConverter<int>::instance());
  key("hotX", offsetof(SpriteDef, hotX), ValueConverter<int>::instance());
  key("hotY", offsetof(SpriteDef, hotY), ValueConverter<int>::instance());
  key("scaleX", offsetof(SpriteDef, scaleX), ValueConverter<float>::instance());
  key("scaleY", offsetof(SpriteDef, scaleY), ValueConverter<float>::instance());
  return cls;
}
#pragma GCC diagnostic pop

void SpriteDef::setSpriteDef(const char* defName) {
  configure(defName);
  if (name) findImage();
}

void SpriteDef::findImage() {
  // Looks the image up afresh each time, dropping the old one even when nothing matches.
  image = name ? firstImage(name) : nullptr;
  if (name && !image) LOG_MESSAGE(LOG_INFO2, "SpriteDef '" << getName() << "': no image matches '" << name << "'");
}

Sprite* SpriteDef::createSprite(int hidden) {
  // Without an image or a pattern there is nothing to look up, so no sprite is made.
  if (!image && !name) return nullptr;
  if (!image) findImage();
  if (!image) return nullptr;
  auto* sprite = new Sprite(image, posX, posY, hotX, hotY, hidden, kDepth);
  sprite->setScale(scaleX, scaleY);
  return sprite;
}

void SpriteDef::createAll(const rt::vector<rt::string>& defNames, Array<SpriteDef*>& out) {
  for (const rt::string& defName : defNames) {
    auto* def = new SpriteDef();
    def->setSpriteDef(defName.c_str());
    // A definition without an image is appended too, so the new entries match defNames one for
    // one. They are made with new and this class keeps no other pointer to them.
    out.append(def);
  }
}

Sprite* SpriteDef::createSpriteFromImage(const std::string& imageName) {
  ImageTexture* found = firstImage(imageName.c_str());
  if (!found) LOG_MESSAGE(LOG_INFO2, "SpriteDef::createSpriteFromImage: no image matches '" << imageName << "'");
  return found ? new Sprite(found, 0, 0, 0, 0, 0, kDepth) : nullptr;
}
