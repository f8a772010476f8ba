// Movables' shadows and headlights as decals, and the pre-render of the
// scenery around a movable into its reflection texture.
//
// A blob shadow lays the shadow geometry's texture straight down over the
// footprint of the movable's tree box. A projected shadow renders the
// silhouette, seen from the shadow light, into a 256 x 256 render target
// when the decal first draws, and projects it along the light. The shadow
// light and the shadow camera's orientation and aspect are chosen by the
// first projected shadow and kept for the run.
#include <cmath>

#include "lib/Lumo/Camera.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/Lumo/Window.h"
#include "lib/math/Quaternion.h"
#include "lib/scene/Backdrop.h"
#include "lib/scene/Billboard.h"
#include "lib/scene/Headlight.h"
#include "lib/scene/Movable.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"

namespace Sceno {

namespace {

constexpr int kShadowTargetSize = 256;
constexpr uint8_t kScissor1 = 0x40, kScissor2 = 0x41;
// Wider PAL pixels.
constexpr float kPalAspect = 1.1428572f;

// (x, y, z, w) to (0.5x + 0.5w, -0.5y + 0.5w, w, z): clip space to the
// shadow texture, the fourth component the depth.
constexpr Math::Matrix4 kShadowBias{0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 0, 1, 0, 0, 1, 0};

// What projected shadows share for the run.
struct ShadowCamera {
  bool made = false;
  bool lightChosen = false;
  Camera camera;
  Lumo::Viewport viewport;
  Light* light = nullptr;
  // The inverse camera orientation, then the orthographic box of half width 1.
  Math::Matrix4 projection = Math::Matrix4::identity;
};

ShadowCamera& shadowCamera() {
  static ShadowCamera* shared = new ShadowCamera();
  return *shared;
}

struct PreRenderCamera {
  Camera camera;
  Lumo::Viewport viewport;
};

PreRenderCamera& preRenderCamera() {
  static PreRenderCamera* shared = new PreRenderCamera();
  return *shared;
}

// The planar blob matrix (row-vector form, row by row in memory): the tree
// box's footprint under heading a to [0, 1] x [0, 1], then the third and
// fourth components swapped so that q is 1 and the last is the height above
// the movable.
Math::Matrix4 blobMatrix(const Math::Box& b, float a, const Math::Vector3& p) {
  const float dx = b.max.x - b.min.x, dz = b.max.z - b.min.z;
  const float c = std::cos(a), s = std::sin(a);
  Math::Matrix4 m;
  float* r = m.m;
  r[0] = c / dx, r[1] = -s / dz, r[2] = 0.0f, r[3] = 0.0f;
  r[4] = 0.0f, r[5] = 0.0f, r[6] = 0.0f, r[7] = 1.0f;
  r[8] = s / dx, r[9] = c / dz, r[10] = 0.0f, r[11] = 0.0f;
  r[12] = (-s * p.z - c * p.x - b.min.x) / dx;
  r[13] = (s * p.x - c * p.z - b.min.z) / dz;
  r[14] = 1.0f;
  r[15] = -p.y;
  return m;
}

// The heading of the matrix's x axis in the horizontal plane.
float heading(const Math::Matrix4& world) { return std::atan2(world.m[2], world.m[0]); }

int32_t clampTo(int32_t v, int32_t n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }

}  // namespace

// The decal list.

bool Movable::isInDecalList() const {
  for (const Movable* m = decalHead; m; m = m->decalNext)
    if (m == this) return true;
  return false;
}

namespace {

void joinDecalList(Movable* m) {
  if (m->isInDecalList()) return;
  m->decalNext = Movable::decalHead;
  Movable::decalHead = m;
}

}  // namespace

void Movable::setShadowGeometry(Geometry* shadow) {
  if (!shadow) return;
  shadow->setHidden(true);
  DrawTriMesh* first = shadow->getTriMeshCount(0) > 0 ? shadow->getTriMesh(0, 0) : nullptr;
  Texture* texture = first && first->getPainter() ? first->getPainter()->getTexture(0) : nullptr;
  shadowTexture = texture ? texture->getImageTexture() : nullptr;
  if (shadowTexture) joinDecalList(this);
}

void Movable::setProjectShadowGeometry(bool on, const Math::Vector4& colour) {
  shadowColor = colour;
  projectShadow = on ? 1 : 0;
  if (!on) return;
  auto* target = new ImageTexture();
  target->format = ImageTexture::RGBA_8888;
  target->setImage(0, kShadowTargetSize, kShadowTargetSize, nullptr, 0);
  target->setRepeat(false, false);
  target->setName("ProjectShadow");
  shadowTexture = target;
  joinDecalList(this);
}

void Movable::setHeadlight(Headlight* light) {
  headlight = light;
  if (!light) return;
  light->checkFov(getName());
  joinDecalList(this);
}

// The per-view decals.

void Movable::addDecalToReceivers(Decal* decal, const Math::Box& box, uint32_t receiverBit) {
  World* world = World::getWorld();
  if (!decal || !world || !box.isValid() || world->getCellsX() <= 0 || world->getCellsZ() <= 0) return;
  int32_t x0, z0, x1, z1;
  world->getCellCoords(box.min, x0, z0);
  world->getCellCoords(box.max, x1, z1);
  if (x0 == kOffGrid || z0 == kOffGrid || x1 == kOffGrid || z1 == kOffGrid) return;
  // A box reaching off the grid keeps the cells it overlaps on it.
  if (x1 < 0 || z1 < 0 || x0 >= world->getCellsX() || z0 >= world->getCellsZ()) return;
  x0 = clampTo(x0, world->getCellsX()), x1 = clampTo(x1, world->getCellsX());
  z0 = clampTo(z0, world->getCellsZ()), z1 = clampTo(z1, world->getCellsZ());
  const uint32_t stamp = Decal::frameStamp();
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t z = z0; z <= z1; ++z) {
      GridCell* cell = world->getCellAt(x, z);
      if (!cell) continue;
      const PointersArray<Static>& statics = cell->getStaticGeometryList();
      for (int i = statics.size() - 1; i >= 0; --i) {
        StaticGeo* g = statics[i] ? statics[i]->asStaticGeo() : nullptr;
        if (!g || !(g->getFlags() & receiverBit) || g->getTriMeshCount(0) == 0) continue;
        const Math::Box& b = g->bbox;
        if (!(box.min.x <= b.max.x && b.min.x <= box.max.x && box.min.y <= b.max.y && b.min.y <= box.max.y &&
              box.min.z <= b.max.z && b.min.z <= box.max.z))
          continue;
        for (int j = g->getTriMeshCount(0) - 1; j >= 0; --j) {
          DrawTriMesh* mesh = g->getTriMesh(0, j);
          if (!mesh) continue;
          // A static listed by two cells takes the decal once.
          if (mesh->decalFrame == stamp && mesh->decals && mesh->decals->decal == decal) continue;
          mesh->addDecal(decal);
        }
      }
    }
}

void Movable::updateDecals(Lumo::RenderState& rs) {
  drawnThisFrame = drawAlways;
  if (!noShadow && shadowsEnabled && (projectShadow || shadowTexture)) {
    if (!projectShadow) {
      const Math::Box& b = computeTreeBBox();
      // A flat or empty footprint has no rectangle to map.
      if (b.isValid() && b.max.x - b.min.x > 0.0f && b.max.z - b.min.z > 0.0f) {
        Decal* decal = Decal::create(blobMatrix(b, heading(worldMatrix), worldPosition), shadowTexture, nullptr, 1, 0);
        Math::Box receivers = *getBBox();
        receivers.min.y -= 10.0f;
        addDecalToReceivers(decal, receivers, Geometry::kShadowDecals);
      }
    } else {
      LightGroup* group = rs.overrideLightGroup ? rs.overrideLightGroup : rs.defaultLightGroup;
      Light* light = group ? group->getFirstActiveLight() : nullptr;
      if (light) {
        Math::Box receivers = *getBBox();
        if (receivers.isValid()) {
          const Math::Vector3 shift = light->getDirection(receivers.getCentre()) * -5.0f;
          receivers.add(Math::Box(receivers.min + shift, receivers.max + shift));
        }
        Decal* decal = Decal::create(Math::Matrix4::identity, shadowTexture, this, 1, 0);
        addDecalToReceivers(decal, receivers, Geometry::kShadowDecals);
      }
    }
  }
  if (headlightsEnabled && headlight) headlight->update(*this, rs);
}

// The projected shadow.

void Movable::resetShadowCamera() {
  ShadowCamera& s = shadowCamera();
  s.lightChosen = false;
  s.light = nullptr;
}

void Movable::renderShadow(Lumo::RenderState& rs, Texture*, Decal* decal) {
  ImageTexture* target = shadowTexture ? shadowTexture->getImageTexture() : nullptr;
  if (!target || !decal) return;
  Lumo::Viewport* previousViewport = rs.viewport;
  Camera* previousCamera = rs.camera;
  target->beginRenderTarget(rs);

  ShadowCamera& s = shadowCamera();
  if (!s.made) {
    s.viewport.set(0.0f, 0.0f, 1.0f, 1.0f);
    // Transparent round the silhouette, and in the border that clamped
    // coordinates read: only the silhouette darkens the receivers.
    for (float& c : s.viewport.clearColor) c = 0.0f;
    s.made = true;
  }
  if (!s.lightChosen) {
    LightGroup* group = rs.defaultLightGroup;
    s.light = group ? group->getFirstActiveLight() : nullptr;
    s.lightChosen = true;
    const Math::Vector3 d = s.light ? s.light->getDirection(getBBox()->getCentre()) : Math::Vector3(0, 1, 0);
    s.camera.setProjectionMode(1);
    Math::Quaternion q;
    q.setRotationBetween(Math::Vector3(0, 0, -1), d);
    s.camera.setOrientation(q);
    float aspect = 1.0f;
    if (previousViewport && previousViewport->pixelWidth > 0 && previousViewport->pixelHeight > 0)
      aspect = float(previousViewport->pixelWidth) / float(previousViewport->pixelHeight);
    if (frameGlobals.palMode) aspect *= kPalAspect;
    s.camera.setAspectRatio(aspect);
    Math::Quaternion inverse = q;
    inverse.invert();
    Math::Matrix4 r, ortho;
    Math::Quaternion::toMatrix4(inverse, r);
    ortho.setOrtho(-1.0f, 1.0f, -1.0f / aspect, 1.0f / aspect, 1.0f, 1000.0f);
    s.projection.setProduct(ortho, r);
  }
  const float aspect = s.camera.getAspectRatio();

  rs.setBlending(0);
  s.viewport.apply(rs, 1, 1, 0);
  const int w = target->getWidth(0), h = target->getHeight(0);
  const uint64_t inside = uint64_t(1) | uint64_t(w - 2) << 16 | uint64_t(1) << 32 | uint64_t(h - 2) << 48;
  rs.appendRegisters({{kScissor1, inside}, {kScissor2, inside}});

  // Frame the world box: from twice its diagonal behind, centred, sized.
  const Math::Box& box = *getBBox();
  const Math::Vector3 v = s.camera.getDirection();
  const Math::Vector3 p = box.getCentre() - v * (2.0f * (box.max - box.min).length());
  Math::Matrix4 toCamera, m;
  toCamera.setTranslation(Math::Vector3(-p.x, -p.y, -p.z));
  m.setProduct(s.projection, toCamera);
  Math::Box framed = box;
  framed.transform(m);
  const Math::Vector3 centre = framed.getCentre();
  s.camera.setPosition(p + s.camera.getRight() * centre.x + s.camera.getUp() * (centre.y / aspect));
  const float size = std::fmax(framed.max.x - framed.min.x, framed.max.y - framed.min.y);
  s.camera.setFov(Math::Angle(2.0f * std::atan(size * 0.5f)));
  TransformStack& ts = *rs.transformStack;
  TransformStack::setOrtho(*ts.projection, -size * 0.5f, size * 0.5f, -size / (2.0f * aspect), size / (2.0f * aspect),
                           s.camera.getNearClipping(), s.camera.getFarClipping());
  ts.projectionChanged();
  ts.view->load(s.camera.viewMatrix());
  rs.setCamera(&s.camera);
  decal->matrix.setProduct(kShadowBias, ts.getViewProjection());

  const int c = rs.currentContext < 0 ? 0 : rs.currentContext;
  const int32_t depthTest = rs.depthTest[c];
  const int32_t texturing = Texture::texturingEnabled;
  rs.setDepthWrite(0);
  rs.setDepthTest(0);
  rs.setDepthFunc(Lumo::DEPTH_ALWAYS);
  Texture::texturingEnabled = 0;
  rs.setBlending(0);
  rs.setTexturing(0);
  drawSecondary(rs, 4, &shadowColor.x);

  Texture::texturingEnabled = texturing;
  rs.setDepthTest(depthTest);
  rs.setDepthFunc(Lumo::DEPTH_GEQUAL);
  rs.setDepthWrite(1);
  target->endRenderTarget(rs);
  rs.setAlphaTest(Lumo::ALPHA_GREATER, 0.0f);
  if (previousViewport) previousViewport->apply(rs, 0, 0, 1);
  if (previousCamera) previousCamera->apply(rs);
}

// The pre-render.

void Movable::preRender(Lumo::RenderState& rs, ImageTexture* target) {
  if (!target) return;
  target->beginRenderTarget(rs);
  PreRenderCamera& pr = preRenderCamera();
  Camera& camera = pr.camera;
  camera.setFov(Math::Angle(2.96706f));
  Math::Quaternion turn, down, o;
  turn.setRotationY(Math::Angle(1.5707964f - heading(worldMatrix)));
  down.setRotationX(Math::Angle(1.5707964f));
  Math::Quaternion::multiply(o, turn, down);
  camera.setOrientation(o);
  camera.setPosition(getBBox()->getCentre() + Math::Vector3(0.0f, 1.0f, 0.0f));

  pr.viewport.apply(rs, 1, 1, 0);
  const int c = rs.currentContext < 0 ? 0 : rs.currentContext;
  const int32_t depthTest = rs.depthTest[c], depthWrite = rs.depthWrite[c], fog = rs.fogEnabled;
  rs.setDepthTest(0);
  rs.setDepthWrite(0);
  rs.setFog(0);
  camera.setFarClipping(10000.0f);
  camera.apply(rs);
  Backdrop::drawPreDrawList(rs);
  DrawList::buildLayers();
  DrawList::drawLayer(rs, 2);
  if (rs.transparentListCount > 2) {
    rs.transparentLists[2]->draw(rs);
    rs.transparentLists[2]->reset();
  }
  DrawList::resetAll();

  rs.setFog(fog);
  rs.setDepthTest(depthTest);
  rs.setDepthWrite(depthWrite);
  movableDrawingSuppressed = true;
  const int32_t billboardsHidden = Billboard::billboardsHidden;
  Billboard::billboardsHidden = 1;
  camera.setFarClipping(500.0f);
  camera.setNearClipping(0.1f);
  camera.apply(rs);
  Billboard::setupView(rs);

  if (World* world = World::getWorld(); world && world->getCellsX() > 0 && world->getCellsZ() > 0) {
    Math::Box area = *getBBox();
    if (area.isValid()) {
      area.min.x -= 100.0f, area.min.z -= 100.0f;
      area.max.x += 100.0f, area.max.z += 100.0f;
      int32_t x0, z0, x1, z1;
      world->getCellCoords(area.min, x0, z0);
      world->getCellCoords(area.max, x1, z1);
      if (x0 != kOffGrid && z0 != kOffGrid && x1 != kOffGrid && z1 != kOffGrid) {
        x0 = clampTo(x0, world->getCellsX()), x1 = clampTo(x1, world->getCellsX());
        z0 = clampTo(z0, world->getCellsZ()), z1 = clampTo(z1, world->getCellsZ());
        for (int32_t x = x0; x <= x1; ++x)
          for (int32_t z = z0; z <= z1; ++z)
            if (GridCell* cell = world->getCellAt(x, z)) cell->buildDrawingLists(rs, false);
      }
    }
  }
  DrawList::buildLayers();
  for (int layer = 0; layer < kDrawLayers; ++layer) {
    DrawList::drawLayer(rs, layer);
    if (layer < rs.transparentListCount) rs.transparentLists[layer]->draw(rs);
  }
  for (int layer = 0; layer < kDrawLayers && layer < rs.transparentListCount; ++layer)
    rs.transparentLists[layer]->reset();
  DrawList::resetAll();

  target->endRenderTarget(rs);
  pr.viewport.apply(rs, 1, 1, 0);
  movableDrawingSuppressed = false;
  Billboard::billboardsHidden = billboardsHidden;
}

}  // namespace Sceno
