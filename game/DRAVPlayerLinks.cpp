// What the in-game menu reaches of the players. The players' race side
// (their cameras, mini-maps and HUDs) is not part of the game object yet:
// until it is, there is no mini-map or player camera to bind, and a HUD mask
// is only kept in the game options, which the players read when made.
#include "game/DRAV.h"

Map* DRAV::playerMap(int) const { return nullptr; }

OrbitCamera* DRAV::playerCamera(int) const { return nullptr; }

void DRAV::applyHudMask(int, int32_t) {}
