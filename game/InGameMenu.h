// The in-game menu: the pause tree (continue, restart, and with a debug
// flag the short-race and replay-camera submenus) or the debug tree, then
// the common tail (vibration, HUD options, sound, exit), built once under
// the viewer's root menu. Every entry is a MenuBinding to a label operation
// of the game object or of the first player's mini-map. The record keeps
// the submenus that other code fills in or changes later; a pointer stays
// null when the built tree has no such submenu.
#pragma once

#include <cstdint>

class DRAV;
class Map;
class Menu;
class SubMenu;

struct InGameMenu {
  SubMenu* carConfigurations = nullptr;
  SubMenu* carUpgrades = nullptr;
  SubMenu* sound = nullptr;
  SubMenu* shortCircuitRace = nullptr;
  SubMenu* replayCameras = nullptr;
  SubMenu* hudOptions = nullptr;
  SubMenu* exitRace = nullptr;

  // The pads' actuators stopped, then the debug tree (debugMenu) or the
  // pause tree, then the common tail. The debug flags are the game mode's.
  void build(Menu* root, DRAV* game, Map* map, bool debugMenu, bool debugFlag1, bool debugFlag2);
  // "Finish" entries 1 to cars under "Short Circuit Race", when there is one.
  void addFinishEntries(DRAV* game, int32_t cars);
  // Each opening of the menu: the HUD options only outside a replay, their
  // labels refreshed; the exit submenu titled for a race or a replay.
  void refresh(DRAV* game);

 private:
  void buildDebugTree(Menu* root, DRAV* game, Map* map);
  void buildPauseTree(Menu* root, DRAV* game, bool debugFlag1, bool debugFlag2);
  void buildTail(Menu* root, DRAV* game);
};

// The vibration entry's enable test: not in a replay.
int notReplaying();
