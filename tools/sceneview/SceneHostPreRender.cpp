// The car's dynamic reflection texture, which the viewer's pre-render pair
// of the car fills before the views.
#include <cstdint>
#include <string>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/DynamicReflectLitPainter.h"
#include "lib/Lumo/Texture.h"
#include "lib/scene/Movable.h"
#include "lib/viewer/Viewer.h"
#include "tools/sceneview/SceneHost.h"

namespace sceneview {

namespace {

constexpr int kReflectionSize = 256;
// The car's texture mode for its reflection.
constexpr int32_t kReflectionPriority = 7;

template <class T>
bool contains(const Array<T*>& list, const T* item) {
  for (const T* t : list)
    if (t == item) return true;
  return false;
}

// The painters of the movable's tree that are exactly of the class.
template <class F>
void eachPainterOfClass(Sceno::Movable* m, int classId, F&& f) {
  for (int level = 0; level < Geometry::kLevels; ++level)
    for (int i = 0; i < m->getTriMeshCount(level); ++i)
      if (DrawTriMesh* mesh = m->getTriMesh(level, i); mesh && mesh->getPainter())
        if (mesh->getPainter()->isExactly(classId)) f(mesh->getPainter());
  for (int c = 0; c < m->getChildCount(); ++c)
    if (Sceno::Movable* child = m->getChild(c)) eachPainterOfClass(child, classId, f);
}

}  // namespace

ImageTexture* SceneHost::addDynamicReflection(Sceno::Movable* car, const char* name) {
  const int classId = Base<DynamicReflectLitPainter>::descriptor.classId;
  // Without the class among the loaded ones no painter is of it.
  if (!car || classId < 0) return nullptr;
  ImageTexture* texture = nullptr;
  eachPainterOfClass(car, classId, [&](Painter* painter) {
    if (!texture) {
      // It lives for the run, as the car's does: the GS memory and the
      // contexts' bound textures may name it after the host has gone.
      texture = new ImageTexture();
      texture->format = ImageTexture::RGBA_8888;
      texture->setImage(0, kReflectionSize, kReflectionSize, nullptr, 0);
      texture->memoryPriority = kReflectionPriority;
      texture->setName((std::string(name ? name : "") + "_dynaRef").c_str());
    }
    reflectionSlots_.push_back({static_cast<DynamicReflectLitPainter*>(painter), painter->getTexture(0)});
    painter->setTexture(0, texture, 0);
  });
  if (texture && viewer_) viewer_->addPreRenderMovable(car, texture);
  return texture;
}

void SceneHost::releaseDynamicReflections() {
  for (auto at = reflectionSlots_.rbegin(); at != reflectionSlots_.rend(); ++at)
    if (contains(Base<DynamicReflectLitPainter>::instances, at->painter)) at->painter->setTexture(0, at->previous, 0);
  reflectionSlots_.clear();
}

}  // namespace sceneview
