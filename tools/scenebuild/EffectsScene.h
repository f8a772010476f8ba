// The street circuit dressed for the weather and impact effects: a covered
// bridge and an underpass over the start straight (the rain's exclusion
// patterns "coveredBridge*" and "underpass*" match them), an impact trigger
// "impact@0" across the road, the particle sheet, a camera that drives down
// the straight and one that watches the impact from the roadside.
#pragma once

#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// Where things lie along the start straight, shared by the builder and the
// viewer's effect demos.
struct EffectsLayout {
  Vec3 start, forward, left;
  float bridgeAt = 45.0f, bridgeHalfLength = 5.0f;
  float underpassAt = 80.0f, underpassHalfLength = 12.0f;
  float impactAt = 25.0f;
  // A point so many metres down the straight, to the left and up.
  Vec3 along(float metres, float side = 0.0f, float up = 0.0f) const {
    return {start.x + forward.x * metres + left.x * side, start.y + up,
            start.z + forward.z * metres + left.z * side};
  }
};

EffectsLayout effectsLayout();
void effectsScene(SceneFile& file);

}  // namespace scenebuild
