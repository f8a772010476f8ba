/*
 * Looks a texture up once by its exact name and gives that same pointer to the raw meshes loaded
 * at that moment; an unknown name leaves every mesh as it was.
 */
#include "tools/sceneview/RawReflections.h"

#include "console/ee/Console.h"
#include "lib/Lumo/RawTriMesh.h"
#include "tools/sceneview/SceneDraw.h"

namespace sceneview {

bool setRawReflections(const std::string& name) {
  Texture* texture = findTexture(name);
  if (!texture) {
    ee::consoleErrPrintf("sceneview: --reflection: no texture '%s' in the loaded files\n", name.c_str());
    return false;
  }
  for (RawTriMesh* mesh : Base<RawTriMesh>::instances) mesh->setReflectionTexture(texture);
  return true;
}

}  // namespace sceneview
