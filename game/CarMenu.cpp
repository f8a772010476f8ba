// The car's submenu of the debug menu: one entry per simulation
// configuration of its kind, selecting one starts the simulation on it.
#include <cstdio>
#include <cstring>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/DRAV.h"
#include "lib/carsim/CarSim.h"
#include "lib/carsim/CarSimConfig.h"
#include "lib/config/Class.h"
#include "lib/config/Scope.h"
#include "lib/menu/MenuEntry.h"
#include "lib/menu/SubMenu.h"

namespace {

struct SimConfigChoice {
  Car* car;
  const char* name;
};

void startSimConfig(void* choice) {
  auto* c = static_cast<SimConfigChoice*>(choice);
  if (c->car->carSim) c->car->carSim->init(c->name);
}

}  // namespace

void Car::initMenu() {
  if (config) buildSimConfigMenu(config->getName().c_str());
}

void Car::buildSimConfigMenu(const char* name) {
  DRAV* game = DRAV::current();
  SubMenu* parent = game ? game->inGameMenu.carConfigurations : nullptr;
  if (!parent || !name) return;
  char title[96];
  std::snprintf(title, sizeof title, "Player %d (%s)", controllerNumber + 1, name);
  // Titles are not copied: this one lives with the menu.
  auto* sub = new SubMenu((new rt::string(title))->c_str());
  parent->addItem(sub);
  const Class::Instances& all = CarSimConfig::describe()->getInstances();
  for (std::size_t prefix : {std::size_t(4), std::size_t(3)}) {
    for (const Scope* instance : all) {
      const char* candidate = instance->getName();
      if (!candidate || std::strncmp(candidate, name, prefix) != 0) continue;
      auto* entry = new MenuEntry(candidate, &startSimConfig, new SimConfigChoice{this, candidate});
      sub->addItem(entry);
    }
    if (sub->getItemCount() > 0) break;
  }
}
