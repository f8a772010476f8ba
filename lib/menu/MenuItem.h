// The menu library: a tree of menus whose leaves are text entries, navigated
// with the menu functions of an input device and written as lines of text
// into the menu text display. Items act only through the functions their
// users attach.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/Lumo/Array.h"

class Menu;

// One attached function: the one-argument form runs when set, else the
// two-argument form.
struct MenuCallback {
  void (*function1)(void* object) = nullptr;
  void (*function2)(void* object, int32_t argument) = nullptr;
  void* object = nullptr;
  int32_t argument = 0;

  bool isSet() const { return function1 || function2; }
  void run() const;
};

class MenuItem {
 public:
  using Function1 = void (*)(void* object);
  using Function2 = void (*)(void* object, int32_t argument);

  MenuItem() = default;
  // Releases the object only; the attached functions' storage stays, as the
  // menus live for the whole run.
  virtual ~MenuItem() = default;
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  // Runs the show functions.
  virtual void show();
  virtual void setOpen(bool) {}
  virtual bool isOpen() { return false; }
  // Runs the select functions, then confirm.
  virtual void select();
  // Runs the highlight functions (the parent's, without highlighting it, when
  // there are none); then, when on, marks the item highlighted.
  virtual void highlight(bool on);
  // Runs the confirm functions, or the parent's when there are none.
  virtual void confirm();
  virtual void hide() {}
  // Writes the item's line into the menu text display.
  virtual void draw(int32_t drawArgument, void* context) = 0;

  void addSelectCallback(Function1 function, void* object);
  void addSelectCallback(Function2 function, void* object, int32_t argument);
  void addHighlightCallback(Function1 function, void* object);
  void addHighlightCallback(Function2 function, void* object, int32_t argument);
  void addConfirmCallback(Function1 function, void* object);
  void addShowCallback(Function1 function, void* object);

  bool isEnabled() const { return enabled != 0; }
  void setEnabled(bool on) { enabled = on ? 1 : 0; }
  bool isHighlighted() const { return highlighted != 0; }
  void setHighlighted(bool on) { highlighted = on ? 1 : 0; }
  void setParent(Menu* menu) { parent = menu; }
  Menu* getParent() const { return parent; }

  // The text display every draw writes into (the viewer's screen text); with
  // none, items draw nothing.
  static void setTextDisplay(std::ostream* display) { textDisplay_ = display; }
  static std::ostream* getTextDisplay() { return textDisplay_; }

  // Control bytes of the text display.
  static constexpr char kPlain = 0x01;
  static constexpr char kHighlighted = 0x02;
  static constexpr char kDisabled = 0x03;
  static constexpr char kHeader = 0x04;

 protected:
  static void runAll(const Array<MenuCallback>& functions);
  // Writes prefix, text, then `tail` and the suffix: the line of an entry or
  // a sub-menu.
  void writeLine(const char* text, const char* tail);

  Menu* parent = nullptr;
  Array<MenuCallback> selectFunctions;
  Array<MenuCallback> highlightFunctions;
  Array<MenuCallback> confirmFunctions;
  Array<MenuCallback> showFunctions;
  int32_t highlighted = 0;
  int32_t enabled = 1;

 private:
  static inline std::ostream* textDisplay_ = nullptr;
};
