// The street circuit in a storm, for the lightning: lamp posts along the
// left of the start straight whose heads glow through a movable billboard set
// "stormLamps", warm light pools under them ("stormLit@N", hidden while the
// flash lights the street), the posts' long shadows across the road
// ("stormShadow@N", shown only in the flash), a trigger "storm@0" across the
// road, the roadside billboards and the sky; a camera "storm" looking down
// the straight. The sample script examples/storm.drv binds the lightning to
// them.
#pragma once

#include "tools/scenebuild/EffectsScene.h"
#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

// Where things lie along the start straight (metres from the start line),
// shared by the builder and the viewer's storm demo.
struct StormLayout : EffectsLayout {
  float triggerAt = 6.0f;
  // The lamp posts: the first, the spacing, the count; at this side and
  // height, their heads over the road's edge.
  float firstLamp = 14.0f, lampSpacing = 18.0f;
  int lamps = 5;
  float postSide = 8.2f, postHeight = 6.0f, headSide = 6.8f;
};

StormLayout stormLayout();
void stormScene(SceneFile& file);

}  // namespace scenebuild
