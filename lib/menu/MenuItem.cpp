/*
 * Runs the functions attached to a menu item and writes its line of text. Each add method appends
 * a record to one list, and a list runs in the order of attachment. An item without confirm or
 * highlight functions hands the call to its parent, so it climbs to the nearest ancestor that has
 * some.
 */
#include "lib/menu/MenuItem.h"

#include "lib/menu/Menu.h"

namespace {

// Leaves function2 null, since run picks the form by which pointer is set.
MenuCallback record1(MenuItem::Function1 function, void* object) {
  MenuCallback c;
  c.function1 = function;
  c.object = object;
  return c;
}

MenuCallback record2(MenuItem::Function2 function, void* object, int32_t argument) {
  MenuCallback c;
  c.function2 = function;
  c.object = object;
  c.argument = argument;
  return c;
}

}  // namespace

void MenuCallback::run() const {
  if (function1)
    function1(object);
  else if (function2)
    function2(object, argument);
}

void MenuItem::runAll(const Array<MenuCallback>& functions) {
  for (const MenuCallback& c : functions) c.run();
}

void MenuItem::show() { runAll(showFunctions); }

void MenuItem::select() {
  runAll(selectFunctions);
  confirm();
}

void MenuItem::highlight(bool on) {
  // Passing false up the chain runs an ancestor's functions without marking it. A call with false
  // never clears this item's own flag; setHighlighted does that.
  if (!highlightFunctions.empty())
    runAll(highlightFunctions);
  else if (parent)
    parent->highlight(false);
  if (on) highlighted = 1;
}

void MenuItem::confirm() {
  if (!confirmFunctions.empty())
    runAll(confirmFunctions);
  else if (parent)
    parent->confirm();
}

void MenuItem::addSelectCallback(Function1 function, void* object) { selectFunctions.append(record1(function, object)); }
void MenuItem::addSelectCallback(Function2 function, void* object, int32_t argument) {
  selectFunctions.append(record2(function, object, argument));
}
void MenuItem::addHighlightCallback(Function1 function, void* object) {
  highlightFunctions.append(record1(function, object));
}
void MenuItem::addHighlightCallback(Function2 function, void* object, int32_t argument) {
  highlightFunctions.append(record2(function, object, argument));
}
void MenuItem::addConfirmCallback(Function1 function, void* object) { confirmFunctions.append(record1(function, object)); }
void MenuItem::addShowCallback(Function1 function, void* object) { showFunctions.append(record1(function, object)); }

void MenuItem::writeLine(const char* text, const char* tail) {
  std::ostream* out = getTextDisplay();
  if (!out) return;
  // Disabled wins over highlighted, and kPlain closes the line only if a mark opened it: a
  // disabled "Quit" becomes 0x03, Quit, 0x01, newline.
  bool marked = !isEnabled() || isHighlighted();
  if (!isEnabled())
    *out << kDisabled;
  else if (isHighlighted())
    *out << kHighlighted;
  if (text) *out << text;
  if (tail) *out << tail;
  if (marked) *out << kPlain;
  *out << '\n';
}
