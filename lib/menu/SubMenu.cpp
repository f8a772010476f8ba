/*
 * Writes a sub-menu's two texts: its line and its header.
 */
#include "lib/menu/SubMenu.h"

void SubMenu::draw(int32_t, void*) { writeLine(title, showDotDotDot ? "..." : nullptr); }

void SubMenu::drawTitle(void*) {
  std::ostream* out = getTextDisplay();
  if (!out) return;
  *out << kHeader << text << kPlain;
}
