/*
 * Draws a mesh on VU1 as a base pass, with optional reflection passes before it and further
 * texture passes after it. draw first settles from distance, fading and the pass switches what
 * will run, then compares the material, light group and family with those of the last draw to
 * decide which lighting data to upload again. The mesh's batches are interleaved: each group takes
 * groupStep() entries, and pass j of group g is at g * step + j. drawSolidColor uses the entry
 * behind a group's passes.
 */
#include "lib/Lumo/RawPainter.h"

#include <cmath>
#include <typeinfo>

#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/scene/Movable.h"
#include "lib/util/ErrorStream.h"

// Both are static because they describe the last draw of the class, and the next one may come from
// another painter object.
LitPainterData RawPainter::litData;
ReflectLitPainter::Sent RawPainter::sent;

namespace {

// Multiplying the lights by it gives the fixed scaling: colours times 127,
// specular times 127 in all four, nothing of the material added.
Material fixedScaling() {
  Material m;
  const float k = RawPainter::kScale;
  m.diffuseColor = Math::Vector4(k, k, k, 0.0f);
  m.specularColor = Math::Vector4(k, k, k, k);
  m.ambientColor = Math::Vector4(k, k, k, 0.0f);
  m.emissiveColor = Math::Vector4();
  return m;
}

// Stands in for a missing material: white, the id of none.
const Material& neutralMaterial() {
  static const Material m = [] {
    Material n;
    n.diffuseColor = Math::Vector4(1.0f, 1.0f, 1.0f, 1.0f);
    return n;
  }();
  return m;
}

}  // namespace

void RawPainter::init() {
  if (!material)
    LOG_MESSAGE(LOG_WARNING, "RawPainter '" << getName() << "' has no material; it draws with a neutral one");
}

void RawPainter::draw(DrawTriMesh* mesh, const Array<int>&, Lumo::RenderState& rs) {
  // Another painter (or none) since the last draw of this class: VU1 holds
  // something else at 10 to 43.
  const bool otherPainter = !rs.lastPainter || typeid(*rs.lastPainter) != typeid(RawPainter);
  // After another painter everything is due again. The tests below only ever turn these flags on,
  // so a reason found early is not lost to a later match.
  bool lights = otherPainter, matrices = otherPainter, points = otherPainter;
  rs.lastPainter = this;
  PainterStats::counters.litItems += 1;
  PainterStats::counters.litTris += mesh->numTriangles;

  Geometry* owner = mesh->owner;
  const bool faded = owner && owner->isFaded();
  const float d = owner ? owner->getLodDistance() : 0.0f;
  const float z2 = rs.zoomSquared;
  // Both sides are squared, which saves a root: a zoomSquared of 4 doubles the reach. A mesh
  // without an owner has distance 0 and so counts as near.
  const bool near = d < ReflectLitPainter::kReflectionDistanceSquared * z2;
  const bool reflectOn = near && (reflectionTexture || buildingReflectionTexture) && !faded;
  const bool specularOn = near && !specularPassHidden && !faded && multiPassEnabled != 0;
  const bool buildingOn =
      d < ReflectLitPainter::kBuildingDistanceSquared * z2 && buildingReflectionTexture && !faded;

  // The base texture's function; its registers go out again on the bind.
  rs.textureContextMode = 2;
  const bool plainBase = !reflectionTexture && multiPassEnabled != 0;
  Texture* base = Multitexture::textureAt(textures, 0);
  if (base) {
    if (rs.currentContext >= 0 && rs.currentContext < 2) rs.boundTexture[rs.currentContext] = nullptr;
    ImageTexture* image = base->getImageTexture();
    // A plain base modulates with the image's own tcc, and an unfaded base that may lie over a
    // reflection uses HIGHLIGHT2 with alpha. A faded base modulates; with a reflection texture it
    // gets tcc 0, since the texture's alpha is then a reflection mask and not opacity.
    if (image && plainBase) {
      Multitexture::setFunction(image, ImageTexture::TEXTURE_MODULATE, image->tcc);
    } else if (image && !faded) {
      Multitexture::setFunction(image, ImageTexture::TEXTURE_HIGHLIGHT2, 1);
    } else if (image) {
      Multitexture::setFunction(image, ImageTexture::TEXTURE_MODULATE, reflectionTexture ? 0 : image->tcc);
      if (reflectionTexture) image->forceRebuild = 1;
    }
    base->bind(rs);
    if (image) image->setTransparencyState(rs, false);
  } else {
    rs.setTexturing(0);
    rs.setBlending(0);
    rs.setAlphaTestEnable(0);
  }
  const bool reflectionsDrawn = reflectOn && !reflectionPassHidden;
  const bool buildingDrawn = buildingOn && !buildingReflectionPassHidden;

  if (litData.updateModel(rs)) lights = matrices = true;
  const Material& m = material ? *material : neutralMaterial();
  // sent.any covers the first draw, when no id has been recorded. The material also goes into the
  // point lights, so a change of it makes them due too.
  if (!sent.any || m.uniqueID != sent.materialId) {
    sent.any = true;
    sent.materialId = m.uniqueID;
    lights = points = true;
  }
  LightGroup* own = owner ? owner->getLightGroup(rs) : nullptr;
  LightGroup* group = LitPainterData::chooseGroup(own, rs);
  const float w = own ? own->getWeight() : 0.0f;
  if (group != sent.group) {
    sent.group = group;
    lights = true;
  }
  static const Material scaling = fixedScaling();
  if (lights) litData.setLights(group, scaling, rs);
  Sceno::FamilyData* family = owner ? owner->getFamilyData() : nullptr;
  if (family != sent.family) {
    sent.family = family;
    points = true;
  }
  // Called on every draw, even when nothing is uploaded, because n takes part in choosing the
  // program below.
  const int n = litData.setPointLights(family ? &family->pointLights : nullptr, m);

  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  const int count = batches.size();
  if (count == 0) return;
  const int entry = plainBase && !faded ? int(Lumo::Vu1::kFill) : LitPainterData::programEntry(specularOn, n, faded);

  // A weight of 0 gives 128, which the GS blends as fully opaque, and a weight of 1 gives 64. From
  // a weight of 2 on, the result is 0 or below and is held at 0.
  const int alpha = int((1.0f - w) * 64.0f) + 64;
  litData.setHeader(kSentPower, faded ? owner->getFadeAlpha() : (alpha > 0 ? alpha : 0));
  litData.uploadHeader(rs);
  if (lights) litData.uploadLighting(rs);
  if (matrices) {
    litData.setMatrices(rs);
    litData.uploadMatrices(rs);
  }
  if (n > 0 && points) litData.uploadPointLights(rs);
  // Both reflection programs read it: sent whenever a reflection pass runs.
  if (reflectionsDrawn || buildingDrawn) rs.appendVu1(ReflectLitPainter::kVu1ReflectionParams, reflectionParams, 1);

  const int step = groupStep();
  if (reflectionsDrawn)
    ReflectLitPainter::drawReflectionPairs(rs, batches, step, reflectionTexture, buildingReflectionTexture,
                                           buildingDrawn);

  // The base pass; over a reflection its texture's alpha decides how much of
  // the reflection stays.
  if (!faded && reflectionsDrawn)
    rs.setBlendFunc(Lumo::BLEND_ONE_MINUS_SRC_ALPHA, Lumo::BLEND_SRC_ALPHA);
  else
    rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
  ReflectLitPainter::setBasePassState(rs, base, faded,
                                      multiPassEnabled != 0 && (reflectionsDrawn || !reflectionTexture));
  Psx2::Packet& packet = *rs.currentPacket;
  // Takes the first batch of each group: with a step of 4 these are 0, 4, 8 and so on.
  for (int s = 0; s < count; s += step) callBatch(packet, batches[s], entry);
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);

  // The further passes, the last one perhaps the headlights.
  const int c = passesPerGroup();
  // Faded meshes get the base pass only. A pass without a texture is skipped but keeps its place
  // in the group, so the other passes still find their batches.
  for (int j = 1; j < c && !faded && multiPassEnabled != 0; ++j) {
    Texture* texture = Multitexture::textureAt(textures, j);
    if (!texture) continue;
    ImageTexture* image = texture->getImageTexture();
    int program = entry;
    // The headlight pass has to be the last of the group. It swaps the lit program for a flat
    // colour, which must be on VU1 before the batches are called; with the headlights off the pass
    // is drawn like the others.
    if (headlightPass && headlightsOn != 0 && j == c - 1) {
      rs.appendVu1(Lumo::Vu1::kFlatColor, kHeadlightColour, 1);
      if (image) Multitexture::setFunction(image, ImageTexture::TEXTURE_MODULATE, image->tcc);
      program = Lumo::Vu1::kFlatColorEntry;
    } else if (image) {
      Multitexture::setFunction(image, ImageTexture::TEXTURE_HIGHLIGHT2, image->tcc);
    }
    texture->bind(rs);
    rs.setAlphaTestEnable(0);
    for (int s = j; s < count; s += step) callBatch(packet, batches[s], program);
  }
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
}

void RawPainter::drawSolidColor(DrawTriMesh* mesh, const float colour[4], Lumo::RenderState& rs) {
  // Colours scale to 255 but alpha to 128, the GS value for 1.0: a colour of 0.5 with alpha 1
  // gives 127 and 128.
  const int32_t flat[4] = {int32_t(colour[0] * 255.0f), int32_t(colour[1] * 255.0f), int32_t(colour[2] * 255.0f),
                           int32_t(colour[3] * 128.0f)};
  rs.appendVu1(Lumo::Vu1::kFlatColor, flat, 1);
  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  const int step = groupStep(), c = passesPerGroup();
  // With 3 passes and a step of 4 this draws batches 3, 7 and so on; the bound leaves out a last
  // group that lacks this entry.
  for (int g = 0; g * step + c < batches.size(); ++g)
    callBatch(*rs.currentPacket, batches[g * step + c], Lumo::Vu1::kFlatColorEntry);
}

void RawPainter::resetDeform(DrawTriMesh* mesh) {
  if (auto* deforming = dynamic_cast<DeformTriMesh*>(mesh)) deforming->resetDeform(groupStep(), 0, -1, -1);
}

Painter* RawPainter::clone() {
  // The members set below are copied by hand, so a new one needs its own line here. The clone
  // refers to the same reflection textures, not to copies.
  auto* c = Multitexture::copyOf(*this);
  c->reflectionTexture = reflectionTexture;
  c->buildingReflectionTexture = buildingReflectionTexture;
  for (int i = 0; i < 4; ++i) c->reflectionParams[i] = reflectionParams[i];
  c->multiPassEnabled = multiPassEnabled;
  c->headlightPass = headlightPass;
  c->headlightsOn = headlightsOn;
  return c;
}

void RawPainter::setShininessFromMaterial() {
  if (!material) return;
  const float s = material->shininess;
  if (s <= 1.0f) {
    shininessPower = 0;
  } else if (s >= 128.0f) {
    shininessPower = 7;
  } else {
    // Picks the power of two nearest on a logarithmic scale, with the borders at 2 to the power +
    // 0.5. A shininess of 10 passes 1.41, 2.83 and 5.66 but not 11.31, which gives 3, or an
    // exponent of 8; 12 gives 4.
    int power = 0;
    while (power < 7 && !(s < std::exp2(float(power) + 0.5f))) ++power;
    shininessPower = power;
  }
}
