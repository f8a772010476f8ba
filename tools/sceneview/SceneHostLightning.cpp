// The scene host's storm: the lightning made from the game's keys at set-up,
// and the per-view pre-draw hook that updates it and the lens glare.
#include "lib/Lumo/RenderState.h"
#include "lib/math/Box.h"
#include "lib/scene/Lightning.h"
#include "lib/scene/World.h"
#include "lib/sound/Source.h"
#include "tools/sceneview/SceneHost.h"

#include "game/DRAV.h"

namespace sceneview {

SceneHost::~SceneHost() {
  Math::Box::useVu0 = false;
  if (Sceno::World* w = Sceno::World::getWorld())
    if (lightning_ && w->lightning == lightning_.get()) w->lightning = nullptr;
  releaseLensGlare();
  releaseDynamicReflections();
  releaseViewerParts();
  // The game object that set-up configured goes with the host.
  DRAV::destroy();
}

// After the triggers are bound: the lightning listens to its own, kept in the
// first world.
void SceneHost::createLightningAndGlare() {
  if (settings_.enableLightning) {
    lightning_ = std::make_unique<Sceno::Lightning>();
    lightning_->init();
    lightning_->enabled = settings_.enableLightning;
    if (!settings_.lightningSoundFilename.empty()) {
      lightningSound_ = std::make_unique<Sound::Source>(settings_.lightningSoundFilename.c_str(), 0, 0,
                                                        settings_.lightningSoundPriority);
    }
    lightning_->startFunction = &lightningStarted;
    lightning_->startData = this;
    if (Sceno::World* w = Sceno::World::getWorld()) w->lightning = lightning_.get();
  }
}

void SceneHost::lightningStarted(void* host) {
  auto* h = static_cast<SceneHost*>(host);
  ++h->lightningStarts_;
  if (h->lightningSound_) h->lightningSound_->play(0);
}

void SceneHost::updateView(Lumo::RenderState& rs, int view, bool active) {
  if (rs.paused) return;
  if (lightning_ && active) lightning_->update(rs);
  if (glare_) glare_->update(rs, view);
}

}  // namespace sceneview
