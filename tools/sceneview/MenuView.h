// The viewer's pause menu for sceneview: a menu tree with a sub-menu of
// viewer options and one of controls, navigated by a pad (the viewer's
// controller of port 0) through a controls script and written, once per
// frame, into a text display.
#pragma once

#include <memory>
#include <ostream>
#include <string>

class MenuEntry;
class SubMenu;
class UI;

namespace sceneview {

class MenuView {
 public:
  MenuView();
  ~MenuView();
  MenuView(const MenuView&) = delete;
  MenuView& operator=(const MenuView&) = delete;

  // Runs the controls script (its errors go to stderr as "file(line):
  // message"); false with the fault. The pads made after it take its
  // mapping.
  bool start(const std::string& controlsScript, std::string& error);
  // The pad that navigates; none: the menu stays at its root.
  void setPad(UI* pad) { pad_ = pad; }
  // One frame, after the loop updated the devices: navigation from the root, then the lines
  // of the deepest open menu into the display.
  void frame(std::ostream& display);
  // Whether the root was left with return (the menu is then closed).
  bool closed() const { return closed_; }

 private:
  struct Tree;
  std::unique_ptr<Tree> tree_;
  UI* pad_ = nullptr;
  bool closed_ = false;
};

}  // namespace sceneview
