/*
 * Draws lit meshes by filling the class's shared litData with lights, matrices and a header,
 * uploading that to VU1 and then calling the mesh's batches with a chosen program entry. The order
 * in a draw matters: texture state, constants and morphed positions have to be in place before the
 * first batch is called. As litData is static, each draw overwrites what the previous painter left
 * in it. Flat-colour drawing skips the lighting and sends a single colour qword.
 */
#include "lib/Lumo/LitSimplePainter.h"

#include <typeinfo>

#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/MorphTriMesh.h"
#include "lib/Lumo/RenderState.h"
#include "lib/scene/Movable.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/Vu1Program.h"

LitPainterData LitSimplePainter::litData;

namespace {

// The fallback is a function static, so the returned reference stays valid after the call.
const Material& materialOf(const Painter& p) {
  static const Material none;
  return p.material ? *p.material : none;
}

const Array<PointLight*>* familyPointLights(Geometry* owner) {
  Sceno::FamilyData* family = owner ? owner->getFamilyData() : nullptr;
  return family ? &family->pointLights : nullptr;
}

}  // namespace

void LitSimplePainter::initMultitexture() { Multitexture::buildPasses(textures, passes, true); }

// Only the first pass may change the image's texture function; later calls just bind and set
// state. A fading object is modulated and blended with the alpha test off, so that low alpha
// values are not rejected.
void LitSimplePainter::applyTextureState(Lumo::RenderState& rs, bool faded, bool firstPass) {
  Texture* first = Multitexture::textureAt(textures, 0);
  if (faded) {
    if (first) {
      ImageTexture* image = firstPass ? first->getImageTexture() : nullptr;
      if (image) {
        Multitexture::setFunction(image, ImageTexture::TEXTURE_MODULATE, image->tcc);
        // Set even when setFunction found mode and tcc unchanged.
        image->forceRebuild = 1;
      }
      first->bind(rs);
    } else {
      rs.setTexturing(0);
    }
    rs.setBlending(1);
    rs.setAlphaTestEnable(0);
    return;
  }
  if (first) {
    ImageTexture* image = firstPass ? first->getImageTexture() : nullptr;
    if (image) Multitexture::setFunction(image, ImageTexture::TEXTURE_HIGHLIGHT2, image->tcc);
    first->bind(rs);
    if (!firstPass) rs.setAlphaTestEnable(0);
    return;
  }
  rs.setTexturing(0);
  rs.setBlending(0);
  rs.setAlphaTestEnable(0);
}

void LitSimplePainter::draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) {
  rs.lastPainter = this;
  rs.textureContextMode = 1;
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
  Geometry* owner = mesh->owner;
  const bool faded = owner && owner->isFaded();
  applyTextureState(rs, faded, true);
  rs.litFlag = 1;
  const float distance = owner ? owner->getLodDistance() : 0.0f;
  // Both sides are squared distances: at zoomSquared 4 the limit is 1600, that is 40 metres. A
  // mesh without an owner counts as distance 0.
  const bool nearEntry = distance < kNearDistanceSquared * rs.zoomSquared && !faded;

  const Material& m = materialOf(*this);
  // Comes before the lights, which are expressed in the mesh's own space and so depend on the
  // current inverse.
  litData.updateModel(rs);
  litData.setLights(LitPainterData::chooseGroup(owner ? owner->getLightGroup(rs) : nullptr, rs), m, rs);
  const int n = litData.setPointLights(familyPointLights(owner), m);
  const int entry = LitPainterData::programEntry(nearEntry, n, faded);

  // At least 1, since the full draw steps by p and would not advance with 0.
  const int p = passCount() > 0 ? passCount() : 1;
  // The exact type is compared, so a class derived from MorphTriMesh is not morphed here.
  if (typeid(*mesh) == typeid(MorphTriMesh)) static_cast<MorphTriMesh*>(mesh)->applyMorph(p, 0, -1, -1);

  litData.setMatrices(rs);
  litData.setHeader(Material::useGlobalShininess ? Material::globalShininess : shininessPower,
                    faded ? owner->getFadeAlpha() : 128);
  litData.uploadConstants(rs);
  litData.uploadPointLights(rs);

  Psx2::Packet& packet = *rs.currentPacket;
  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  if (!indexList.empty()) {
    for (int first : indexList) {
      // A listed number is used directly as a batch index: with p = 2, first = 4 calls batch 4
      // with the lit entry and batch 5 with the output-only one.
      for (int k = 0; k < p; ++k) {
        if (first + k < 0 || first + k >= batches.size()) break;
        callBatch(packet, batches[first + k], k == 0 ? entry : int(Lumo::Vu1::kFillFadePass));
        if (k + 1 < p) callProgram(packet, Lumo::Vu1::kEnd);
      }
    }
    return;
  }
  // With p = 2 and six batches this calls 0, 2 and 4.
  for (int s = 0; s < batches.size(); s += p) {
    rs.textureContextMode = 2;
    applyTextureState(rs, faded, false);
    callBatch(packet, batches[s], entry);
  }
}

void LitSimplePainter::drawSolidColor(DrawTriMesh* mesh, const float colour[4], Lumo::RenderState& rs) {
  const int g = passCount() > 0 ? passCount() : 1;
  // Colour 1.0 becomes 255 but alpha 1.0 becomes 128; fractions are cut off, so 0.5 gives 127 and
  // 64.
  const int32_t flat[4] = {int32_t(colour[0] * 255.0f), int32_t(colour[1] * 255.0f), int32_t(colour[2] * 255.0f),
                           int32_t(colour[3] * 128.0f)};
  rs.appendVu1(Lumo::Vu1::kFlatColor, flat, 1);
  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  for (int s = 0; s < batches.size(); s += g) callBatch(*rs.currentPacket, batches[s], Lumo::Vu1::kFlatColorEntry);
}

void LitSimplePainter::resetDeform(DrawTriMesh* mesh) {
  // Unlike the morph test in draw, this cast also accepts derived classes; other meshes are left
  // alone.
  if (auto* deforming = dynamic_cast<DeformTriMesh*>(mesh)) deforming->resetDeform(passCount() > 0 ? passCount() : 1, 0, -1, -1);
}

Painter* LitSimplePainter::clone() {
  return Multitexture::copyOf(*this);
}
