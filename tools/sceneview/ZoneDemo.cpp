/*
 * Rolls a ball through a light zone and reports its speed and trigger contacts to its family.
 * start finds the ball and the zone's light group, copies the road's centre line and gives the
 * renderer a default group without the zone's lights. Each step moves the ball before it casts the
 * rays, so the contacts belong to the new place. step uses visitor_ unchecked and may run only
 * after start has succeeded.
 */
#include "tools/sceneview/ZoneDemo.h"

#include "lib/Lumo/Base.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/Movable.h"
#include "tools/scenebuild/LightZone.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/sceneview/TriggerQuery.h"

namespace sceneview {

namespace {

// Half the ball's width: where its four rays go down.
constexpr float kSpread = 0.7f;
constexpr float kRadius = 1.0f;

}  // namespace

SceneHost::Settings ZoneDemo::settings() {
  SceneHost::Settings s;
  s.triggerLightGroupNames.push_back(kGroup);
  return s;
}

bool ZoneDemo::start(Lumo::RenderState& rs, const SceneHost& host, std::string& error) {
  visitor_ = Base<Sceno::Movable>::find("visitor");
  if (!visitor_) {
    error = "no movable 'visitor' in the loaded files (--scene litzone has it)";
    return false;
  }
  const LightGroup* zone = host.lightGroup(0);
  if (!zone || host.boundLightGroupTriggers() == 0) {
    error = std::string("no trigger of the light group '") + kGroup +
            "' in the loaded files (its definition is examples/underpass.drv)";
    // Cleared again so that active() stays false after this failure.
    visitor_ = nullptr;
    return false;
  }
  for (const scenebuild::Vec3& v : scenebuild::StreetCircuit{}.centre()) centre_.emplace_back(v.x, v.y, v.z);
  // The environment: every directional light that is not the zone's.
  environment_.clear();
  for (DirectionalLight* light : Base<DirectionalLight>::instances) {
    bool inZone = false;
    for (int i = 0; i < LightGroup::kLights; ++i) inZone = inZone || zone->getLight(i) == light;
    if (!inZone) environment_.addLight(light);
  }
  // The render state now points at a member, so this object must outlive its use there.
  rs.defaultLightGroup = &environment_;
  x_ = zone->getEntryPoints()[0].point.x - kLeadIn;
  visitor_->setTransform(Math::Matrix4::identity, false);
  Sceno::Movable::initAllFamilies();
  return true;
}

Math::Vector3 ZoneDemo::placeAt(float x) const {
  // The first straight runs along +x from vertex 0.
  for (std::size_t i = 0; i + 1 < centre_.size(); ++i) {
    const Math::Vector3& a = centre_[i];
    const Math::Vector3& b = centre_[i + 1];
    // Skips segments that do not advance in x, which also keeps the divide below from zero. The
    // first match wins.
    if (x < a.x || x > b.x || b.x <= a.x) continue;
    const float t = (x - a.x) / (b.x - a.x);
    return Math::Vector3(x, a.y + (b.y - a.y) * t + kRadius, a.z + (b.z - a.z) * t);
  }
  return Math::Vector3(x, centre_.empty() ? kRadius : centre_[0].y + kRadius, centre_.empty() ? 0.0f : centre_[0].z);
}

void ZoneDemo::step(float dt) {
  x_ += kSpeed * dt;
  const Math::Vector3 p = placeAt(x_);
  Math::Matrix4 m = Math::Matrix4::identity;
  m.setTranslation(p);
  visitor_->setTransform(m);

  // Four rays down from the ball's sides, carrying it.
  TriggerQuery q(4, visitor_);
  // The rays start at the ball's centre, 1 above the road, so a length of 2 ends 1 below it.
  for (float u : {-kSpread, kSpread})
    for (float v : {-kSpread, kSpread}) q.ray(Math::Vector3(p.x + u, p.y, p.z + v), Math::Vector3(0, -1, 0), 2.0f);
  // The counter is a running total, so it is read before the query: going from 10 to 13 reports 3
  // contacts.
  const int32_t before = Light::triggerHitCount;
  q.throughWorld();
  if (Sceno::FamilyData* family = visitor_->getFamilyData()) {
    family->setSpeed(kSpeed);
    family->setLightLevel(Light::triggerHitCount - before);
  }
}

}  // namespace sceneview
