// One in-game menu entry bound to a label operation of an object: the
// operation both acts (a > 0) and names the entry (a < 0), so selecting an
// entry shows its new state at once and every showing refreshes its label.
// Bindings and their entries live as long as the game.
#pragma once

#include <cstdint>

class Menu;
class MenuEntry;

struct MenuBinding {
  using Operation = const char* (*)(void* object, int arg);

  void* object = nullptr;
  int32_t arg = 1;
  Operation operation = nullptr;
  MenuEntry* entry = nullptr;

  // The entry's select and show callbacks: the label of +arg, of -arg.
  static void select(void* binding);
  static void show(void* binding);

  // A binding and its entry, labelled by the operation's answer to -arg,
  // appended to the parent.
  static MenuBinding* bind(Menu* parent, void* object, Operation operation, int32_t arg);

  // The member operation F of T as an Operation.
  template <class T, const char* (T::*F)(int)>
  static const char* call(void* object, int arg) {
    return (static_cast<T*>(object)->*F)(arg);
  }
  template <class T, const char* (T::*F)(int)>
  static MenuBinding* bind(Menu* parent, T* object, int32_t arg) {
    return bind(parent, object, &call<T, F>, arg);
  }
};
