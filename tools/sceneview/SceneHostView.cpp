// The scene host's visibility set-up: the world's lists, and the index of the
// loaded geometries by name that the viewer's set-up looks names up in.
#include <memory>

#include "game/DRAV.h"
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
  return std::unique_ptr<FastMatcher>(DRAV::makeGeometryMatcher());
}

}  // namespace sceneview
