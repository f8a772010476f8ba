/*
 * Gathers the constants for drawing a lit object and appends them to the render state in blocks.
 * The model update comes first, because the light and matrix steps use the inverse it stores. The
 * lights, the point lights and the header call each fill their own words of the shared header, so
 * the header is uploaded after them. The upload methods change nothing here and send what was last
 * set.
 */
#include "lib/Lumo/LitPainterData.h"

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Light.h"
#include "lib/Lumo/LightGroup.h"
#include "lib/Lumo/Material.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"

namespace {

Math::Vector4 times(const Math::Vector4& a, const Math::Vector4& b) {
  return Math::Vector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}

// The memory of a group matrix, column by column: qword j holds component j
// of the four lights.
void copyColumns(const Math::Matrix4& m, Math::Vector4 out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = m.getColumn(j);
}

}  // namespace

// The owner's group comes first, then the override, then the default. The result may be null,
// which setLights accepts.
LightGroup* LitPainterData::chooseGroup(LightGroup* ownersGroup, const Lumo::RenderState& rs) {
  if (ownersGroup) return ownersGroup;
  if (rs.overrideLightGroup) return rs.overrideLightGroup;
  return rs.defaultLightGroup;
}

// The number of point lights matters just for the near entry, and fading just for the other.
int LitPainterData::programEntry(bool nearEntry, int pointLights, bool faded) {
  if (nearEntry) return pointLights > 0 ? 0 : 8;
  return faded ? 18 : 23;
}

// Returns true when the inverse was computed anew, false when the pass and the model record are
// those of the last call.
bool LitPainterData::updateModel(Lumo::RenderState& rs) {
  ModelRecord* record = rs.transformStack->getModelRecord();
  if (modelStamp_ == frameGlobals.passCounter && modelRecord_ == record) return false;
  invModel.setInvertedAffine(rs.transformStack->model->top());
  invModelT = invModel;
  invModelT.transpose();
  modelStamp_ = frameGlobals.passCounter;
  modelRecord_ = record;
  ++inversions;
  return true;
}

void LitPainterData::setLights(LightGroup* group, const Material& material, Lumo::RenderState& rs) {
  Constants& c = constants_;
  // Clears what the previous object left, so slots without a directional light add no colour.
  for (int i = 0; i < 4; ++i) c.directions[i] = c.halfVectors[i] = c.diffuse[i] = c.specular[i] = Math::Vector4();
  if (!group) {
    c.header[0] = 0;
    c.ambient = times(Light::globalAmbientColor, material.ambientColor) + material.emissiveColor;
    return;
  }
  // The group caches by model record and does not look at the matrix, so updateModel must already
  // have run for this record.
  copyColumns(group->getObjectDirections(rs, invModel), c.directions);
  copyColumns(group->getObjectVectors(rs, invModel), c.halfVectors);
  const Math::Vector4& ambient = group->getTotalAmbient();
  for (int i = 0; i < LightGroup::kLights; ++i) {
    const Light* light = Light::asDirectional(group->getLight(i));
    if (!light) continue;
    c.diffuse[i] = times(light->diffuseColor, material.diffuseColor);
    c.specular[i] = times(light->specularColor, material.specularColor);
  }
  // This counts every filled slot, including lights that are not directional, whose colours stay
  // zero above.
  c.header[0] = group->getNumLights();
  // The light sum is scaled by the material before the emissive part is added: a sum of 0.5, a
  // material ambient of 0.5 and an emissive of 0.1 give 0.35.
  c.ambient = times(ambient, material.ambientColor) + material.emissiveColor;
}

void LitPainterData::setMatrices(const Lumo::RenderState& rs) {
  constants_.invModelT = invModelT;
  constants_.model = rs.transformStack->model->top();
  constants_.cameraPosition = rs.cameraPosition;
  constants_.cameraDirection = rs.cameraDirection;
}

int LitPainterData::setPointLights(const Array<PointLight*>* list, const Material& material, float colourScale) {
  const int size = list ? list->size() : 0;
  // Lights beyond the limit are dropped in list order. A null entry below it still counts but
  // keeps its zeroed values.
  const int n = size < kMaxPointLights ? size : kMaxPointLights;
  for (int i = 0; i < kMaxPointLights; ++i) {
    pointPositions_[i] = pointColours_[i] = Math::Vector4();
    const PointLight* light = i < n ? (*list)[i] : nullptr;
    if (!light) continue;
    pointPositions_[i] = Math::Vector4(light->position, 0.0f);
    const Math::Vector4 colour = times(light->diffuseColor, material.diffuseColor) * colourScale;
    // The fourth component carries the attenuation in place of alpha, so colourScale does not
    // affect it.
    pointColours_[i] = Math::Vector4(colour.x, colour.y, colour.z, light->ooLinearAttenuation);
  }
  constants_.header[1] = n;
  return n;
}

void LitPainterData::setHeader(int shininessPower, int alphaWord) {
  constants_.header[2] = shininessPower + 1;
  constants_.header[3] = alphaWord;
}

void LitPainterData::uploadHeader(Lumo::RenderState& rs) const { rs.appendVu1(kHeader, constants_.header, 1); }

void LitPainterData::uploadLighting(Lumo::RenderState& rs) const {
  rs.appendVu1(kLighting, constants_.directions, kLightingQwords);
}

void LitPainterData::uploadMatrices(Lumo::RenderState& rs) const {
  // Sends one run of memory starting at this field, so the order of the fields in Constants is
  // part of the layout.
  rs.appendVu1(kMatrices, &constants_.invModelT, kMatrixQwords);
}

void LitPainterData::uploadConstants(Lumo::RenderState& rs) const {
  rs.appendVu1(kHeader, &constants_, kConstantQwords);
}

void LitPainterData::uploadPointLights(Lumo::RenderState& rs) const {
  // Without point lights the blocks are not sent. Otherwise the full arrays go out, which is why
  // setPointLights zeroes the unused entries.
  if (constants_.header[1] <= 0) return;
  rs.appendVu1(kPointPositions, pointPositions_, kMaxPointLights);
  rs.appendVu1(kPointColours, pointColours_, kMaxPointLights);
}
