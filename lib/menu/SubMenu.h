// A menu with a title, the line its parent shows, and a header text shown
// above its items.
#pragma once

#include "lib/menu/Menu.h"

class SubMenu : public Menu {
 public:
  // Neither text is copied; a null header is the empty text.
  explicit SubMenu(const char* title, const char* text = nullptr) : title(title), text(text ? text : "") {}

  // The title's line, with "..." while showDotDotDot is set.
  void draw(int32_t drawArgument, void* context) override;
  // The header: 0x04, text, 0x01.
  void drawTitle(void* context) override;

  void setText(const char* header) { text = header ? header : ""; }
  const char* getText() const { return text; }
  void setTitle(const char* newTitle) { title = newTitle; }
  const char* getTitle() const { return title; }

  // Whether sub-menu lines end in "..." (the game's `showDotDotDot`).
  static inline int32_t showDotDotDot = 1;

 protected:
  const char* title;
  const char* text;
};
