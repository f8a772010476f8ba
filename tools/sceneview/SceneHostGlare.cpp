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

namespace sceneview {

void SceneHost::readGameKeys() { gameKeys_.configure("drav"); }

void SceneHost::createLensGlare() {
  Sceno::World* w = Sceno::World::getWorld();
  if (!gameKeys_.enableLensGlare || !w) return;
  glare_ = std::make_unique<Sceno::LensGlare>(settings_.views);
  glare_->init();
  glare_->enabled = gameKeys_.enableLensGlare;
  w->lensGlare = glare_.get();
}

void SceneHost::releaseLensGlare() {
  if (!glare_) return;
  if (Sceno::World* w = Sceno::World::getWorld(); w && w->lensGlare == glare_.get()) w->lensGlare = nullptr;
  glare_.reset();
}

void SceneHost::sortRibbons() { Sceno::DynamicGeometry::sortByTexture(); }

Texture* SceneHost::getSkidTexture(int i) const {
  const rt::vector<rt::string>& names = gameKeys_.skidTextureNames;
  if (i < 0 || static_cast<std::size_t>(i) >= names.size()) return nullptr;
  return Base<ImageTexture>::find(names[static_cast<std::size_t>(i)].c_str());
}

}  // namespace sceneview
