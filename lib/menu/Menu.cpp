/*
 * Runs a tree of menus in which a submenu is simply an item that is itself a Menu. Open flags mark
 * the path from the root to the menu in use; navigation, drawing and closing follow it down, while
 * back follows the parent links up. The highlight is kept on the items, with currentIndex
 * recording where it was last moved.
 */
#include "lib/menu/Menu.h"

#include "lib/input/UI.h"

Menu* Menu::asMenu(MenuItem* item) { return dynamic_cast<Menu*>(item); }

// An open item that is not a menu is passed over and the search goes on.
Menu* Menu::openChild() {
  for (MenuItem* item : items)
    if (item->isOpen())
      if (Menu* sub = asMenu(item)) return sub;
  return nullptr;
}

void Menu::show() {
  MenuItem::show();
  for (MenuItem* item : items) item->show();
}

void Menu::select() {
  // An empty menu never opens but still confirms. The flag is set first, so whatever confirm runs
  // finds the menu open.
  if (!items.empty()) setOpen(true);
  confirm();
}

void Menu::hide() {
  for (MenuItem* item : items) item->hide();
}

void Menu::addItem(MenuItem* item) {
  items.append(item);
  // back and navigate rely on this link to find the way up.
  item->setParent(this);
}

void Menu::setBackCallback(Function1 function, void* object) {
  // Starts from an empty callback so that nothing from an earlier setting remains.
  backFunction = MenuCallback();
  backFunction.function1 = function;
  backFunction.object = object;
}

void Menu::setCurrentItem(int32_t index) {
  if (!validIndex(index)) return;
  if (MenuItem* current = getItem(currentIndex)) current->setHighlighted(false);
  currentIndex = index;
  items[index]->setHighlighted(true);
}

MenuItem* Menu::getItem(int32_t index) const { return validIndex(index) ? items[index] : nullptr; }

void Menu::back() {
  // Stops at the first menu with a function, so an inner one hides those further up; with none
  // set, nothing happens.
  for (Menu* m = this; m; m = m->getParent())
    if (m->backFunction.isSet()) {
      m->backFunction.run();
      return;
    }
}

int32_t Menu::step(int32_t index, int32_t direction) {
  int32_t n = items.size();
  auto move = [&] {
    items[index]->setHighlighted(false);
    // Adding n keeps the sum from going negative: with 4 items, up from 0 gives (0 - 1 + 4) % 4 =
    // 3. The menu must not be empty, as n would be 0.
    index = (index + direction + n) % n;
    items[index]->highlight(true);
    currentIndex = index;
  };
  move();
  // With the first move this makes at most n moves, so a menu with every item disabled ends where
  // it began instead of looping forever.
  for (int32_t skipped = 1; !items[index]->isEnabled() && skipped < n; ++skipped) move();
  return index;
}

int32_t Menu::navigate(UI* ui, bool allowRootReturn) {
  // The deepest open menu, and its highlighted item.
  Menu* active = this;
  int32_t index = -1;
  for (bool descended = true; descended;) {
    descended = false;
    for (int32_t i = 0; i < active->items.size(); ++i) {
      MenuItem* item = active->items[i];
      // Tested before the highlight, because the item that opened a submenu is normally still
      // highlighted and would otherwise end the descent.
      Menu* sub = item->isOpen() ? asMenu(item) : nullptr;
      if (sub) {
        active = sub;
        descended = true;
        break;
      }
      if (item->isHighlighted()) {
        index = i;
        break;
      }
    }
  }
  if (active->items.empty()) return 1;
  // Nothing is highlighted, so start from the default item, or leave the frame alone if that index
  // is invalid.
  if (index < 0) {
    if (!active->validIndex(active->defaultIndex)) return 1;
    index = active->currentIndex = active->defaultIndex;
    active->items[index]->setHighlighted(true);
  }
  if (ui->pressed(UI_GAME_MENU_UP)) index = active->step(index, -1);
  // A disabled item is left downwards even without a key press, for instance when the default item
  // is disabled.
  if (!active->items[index]->isEnabled() || ui->pressed(UI_GAME_MENU_DOWN)) index = active->step(index, +1);
  if (ui->pressed(UI_GAME_MENU_SELECT)) active->items[index]->select();
  if (ui->pressed(UI_GAME_MENU_RETURN) && (active->getParent() || allowRootReturn)) {
    active->updateSelection(true);
    active->back();
    ui->acknowledge(UI_GAME_MENU_RETURN);
    return active->getParent() ? 1 : 0;
  }
  return 1;
}

bool Menu::isActive() {
  // Counts any open item, not just submenus as openChild does.
  for (MenuItem* item : items)
    if (item->isOpen()) return false;
  return true;
}

void Menu::resetAll(int32_t argument) {
  for (MenuItem* item : items)
    if (item->isOpen())
      if (Menu* sub = asMenu(item)) sub->resetAll(argument);
  updateSelection(true);
}

void Menu::closeActive(bool withBack) {
  if (Menu* sub = openChild())
    sub->closeActive(withBack);
  else
    updateSelection(withBack);
}

void Menu::updateSelection(bool withBack) {
  for (MenuItem* item : items) item->setHighlighted(false);
  if (MenuItem* item = getItem(defaultIndex)) item->setHighlighted(true);
  // Runs before the menu closes, so the callback still sees it open, and the menu ends closed even
  // if the callback opens it.
  if (withBack) back();
  setOpen(false);
}

void Menu::drawMenu(void* context) {
  if (Menu* sub = openChild()) {
    sub->drawMenu(context);
    return;
  }
  drawTitle(context);
  for (int32_t i = 0; i < items.size(); ++i) {
    if (!currentOnly) {
      items[i]->draw(drawArgument, context);
    } else if (i == currentIndex) {
      // In this mode drawing also sets the open flags: the current item is opened and the others
      // closed. If the current item is a menu, the next drawMenu goes into it.
      items[i]->setOpen(true);
      items[i]->draw(drawArgument, context);
    } else {
      items[i]->setOpen(false);
    }
  }
}
