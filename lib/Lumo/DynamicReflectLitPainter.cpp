/*
 * Draws a mesh as interleaved batch groups, a reflection batch followed by a lit batch blended
 * over it. initMultitexture turns the texture slots into passes, and the number of passes becomes
 * the stride with which draw and resetDeform step through the mesh's batches. For each mesh, draw
 * refills the lighting block shared by the whole class, uploads it once, and then appends the
 * groups to the current packet.
 */
#include "lib/Lumo/DynamicReflectLitPainter.h"

#include <typeinfo>

#include "console/ee/Console.h"
#include "lib/Lumo/DeformTriMesh.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/platform/Packet.h"
#include "lib/scene/Movable.h"

LitPainterData DynamicReflectLitPainter::litData;

void DynamicReflectLitPainter::init() {
  ee::consoleOut() << "DynamicReflectLitPainter: " << textures.size() << "\n";
}

void DynamicReflectLitPainter::initMultitexture() {
  for (Texture* t : textures)
    if (t)
      ee::consoleOut() << "  DynamicReflectLitPainter::initMultitexture texture=" << (t->getName() ? t->getName() : "")
                       << "\n";
  // Until this has filled passes, passCount() is 0 and draw returns before it reaches passes[0]
  // and passes[1].
  Multitexture::buildPasses(textures, passes, false);
  ee::consoleOut() << "DynamicReflectLitPainter::initMultitexture passes=" << passes.size() << "\n";
}

void DynamicReflectLitPainter::draw(DrawTriMesh* mesh, const Array<int>&, Lumo::RenderState& rs) {
  rs.lastPainter = this;
  // Counted ahead of the early return below, so a mesh without batches still adds to the
  // statistics.
  PainterStats::counters.litItems += 1;
  PainterStats::counters.litTris += mesh->numTriangles;
  Geometry* owner = mesh->owner;
  const bool faded = owner && owner->isFaded();

  static const Material noMaterial;
  const Material& m = material ? *material : noMaterial;
  // litData is static and keeps the previous mesh's values, so lights, matrices and header are all
  // set again before the uploads.
  litData.updateModel(rs);
  litData.setLights(LitPainterData::chooseGroup(owner ? owner->getLightGroup(rs) : nullptr, rs), m, rs);
  Sceno::FamilyData* family = owner ? owner->getFamilyData() : nullptr;
  const int n = litData.setPointLights(family ? &family->pointLights : nullptr, m, 128.0f);

  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  const int p = passCount();
  if (batches.empty() || p < 2) return;
  // Exactly a deforming mesh, not a kind of one.
  if (typeid(*mesh) == typeid(DeformTriMesh)) static_cast<DeformTriMesh*>(mesh)->applyDeform(p, 0, 1, -1);
  // One point light in reach is enough to select the point-lit program for all of the mesh's lit
  // batches.
  const int entry = n > 0 ? Lumo::Vu1::kPointLit : Lumo::Vu1::kLit;
  rs.setFadeAlpha(128);

  litData.setMatrices(rs);
  litData.setHeader(shininessPower, 96);
  litData.uploadConstants(rs);
  litData.uploadPointLights(rs);
  rs.appendVu1(kVu1ReflectionParams, reflectionParams, 1);

  Psx2::Packet& packet = *rs.currentPacket;
  Texture* reflection = Multitexture::textureAt(textures, passes[0].textureIndex);
  Texture* body = Multitexture::textureAt(textures, passes[1].textureIndex);
  // A trailing group without its lit batch is not drawn.
  for (int s = 0; s + 1 < batches.size(); s += p) {
    rs.textureContextMode = 2;
    if (reflection)
      reflection->bind(rs);
    else
      rs.setTexturing(0);
    // The reflection replaces what is behind it; only the lit pass blends.
    rs.setBlending(0);
    if (dynamicReflectionPassOn) {
      callBatch(packet, batches[s], Lumo::Vu1::kFill);
      callProgram(packet, Lumo::Vu1::kEnd);
    } else {
      packet.ref(batches[s].address, batches[s].qwc);
    }
    if (body)
      body->bind(rs);
    else
      rs.setTexturing(0);
    rs.setBlending(1);
    rs.setAlphaTestEnable(0);
    // With a source alpha of 0.25, an unfaded car shows 0.75 body and 0.25 reflection; a faded
    // owner swaps the two weights.
    if (faded)
      rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
    else
      rs.setBlendFunc(Lumo::BLEND_ONE_MINUS_SRC_ALPHA, Lumo::BLEND_SRC_ALPHA);
    if (dynamicSolidPassOn) {
      callBatch(packet, batches[s + 1], entry);
      callProgram(packet, Lumo::Vu1::kEnd);
    } else {
      packet.ref(batches[s + 1].address, batches[s + 1].qwc);
    }
    rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
  }
}

void DynamicReflectLitPainter::resetDeform(DrawTriMesh* mesh) {
  // The arguments match those of applyDeform in draw, so both address the same batches. The cast
  // yields null for other meshes, which are left alone.
  if (auto* deforming = dynamic_cast<DeformTriMesh*>(mesh)) deforming->resetDeform(passCount(), 0, 1, -1);
}
