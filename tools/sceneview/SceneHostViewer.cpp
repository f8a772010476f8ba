// The viewer's set-up in the scene host: Viewer::init over the host's world,
// then the menu and its text areas.
#include <cstring>

#include "lib/scene/World.h"
#include "lib/viewer/Viewer.h"
#include "tools/sceneview/SceneHost.h"

namespace sceneview {

namespace {

char* copyText(const std::string& text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

void SceneHost::attachViewer(Viewer& viewer, FastMatcher* geometries, bool pauseMenu,
                             bool (*scriptSets)(const char* key)) {
  setViewer(&viewer);
  auto hostKeeps = [&](const char* key) { return !scriptSets || !scriptSets(key); };
  if (hostKeeps("visibilityListsPath") && hostKeeps("buildVisibilityLists")) {
    // No path: empty lists, as the host makes them.
    if (settings_.visibilityListsPath.empty())
      viewer.buildVisibilityLists = 1;
    else
      viewer.visibilityListsPath = copyText(settings_.visibilityListsPath);
  }
  if (hostKeeps("hiResVisList")) viewer.hiResVisList = settings_.hiResVisList ? 1 : 0;
  if (Sceno::World* w = Sceno::World::getWorld()) {
    if (hostKeeps("maxDrawPolys")) viewer.maxDrawPolys = w->maxDrawPolys;
    if (hostKeeps("farClippingDistance")) viewer.farClippingDistance = w->viewDistance;
  }
  if (viewer.renderState) lightTheEnvironment(*viewer.renderState);
  viewer.init(geometries, 0, 0, 0);
  viewer.initMenu(1, pauseMenu ? 0 : 1);
  viewer.debugMenu = pauseMenu ? 0 : 1;
}

}  // namespace sceneview
