// What the in-game menu reaches of the players: the mini-map, the current
// camera, the HUD mask and the race car of player i.
#include "game/DRAV.h"
#include "game/Player.h"
#include "game/PlayerCar.h"

namespace {

Player* playerAt(const PlayerList& players, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < players.size() ? players[static_cast<std::size_t>(i)] : nullptr;
}

}  // namespace

Map* DRAV::playerMap(int i) const {
  const Player* p = playerAt(players, i);
  return p ? p->map : nullptr;
}

OrbitCamera* DRAV::playerCamera(int i) const {
  const Player* p = playerAt(players, i);
  return p ? p->getCurrentCamera() : nullptr;
}

void DRAV::applyHudMask(int i, int32_t mask) {
  if (Player* p = playerAt(players, i)) p->setHudMask(mask);
}

Car* DRAV::playerRaceCar(int i) const {
  const Player* p = playerAt(players, i);
  return p && p->car ? p->car->raceCar() : nullptr;
}
