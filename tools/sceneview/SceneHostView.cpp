// The scene host's view: the steps of one view of the viewer, in its order.
#include <deque>

#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/scene/Backdrop.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/DistanceSwitch.h"
#include "lib/scene/DynamicGeometry.h"
#include "lib/scene/LensGlare.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "tools/sceneview/SceneHost.h"

namespace sceneview {

namespace {

// The drawing lists and the transparent lists of every layer, drawn and
// emptied; in the world's pass the ribbons with layer 2.
void flushLists(Lumo::RenderState& rs, bool ribbons = false) {
  DrawList::buildLayers();
  for (int layer = 0; layer < kDrawLayers; ++layer) {
    DrawList::drawLayer(rs, layer);
    if (layer < rs.transparentListCount) {
      rs.transparentLists[layer]->draw(rs);
      rs.transparentLists[layer]->reset();
    }
    if (ribbons && layer == 2) Sceno::DynamicGeometry::drawAll(rs);
    Decal::drawAll(rs, layer);
  }
  DrawList::resetAll();
}

}  // namespace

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

void SceneHost::drawView(Lumo::RenderState& rs, Camera& camera, bool topView, int) {
  Sceno::Billboard::setupView(rs);
  if (!rs.skipWorld) {
    // Behind everything the world draws later.
    const int c = rs.currentContext;
    const int32_t depthTest = rs.depthTest[c], depthWrite = rs.depthWrite[c], fog = rs.fogEnabled;
    const float far = camera.getFarClipping();
    rs.setDepthTest(0);
    rs.setDepthWrite(0);
    rs.setFog(0);
    camera.setFarClipping(10000.0f);
    camera.apply(rs);
    Sceno::Backdrop::drawPreDrawList(rs);
    flushLists(rs);
    rs.setFog(fog);
    rs.setDepthTest(depthTest);
    rs.setDepthWrite(depthWrite);
    camera.setFarClipping(far);
    camera.apply(rs);
  }
  Sceno::Movable::updateCellChainsAll(rs);
  Sceno::World* w = Sceno::World::getWorld();
  if (w) w->buildDrawingLists(rs);
  flushLists(rs, true);
  if (w && w->lensGlare && !rs.skipWorld && w->lensGlare->intensity >= Sceno::LensGlare::kMinIntensity)
    drawPostPass(rs, camera);
  if (w && topView) w->drawTopViewOverlay(rs);
}

// Faded by the glare's intensity, without depth or fog: the post-draw
// backdrops, then the flares.
void SceneHost::drawPostPass(Lumo::RenderState& rs, Camera& camera) {
  Sceno::LensGlare& glare = *Sceno::World::getWorld()->lensGlare;
  const int c = rs.currentContext;
  const int32_t depthTest = rs.depthTest[c], depthWrite = rs.depthWrite[c], fog = rs.fogEnabled;
  const int32_t fade = rs.fadeEnabled;
  const uint8_t fadeAlpha = rs.fadeAlpha;
  MatrixStack& model = *rs.transformStack->model;
  model.push(Math::Matrix4::identity);
  model.markChanged();
  rs.setDepthTest(0);
  rs.setDepthWrite(0);
  rs.setFog(0);
  rs.setFade(1);
  const float alpha = 128.0f * glare.intensity;
  rs.setFadeAlpha(static_cast<uint8_t>(alpha < 255.0f ? alpha : 255.0f));
  Sceno::Backdrop::drawPostDrawList(rs);
  flushLists(rs);
  glare.draw(rs, camera.getNearClipping());
  rs.setFadeAlpha(fadeAlpha);
  rs.setFade(fade);
  rs.setFog(fog);
  rs.setDepthWrite(depthWrite);
  rs.setDepthTest(depthTest);
  model.pop();
  model.markChanged();
}

}  // namespace sceneview
