// The scene host's visibility set-up: the world's lists, and the index of the
// loaded geometries by name that the viewer's set-up looks names up in.
#include <memory>

#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/scene/World.h"
#include "tools/sceneview/SceneHost.h"

namespace sceneview {

// The viewer's world set-up: the visibility lists.
void SceneHost::makeVisibilityLists() {
  Sceno::World* w = Sceno::World::getWorld();
  if (!w) return;
  const std::string& path = settings_.visibilityListsPath;
  w->initVisibilityLists(path.empty() ? nullptr : path.c_str(), settings_.hiResVisList);
}

std::unique_ptr<FastMatcher> SceneHost::geometryIndex() {
  int n = Base<Geometry>::instances.size();
  for (Array<Geometry*>* group : Base<Geometry>::groups) n += group->size();
  auto index = std::make_unique<FastMatcher>(n > 0 ? n : 1);
  auto add = [&](Geometry* g) {
    if (g->getName()) index->add(g->getName(), g);
  };
  for (Geometry* g : Base<Geometry>::instances) add(g);
  for (Array<Geometry*>* group : Base<Geometry>::groups)
    for (Geometry* g : *group) add(g);
  index->sort();
  return index;
}

}  // namespace sceneview
