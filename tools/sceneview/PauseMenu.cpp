/*
 * Adds a fixed set of items to a viewer's existing menu root. The menu is handed the addresses of
 * items that PauseMenu owns, so the PauseMenu has to stay alive while that menu is in use.
 */
#include "tools/sceneview/PauseMenu.h"

#include "lib/menu/MenuEntry.h"
#include "lib/menu/SubMenu.h"
#include "lib/viewer/ViewerMenu.h"

namespace sceneview {

struct PauseMenu::Items {
  Viewer* viewer = nullptr;
  MenuEntry resume{"Resume"};
  SubMenu statistics{"Statistics"};
  SubMenu programmer{"Programmer Menu"};
  MenuEntry vibration{"Vibration"};
};

PauseMenu::PauseMenu() : items_(std::make_unique<Items>()) {}
PauseMenu::~PauseMenu() = default;

void PauseMenu::attach(Viewer& viewer) {
  Items& i = *items_;
  if (!viewer.menu || !viewer.menu->root) return;
  i.viewer = &viewer;
  // The callback only raises a request on the viewer, which it receives as its untyped argument.
  i.resume.addSelectCallback([](void* v) { static_cast<Viewer*>(v)->closeMenuRequest = 1; }, &viewer);
  SubMenu& root = *viewer.menu->root;
  root.addItem(&i.resume);
  viewer.addProgramMenuItems(&i.statistics);
  root.addItem(&i.statistics);
  viewer.menu->initProgMenu(&i.programmer);
  root.addItem(&i.programmer);
  root.addItem(&i.vibration);
  viewer.addMenuCondition(&i.vibration, nullptr);
}

}  // namespace sceneview
