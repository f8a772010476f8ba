/*
 * Builds a pause menu as a tree of entries that a pad walks and a stream receives as text. Each
 * frame navigates from the root first and draws second, so the text shows the state after that
 * frame's input. Toggles and choices hold their own state and rewrite their labels from select
 * callbacks. Once the root is left, frame does nothing more.
 */
#include "tools/sceneview/MenuView.h"

#include <string>

#include "lib/config/StderrConfigFile.h"
#include "lib/input/PSXPad.h"
#include "lib/menu/MenuEntry.h"
#include "lib/menu/SubMenu.h"
#include "lib/platform/IO.h"

namespace sceneview {

namespace {

// An entry whose label reads "NAME: on" or "NAME: off" and flips on select.
struct Toggle {
  // The order of these members matters, as they are initialised in it: text() reads name and on to
  // build label, and entry then takes label's characters.
  std::string name;
  bool on;
  std::string label;
  MenuEntry entry;
  Toggle(const char* n, bool initially) : name(n), on(initially), label(text()), entry(label.c_str()) {
    // The callback is given this object's address, so a Toggle must stay where it was built. Tree
    // holds it as a member and is itself on the heap.
    entry.addSelectCallback(&Toggle::flip, this);
  }
  std::string text() const { return name + (on ? ": on" : ": off"); }
  static void flip(void* object) {
    Toggle& t = *static_cast<Toggle*>(object);
    t.on = !t.on;
    t.label = t.text();
    t.entry.setLabel(t.label.c_str());
  }
};

// An entry that steps through 1 to `count` on select: "NAME: 2".
struct Choice {
  std::string name;
  int value = 1, count;
  std::string label;
  MenuEntry entry;
  Choice(const char* n, int c) : name(n), count(c), label(text()), entry(label.c_str()) {
    entry.addSelectCallback(&Choice::next, this);
  }
  std::string text() const { return name + ": " + std::to_string(value); }
  static void next(void* object) {
    Choice& c = *static_cast<Choice*>(object);
    // Wraps within 1 to count: with a count of 4, 1 gives 2 and 4 gives 4 % 4 + 1 = 1. The count
    // must not be 0, which would divide by zero.
    c.value = c.value % c.count + 1;
    c.label = c.text();
    c.entry.setLabel(c.label.c_str());
  }
};

}  // namespace

struct MenuView::Tree {
  // Headers end with a newline: the items start on the next line.
  SubMenu root{"Paused", "PAUSED\n"};
  MenuEntry resume{"Resume"};
  SubMenu viewer{"Viewer Options", "VIEWER OPTIONS\n"};
  Toggle frameRate{"Frame rate", false};
  Toggle wireframe{"Wireframe", false};
  MenuEntry freeCamera{"Free camera"};
  SubMenu controls{"Controls", "CONTROLS\n"};
  Toggle vibration{"Vibration", true};
  Choice layout{"Button layout", 4};
  MenuEntry restart{"Restart race"};

  Tree() {
    root.addItem(&resume);
    root.addItem(&viewer);
    root.addItem(&controls);
    root.addItem(&restart);
    restart.setEnabled(false);
    viewer.addItem(&frameRate.entry);
    viewer.addItem(&wireframe.entry);
    viewer.addItem(&freeCamera);
    freeCamera.setEnabled(false);
    controls.addItem(&vibration.entry);
    controls.addItem(&layout.entry);
    root.show();
  }
};

MenuView::MenuView() : tree_(std::make_unique<Tree>()) {}
MenuView::~MenuView() = default;

bool MenuView::start(const std::string& controlsScript, std::string& error) {
  // The script and what it includes are read below the data root.
  int32_t hostMode = Psx2::IO::isHostMode();
  Psx2::IO::setHostMode(1);
  StderrConfigFile file;
  bool opened = file.open(controlsScript.c_str());
  if (opened) {
    file.run();
    file.close();
  }
  // Put back before either failure returns, so the caller's mode survives a script that fails.
  Psx2::IO::setHostMode(hostMode);
  if (!opened) {
    error = "cannot open the controls script '" + controlsScript + "'";
    return false;
  }
  if (file.errors) {
    error = controlsScript + ": " + std::to_string(file.errors) + " script error(s)";
    return false;
  }
  return true;
}

void MenuView::frame(std::ostream& display) {
  // A result of 0 closes the menu for good, as nothing clears closed_ again. Without a pad this
  // step is skipped and the menu is still drawn.
  if (!closed_ && pad_ && tree_->root.navigate(pad_, true) == 0) closed_ = true;
  if (closed_) return;
  std::ostream* before = MenuItem::getTextDisplay();
  MenuItem::setTextDisplay(&display);
  tree_->root.drawMenu(nullptr);
  MenuItem::setTextDisplay(before);
}

}  // namespace sceneview
