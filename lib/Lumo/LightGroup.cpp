/*
 * Keeps borrowed light pointers in fixed slots and derives from them what a draw needs for
 * shading. Lights go into the first free slot, and sorting can rearrange them by direction to
 * follow a reference set. Both matrix getters pass through one update that fills the two matrices
 * together and reuses them while the pass counter and model record stay the same. The ambient sum
 * depends on no object, so its cache is keyed on the pass counter alone.
 */
#include "lib/Lumo/LightGroup.h"

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/Movable.h"
#include "lib/scene/Trigger.h"

namespace {

// The direction field of a directional or spot light; false for other lights,
// which `sort` leaves out.
bool directionOf(const Light* light, Math::Vector3& direction) {
  if (const DirectionalLight* d = Light::asDirectional(light)) {
    direction = d->direction;
    return true;
  }
  // A dynamic_cast of a null pointer gives null, so an empty slot that gets this far ends in
  // false.
  if (const SpotLight* s = dynamic_cast<const SpotLight*>(light)) {
    direction = s->direction;
    return true;
  }
  return false;
}

}  // namespace

LightGroup::LightGroup() {
  // Clearing leaves the flicker settings alone, so they get their starting values here.
  clear();
  flickerOffDist = 10.0f;
  flickerIntensity = 0.75f;
  flicker = 0;
  flickerOnDist = 10.0f;
}

// The group frees its entry points but not the lights or the line, which it merely points to.
LightGroup::~LightGroup() { entryPoints.release(); }

void LightGroup::clear() {
  for (Light*& l : lights) l = nullptr;
  for (PointLight*& l : pointLights) l = nullptr;
  numLights = 0;
  numPointLights = 0;
  defaultLine = nullptr;
  weight = 1.0f;
}

int LightGroup::addLight(Light* light) {
  if (!light) return -1;
  for (int i = 0; i < kLights; ++i) {
    if (lights[i]) continue;
    lights[i] = light;
    ++numLights;
    return i;
  }
  return -1;
}

int LightGroup::addPointLight(PointLight* light) {
  if (!light) return -1;
  for (int i = 0; i < kPointLights; ++i) {
    if (pointLights[i]) continue;
    pointLights[i] = light;
    ++numPointLights;
    return i;
  }
  return -1;
}

void LightGroup::removeLight(Light* light) {
  if (!light) return;
  for (Light*& l : lights) {
    // After a sort one light may hold two slots; a call empties the lower one and takes one off
    // the count.
    if (l != light) continue;
    l = nullptr;
    --numLights;
    return;
  }
}

void LightGroup::removePointLight(PointLight* light) {
  if (!light) return;
  for (PointLight*& l : pointLights) {
    if (l != light) continue;
    l = nullptr;
    --numPointLights;
    return;
  }
}

void LightGroup::sort(Light* const reference[kLights]) {
  // Matches are gathered here first, so that each reference slot searches the lights as they stood
  // on entry. For a reference 0 of (0, -1, 0) and a light in slot 2 of (0.03, -1, 0) the distance
  // is 0.03, below 0.05, so slot 0 takes that light.
  Light* chosen[kLights] = {};
  for (int i = 0; i < kLights; ++i) {
    Math::Vector3 wanted, candidate;
    if (!directionOf(reference[i], wanted)) continue;
    float best = 10000.0f;
    int slot = -1;
    for (int j = 0; j < kLights; ++j) {
      if (!directionOf(lights[j], candidate)) continue;
      const float d = (wanted - candidate).length();
      if (d < best) {
        best = d;
        slot = j;
      }
    }
    if (slot >= 0 && best < kSortMatch) chosen[i] = lights[slot];
  }
  for (int k = 0; k < kLights; ++k)
    if (chosen[k]) lights[k] = chosen[k];
}

void LightGroup::addEntryPoint(const Math::Vector3& position) {
  Line* line = nullptr;
  LinePosition pos;
  // With normalise 0 the search compares squared distances with its limit of 1000000, so a line
  // counts when it is nearer than 1000 units. Otherwise the line stays null and the entry is
  // zeroed.
  Line::getNearestPointOnAllLines(position, line, pos, 0);
  EntryPoint entry;
  entry.point = line ? pos.point : Math::Vector3();
  entry.distance = line ? pos.distance : 0.0f;
  entryPoints.append(entry);
}

Light* LightGroup::getFirstActiveLight() const {
  for (Light* l : lights)
    if (l && l->getCastsShadows()) return l;
  return nullptr;
}

void LightGroup::triggerCallback(int32_t, LightGroup* group, Sceno::Movable* movable) {
  Light::triggerHitCount += Sceno::Trigger::lastHitCount;
  Sceno::Movable::groundLightGroup = group;
  if (group && movable) Sceno::Movable::setFamilyLightGroup(movable, group);
}

void LightGroup::updateObjectSpace(Lumo::RenderState& rs, const Math::Matrix4& worldToObject) {
  ModelRecord* record = rs.transformStack->getModelRecord();
  // The matrix itself is not compared: callers must pass the inverse that belongs to the current
  // model record, or a later call in the pass gets results made from the wrong one.
  if (matricesStamp_ == frameGlobals.passCounter && matricesRecord_ == record) return;
  for (int i = 0; i < kLights; ++i) {
    Math::Vector4 d, h;
    if (const DirectionalLight* l = Light::asDirectional(lights[i])) {
      // A w of 0 keeps the translation of the matrix out of the direction.
      d = Math::Vector4(l->direction, 0.0f);
      h = Math::Vector4(l->halfVector, 0.0f);
      worldToObject.transform(d);
      worldToObject.transform(h);
    }
    // Column i of the row-vector form.
    objectDirections.setRow(i, d);
    objectVectors.setRow(i, h);
  }
  matricesStamp_ = frameGlobals.passCounter;
  matricesRecord_ = record;
}

const Math::Matrix4& LightGroup::getObjectDirections(Lumo::RenderState& rs, const Math::Matrix4& worldToObject) {
  updateObjectSpace(rs, worldToObject);
  return objectDirections;
}

const Math::Matrix4& LightGroup::getObjectVectors(Lumo::RenderState& rs, const Math::Matrix4& worldToObject) {
  updateObjectSpace(rs, worldToObject);
  return objectVectors;
}

const Math::Vector4& LightGroup::getTotalAmbient() {
  // Lights or colours changed after the first call of a pass show up in the sum once the pass
  // counter has moved on.
  if (ambientStamp_ == frameGlobals.passCounter) return totalAmbient;
  totalAmbient = Light::globalAmbientColor;
  for (const Light* l : lights)
    if (l) totalAmbient += l->ambientColor;
  ambientStamp_ = frameGlobals.passCounter;
  return totalAmbient;
}
