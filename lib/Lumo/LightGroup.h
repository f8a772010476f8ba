// The lights that light one object: four light slots, of which the directional
// lights light and highlight surfaces, and two point-light slots.
//
// For the object about to be drawn a lit painter asks the group for the
// directions of its directional lights in object space, their half vectors in
// object space, and the sum of the ambient colours. The two matrices hold the
// four vectors as columns (row-vector form: row j holds component j of each),
// so a normal (nx, ny, nz, 0) times `objectDirections` gives the four N·L at
// once. Columns of empty slots and of lights that are not directional are 0.
//
// The matrices are cached per render pass and model record, keyed on the
// group's own last model record: two groups used alternately on one record
// each keep their own. The ambient sum is cached per render pass.
//
// Groups are built by the race world's definitions, by the game module (the
// default group) and by the scene graph (one per family of movables); none is
// registered with the object model.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"

class Light;
class Line;
class PointLight;
struct ModelRecord;
namespace Lumo {
class RenderState;
}
namespace Sceno {
class Movable;
}

class LightGroup {
 public:
  static constexpr int kLights = 4;
  static constexpr int kPointLights = 2;
  // The largest distance between two directions that `sort` pairs.
  static constexpr float kSortMatch = 0.05f;

  // A place on the lighting lines where the group's lighting begins.
  struct EntryPoint {
    Math::Vector3 point;
    float distance;
  };

  LightGroup();
  ~LightGroup();
  LightGroup(const LightGroup&) = delete;
  LightGroup& operator=(const LightGroup&) = delete;

  // Empties the slots; counts 0, no line, weight 1. Entry points, flicker
  // settings and the caches stay.
  void clear();
  // Into the first empty slot: the slot, or -1 when all are taken (or the
  // light is null: a null would count without filling a slot).
  int addLight(Light* light);
  int addPointLight(PointLight* light);
  // Empties the first slot that holds the light; nothing when none does.
  void removeLight(Light* light);
  void removePointLight(PointLight* light);
  // Reorders the lights to match the reference slots by direction: each
  // reference light takes the light nearest to its direction (the lowest slot
  // on a tie) when that is nearer than kSortMatch. Slots without a match keep
  // their light; one light may end up in two slots; the counts stay. Only
  // directional and spot lights have a direction to compare.
  void sort(Light* const reference[kLights]);
  // Appends the nearest point on all lines to the position, with its distance
  // along its line (zero when no line is near enough).
  void addEntryPoint(const Math::Vector3& position);
  // The light of the lowest slot that casts shadows, or null.
  Light* getFirstActiveLight() const;
  // What a scene trigger calls with the group as its user argument: adds the
  // triggers' last hit count to `Light::triggerHitCount`, leaves the group as
  // the scene's ground light group, then gives the movable's family the
  // group. The trigger word is not read.
  static void triggerCallback(int32_t trigger, LightGroup* group, Sceno::Movable* movable);

  // worldToObject is the inverse model matrix of the object being drawn.
  const Math::Matrix4& getObjectDirections(Lumo::RenderState& rs, const Math::Matrix4& worldToObject);
  const Math::Matrix4& getObjectVectors(Lumo::RenderState& rs, const Math::Matrix4& worldToObject);
  const Math::Vector4& getTotalAmbient();

  Light* getLight(int slot) const { return lights[slot]; }
  PointLight* getPointLight(int slot) const { return pointLights[slot]; }
  int getNumLights() const { return numLights; }
  int getNumPointLights() const { return numPointLights; }
  Line* getDefaultLine() const { return defaultLine; }
  void setDefaultLine(Line* line) { defaultLine = line; }
  float getWeight() const { return weight; }
  void setWeight(float w) { weight = w; }
  const Array<EntryPoint>& getEntryPoints() const { return entryPoints; }

  Light* lights[kLights];
  PointLight* pointLights[kPointLights];
  int32_t numLights;
  int32_t numPointLights;
  Line* defaultLine;
  float weight;
  int32_t flicker;
  float flickerOnDist;
  float flickerOffDist;
  float flickerIntensity;
  Array<EntryPoint> entryPoints;
  Math::Matrix4 objectDirections = Math::Matrix4::identity;
  Math::Matrix4 objectVectors = Math::Matrix4::identity;
  Math::Vector4 totalAmbient{0.0f, 0.0f, 0.0f, 0.0f};

 private:
  static constexpr int32_t kStale = -1;
  void updateObjectSpace(Lumo::RenderState& rs, const Math::Matrix4& worldToObject);

  int32_t matricesStamp_ = kStale;
  ModelRecord* matricesRecord_ = nullptr;
  int32_t ambientStamp_ = kStale;
};
