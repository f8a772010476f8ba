// The viewer's debug menu: a tree of the menu library's sub-menus and
// entries, each entry bound to a label function of the Viewer that performs
// its action and names it, so an entry always reads what selecting it does
// next. The tree is built once by the viewer's set-up and drawn into a text
// area of its own, which is also the library's text display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/viewer/Viewer.h"

class MenuEntry;
class UI;
namespace Lumo {
class RenderState;
}

class Viewer::Menu {
 public:
  Menu();
  // The tree, its bindings and the text area go; the library's display is
  // cleared when it is this menu's.
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // Builds the tree below "Root": with viewerOptions, the debug entries go
  // into a "Viewer Options" sub-menu, attached to the root only when
  // showDebugMenu is set; without showDebugMenu no debug entry is made. The
  // text area takes the debug style (showDebugMenu) or the game's.
  void init(Viewer* viewer, int viewerOptions, int showDebugMenu);
  // An entry labelled by the function's answer to -arg, relabelled by its
  // answer to arg on each selection.
  MenuEntry* makeItem(Viewer* viewer, LabelFunction function, int arg);
  // Main Text, Bars, Graphics Statistics and Game Statistics.
  void initProgMenu(SubMenu* target);
  // Camera Statistics, Reset Line Statistics and Director Preview.
  void addProgramItems(SubMenu* target);
  void setUI(UI* device) { ui = device; }
  // The root's header line (none when empty).
  void setTitle(const char* title);
  // One frame of navigation; false when START's function just went down (or
  // return left the root with closeOnReturn): the caller closes the menu.
  bool update(int closeOnReturn);
  // Closes every open sub-menu.
  void hide();
  void draw(Lumo::RenderState& rs);
  // Closes every open sub-menu and highlights each menu's default entry.
  void resetTree();
  // Closes the innermost open sub-menu, without its back callback.
  void closeInnermost();
  // At the root: no sub-menu is open.
  bool atTop() const;

  SubMenu* root = nullptr;
  UI* ui = nullptr;
  Viewer* viewer = nullptr;
  Text2D* text() const { return text_.get(); }

 private:
  struct Binding {
    Viewer* viewer;
    LabelFunction function;
    int arg;
    MenuEntry* entry;
  };
  static void onEntrySelected(void* binding);
  SubMenu* addSubMenu(SubMenu* parent, const char* title);
  void add(SubMenu* parent, LabelFunction function, int arg);
  void buildTree(SubMenu* parent);
  void makeText(Viewer& viewer, int debugStyle);

  std::string title_;
  std::unique_ptr<Text2D> text_;
  std::vector<std::unique_ptr<SubMenu>> menus_;
  std::vector<std::unique_ptr<MenuEntry>> entries_;
  std::vector<std::unique_ptr<Binding>> bindings_;
};
