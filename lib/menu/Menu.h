// A menu item that holds other items, in display order. The menu does not own
// its items.
#pragma once

#include "lib/menu/MenuItem.h"

class UI;

class Menu : public MenuItem {
 public:
  Menu() = default;

  // Its own show functions, then every item's show.
  void show() override;
  void setOpen(bool on) override { open = on ? 1 : 0; }
  bool isOpen() override { return open != 0; }
  // Opens the menu when it has items, then confirms.
  void select() override;
  // Hides every item.
  void hide() override;
  // Writes the deepest open menu: its title and its items' lines.
  virtual void drawMenu(void* context);
  virtual void drawTitle(void* context) = 0;

  // Appends the item and makes this menu its parent.
  void addItem(MenuItem* item);
  void setBackCallback(Function1 function, void* object);
  // Moves the highlight to the item at the index; a bad index does nothing.
  void setCurrentItem(int32_t index);
  void setDefaultItem(int32_t index) { defaultIndex = index; }
  void setCurrentOnly(bool on) { currentOnly = on ? 1 : 0; }
  void setDrawArgument(int32_t argument) { drawArgument = argument; }
  int32_t getCurrentItem() const { return currentIndex; }
  int32_t getDefaultItem() const { return defaultIndex; }
  // The item at the index, or null outside the items.
  MenuItem* getItem(int32_t index) const;
  int32_t getItemCount() const { return items.size(); }

  // Runs the back function of the nearest menu, from this one up, that has one.
  void back();
  // One frame of navigation from the root with the device's menu functions.
  // 0 only when return left the root (allowed by allowRootReturn), else 1.
  int32_t navigate(UI* ui, bool allowRootReturn);
  // Whether this is the deepest open menu (none of its items is open).
  bool isActive();
  // Closes every open menu below and this one, depth first, each with its
  // default item highlighted and one back.
  void resetAll(int32_t argument = 0);
  // Closes the deepest open menu.
  void closeActive(bool withBack);
  // Highlights only the default item, runs back when asked, and closes.
  void updateSelection(bool withBack);

 protected:
  // The item as a menu, when it is one.
  static Menu* asMenu(MenuItem* item);
  // The first open item, when it is a menu.
  Menu* openChild();
  bool validIndex(int32_t index) const { return index >= 0 && index < items.size(); }
  // Moves the highlight by one step (+1 down, -1 up) and on past disabled
  // items, at most once round the menu; returns the new index.
  int32_t step(int32_t index, int32_t direction);

  Array<MenuItem*> items;
  int32_t currentIndex = 0;
  int32_t defaultIndex = 0;
  int32_t open = 0;
  int32_t currentOnly = 0;
  int32_t drawArgument = 0;
  MenuCallback backFunction;
};

// The name the viewer and the game give the library's menu class.
using MenuGroup = Menu;
