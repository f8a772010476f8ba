// The street circuit dressed for the weather and impact effects: a covered
// bridge and an underpass over the start straight (the rain's exclusion
// patterns "coveredBridge*" and "underpass*" match them), the roadside
// objects (a hydrant, a fountain, a tree and a glass pane), an impact trigger
// "impact@0" over the pane, the particle pictures, a camera that drives down
// the straight and one for each of the other demos.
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
  // The glass pane across the left lane at the impact (its middle so far to
  // the left, its half width, its lower and upper edges over the road); the
  // impact trigger covers it.
  float paneSide = 3.0f, paneHalfWidth = 2.0f, paneLow = 0.25f, paneHigh = 2.65f;
  // The hydrant on the left kerb; the fountain and the tree on the paving
  // behind the left wall (down the straight, to the left).
  float hydrantAt = 36.0f, hydrantSide = 6.9f;
  float fountainAt = 44.0f, fountainSide = 10.5f, fountainRadius = 2.0f;
  float treeAt = 62.0f, treeSide = 10.5f, treeHeight = 6.0f;
  // A point so many metres down the straight, to the left and up.
  Vec3 along(float metres, float side = 0.0f, float up = 0.0f) const {
    return {start.x + forward.x * metres + left.x * side, start.y + up,
            start.z + forward.z * metres + left.z * side};
  }
  // The demos' cameras: where each stands and the point it looks at, as
  // (down the straight, to the left, up).
  struct Shot {
    const char* camera;
    Vec3 eye, target;
  };
  static constexpr Shot kShots[] = {{"effectsSplash", {4, 0, 3.5f}, {11, 0, 0}},
                                    {"effectsImpact", {14, -2, 2.2f}, {26, 2, 1.3f}},
                                    {"effectsRoadside", {30, -4, 5.5f}, {42, 9, 0.3f}},
                                    {"effectsLeaves", {50, 0, 3.6f}, {62, 10.5f, 2.0f}}};
  static const Shot& shot(const char* camera);
};

EffectsLayout effectsLayout();
void effectsScene(SceneFile& file);

}  // namespace scenebuild
