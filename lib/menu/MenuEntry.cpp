/*
 * Draws a leaf as its label alone, with no tail.
 */
#include "lib/menu/MenuEntry.h"

void MenuEntry::draw(int32_t, void*) { writeLine(label, nullptr); }
