/*
 * Builds the in-game menu tree under a given root and later adapts it to the race. A build makes
 * either the debug or the pause tree and then the shared tail, storing the submenus that later
 * steps need. addFinishEntries and refresh work through those stored pointers, so they have an
 * effect only after a build, and they skip a submenu that was not made.
 */
#include "game/InGameMenu.h"

#include "game/Car.h"
#include "game/DRAV.h"
#include "game/Map.h"
#include "game/MenuBinding.h"
#include "lib/menu/MenuEntry.h"
#include "lib/menu/SubMenu.h"
#include "lib/viewer/Viewer.h"
#include "lib/viewer/ViewerMenu.h"

namespace {

SubMenu* addSubMenu(Menu* parent, const char* title, const char* text = nullptr) {
  auto* sub = new SubMenu(title, text);
  parent->addItem(sub);
  return sub;
}

// The operation is fixed at compile time while arg is passed at run time, so one method can serve
// several entries: menuRestart is bound with 1 and 2 in the pause tree and with 3 in the debug
// tree.
template <const char* (DRAV::*F)(int)>
void bindGame(Menu* parent, DRAV* game, int32_t arg) {
  MenuBinding::bind<DRAV, F>(parent, game, arg);
}

// The yes-or-no submenus start on their second entry, the no.
void startOnNo(SubMenu* sub) {
  // Items count from 0, so callers bind both entries before calling this.
  sub->setCurrentItem(1);
  sub->setDefaultItem(1);
}

}  // namespace

// Takes no arguments, so it finds the game through DRAV::current(); with no current game it
// returns 1, as outside a replay.
int notReplaying() {
  const DRAV* game = DRAV::current();
  return game && game->isReplaying() ? 0 : 1;
}

void InGameMenu::build(Menu* root, DRAV* game, Map* map, bool debugMenu, bool debugFlag1, bool debugFlag2) {
  Car::stopActuators();
  if (debugMenu)
    buildDebugTree(root, game, map);
  else
    buildPauseTree(root, game, debugFlag1, debugFlag2);
  buildTail(root, game);
}

void InGameMenu::buildDebugTree(Menu* root, DRAV* game, Map* map) {
  bindGame<&DRAV::menuSwitchView>(root, game, 1);
  if (map) {
    SubMenu* maps = addSubMenu(root, game->players.size() >= 2 ? "Player 1 Map Options" : "Map Options");
    MenuBinding::bind<Map, &Map::toggleScroll>(maps, map, 1);
    MenuBinding::bind<Map, &Map::zoom>(maps, map, 1);
    MenuBinding::bind<Map, &Map::zoom>(maps, map, 2);
    MenuBinding::bind<Map, &Map::toggleLines>(maps, map, 1);
  }
  carConfigurations = addSubMenu(root, "Car Configurations");
  carUpgrades = addSubMenu(root, "Car Upgrades");
  bindGame<&DRAV::menuCollisionFlags>(root, game, 1);
  bindGame<&DRAV::menuCameraCollisions>(root, game, 1);
  bindGame<&DRAV::menuContinue>(root, game, 1);
  bindGame<&DRAV::menuRestart>(root, game, 3);
  bindGame<&DRAV::menuSaveStats>(root, game, 1);
  bindGame<&DRAV::menuAIDebug>(root, game, 1);
  shortCircuitRace = addSubMenu(root, "Short Circuit Race");
}

void InGameMenu::buildPauseTree(Menu* root, DRAV* game, bool debugFlag1, bool debugFlag2) {
  bindGame<&DRAV::menuContinue>(root, game, 1);
  SubMenu* restart = addSubMenu(root, game->label("menuRestartRaceString").c_str(),
                                game->label("menuRestartRaceTitleString").c_str());
  bindGame<&DRAV::menuRestart>(restart, game, 1);
  bindGame<&DRAV::menuRestart>(restart, game, 2);
  startOnNo(restart);
  // Either flag brings the short-race and camera submenus, but the programmer menu needs
  // debugFlag1. With neither, shortCircuitRace stays null and addFinishEntries adds nothing.
  if (debugFlag1 || debugFlag2) {
    shortCircuitRace = addSubMenu(root, "Short Circuit Race");
    replayCameras = addSubMenu(root, "Replay Cameras");
    bindGame<&DRAV::menuCameraCollisions>(replayCameras, game, 1);
    if (game->viewer) game->viewer->addProgramMenuItems(replayCameras);
  }
  if (debugFlag1) {
    SubMenu* programmer = addSubMenu(root, "Programmer Menu");
    if (game->viewer && game->viewer->menu) game->viewer->menu->initProgMenu(programmer);
  }
}

void InGameMenu::buildTail(Menu* root, DRAV* game) {
  MenuBinding* vibration = MenuBinding::bind<DRAV, &DRAV::menuVibration>(root, game, 1);
  if (game->viewer) game->viewer->addMenuCondition(vibration->entry, &notReplaying);

  hudOptions = addSubMenu(root, game->label("hudOptionsString").c_str(), game->label("hudOptionsTitleString").c_str());
  for (int32_t a = 1; a <= 5; ++a) bindGame<&DRAV::menuHudOption>(hudOptions, game, a);

  sound = addSubMenu(root, game->label("menuSoundString").c_str(), game->label("menuSoundTitleString").c_str());
  bindGame<&DRAV::menuMuteSfx>(sound, game, 1);
  bindGame<&DRAV::menuMuteMusic>(sound, game, 1);
  bindGame<&DRAV::menuStereo>(sound, game, 1);

  // The title is left empty here because it depends on whether a replay is running; refresh must
  // set it before the menu is shown.
  exitRace = addSubMenu(root, "", game->label("menuExitRaceTitleString").c_str());
  bindGame<&DRAV::done>(exitRace, game, 1);
  bindGame<&DRAV::done>(exitRace, game, 2);
  startOnNo(exitRace);
}

// Call it after build, and once per build: each call binds the entries 1 to cars again without
// looking for earlier ones.
void InGameMenu::addFinishEntries(DRAV* game, int32_t cars) {
  if (!shortCircuitRace || cars <= 0) return;
  for (int32_t a = 1; a <= cars; ++a) bindGame<&DRAV::menuFinish>(shortCircuitRace, game, a);
}

void InGameMenu::refresh(DRAV* game) {
  const bool replaying = game->isReplaying();
  if (hudOptions) {
    hudOptions->setEnabled(!replaying);
    hudOptions->show();
  }
  if (exitRace)
    exitRace->setTitle(game->label(replaying ? "menuExitReplayString" : "menuExitRaceString").c_str());
}
