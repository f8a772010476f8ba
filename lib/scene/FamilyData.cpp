/*
 * Works out how far a family of movables is lit by its zone rather than by the environment, and
 * mixes the two into one light group. updateLighting places the root's centre on a lighting line,
 * derives `blend` from the distance along it and ends by calling buildLightGroup. The frame stamp
 * makes further calls in the same physics frame return at once, so the first caller's render state
 * decides the mix.
 */
#include "lib/scene/FamilyData.h"

#include <cmath>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/LitPainterData.h"
#include "lib/scene/Movable.h"

namespace Sceno {

void FamilyData::updateLighting(Lumo::RenderState& rs) {
  const int32_t now = frameGlobals.lightContext;
  if (lightingStamp == now) return;
  if (root) {
    // The centre is in mesh units.
    Math::Matrix4::transformPoint(position, root->worldMatrix, root->center * 0.001f);
  }
  const float old = blend;
  blend = 1.0f;

  LinePosition at;
  bool onLine = false;
  if (lightingLine) {
    lightingLine->getNearestPoint(position, at, 0);
    onLine = true;
  } else {
    Line* nearest = nullptr;
    Line::getNearestPointOnAllLines(position, nearest, at, 0);
    lightingLine = nearest;
    onLine = nearest != nullptr;
  }
  // Without any line there is no place along the zone: no entry fade, no
  // flicker.
  if (onLine && zoneLightGroup) {
    const float s = at.distance;
    for (const LightGroup::EntryPoint& entry : zoneLightGroup->getEntryPoints()) {
      // The entry nearest to the family wins: 4 units from an entry gives 0.4, and from 10 units
      // on the entry has no effect.
      const float d = std::fabs(s - entry.distance) / kEntryFade;
      if (d < blend) blend = d;
    }
    const float on = zoneLightGroup->flickerOnDist;
    const float period = on + zoneLightGroup->flickerOffDist;
    // A zone whose lit and dark stretches have no length does not flicker.
    if (zoneLightGroup->flicker && blend == 1.0f && period > 0.0f && on > 0.0f) {
      // With 6 lit and 4 dark units, s = 23 leaves r = 3, the middle of the lit stretch, where
      // blend dips to 1 - intensity; towards both ends it rises to 1.
      const float r = s - std::trunc(s / period) * period;
      if (r < on) {
        const float half = on * 0.5f;
        const float intensity = zoneLightGroup->flickerIntensity;
        blend = std::fabs(r - half) / half * intensity + (1.0f - intensity);
      }
    }
  }
  if (blend == 1.0f) {
    blend = static_cast<float>(lightLevel < kMaxLevel ? lightLevel : kMaxLevel) * kLevelStep;
    // The first update takes the target at once. Later ones are limited, at speed 25 to 0.1 per
    // frame, and a standing family keeps its old blend.
    if (lightingStamp != -1) {
      const float step = std::fabs(speed) * kBlendPerSpeed;
      const float diff = blend - old;
      if (std::fabs(diff) > step) blend = diff > 0.0f ? old + step : old - step;
    }
  }
  buildLightGroup(rs);
  lightingStamp = now;
  // The level counts for one update, so the owner has to set it again before the next.
  lightLevel = 0;
}

void FamilyData::buildLightGroup(Lumo::RenderState& rs) {
  if (!zoneLightGroup || !(blend < 1.0f)) return;
  ownLightGroup.clear();
  ownLightGroup.setWeight(blend);
  const LightGroup* environment = LitPainterData::chooseGroup(nullptr, rs);
  for (int i = 0; i < LightGroup::kLights; ++i) {
    const DirectionalLight* e = environment ? Light::asDirectional(environment->getLight(i)) : nullptr;
    const DirectionalLight* z = Light::asDirectional(zoneLightGroup->getLight(i));
    if (!e || !z) continue;
    lights[i].interpolate(*e, *z, blend);
    ownLightGroup.addLight(&lights[i]);
  }
  for (int i = 0; i < LightGroup::kPointLights; ++i)
    if (PointLight* p = zoneLightGroup->getPointLight(i)) ownLightGroup.addPointLight(p);
}

}  // namespace Sceno
