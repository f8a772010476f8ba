// The scene host's game keys for the lens glare and the cars' ribbons, the
// glare kept in the first world.
#include <cstddef>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/scene/DynamicGeometry.h"
#include "lib/scene/LensGlare.h"
#include "lib/scene/World.h"
#include "tools/sceneview/SceneHost.h"

#include "game/DRAV.h"

namespace sceneview {

// The game object's keys over its defaults, and its skid textures.
void SceneHost::readGameKeys() {
  DRAV& game = *DRAV::instance();
  game.setDefaults();
  game.configureFromScript();
  game.findSkidTextures();
}

const DRAV& SceneHost::gameKeys() const { return *DRAV::instance(); }

void SceneHost::createLensGlare() {
  Sceno::World* w = Sceno::World::getWorld();
  if (!gameKeys().enableLensGlare || !w) return;
  glare_ = std::make_unique<Sceno::LensGlare>(settings_.views);
  glare_->init();
  glare_->enabled = true;
  w->lensGlare = glare_.get();
}

void SceneHost::releaseLensGlare() {
  if (!glare_) return;
  if (Sceno::World* w = Sceno::World::getWorld(); w && w->lensGlare == glare_.get()) w->lensGlare = nullptr;
  glare_.reset();
}

void SceneHost::sortRibbons() { Sceno::DynamicGeometry::sortByTexture(); }

Texture* SceneHost::getSkidTexture(int i) const { return gameKeys().getSkidTexture(i); }

}  // namespace sceneview
