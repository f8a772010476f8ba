// sceneview's pause menu in the game's style: the items a game adds to the
// viewer's menu root (the viewer's own debug entries are off). "Resume"
// closes it; "Statistics" holds the viewer's program items, "Programmer
// Menu" its programmer entries; "Vibration" is enabled only while the pad
// that opened the menu can vibrate.
#pragma once

#include <memory>

class MenuEntry;
class SubMenu;
class Viewer;

namespace sceneview {

class PauseMenu {
 public:
  PauseMenu();
  ~PauseMenu();
  PauseMenu(const PauseMenu&) = delete;
  PauseMenu& operator=(const PauseMenu&) = delete;

  // Adds the items to the viewer's menu (after Viewer::initMenu).
  void attach(Viewer& viewer);

 private:
  struct Items;
  std::unique_ptr<Items> items_;
};

}  // namespace sceneview
