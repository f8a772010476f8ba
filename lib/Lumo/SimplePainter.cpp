/*
 * Draws meshes that carry at most one texture, setting the render state up once and then calling
 * the mesh's batches on the current packet. draw takes a single mesh, while drawCombined walks a
 * linked chain of them under the state of the first. Both lay the state in the same order: texture
 * first, then the mesh's forced blending, then the fade of its owner. Each later step overrides
 * settings of the earlier ones, so the order has to stay.
 */
#include "lib/Lumo/SimplePainter.h"

#include "lib/Lumo/DrawList.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/MorphTriMesh.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"

namespace {

// The fade alpha a mesh is drawn with: its owner's while the owner is faded
// (a ghost car), else 128, opaque.
int fadeAlphaOf(DrawTriMesh* mesh) {
  Geometry* owner = mesh->getOwner();
  const int alpha = owner && owner->isFaded() ? owner->getFadeAlpha() : 128;
  // beginFade narrows the alpha to a byte, where -1 would turn into 255, so negative values stop
  // at 0.
  return alpha < 0 ? 0 : alpha;
}

// Blends what follows over what is drawn behind it with the fade alpha, as
// the lit painters draw their faded owners.
void beginFade(Lumo::RenderState& rs, int alpha) {
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
  rs.setBlending(1);
  rs.setAlphaTestEnable(0);
  rs.setFade(1);
  rs.setFadeAlpha(static_cast<uint8_t>(alpha));
}

}  // namespace

// Without a texture the answer is 0, which agrees with bindTexture switching blending off in that
// case.
int32_t SimplePainter::isTransparent() const { return texture && texture->isTransparent(); }

void SimplePainter::getTextureSize(int pass, int& width, int& height) {
  width = height = 0;
  if (pass != 0 || !texture) return;
  width = texture->getWidth(0);
  height = texture->getHeight(0);
}

void SimplePainter::setUpTexture(Lumo::RenderState& rs) {
  rs.lastPainter = this;
  bindTexture(rs);
}

void SimplePainter::bindTexture(Lumo::RenderState& rs) {
  rs.textureContextMode = 1;
  if (texture) {
    texture->bind(rs);
  } else {
    rs.setTexturing(0);
    rs.setBlending(0);
    rs.setAlphaTestEnable(0);
  }
}

void SimplePainter::draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) {
  rs.lastPainter = this;
  // With skipStateSetup the texture and blending state already in place is kept and no morph is
  // applied here, but the fade below still is.
  if (!skipStateSetup) {
    setUpTexture(rs);
    // These flags override what the texture chose, so they come after setUpTexture. If both are
    // set, forced transparency wins.
    if (mesh->isForceTransparent()) {
      rs.setBlending(1);
      rs.setAlphaTest(Lumo::ALPHA_GEQUAL, 0.05f);
      rs.setAlphaTestEnable(1);
    } else if (mesh->isForceNoTransparent()) {
      rs.setBlending(0);
      rs.setAlphaTestEnable(0);
    }
    if (mesh->isExactly(Base<MorphTriMesh>::descriptor.classId))
      static_cast<MorphTriMesh*>(mesh)->applyMorph(1, 0, -1, -1);
  }
  const int alpha = fadeAlphaOf(mesh);
  if (alpha < 128) beginFade(rs, alpha);
  drawBatches(mesh, indexList, rs, vu1Entry);
  if (alpha < 128) rs.setFade(0);
}

void SimplePainter::drawBatches(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs,
                                int programEntry) {
  DrawTriMesh::DrawDataList& batches = mesh->getDrawDataList();
  if (batches.empty()) return;
  Psx2::Packet& packet = *rs.currentPacket;
  if (indexList.empty()) {
    for (const DrawDataEntry& e : batches) callBatch(packet, e, programEntry);
  } else {
    // Indices outside the mesh are skipped: with three batches, the list 2, 5, -1, 0 draws batch 2
    // and then batch 0.
    for (int i : indexList)
      if (i >= 0 && i < batches.size()) callBatch(packet, batches[i], programEntry);
  }
}

void SimplePainter::drawCombined(SolidItemKeyData* list, Lumo::RenderState& rs) {
  if (!list) return;
  auto* first = static_cast<DrawTriMesh*>(list->item);
  Geometry* owner = first->getOwner();
  rs.setFog(owner ? owner->getFog() : 1);
  // Scaling is switched off only if it was on, so the restore at the end cannot enable it for a
  // caller that had it off.
  bool scalingOff = owner && owner->getFlash() && rs.colorScalingEnabled;
  if (scalingOff) rs.setColorScaling(0);
  bool noDepthWrite = first->isNoZUpdate();
  if (noDepthWrite) rs.setDepthWrite(0);
  first->applyLodK();
  setUpTexture(rs);
  if (first->isForceNoTransparent()) {
    rs.setBlending(0);
    rs.setAlphaTestEnable(0);
  }
  Psx2::Packet& packet = *rs.currentPacket;
  for (SolidItemKeyData* node = list; node; node = node->next) {
    DrawList::restoreRecord(rs, node->record);
    auto* mesh = static_cast<DrawTriMesh*>(node->item);
    // Unlike fog, depth write and the texture, the fade is decided for each mesh in the chain.
    const int alpha = fadeAlphaOf(mesh);
    if (alpha < 128) beginFade(rs, alpha);
    DrawTriMesh::DrawDataList& batches = mesh->getDrawDataList();
    for (int i = batches.size() - 1; i >= 0; --i) callBatch(packet, batches[i], vu1Entry);
    if (alpha >= 128) continue;
    // Back to the painter's own state for the meshes after it.
    rs.setFade(0);
    setUpTexture(rs);
    if (first->isForceNoTransparent()) {
      rs.setBlending(0);
      rs.setAlphaTestEnable(0);
    }
  }
  if (noDepthWrite) rs.setDepthWrite(1);
  if (scalingOff) rs.setColorScaling(1);
}

Painter* SimplePainter::clone() {
  auto* c = new SimplePainter();
  c->setName(getName());
  c->material = material;
  c->skipStateSetup = skipStateSetup;
  c->duplicateOf = duplicateOf;
  // The clone points to the same Texture object; the texture itself is not duplicated.
  c->texture = texture;
  return c;
}

int32_t SimplePainter::canShareWith(const Painter* other, int compare) const {
  // The exact class check has to come before the cast below.
  if (!other || !compare || !other->isExactly(Base<SimplePainter>::descriptor.classId)) return 0;
  const Texture* theirs = static_cast<const SimplePainter*>(other)->texture;
  // Equal pointers match without comparing contents, and so do two painters that both lack a
  // texture. If just one lacks it, they differ.
  if (texture == theirs) return 1;
  if (!texture || !theirs) return 0;
  return texture->isSameTexture(theirs);
}
