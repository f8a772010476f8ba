// The scene host's lighting: the families set up, and the trigger light
// groups from their definitions, as the game loads them.
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/RenderState.h"
#include "lib/config/Class.h"
#include "lib/config/Scope.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "tools/sceneview/SceneHost.h"

namespace sceneview {

void SceneHost::setUpFamilies() { Sceno::Movable::initAllFamilies(); }

void SceneHost::loadLightGroups() {
  std::vector<std::string> names = settings_.triggerLightGroupNames;
  for (const rt::string& n : gameKeys().triggerLightGroupNames) names.emplace_back(n.c_str());
  // Named by nobody: every definition of the scripts, in their order.
  if (names.empty())
    for (Scope* instance : LightGroupDef::describe()->getInstances()) names.emplace_back(instance->getName());
  for (const std::string& name : names) {
    auto def = std::make_unique<LightGroupDef>();
    def->configure(name.c_str());
    def->init();
    boundLightGroupTriggers_ += def->initTriggers();
    lightGroupDefs_.push_back(std::move(def));
  }
  // The marked lamps light through their groups only.
  if (!lightGroupDefs_.empty())
    if (Sceno::World* w = Sceno::World::getWorld()) w->unlinkPointLights();
}

void SceneHost::lightTheEnvironment(Lumo::RenderState& rs) {
  if (lightGroupDefs_.empty()) return;
  environment_.clear();
  for (DirectionalLight* light : Base<DirectionalLight>::instances) {
    bool grouped = false;
    for (const auto& def : lightGroupDefs_)
      for (int i = 0; i < LightGroup::kLights; ++i) grouped = grouped || def->group()->getLight(i) == light;
    if (!grouped && environment_.getNumLights() < LightGroup::kLights) environment_.addLight(light);
  }
  rs.defaultLightGroup = &environment_;
}

}  // namespace sceneview
