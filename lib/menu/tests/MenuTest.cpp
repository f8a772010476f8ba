/*
 * Drives small menu trees through a fake input device and checks the current item, the highlights,
 * the functions run and the text written. The fixture maps four buttons to the menu actions,
 * catches drawing in a string stream and owns every item made. Attached functions append to the
 * shared events list, so a test clears it when earlier frames would get in the way. Frames build
 * on each other: the open menus and current items carry over from one call to the next.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "lib/input/tests/TestDevice.h"
#include "lib/menu/MenuEntry.h"
#include "lib/menu/SubMenu.h"

namespace {

// What the attached functions did, in order.
std::vector<std::string> events;

void note(void* what) { events.push_back(static_cast<const char*>(what)); }
void noteWithArgument(void* what, int32_t argument) {
  events.push_back(std::string(static_cast<const char*>(what)) + ":" + std::to_string(argument));
}

// Each value is one bit, and the bit's position is the button SetUp maps: Return is 8, bit 3, so
// button 3. Keys can therefore be combined with |.
enum Key { Up = 1, Down = 2, Select = 4, Return = 8 };

class MenuTest : public testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    padMapping.clear();
    setButtonMapping(padMapping, UI_GAME_MENU_UP, 0);
    setButtonMapping(padMapping, UI_GAME_MENU_DOWN, 1);
    setButtonMapping(padMapping, UI_GAME_MENU_SELECT, 2);
    setButtonMapping(padMapping, UI_GAME_MENU_RETURN, 3);
    ui = new TestDevice(0);
    // The display and showDotDotDot are static, so they are set anew for each test rather than
    // inherited from the one before.
    MenuItem::setTextDisplay(&text);
    SubMenu::showDotDotDot = 1;
  }
  void TearDown() override {
    // The stream is a member of the fixture, so the static pointer must be dropped before the
    // fixture goes.
    MenuItem::setTextDisplay(nullptr);
    delete ui;
    for (MenuItem* item : made) delete item;
  }

  // The fixture deletes the item in TearDown, so tests must not delete what they make. The
  // arguments are passed by value, which suits the string literals used here.
  template <class T, class... Args>
  T* make(Args... args) {
    T* item = new T(args...);
    made.push_back(item);
    return item;
  }
  MenuEntry* entry(Menu* menu, const char* label) {
    MenuEntry* e = make<MenuEntry>(label);
    menu->addItem(e);
    return e;
  }

  // One frame with the given keys going down (the frame before had none).
  int32_t frame(Menu* root, int keys, bool allowRootReturn = false) {
    // The update with all buttons up comes first, so a key counts as newly pressed even if the
    // previous frame used it too.
    for (int b = 0; b < 4; ++b) ui->buttons[b] = 0;
    UI::updateAll();
    for (int b = 0; b < 4; ++b) ui->buttons[b] = (keys >> b) & 1;
    UI::updateAll();
    return root->navigate(ui, allowRootReturn);
  }
  // The labels of the highlighted items of a menu.
  static std::string highlighted(Menu* menu) {
    // Joins item indices, not label texts: "2" means that only item 2 is highlighted, and an empty
    // string means none is.
    std::string out;
    for (int32_t i = 0; i < menu->getItemCount(); ++i)
      if (menu->getItem(i)->isHighlighted()) out += std::to_string(i);
    return out;
  }
  std::string drawn(Menu* root) {
    // Empties the stream first, so the result holds this one drawing only.
    text.str("");
    root->drawMenu(nullptr);
    return text.str();
  }

  TestDevice* ui = nullptr;
  std::ostringstream text;
  std::vector<MenuItem*> made;
};

TEST_F(MenuTest, UpAndDownWrapAndSkipDisabledItems) {
  SubMenu* root = make<SubMenu>("Root");
  // The label doubles as the callback's object, so note records which item's highlight functions
  // ran.
  for (const char* label : {"a", "b", "c", "d"}) entry(root, label)->addHighlightCallback(note, (void*)label);
  root->getItem(2)->setEnabled(false);
  struct Step {
    int keys;
    int32_t current;
    std::vector<std::string> highlights;
  };
  // Every step starts where the last one ended: the current item goes 0, 3, 1, 3, 0, 0. In the
  // last step "d" comes before "a", so Up is handled before Down.
  const Step steps[] = {
      {0, 0, {}},                    // the default item becomes current
      {Up, 3, {"d"}},                // from the first to the last
      {Up, 1, {"c", "b"}},           // the disabled item's functions run as the skip lands on it
      {Down, 3, {"c", "d"}},         // and downwards as well
      {Down, 0, {"a"}},              // from the last to the first
      {Up | Down, 0, {"d", "a"}},    // both in one frame: back where it was
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.keys);
    events.clear();
    EXPECT_EQ(frame(root, s.keys), 1);
    EXPECT_EQ(root->getCurrentItem(), s.current);
    EXPECT_EQ(highlighted(root), std::to_string(s.current));
    EXPECT_EQ(events, s.highlights);
  }
}

TEST_F(MenuTest, ADisabledDefaultMovesDownWithoutAPress) {
  SubMenu* root = make<SubMenu>("Root");
  entry(root, "a")->setEnabled(false);
  entry(root, "b")->setEnabled(false);
  entry(root, "c");
  // No key is down, yet the current item has to pass the disabled 0 and 1 and settle on 2.
  frame(root, 0);
  EXPECT_EQ(root->getCurrentItem(), 2);
  EXPECT_EQ(highlighted(root), "2");
}

TEST_F(MenuTest, SelectRunsTheItemsFunctionsAndConfirms) {
  SubMenu* root = make<SubMenu>("Root");
  root->addConfirmCallback(note, (void*)"root confirm");
  MenuEntry* plain = entry(root, "plain");
  plain->addSelectCallback(note, (void*)"one");
  plain->addSelectCallback(noteWithArgument, (void*)"two", 7);
  MenuEntry* own = entry(root, "own");
  own->addConfirmCallback(note, (void*)"own confirm");
  frame(root, Select);
  // "plain" has no confirm functions, so root's run, and only after both select functions.
  EXPECT_EQ(events, (std::vector<std::string>{"one", "two:7", "root confirm"}));
  events.clear();
  // The move comes before the selection, so this single frame selects "own", whose own confirm
  // function keeps root's from running.
  frame(root, Down | Select);
  EXPECT_EQ(events, (std::vector<std::string>{"own confirm"}));
}

TEST_F(MenuTest, SelectingASubMenuOpensItAndReturnLeavesIt) {
  SubMenu* root = make<SubMenu>("Root");
  root->setBackCallback(note, (void*)"back");
  entry(root, "first");
  SubMenu* sub = make<SubMenu>("Options");
  root->addItem(sub);
  SubMenu* empty = make<SubMenu>("Empty");
  empty->addConfirmCallback(note, (void*)"empty confirm");
  root->addItem(empty);
  entry(sub, "x");
  entry(sub, "y");
  // Differs from the usual first item, so the checks below can tell the default from item 0.
  sub->setDefaultItem(1);

  frame(root, Down | Select);
  EXPECT_TRUE(sub->isOpen());
  EXPECT_FALSE(root->isActive());
  EXPECT_TRUE(sub->isActive());
  frame(root, 0);  // navigation now works on the sub-menu
  EXPECT_EQ(highlighted(sub), "1");
  frame(root, Up);
  EXPECT_EQ(sub->getCurrentItem(), 0);
  // Up moved only inside the sub-menu; root still stands on the item that opened it.
  EXPECT_EQ(root->getCurrentItem(), 1);

  // Return: the nearest back function runs twice, the sub-menu closes with its
  // default highlighted, and the return is acknowledged.
  events.clear();
  EXPECT_EQ(frame(root, Return), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"back", "back"}));
  EXPECT_FALSE(sub->isOpen());
  EXPECT_EQ(highlighted(sub), "1");
  // Acknowledging takes away the press but not the held state, so the same press cannot also close
  // the next menu up.
  EXPECT_FALSE(ui->pressed(UI_GAME_MENU_RETURN));
  EXPECT_TRUE(ui->isDown(UI_GAME_MENU_RETURN));

  // An empty sub-menu only confirms.
  events.clear();
  frame(root, Down | Select);
  EXPECT_FALSE(empty->isOpen());
  EXPECT_EQ(events, (std::vector<std::string>{"empty confirm"}));
}

TEST_F(MenuTest, ReturnOnTheRootClosesItOnlyWhenAllowed) {
  SubMenu* root = make<SubMenu>("Root");
  entry(root, "a");
  events.clear();
  // Without permission the root ignores Return and leaves the press for others to read. With
  // permission the frame reports 0 and the root closes.
  EXPECT_EQ(frame(root, Return), 1);
  EXPECT_TRUE(ui->pressed(UI_GAME_MENU_RETURN));  // not taken by the menu
  root->setOpen(true);
  EXPECT_EQ(frame(root, Return, true), 0);
  EXPECT_FALSE(root->isOpen());
}

TEST_F(MenuTest, AnItemWithoutHighlightFunctionsUsesTheNearestAncestors) {
  SubMenu* root = make<SubMenu>("Root");
  root->addHighlightCallback(noteWithArgument, (void*)"move", 1);
  root->addHighlightCallback(note, (void*)"sound");
  SubMenu* sub = make<SubMenu>("Sub");
  root->addItem(sub);
  entry(sub, "x");
  entry(sub, "y");
  entry(root, "b");
  // Opens the sub-menu; clearing events afterwards leaves only what the next move runs.
  frame(root, Select);
  events.clear();
  frame(root, Down);
  // Neither "y" nor "Sub" has highlight functions, so the call climbs to root, which runs both of
  // its own in order of attachment.
  EXPECT_EQ(events, (std::vector<std::string>{"move:1", "sound"}));
  EXPECT_FALSE(root->isHighlighted());  // the ancestor itself is not highlighted
}

TEST_F(MenuTest, ShowResetAndCloseWalkTheTree) {
  SubMenu* root = make<SubMenu>("Root");
  root->addShowCallback(note, (void*)"root");
  SubMenu* sub = make<SubMenu>("Sub");
  sub->addShowCallback(note, (void*)"sub");
  sub->setBackCallback(note, (void*)"sub back");
  root->addItem(sub);
  SubMenu* deeper = make<SubMenu>("Deeper");
  sub->addItem(deeper);
  entry(deeper, "leaf")->addShowCallback(note, (void*)"leaf");
  entry(sub, "other");
  root->show();
  // A menu's own show functions run before those of its items, down to the leaf.
  EXPECT_EQ(events, (std::vector<std::string>{"root", "sub", "leaf"}));

  // One Select opens one level: the first opens "Sub", the second "Deeper".
  frame(root, Select);
  frame(root, Select);
  ASSERT_TRUE(deeper->isOpen());
  events.clear();
  root->closeActive(false);  // closes only the deepest, without back
  EXPECT_FALSE(deeper->isOpen());
  EXPECT_TRUE(sub->isOpen());
  EXPECT_TRUE(events.empty());

  // Opens "Deeper" again, so that with root set open the reset has three menus to close.
  frame(root, Select);
  root->setOpen(true);
  root->resetAll();
  EXPECT_FALSE(root->isOpen() || sub->isOpen() || deeper->isOpen());
  // One back per menu that was open: deeper and sub find sub's, root has none.
  EXPECT_EQ(events, (std::vector<std::string>{"sub back", "sub back"}));
  EXPECT_EQ(highlighted(sub), "0");
}

TEST_F(MenuTest, DrawingWritesTheDeepestOpenMenu) {
  SubMenu* root = make<SubMenu>("Root", "Pause");
  MenuEntry* resume = entry(root, "Resume");
  SubMenu* options = make<SubMenu>("Viewer Options");
  root->addItem(options);
  entry(root, "Quit")->setEnabled(false);
  entry(options, "Fog");

  // Without this frame no item would be highlighted yet, and "Resume" would be drawn unmarked.
  frame(root, 0);
  EXPECT_EQ(drawn(root), "\x04Pause\x01\x02Resume\x01\nViewer Options...\n\x03Quit\x01\n");
  frame(root, Down);
  SubMenu::showDotDotDot = 0;
  resume->setLabel("Go on");
  EXPECT_EQ(drawn(root), "\x04Pause\x01Go on\n\x02Viewer Options\x01\n\x03Quit\x01\n");
  SubMenu::showDotDotDot = 1;
  EXPECT_EQ(drawn(root), "\x04Pause\x01Go on\n\x02Viewer Options...\x01\n\x03Quit\x01\n");

  frame(root, Select);
  options->setText(nullptr);
  // The literal is split because a hex escape takes in every hex digit that follows, and the F of
  // "Fog" is one.
  EXPECT_EQ(drawn(root), "\x04\x01" "Fog\n");  // nothing highlighted until it is navigated
  frame(root, 0);
  EXPECT_EQ(drawn(root), "\x04\x01\x02" "Fog\x01\n");
}

TEST_F(MenuTest, CurrentOnlyDrawsAndKeepsOpenOnlyTheCurrentItem) {
  SubMenu* root = make<SubMenu>("Root", "Top");
  root->setCurrentOnly(true);
  SubMenu* a = make<SubMenu>("A", "In A");
  SubMenu* b = make<SubMenu>("B");
  root->addItem(a);
  root->addItem(b);
  entry(a, "a1");
  entry(b, "b1");
  root->setCurrentItem(1);
  a->setOpen(true);
  EXPECT_EQ(drawn(root), "\x04In A\x01" "a1\n");  // a was open: drawn instead
  a->setOpen(false);
  // With "A" closed, root draws its own header and only the current item, "B". Drawing is enough
  // to leave "B" open; no key is pressed.
  EXPECT_EQ(drawn(root), "\x04Top\x01\x02" "B...\x01\n");
  EXPECT_TRUE(b->isOpen());
  EXPECT_FALSE(a->isOpen());
}

TEST_F(MenuTest, EmptyMenusAndBadIndicesDoNothing) {
  SubMenu* root = make<SubMenu>("Root");
  EXPECT_EQ(frame(root, Up | Down | Select | Return, true), 1);
  EXPECT_EQ(root->getItem(0), nullptr);
  root->updateSelection(false);
  root->resetAll();
  root->closeActive(true);
  entry(root, "a");
  entry(root, "b");
  // One index below the range, one equal to the item count and one far beyond it.
  for (int32_t bad : {-1, 2, 100}) {
    EXPECT_EQ(root->getItem(bad), nullptr);
    root->setCurrentItem(bad);
    EXPECT_EQ(root->getCurrentItem(), 0);
  }
  // With two items, default 5 matches none, so neither navigating nor updating the selection may
  // highlight anything.
  root->setDefaultItem(5);
  EXPECT_EQ(frame(root, Down), 1);
  EXPECT_EQ(highlighted(root), "");
  root->updateSelection(false);
  EXPECT_EQ(highlighted(root), "");
}

TEST_F(MenuTest, AMenuOfDisabledItemsStopsAfterOneRound) {
  SubMenu* root = make<SubMenu>("Root");
  for (const char* label : {"a", "b", "c"}) entry(root, label)->setEnabled(false);
  // The search for an enabled item has to end although there is none; one item still ends up
  // highlighted.
  EXPECT_EQ(frame(root, Down), 1);
  EXPECT_EQ(frame(root, Up), 1);
  EXPECT_EQ(highlighted(root).size(), 1u);
}

TEST_F(MenuTest, NothingIsWrittenWithoutATextDisplay) {
  SubMenu* root = make<SubMenu>("Root", "Head");
  entry(root, "a");
  // Overrides the display SetUp installed; the stream staying empty shows that nothing reached it.
  MenuItem::setTextDisplay(nullptr);
  root->drawMenu(nullptr);
  EXPECT_EQ(text.str(), "");
}

}  // namespace
