/*
 * Draws one view by running its passes over shared drawing lists and a shared render state. Each
 * pass that fills the lists also empties them, and the backdrop and glare passes put back the
 * depth, fog and far clipping settings they change, so the next pass starts from known settings.
 * The constructor reads the script keys, replaces those out of range and only then derives the
 * viewport. A view that is inactive or has no camera draws nothing and leaves the render state
 * alone.
 */
#include "lib/viewer/View.h"

#include <cmath>
#include <cstddef>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/FadeQuad.h"
#include "lib/Lumo/FadeTriMesh.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/config/Class.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector4.h"
#include "lib/scene/Backdrop.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/DynamicGeometry.h"
#include "lib/scene/LensGlare.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/sound/Listener.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/StringUtil.h"
#include "lib/viewer/OrbitCamera.h"
#include "lib/viewer/TopCamera.h"
#include "lib/viewer/Viewer.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&View::describe>();

constexpr float kBackdropFar = 10000.0f;
constexpr float kMinGlare = Sceno::LensGlare::kMinIntensity;

InstanceVariable* floatKey(const char* name, std::size_t offset) {
  return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), ValueConverter<float>::instance(),
                              nullValue());
}

// Gives null for a null camera and for one that is not an orbit camera, so callers test only the
// result.
Sound::Listener* listenerOf(Camera* c) {
  auto* orbit = dynamic_cast<OrbitCamera*>(c);
  return orbit ? orbit->getListener() : nullptr;
}

// Every line, collected once for the run.
Array<Line*>& debugLines() {
  // The search repeats for as long as it finds nothing, so lines loaded after the first call are
  // still picked up.
  static Array<Line*> lines;
  if (lines.empty())
    for (Line* l : Base<Line>::findMatchingWithGroups("*")) lines.append(l);
  return lines;
}

// There is no destructor to restore the old matrix: the identity stays on top of the model stack
// after the object goes out of scope.
struct ModelIdentity {
  explicit ModelIdentity(Lumo::RenderState& rs) {
    MatrixStack& model = *rs.transformStack->model;
    model.top() = Math::Matrix4::identity;
    model.markChanged();
    rs.transformStack->modelViewChanged();
  }
};

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* View::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("View");
  cls->add(floatKey("viewportPosX", offsetof(View, viewportPosX)))
      ->add(floatKey("viewportPosY", offsetof(View, viewportPosY)))
      ->add(floatKey("viewportWidth", offsetof(View, viewportWidth)))
      ->add(floatKey("viewportHeight", offsetof(View, viewportHeight)))
      ->add(floatKey("farClippingDistance", offsetof(View, farClippingDistance)));
  return cls;
}
#pragma GCC diagnostic pop

View::View(const char* n) {
  configure(n ? n : "");
  keepReadableKeys();
  updateViewport();
}

// A key the script gave something that is not a fraction (a text reads as
// the language's no-float) would make a viewport of no sensible size: it
// keeps its default, and the log says so.
void View::keepReadableKeys() {
  struct Key {
    const char* name;
    float* value;
    // The initial values repeat the member defaults in the class and have to be changed together
    // with them.
    float initial, low, high;
  } keys[] = {{"viewportPosX", &viewportPosX, 0.0f, 0.0f, 1.0f},
              {"viewportPosY", &viewportPosY, 0.0f, 0.0f, 1.0f},
              {"viewportWidth", &viewportWidth, 1.0f, 0.0f, 1.0f},
              {"viewportHeight", &viewportHeight, 1.0f, 0.0f, 1.0f},
              {"farClippingDistance", &farClippingDistance, 2000.0f, 0.0f, 1.0e9f}};
  for (const Key& k : keys) {
    // Written as a test for being in range, so a NaN fails it and is replaced like any other bad
    // value. A width of 1.5 goes back to 1.
    if (*k.value >= k.low && *k.value <= k.high) continue;
    LOG_MESSAGE(LOG_WARNING, "View '" << getName().c_str() << "': " << k.name << " " << *k.value << " is not from "
                                      << k.low << " to " << k.high << "; it stays " << k.initial);
    *k.value = k.initial;
  }
}

void View::updateViewport() {
  viewport.set(viewportPosX, viewportPosY, viewportWidth, viewportHeight);
  viewport.updatePixels(Lumo::Window::instance());
}

void View::setActive(int on) {
  if (Sound::Listener* l = listenerOf(camera)) l->active = on;
  active = on;
}

void View::setCamera(Camera* c) {
  // Setting the same camera again leaves its listener as it is.
  if (c == camera) return;
  if (Sound::Listener* l = listenerOf(camera)) l->active = 0;
  camera = c;
  // A new camera on an inactive view keeps its listener's state; setActive switches it on later.
  if (Sound::Listener* l = listenerOf(camera); l && active) l->active = 1;
}

const float* View::lineColour(const char* name) {
  static const float yellow[4] = {1, 1, 0, 1}, cyan[4] = {0, 1, 1, 1}, blue[4] = {0, 0, 1, 1},
                     white[4] = {1, 1, 1, 1};
  if (globMatch(name, "RacingLine*")) return yellow;
  if (globMatch(name, "ResetLine*")) return cyan;
  if (globMatch(name, "MapLine*")) return blue;
  return white;
}

void View::render(Lumo::RenderState& rs, Viewer& viewer) {
  if (!active || !camera) return;
  viewport.clearColor[0] = viewer.clearColor.x;
  viewport.clearColor[1] = viewer.clearColor.y;
  viewport.clearColor[2] = viewer.clearColor.z;
  viewport.clearColor[3] = 1.0f;
  // The previous view is put back at the end, so a render called from within another view's
  // drawing leaves that view current.
  View* previous = rs.currentView;
  rs.currentView = this;
  viewport.apply(rs, viewer.clearFrameBuffer, 1, 1);
  setupCamera(rs, viewer);
  Sceno::Billboard::setupView(rs);
  viewer.callPreDrawHook();
  const bool sky = !viewer.topView && !viewer.hideSky;
  if (sky && !rs.skipWorld) drawBackdrop(rs, viewer);
  drawWorld(rs, viewer);
  viewer.callWorldPassHook();
  drawLists(rs, viewer);
  FadeTriMesh::drawAll(rs);
  if (sky) drawLensGlare(rs, viewer);
  viewer.callPostDrawHook();
  rs.currentView = previous;
}

void View::setupCamera(Lumo::RenderState& rs, Viewer& viewer) {
  const float tN = std::tan(viewer.lodKNominalFOV * 0.5f);
  const float tC = std::tan(camera->vfov * 0.5f);
  // The zoom is the ratio of the half-angle tangents. A nominal 60 degrees against a camera of 30
  // gives 0.577 / 0.268, about 2.15, and objects fade out 2.15 times farther away.
  float z = tN / tC;
  // A camera wider than the nominal one keeps zoom 1, so it does not shorten the fade distance; a
  // NaN also ends up as 1.
  if (!(z >= 1.0f)) z = 1.0f;
  rs.setFadeFar(viewer.fadeFar * z);
  rs.zoom = z;
  rs.zoomSquared = z * z;
  rs.inverseZoomSquared = 1.0f / (z * z);
  const float ln2 = std::log(2.0f);
  // This is the multiplier times log2(tC / tN), from the tangents and not from the limited zoom.
  // With the angles above and a multiplier of 16 it is about -17.7, cut to -17. The bias is shared
  // by all textures, so it has to be set again before each view draws.
  Texture::lodKBias = static_cast<int16_t>(
      static_cast<int>(viewer.lodKMultiplier * (std::log(1.0f / tN) / ln2 - std::log(1.0f / tC) / ln2)));
  camera->setFarClipping(farClippingDistance);
  if (viewer.topView)
    viewer.topCamera.apply(rs, *camera);
  else
    camera->apply(rs);
}

void View::drawAllLayers(Lumo::RenderState& rs, Viewer& viewer) {
  DrawList::buildLayers();
  for (int layer = 0; layer < kDrawLayers; ++layer) {
    viewer.solidTime.stamp();
    DrawList::drawLayer(rs, layer);
    viewer.solidTime.add();
    viewer.transparentTime.stamp();
    if (layer < rs.transparentListCount) {
      rs.transparentLists[layer]->draw(rs);
      // Emptied straight after drawing, so the next pass does not draw the same entries again.
      rs.transparentLists[layer]->reset();
    }
    viewer.transparentTime.add();
  }
  DrawList::resetAll();
}

void View::drawBackdrop(Lumo::RenderState& rs, Viewer& viewer) {
  const float far = camera->getFarClipping();
  // Without depth test and depth write the backdrop leaves no depth behind, and world geometry at
  // any distance covers it.
  rs.setDepthTest(0);
  rs.setDepthWrite(0);
  rs.setFog(0);
  camera->setFarClipping(kBackdropFar);
  camera->apply(rs);
  Sceno::Backdrop::drawPreDrawList(rs);
  drawAllLayers(rs, viewer);
  rs.setFog(viewer.enableFog);
  rs.setDepthTest(1);
  rs.setDepthWrite(1);
  camera->setFarClipping(far);
  // The render state takes the restored far distance only when the camera is applied again.
  // Applying the view's own camera is right here because render skips this pass in top view.
  camera->apply(rs);
}

void View::drawWorld(Lumo::RenderState& rs, Viewer& viewer) {
  viewer.muTime.stamp();
  // The movables' cell chains are brought up to date before the world builds its drawing lists
  // from the grid.
  Sceno::Movable::updateCellChainsAll(rs);
  viewer.muTime.stop();
  viewer.worldTime.stamp();
  if (Sceno::World* w = Sceno::World::getWorld()) w->buildDrawingLists(rs);
  viewer.worldTime.add();
}

void View::drawLines(Lumo::RenderState& rs) {
  for (Line* l : debugLines()) {
    const float* c = lineColour(l->getName());
    l->draw(rs, Math::Vector4(c[0], c[1], c[2], c[3]));
  }
}

void View::drawLists(Lumo::RenderState& rs, Viewer& viewer) {
  ModelIdentity identity(rs);
  if (viewer.showLines) drawLines(rs);
  DrawList::buildLayers();
  for (int layer = 0; layer < kDrawLayers; ++layer) {
    // Each layer has two switches, the even one for solid and the odd one for transparent drawing:
    // layer 2 uses 4 and 5.
    if (viewer.layerSwitches[2 * layer]) {
      viewer.solidTime.stamp();
      DrawList::drawLayer(rs, layer);
      viewer.solidTime.add();
    }
    if (viewer.layerSwitches[2 * layer + 1] && layer < rs.transparentListCount) {
      viewer.transparentTime.stamp();
      rs.transparentLists[layer]->draw(rs);
      viewer.transparentTime.add();
    }
    // Dynamic geometry comes after layer 2's solid and transparent lists and before its decals,
    // whatever the layer switches say.
    if (layer == 2) {
      viewer.dynamicGeometryTime.stamp();
      Sceno::DynamicGeometry::drawAll(rs);
      viewer.dynamicGeometryTime.add();
    }
    viewer.decalsTime.stamp();
    Decal::drawAll(rs, layer);
    viewer.decalsTime.add();
    FadeQuad::drawAll(rs, layer);
  }
  // The lists are emptied after the loop and regardless of the switches; otherwise the entries of
  // a switched-off layer would turn up in the lens glare pass, which draws every layer.
  DrawList::resetAll();
  for (int layer = 0; layer < kDrawLayers && layer < rs.transparentListCount; ++layer)
    rs.transparentLists[layer]->reset();
}

void View::drawLensGlare(Lumo::RenderState& rs, Viewer& viewer) {
  if (rs.skipWorld) return;
  Sceno::World* w = Sceno::World::getWorld();
  if (!w || !w->lensGlare || w->lensGlare->intensity < kMinGlare) return;
  Sceno::LensGlare& glare = *w->lensGlare;
  const float far = camera->getFarClipping();
  ModelIdentity identity(rs);
  rs.setDepthTest(0);
  rs.setDepthWrite(0);
  rs.setFog(0);
  rs.setFade(1);
  camera->setFarClipping(kBackdropFar);
  camera->apply(rs);
  // Intensity 1 gives 128, which the GS takes as full alpha, and 0.5 gives 64.
  rs.setFadeAlpha(static_cast<uint8_t>(static_cast<int>(glare.intensity * 128.0f) & 255));
  // Adding to the picture lets the glare only brighten it. The usual blend is set again below,
  // since later drawing relies on it.
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE);
  Sceno::Backdrop::drawPostDrawList(rs);
  drawAllLayers(rs, viewer);
  glare.draw(rs, camera->getNearClipping());
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
  rs.setFog(viewer.enableFog);
  rs.setDepthTest(1);
  rs.setDepthWrite(1);
  rs.setFade(0);
  camera->setFarClipping(far);
  camera->apply(rs);
}
