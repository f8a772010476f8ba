#include "tools/sceneview/SceneDraw.h"

#include <memory>

#include "lib/Lumo/Decal.h"
#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/DynamicReflectLitPainter.h"
#include "lib/Lumo/FadeQuad.h"
#include "lib/Lumo/FadeTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/LitSimplePainter.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/ReflectPainter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/scene/GridCell.h"
#include "lib/scene/Static.h"
#include "lib/scene/World.h"

namespace sceneview {

namespace {

// The default light group of the loaded scene, made anew by each start.
std::unique_ptr<LightGroup> standingLights;

void drawPlaced(Lumo::RenderState& rs, Geometry* geometry, const Math::Matrix4& matrix) {
  MatrixStack& model = *rs.transformStack->model;
  model.push(matrix);
  model.markChanged();
  geometry->draw(rs);
  model.pop();
  model.markChanged();
}

// Every cell's statics in the cell's frame, until the view pass chooses the
// cells: a static listed by several cells draws once a pass by its own stamp.
void drawWorldStatics(Lumo::RenderState& rs) {
  Sceno::World* world = Sceno::World::getWorld();
  if (!world) return;
  MatrixStack& model = *rs.transformStack->model;
  for (Sceno::GridCell* cell : world->getGridCells()) {
    if (!cell) continue;
    model.push(cell->getToFloatMat());
    model.markChanged();
    for (Sceno::Static* s : cell->getStaticGeometryList())
      if (s) s->buildDrawingLists(rs);
    model.pop();
    model.markChanged();
  }
}

// The pass's decals, each attached to its meshes.
void makeDecals(const std::vector<DecalPlacement>& decals) {
  for (const DecalPlacement& d : decals) {
    Texture* texture = findTexture(d.texture);
    if (!texture) continue;
    Decal* decal = Decal::create(groundProjector(d.x, d.z, d.size), texture, nullptr, d.pass, d.twoPass ? 1 : 0);
    const Array<DrawTriMesh*>& found = Base<DrawTriMesh>::findMatchingWithGroups(d.meshes.c_str());
    std::vector<DrawTriMesh*> meshes(found.begin(), found.end());
    for (DrawTriMesh* m : meshes) m->addDecal(decal);
  }
}

}  // namespace

Texture* findTexture(const std::string& name) {
  const Array<Texture*>& found = Base<Texture>::findMatchingWithGroups(name.c_str());
  for (Texture* t : found)
    if (name == t->getName()) return t;
  return nullptr;
}

Math::Matrix4 groundProjector(float x, float z, float size) {
  Math::Matrix4 m = Math::Matrix4::identity;
  for (float& f : m.m) f = 0.0f;
  m.m[0] = 1.0f / size;  // x to s
  m.m[9] = 1.0f / size;  // z to t
  m.m[12] = 0.5f - x / size;
  m.m[13] = 0.5f - z / size;
  m.m[14] = 1.0f;  // q
  m.m[15] = 1.0f;
  return m;
}

Placement placed(const std::string& geometry, float x, float y, float z, float scale) {
  Placement p;
  p.geometry = geometry;
  p.matrix.m[0] = p.matrix.m[5] = p.matrix.m[10] = scale;
  p.matrix.m[12] = x;
  p.matrix.m[13] = y;
  p.matrix.m[14] = z;
  return p;
}

Placement defaultPlacement() { return placed("", 0.0f, 0.0f, 0.0f, 0.001f); }

Placement worldPlacement() {
  Placement p;
  p.worldStatics = true;
  return p;
}

void startScene(Lumo::RenderState& rs) {
  // A viewer run in a process that ran one before starts with no keys.
  SolidItemKey::resetAll();
  SolidItemKey::finalizeInit();
  Painter::initAllMultitexture();
  Texture::resetTextureMemory(rs);
  // Nor with the lit painters' caches of that run: they key on render passes
  // and model records that this run may number alike.
  LitSimplePainter::litData = LitPainterData();
  ReflectLitPainter::litData = LitPainterData();
  ReflectLitPainter::sent = ReflectLitPainter::Sent();
  DynamicReflectLitPainter::litData = LitPainterData();
  ReflectPainter::cache = ReflectPainter::MatrixCache();
  Light::viewToWorldStamp = -1;
  standingLights = std::make_unique<LightGroup>();
  for (DirectionalLight* light : Base<DirectionalLight>::instances) {
    if (standingLights->getNumLights() == LightGroup::kLights) break;
    standingLights->addLight(light);
  }
  rs.defaultLightGroup = standingLights.get();
  // A render state never releases its transparent lists, so the first run's
  // lists serve every later run of the process.
  static TransparentDrawList** lists = nullptr;
  static int32_t listCount = 0;
  if (rs.transparentListCount == 0) {
    if (!lists) {
      Array<int> capacities;
      for (int n : {10000, 10000, 20000, 10000, 10000}) capacities.append(n);
      rs.createTransparentDrawLists(capacities);
      capacities.release();
      lists = rs.transparentLists;
      listCount = rs.transparentListCount;
    }
    rs.transparentLists = lists;
    rs.transparentListCount = listCount;
    for (int32_t i = 0; i < listCount; ++i) lists[i]->reset();
  }
}

void queueScene(Lumo::RenderState& rs, const std::vector<Placement>& placements,
                const std::vector<DecalPlacement>& decals) {
  makeDecals(decals);
  for (DirectionalLight* light : Base<DirectionalLight>::instances) light->draw(rs);
  for (const Placement& p : placements) {
    if (p.worldStatics) {
      drawWorldStatics(rs);
      continue;
    }
    const Array<Geometry*>& found = Base<Geometry>::findMatchingWithGroups(p.geometry.empty() ? "*" : p.geometry.c_str());
    std::vector<Geometry*> matched(found.begin(), found.end());
    for (Geometry* g : matched) drawPlaced(rs, g, p.matrix);
  }
}

void drawScene(Lumo::RenderState& rs, const std::vector<Placement>& placements,
               const std::vector<DecalPlacement>& decals) {
  Decal::beginPass();
  FadeTriMesh::resetAll();
  // Each view is a drawing pass of its own: the half vectors and the lit
  // caches keyed on the pass follow its camera.
  frameGlobals.passCounter = static_cast<int32_t>(static_cast<uint32_t>(frameGlobals.passCounter) + 1);
  queueScene(rs, placements, decals);
  DrawList::buildLayers();
  for (int layer = 0; layer < kDrawLayers; ++layer) {
    DrawList::drawLayer(rs, layer);
    if (layer < rs.transparentListCount) rs.transparentLists[layer]->draw(rs);
    Decal::drawAll(rs, layer);
    FadeQuad::drawAll(rs, layer);
  }
  FadeTriMesh::drawAll(rs);
  for (int layer = 0; layer < rs.transparentListCount; ++layer) rs.transparentLists[layer]->reset();
  DrawList::resetAll();
}

}  // namespace sceneview
