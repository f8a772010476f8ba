/*
 * Keeps a menu entry's text in step with an object by relabelling it from the operation's answer
 * at each selection and showing.
 */
#include "game/MenuBinding.h"

#include "lib/menu/Menu.h"
#include "lib/menu/MenuEntry.h"

void MenuBinding::select(void* binding) {
  auto* b = static_cast<MenuBinding*>(binding);
  b->entry->setLabel(b->operation(b->object, b->arg));
}

void MenuBinding::show(void* binding) {
  auto* b = static_cast<MenuBinding*>(binding);
  b->entry->setLabel(b->operation(b->object, -b->arg));
}

MenuBinding* MenuBinding::bind(Menu* parent, void* object, Operation operation, int32_t arg) {
  // The entry starts null and must be set before the callbacks, which dereference it, can run.
  auto* b = new MenuBinding{object, arg, operation, nullptr};
  b->entry = new MenuEntry(operation(object, -arg));
  b->entry->addSelectCallback(&MenuBinding::select, b);
  b->entry->addShowCallback(&MenuBinding::show, b);
  parent->addItem(b->entry);
  return b;
}
