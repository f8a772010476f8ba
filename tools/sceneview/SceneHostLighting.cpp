// The scene host's lighting: the families set up, and the lit zones bound to
// their triggers as the race world's light-group definitions bind them.
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Trigger.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"
#include "tools/sceneview/SceneHost.h"

namespace sceneview {

void SceneHost::setUpFamilies() { Sceno::Movable::initAllFamilies(); }

void SceneHost::bindLightZones() {
  bool unlink = false;
  for (const Settings::LightZone& zone : settings_.lightZones) {
    zoneGroups_.push_back(std::make_unique<LightGroup>());
    LightGroup& group = *zoneGroups_.back();
    for (const std::string& name : zone.lights) {
      DirectionalLight* light = Base<DirectionalLight>::find(name.c_str());
      if (!light || group.addLight(light) < 0)
        LOG_MESSAGE(LOG_WARNING, "light zone '" << zone.triggerBase << "': "
                                                << (light ? "no slot left for" : "no directional light") << " '"
                                                << name << "'");
    }
    for (const std::string& name : zone.pointLights) {
      PointLight* light = Base<PointLight>::find(name.c_str());
      if (!light || group.addPointLight(light) < 0) {
        LOG_MESSAGE(LOG_WARNING, "light zone '" << zone.triggerBase << "': "
                                                << (light ? "no slot left for" : "no point light") << " '" << name
                                                << "'");
        continue;
      }
      // It lights through its group only.
      light->setTriggered(1);
      unlink = true;
    }
    for (const Math::Vector3& entry : zone.entries) group.addEntryPoint(entry);
    group.flicker = zone.flicker ? 1 : 0;
    group.flickerOnDist = zone.flickerOn;
    group.flickerOffDist = zone.flickerOff;
    group.flickerIntensity = zone.flickerIntensity;

    const std::string pattern = zone.triggerBase + "*";
    Array<Sceno::Trigger*>& found = Base<Sceno::Trigger>::findMatching(pattern.c_str());
    if (found.empty()) LOG_MESSAGE(LOG_WARNING, "light zone '" << zone.triggerBase << "': no trigger '" << pattern << "'");
    for (Sceno::Trigger* t : found) {
      t->addListener(&lightZoneTouched, 0, &group);
      ++boundZones_;
    }
  }
  if (unlink)
    if (Sceno::World* w = Sceno::World::getWorld()) w->unlinkPointLights();
}

void SceneHost::lightZoneTouched(int value, void* group, Sceno::Movable* body) {
  LightGroup::triggerCallback(value, static_cast<LightGroup*>(group), body);
}

}  // namespace sceneview
