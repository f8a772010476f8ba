// A leaf of a menu: one line of text.
#pragma once

#include "lib/menu/MenuItem.h"

class MenuEntry : public MenuItem {
 public:
  // The label is not copied: its owner keeps it and may change it.
  explicit MenuEntry(const char* label) : label(label) {}
  MenuEntry(const char* label, Function1 onSelect, void* object) : label(label) {
    addSelectCallback(onSelect, object);
  }

  // The label's line: marked when disabled or highlighted.
  void draw(int32_t drawArgument, void* context) override;

  const char* getLabel() const { return label; }
  void setLabel(const char* text) { label = text; }

 protected:
  const char* label;
};
