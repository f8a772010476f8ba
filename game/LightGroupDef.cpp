/*
 * Builds a Lumo light group from the values a script sets on a definition object. describe() maps
 * script keys to member offsets, init() then looks up the named lights and line and copies the
 * rest into the group, and initTriggers() connects scene triggers to that group. Names that match
 * nothing are logged and skipped, so the scene objects must exist before init() runs.
 */
#include "game/LightGroupDef.h"

#include <cstddef>
#include <cstring>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/Line.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"
#include "lib/scene/Trigger.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&LightGroupDef::describe>();

constexpr int kDirectionalNames = 4;
constexpr int kPointNames = 2;

// The line of that exact name, the groups' lines (the racing lines) too.
Line* lineNamed(const char* name) {
  // The search takes a pattern and may return several lines, some without a name, so the exact
  // comparison picks the first true match.
  for (Line* l : Base<Line>::findMatchingWithGroups(name))
    if (l->getName() && std::strcmp(l->getName(), name) == 0) return l;
  return nullptr;
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* LightGroupDef::describe() {
  (void)described;
  // The class is built once; later calls, including those through getClass(), get the cached one.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("LightGroupDef");
  auto key = [&](const char* k, std::size_t offset, ValueConverter<void>* converter) {
    cls->add(new InstanceVariable(SymbolName(k), static_cast<int32_t>(offset), converter, nullValue()));
  };
  using D = LightGroupDef;
  // Each key pairs an offset with a converter that must match the member's type, since the
  // converter works on untyped memory. A changed member type needs a changed converter here.
  key("triggerNames", offsetof(D, triggerNames), ValueConverter<rt::vector<rt::string>>::instance());
  key("entryPoints", offsetof(D, entryPoints), ValueConverter<rt::vector<Math::Vector3>>::instance());
  key("lightNames", offsetof(D, lightNames), ValueConverter<rt::vector<rt::string>>::instance());
  key("pointLightNames", offsetof(D, pointLightNames), ValueConverter<rt::vector<rt::string>>::instance());
  key("defaultLineName", offsetof(D, defaultLineName), ValueConverter<rt::string>::instance());
  key("flicker", offsetof(D, flicker), ValueConverter<bool>::instance());
  key("flickerOnDist", offsetof(D, flickerOnDist), ValueConverter<float>::instance());
  key("flickerOffDist", offsetof(D, flickerOffDist), ValueConverter<float>::instance());
  key("flickerIntensity", offsetof(D, flickerIntensity), ValueConverter<float>::instance());
  key("sunSpecularColor", offsetof(D, sunSpecularColor), ValueConverter<Math::Vector4>::instance());
  return cls;
}
#pragma GCC diagnostic pop

// An existing group is kept and added to, so a second call adds to what the first one put in.
// Names beyond the fourth light or the second point light are not looked up.
void LightGroupDef::init() {
  if (!group_) group_ = std::make_unique<LightGroup>();
  const int k = static_cast<int>(lightNames.size()) < kDirectionalNames ? static_cast<int>(lightNames.size())
                                                                         : kDirectionalNames;
  for (int i = 0; i < k; ++i) {
    const rt::string& name = lightNames[static_cast<std::size_t>(i)];
    DirectionalLight* light = Base<DirectionalLight>::find(name.c_str());
    if (!light) {
      LOG_MESSAGE(LOG_INFO2, "LightGroupDef '" << getName() << "': no directional light '" << name << "'");
      continue;
    }
    // Only the first name in lightNames counts as the sun; if it is not found, the next light does
    // not take its place. The default x of -1 leaves the light's own colour, while 0 or more
    // replaces it on the scene light itself.
    if (i == 0 && sunSpecularColor.x >= 0.0f) light->setSpecularColor(sunSpecularColor);
    group_->addLight(light);
  }
  const int p = static_cast<int>(pointLightNames.size()) < kPointNames ? static_cast<int>(pointLightNames.size())
                                                                       : kPointNames;
  for (int i = 0; i < p; ++i) {
    const rt::string& name = pointLightNames[static_cast<std::size_t>(i)];
    if (PointLight* light = Base<PointLight>::find(name.c_str()))
      group_->addPointLight(light);
    else
      LOG_MESSAGE(LOG_INFO2, "LightGroupDef '" << getName() << "': no point light '" << name << "'");
  }
  for (const Math::Vector3& e : entryPoints) group_->addEntryPoint(e);
  if (!defaultLineName.empty()) {
    if (Line* line = lineNamed(defaultLineName.c_str()))
      group_->setDefaultLine(line);
    else
      LOG_MESSAGE(LOG_INFO2, "LightGroupDef '" << getName() << "': no line '" << defaultLineName << "'");
  }
  group_->flicker = flicker ? 1 : 0;
  group_->flickerOnDist = flickerOnDist;
  group_->flickerOffDist = flickerOffDist;
  group_->flickerIntensity = flickerIntensity;
}

// Builds the group first if init() has not run. A trigger that matches two of the names is bound
// twice and counted twice.
int LightGroupDef::initTriggers() {
  if (!group_) init();
  int bound = 0;
  for (const rt::string& name : triggerNames) {
    const rt::string pattern = name + "*";
    Array<Sceno::Trigger*>& found = Base<Sceno::Trigger>::findMatching(pattern.c_str());
    if (found.empty()) LOG_MESSAGE(LOG_INFO2, "LightGroupDef '" << getName() << "': no trigger '" << pattern << "'");
    for (Sceno::Trigger* t : found) {
      // The listener holds a bare pointer to the group, so this definition must live as long as
      // the triggers can fire.
      t->addListener(&onTriggered, 0, group_.get());
      ++bound;
    }
  }
  if (bound > 0)
    for (int i = 0; i < LightGroup::kPointLights; ++i)
      if (PointLight* light = group_->getPointLight(i)) light->setTriggered(1);
  return bound;
}

// The result is stored in the lights, so calls add up: a factor of 0.5 applied twice leaves a
// quarter. Without a group nothing happens.
void LightGroupDef::scaleSpecularColors(const Math::Vector4& factor) {
  if (!group_) return;
  for (int i = 0; i < group_->getNumLights(); ++i) {
    Light* light = group_->getLight(i);
    if (!light) continue;
    const Math::Vector4& c = light->getSpecularColor();
    light->setSpecularColor(Math::Vector4(c.x * factor.x, c.y * factor.y, c.z * factor.z, c.w * factor.w));
  }
}

// The cast is valid because initTriggers() registers a LightGroup pointer as the listener's data.
void LightGroupDef::onTriggered(int mode, void* group, Sceno::Movable* movable) {
  LightGroup::triggerCallback(mode, static_cast<LightGroup*>(group), movable);
}
