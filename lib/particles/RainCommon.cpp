/*
 * Turns the bounding boxes of matching scene objects into ground rectangles and kills new
 * particles that start inside one. noSpawnObjects fills the list, and until then isExcluded finds
 * nothing. admit reports back through the particle's alive flag and the caller's depthPush.
 */
#include "lib/particles/RainCommon.h"

#include <cstddef>

#include "lib/Lumo/FastMatcher.h"
#include "lib/Lumo/Geometry.h"
#include "lib/particles/Effect.h"
#include "lib/particles/Particle.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&RainCommon::describe>();

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* RainCommon::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("RainCommon");
  cls->add(ParticleEffect::key<rt::vector<rt::string>>("noSpawnObjects", offsetof(RainCommon, patterns)));
  return cls;
}
#pragma GCC diagnostic pop

void RainCommon::noSpawnObjects(FastMatcher& geometries) {
  // Has to come before the loop, since it fills `patterns` from the script.
  configure();
  for (const rt::string& pattern : patterns) {
    Array<void*>& found = geometries.findMatching(pattern.c_str());
    if (found.size() == 0)
      LOG_MESSAGE(LOG_INFO0, "RainCommon::noSpawnObjects - " << pattern << " doesn't match anything.");
    for (int i = 0; i < found.size(); ++i) {
      const Math::Box& box = *static_cast<Geometry*>(found[i])->getBBox();
      // Height is dropped, so the exclusion holds at any y.
      rectangles.push_back({box.min.x, box.min.z, box.max.x, box.max.z});
    }
  }
}

bool RainCommon::isExcluded(float x, float z) const {
  for (const Rectangle& r : rectangles)
    if (r.minX <= x && x <= r.maxX && r.minZ <= z && z <= r.maxZ) return true;
  return false;
}

void RainCommon::admit(Particle& p, float& depthPush, int32_t dontClip) const {
  if (dontClip) return;
  if (isExcluded(p.position[0], p.position[2])) {
    p.setAlive(false);
    // Two hits in a row raise the push from 0 to 2, and the next free particle brings it back to
    // 0; from 1, the result of -1 is raised to 0.
    depthPush += 1.0f;
  } else if (depthPush > 0.0f) {
    depthPush -= 2.0f;
    if (depthPush < 0.0f) depthPush = 0.0f;
  }
}
