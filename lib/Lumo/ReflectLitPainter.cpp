/*
 * Sends VU1 the lighting state that differs from the previous draw of this class, then runs
 * microprograms over the mesh's batches. draw() works out the distances and what is stale,
 * uploads, has drawReflectionPairs() lay down the reflections, and draws the lit base pass over
 * them last. `litData` and `sent` are shared by all painters of the class, so a second painter can
 * reuse what the first one sent; rs.lastPainter tells whether another class has drawn since. The
 * flat-colour draw and the deform reset walk the same groups, sized by groupStep().
 */
#include "lib/Lumo/ReflectLitPainter.h"

#include <typeinfo>

#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/Movable.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Vu1Program.h"

LitPainterData ReflectLitPainter::litData;
ReflectLitPainter::Sent ReflectLitPainter::sent;

void ReflectLitPainter::initMultitexture() { Multitexture::buildPasses(textures, passes, false); }

void ReflectLitPainter::draw(DrawTriMesh* mesh, const Array<int>&, Lumo::RenderState& rs) {
  // Leaves before rs.lastPainter is touched, so a hidden painter does not pass for the one that
  // last filled VU1.
  if (hidden) return;
  // 1. Another painter (or none) since the last draw of this class: VU1
  // holds something else at 10 to 43.
  const bool otherPainter =
      !rs.lastPainter || typeid(*rs.lastPainter) != typeid(ReflectLitPainter);
  // The three flags only ever go from false to true below; each further check can add a reason to
  // send a block, not remove one.
  bool lights = otherPainter, matrices = otherPainter, points = otherPainter;
  rs.lastPainter = this;
  PainterStats::counters.litItems += 1;
  PainterStats::counters.litTris += mesh->numTriangles;

  Geometry* owner = mesh->owner;
  const bool faded = owner && owner->isFaded();
  Texture* base = Multitexture::textureAt(textures, 0);
  if (ImageTexture* image = base ? base->getImageTexture() : nullptr) {
    if (faded) {
      Multitexture::setFunction(image, ImageTexture::TEXTURE_MODULATE, 0);
      image->forceRebuild = 1;
    } else {
      Multitexture::setFunction(image, ImageTexture::TEXTURE_HIGHLIGHT2, 1);
    }
    image->setTransparencyState(rs, false);
  }

  // Without an owner the distance is 0, which counts as near. The limits grow with the zoom: at
  // zoomSquared 4 the environment limit is 400 * 4 = 1600 and the building limit 400.
  const float d = owner ? owner->getLodDistance() : 0.0f;
  const float z2 = rs.zoomSquared;
  const bool reflectOn =
      d < kReflectionDistanceSquared * z2 && (reflectionTexture || buildingReflectionTexture) && !faded;
  const bool reflectionsDrawn = reflectOn && !reflectionPassHidden;
  const bool buildingOn =
      d < kBuildingDistanceSquared * z2 && buildingReflectionTexture && !faded && !buildingReflectionPassHidden;

  if (litData.updateModel(rs)) lights = matrices = true;
  const int32_t power = Material::useGlobalShininess ? Material::globalShininess : shininessPower;

  static const Material noMaterial;
  const Material& m = material ? *material : noMaterial;
  // `any` is needed because the initial materialId of 0 says nothing about what was sent. Both
  // kinds of light are set up with the material, so a new one makes both stale.
  if (!sent.any || m.uniqueID != sent.materialId) {
    sent.any = true;
    sent.materialId = m.uniqueID;
    lights = points = true;
  }
  LightGroup* own = owner ? owner->getLightGroup(rs) : nullptr;
  LightGroup* group = LitPainterData::chooseGroup(own, rs);
  // The weight comes from the owner's own group, even when chooseGroup() picks another; without
  // one it is 0.
  const float w = own ? own->getWeight() : 0.0f;
  if (group != sent.group) {
    sent.group = group;
    lights = true;
  }
  if (lights) litData.setLights(group, m, rs);
  Sceno::FamilyData* family = owner ? owner->getFamilyData() : nullptr;
  if (family != sent.family) {
    sent.family = family;
    points = true;
  }
  // Counted on every draw: the header carries it.
  const int n = litData.setPointLights(family ? &family->pointLights : nullptr, m);

  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  const int count = batches.size();
  if (count == 0) return;
  // Takes reflectOn rather than reflectionsDrawn, so the debug switch drops the reflection pass
  // without changing the base pass's program.
  const int entry = LitPainterData::programEntry(reflectOn, n, faded);

  // Weight 0 gives 128, 0.5 gives 96 and 1 gives 64; above 2 the sum turns negative and is held at
  // 0 below. A faded draw uses the owner's fade alpha instead, and `faded` implies that there is
  // an owner.
  int alpha = int((1.0f - w) * 64.0f) + 64;
  litData.setHeader(power, faded ? owner->getFadeAlpha() : (alpha > 0 ? alpha : 0));
  litData.uploadHeader(rs);
  if (lights) litData.uploadLighting(rs);
  if (matrices) {
    litData.setMatrices(rs);
    litData.uploadMatrices(rs);
  }
  if (n > 0 && points) litData.uploadPointLights(rs);
  // Both reflection programs read it: sent whenever a reflection pass runs.
  if (reflectionsDrawn || buildingOn) rs.appendVu1(kVu1ReflectionParams, reflectionParams, 1);

  Psx2::Packet& packet = *rs.currentPacket;
  const int step = groupStep();
  // Must come before the base pass, which blends with what is already in the frame: a base alpha
  // of a quarter keeps a quarter of the reflection and three quarters of the base colour.
  if (reflectionsDrawn) drawReflectionPairs(rs, batches, step, reflectionTexture, buildingReflectionTexture, buildingOn);

  // The base pass: not faded, its texture's alpha decides how much of the
  // reflection underneath stays.
  if (faded)
    rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
  else
    rs.setBlendFunc(Lumo::BLEND_ONE_MINUS_SRC_ALPHA, Lumo::BLEND_SRC_ALPHA);
  setBasePassState(rs, base, faded, reflectionsDrawn);
  for (int s = 0; s < count && !solidPassHidden; s += step) callBatch(packet, batches[s], entry);
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
}

// Blending is settled after the bind, so the choice made here is the one that holds for the pass.
// An unfaded pass without a texture is drawn opaque even when keepBlending is set.
void ReflectLitPainter::setBasePassState(Lumo::RenderState& rs, Texture* base, bool faded, bool keepBlending) {
  rs.textureContextMode = 2;
  if (faded) {
    if (base)
      base->bind(rs);
    else
      rs.setTexturing(0);
    rs.setBlending(1);
    rs.setAlphaTestEnable(0);
  } else if (base) {
    base->bind(rs);
    rs.setAlphaTestEnable(0);
    if (!keepBlending) rs.setBlending(0);
  } else {
    rs.setTexturing(0);
    rs.setBlending(0);
    rs.setAlphaTestEnable(0);
  }
}

void ReflectLitPainter::drawReflectionPairs(Lumo::RenderState& rs, const DrawTriMesh::DrawDataList& batches, int step,
                                            Texture* environment, Texture* buildings, bool buildingOn) {
  Psx2::Packet& packet = *rs.currentPacket;
  const int count = batches.size();
  if (buildingOn) {
    rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
    rs.textureContextMode = 2;
    buildings->bind(rs);
  }
  if (environment) {
    rs.textureContextMode = 3;
    environment->bind(rs);
  }
  // With step 2 and 6 batches, the first round draws environment batches 0 and 2, then building
  // batches 1 and 3. The second finds s2 = 6, so batches 4 and 5 are each followed by the end
  // program in place of a partner.
  for (int s = 0; s < count;) {
    const int s2 = s + step;
    const bool last = s2 >= count;
    if (environment) {
      rs.setContext(1);
      environment->rebind(rs);
      callBatch(packet, batches[s], Lumo::Vu1::kReflectAux2);
      if (last)
        callProgram(packet, Lumo::Vu1::kEnd);
      else
        callBatch(packet, batches[s2], Lumo::Vu1::kReflectAux2);
    }
    // The bounds checks cover a last group cut short, which may have a batch 0 but no batch 1.
    if (buildingOn && s + 1 < count) {
      rs.setContext(0);
      buildings->rebind(rs);
      callBatch(packet, batches[s + 1], Lumo::Vu1::kAuxCoords);
      if (last || s2 + 1 >= count)
        callProgram(packet, Lumo::Vu1::kEnd);
      else
        callBatch(packet, batches[s2 + 1], Lumo::Vu1::kAuxCoords);
    }
    s = s2 + step;
  }
}

void ReflectLitPainter::drawSolidColor(DrawTriMesh* mesh, const float colour[4], Lumo::RenderState& rs) {
  // Colour scales to 255 but alpha to 128, which is full opacity on the GS. The casts truncate:
  // 0.5 becomes 127 for a colour and 64 for alpha. Nothing is clamped, so the inputs should lie in
  // 0 to 1.
  const int32_t flat[4] = {int32_t(colour[0] * 255.0f), int32_t(colour[1] * 255.0f), int32_t(colour[2] * 255.0f),
                           int32_t(colour[3] * 128.0f)};
  rs.appendVu1(Lumo::Vu1::kFlatColor, flat, 1);
  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  const int step = groupStep();
  for (int s = 1; s < batches.size(); s += step) callBatch(*rs.currentPacket, batches[s], Lumo::Vu1::kFlatColorEntry);
}

void ReflectLitPainter::resetDeform(DrawTriMesh* mesh) {
  // Meshes that do not deform fail the cast and are left alone.
  if (auto* deforming = dynamic_cast<DeformTriMesh*>(mesh)) deforming->resetDeform(groupStep(), 0, -1, -1);
}

Painter* ReflectLitPainter::clone() {
  auto* c = Multitexture::copyOf(*this);
  // Only the pointers are copied, so the clone shows the same reflection textures until its own
  // are set.
  c->reflectionTexture = reflectionTexture;
  c->buildingReflectionTexture = buildingReflectionTexture;
  for (int i = 0; i < 4; ++i) c->reflectionParams[i] = reflectionParams[i];
  return c;
}
