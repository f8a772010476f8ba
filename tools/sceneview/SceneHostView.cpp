// The scene host's visibility set-up: the world's lists and its SuperLOD switches.
#include <deque>

#include "lib/Lumo/Geometry.h"
#include "lib/scene/DistanceSwitch.h"
#include "lib/scene/World.h"
#include "tools/sceneview/SceneHost.h"

namespace sceneview {

// The viewer's world set-up: the visibility lists, then a distance switch
// for each SuperLOD object.
void SceneHost::makeVisibilityLists() {
  Sceno::World* w = Sceno::World::getWorld();
  if (!w) return;
  const std::string& path = settings_.visibilityListsPath;
  w->initVisibilityLists(path.empty() ? nullptr : path.c_str(), settings_.hiResVisList);
  // Switches live for the run.
  static std::deque<Sceno::DistanceSwitch> switches;
  for (const Settings::SuperLOD& lod : settings_.superLODs) {
    Sceno::DistanceSwitch& s = switches.emplace_back();
    w->addDistanceSwitch(&s);
    s.switchDistance = lod.switchDistance;
    const Array<Geometry*>& found = Base<Geometry>::findMatchingWithGroups(lod.replacementGeoName.c_str());
    s.replacement = found.empty() ? nullptr : found[0];
    for (const std::array<float, 4>& a : lod.hideCellsAreas)
      s.addCellsInArea(Math::Vector3(a[0], 0.0f, a[1]), Math::Vector3(a[2], 0.0f, a[3]));
    for (const std::string& pattern : lod.hideGeoNames)
      for (Geometry* g : Base<Geometry>::findMatchingWithGroups(pattern.c_str())) s.geometries.append(g);
  }
}

}  // namespace sceneview
