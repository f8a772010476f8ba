// The selected car's debug overlay: the name of the bookmark it was last
// reset to, for two seconds after the reset, in the screen's centre; then its
// computer driver's drawing.
#include <cstddef>

#include "game/Car.h"
#include "lib/Lumo/Text2D.h"
#include "lib/driving/Driver.h"
#include "lib/math/Vector4.h"
#include "lib/util/TimeBase.h"

namespace {

constexpr float kBookmarkShowSeconds = 2.0f;

}  // namespace

Text2D& Car::bookmarkText() {
  static Text2D* text = [] {
    auto* t = new Text2D("Microstyle Bold Extended", 17);
    t->setColor(Math::Vector4(1.0f, 0.9f, 0.0f, 1.0f), 0);
    t->setShadow(1);
    t->setPosition(0.0f, 0.0f);
    t->setHAlign(2);
    t->setVAlign(2);
    t->setHScrAlign(2);
    t->setVScrAlign(2);
    return t;
  }();
  return *text;
}

void Car::drawHud(Lumo::RenderState& renderState) {
  if (!bookmarkNames.empty()) {
    Text2D& text = bookmarkText();
    const bool recent = TimeBase::seconds(TimeBase::now()) < resetTime + kBookmarkShowSeconds;
    if (recent && bookmarkIndex >= 0 && static_cast<std::size_t>(bookmarkIndex) < bookmarkNames.size())
      text << bookmarkNames[static_cast<std::size_t>(bookmarkIndex)].c_str();
  }
  if (active_ && driver) driver->drawDebug(renderState);
}
