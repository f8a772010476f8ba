/*
 * Builds the text and corrects its scale when the font obtained reports another size than the one
 * asked for.
 */
#include "lib/driving/TestDriverText.h"

#include "lib/Lumo/Text2D.h"

std::unique_ptr<Text2D> makeTestDriverText() {
  constexpr const char* kFontName = "Courier New";
  constexpr int kFontSize = 12;
  auto text = std::make_unique<Text2D>(kFontName, kFontSize);
  // A 16-point font gets the scale 12 / 16 = 0.75; without a font or a positive size the scale
  // stays as it was.
  if (Font* font = text->getFont(); font && font->pointSize > 0)
    text->setScale(static_cast<float>(kFontSize) / static_cast<float>(font->pointSize));
  return text;
}
