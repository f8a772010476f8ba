#include "lib/Lumo/XformMultitexturePainter.h"

#include <cmath>
#include <cstring>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/scene/Interpolator.h"
#include "lib/util/ErrorStream.h"

namespace {

float element(const Array<float>& a, int k, float neutral) { return k >= 0 && k < a.size() ? a[k] : neutral; }

}  // namespace

void XformMultitexturePainter::init() {
  const int k = channel();
  const char* name = getName() ? getName() : "";
  struct Named {
    const char* name;
    const Array<float>* values;
  } const arrays[] = {{"uOffset", &uOffset}, {"vOffset", &vOffset}, {"uScale", &uScale}, {"vScale", &vScale},
                      {"uAngle", &uAngle},   {"vAngle", &vAngle},   {"wAngle", &wAngle}};
  // A plain buffer: a std::string here would make this file the one that
  // supplies string code to any program linking the library.
  char missing[64] = "";
  for (const Named& a : arrays) {
    if (k >= 0 && k < a.values->size()) continue;
    if (missing[0]) std::strcat(missing, ", ");
    std::strcat(missing, a.name);
  }
  if (missing[0])
    LOG_MESSAGE(LOG_WARNING, "XformMultitexturePainter '" << name << "': channel " << k << " lies outside "
                                                         << missing << "; those values draw neutral");
  if (lightReflect && (uOffset.empty() || vOffset.empty()))
    LOG_MESSAGE(LOG_WARNING, "XformMultitexturePainter '" << name
                                                         << "': lightReflect needs element 0 of uOffset and vOffset;"
                                                            " the offsets do not follow the camera");
}

void XformMultitexturePainter::initMultitexture() {
  passes.clear();
  passes.reserve(textures.size());
  for (int i = 0; i < textures.size(); ++i)
    if (textures[i]) passes.append(XformPassEntry{1, i, 0, i, 0});
}

Math::Matrix4 XformMultitexturePainter::textureMatrix() const {
  const int k = channel();
  Math::Matrix4 m = Math::Matrix4::identity;
  m.translate(Math::Vector3(0.5f, 0.5f, 0.0f));
  m.scale(Math::Vector3(element(uScale, k, 1.0f), element(vScale, k, 1.0f), 1.0f));
  m.rotateX(Math::Angle(element(uAngle, k, 0.0f)));
  m.rotateY(Math::Angle(element(vAngle, k, 0.0f)));
  m.rotateZ(Math::Angle(element(wAngle, k, 0.0f)));
  m.translate(Math::Vector3(-element(uOffset, k, 0.0f), -element(vOffset, k, 0.0f), 0.0f));
  m.translate(Math::Vector3(-0.5f, -0.5f, 0.0f));
  return m;
}

Math::Vector3 XformMultitexturePainter::worldCentre(Geometry* owner, const Lumo::RenderState& rs) {
  Math::Vector3 c = owner ? *owner->getCenterAddress() : Math::Vector3(0.0f, 0.0f, 0.0f);
  Math::Matrix4::transformPoint(c, rs.transformStack->model->top(), c);
  return c;
}

void XformMultitexturePainter::draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) {
  rs.lastPainter = this;
  Geometry* owner = mesh->owner;
  float t = interpolatorTime;
  if (uvSpeed) {
    const Math::Vector3 c = worldCentre(owner, rs);
    t = 0.1f * std::sqrt(c.x * c.x + c.z * c.z);
  }
  if (interpolators && frameStamp != frameGlobals.passCounter) interpolators->evaluateForDraw(t);
  frameStamp = frameGlobals.passCounter;
  if (rs.litFlag) rs.litFlag = 0;

  const int p = passCount();
  if (lightReflect && p >= 2 && !uOffset.empty() && !vOffset.empty()) {
    const Math::Vector3 c = worldCentre(owner, rs);
    Math::Vector3 d(c.x - rs.cameraPosition.x, c.y - rs.cameraPosition.y, c.z - rs.cameraPosition.z);
    const float length = d.length();
    if (length > 0.0f) d = d * (1.0f / length);
    const Math::Vector3 r =
        Math::cross(d, Math::Vector3(rs.cameraDirection.x, rs.cameraDirection.y, rs.cameraDirection.z));
    uOffset[0] = r.y;
    vOffset[0] = -r.y;
  }

  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  if (batches.empty()) return;
  struct alignas(16) {
    int32_t header[4] = {0, 0, 0, 128};
    Math::Matrix4 matrix;
  } upload;
  upload.matrix = textureMatrix();
  static_assert(sizeof upload == 5 * 16);
  rs.appendVu1(kVu1Header, &upload, 5);

  Psx2::Packet& packet = *rs.currentPacket;
  if (p == 1) {
    rs.textureContextMode = 1;
    Multitexture::bindSlot(textures, passes[0].textureIndex, rs);
    if (indexList.empty()) {
      for (const DrawDataEntry& e : batches) callBatch(packet, e, Lumo::Vu1::kTexTransform);
    } else {
      for (int l : indexList)
        if (l >= 0 && l < batches.size()) callBatch(packet, batches[l], Lumo::Vu1::kTexTransform);
    }
    return;
  }
  if (!indexList.empty() || p == 0) return;
  const int groups = batches.size() / p;
  for (int g = 0; g < groups; g += 2) {
    const bool partner = g + 1 < groups;
    for (int k = 0; k < p; ++k) {
      rs.textureContextMode = k == 0 ? 2 : 3;
      Multitexture::bindSlot(textures, passes[k].textureIndex, rs);
      rs.setAlphaTestEnable(0);
      const int program = k == 0 ? Lumo::Vu1::kDispatcher : Lumo::Vu1::kTexTransformPass;
      callBatch(packet, batches[g * p + k], program);
      if (partner)
        callBatch(packet, batches[(g + 1) * p + k], program);
      else if (k + 1 < p)
        callProgram(packet, Lumo::Vu1::kEnd);
    }
  }
}
