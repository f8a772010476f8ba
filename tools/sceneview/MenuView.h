// The viewer's pause menu for sceneview: a menu tree with a sub-menu of
// viewer options and one of controls, navigated by the pad of port 0 through
// a controls script and written, once per frame, into a text display.
#pragma once

#include <memory>
#include <ostream>
#include <string>

class MenuEntry;
class PSXPad;
class SubMenu;

namespace sceneview {

class MenuView {
 public:
  MenuView();
  ~MenuView();
  MenuView(const MenuView&) = delete;
  MenuView& operator=(const MenuView&) = delete;

  // Runs the controls script (its errors go to stderr as "file(line):
  // message") and makes the pad; false with the fault.
  bool start(const std::string& controlsScript, std::string& error);
  // One frame: the devices' update, navigation from the root, then the lines
  // of the deepest open menu into the display.
  void frame(std::ostream& display);
  // Whether the root was left with return (the menu is then closed).
  bool closed() const { return closed_; }

 private:
  struct Tree;
  std::unique_ptr<Tree> tree_;
  std::unique_ptr<PSXPad> pad_;
  bool closed_ = false;
};

}  // namespace sceneview
