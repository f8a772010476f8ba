/*
 * Holds the default answers of a painter, the decal draw that painters share, and the packet
 * pieces that start VU1 work. A draw refers the DMA to each prebuilt batch and then calls a
 * program entry; callBatch does both, and drawDecal is built on it. The entries exist on VU1 only
 * once loadMicroProgram has put the program into a packet, so that comes before the first draw.
 * The program object and the counters are shared by all painters.
 */
#include "lib/Lumo/Painter.h"

#include <cstdio>
#include <typeinfo>

#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/DynamicReflectLitPainter.h"
#include "lib/Lumo/LitSimplePainter.h"
#include "lib/Lumo/RawPainter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/ReflectLitPainter.h"
#include "lib/Lumo/ReflectPainter.h"
#include "lib/Lumo/SimpleMultitexturePainter.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/Lumo/XformMultitexturePainter.h"
#include "lib/platform/MicroProgram.h"
#include "lib/platform/Packet.h"
#include "lib/util/ErrorStream.h"

PainterStats PainterStats::counters;

void Painter::setTexture(Texture*) { FATAL_ERROR("Painter::setTexture() should not be called"); }
void Painter::setTexture(int, Texture*, int) { FATAL_ERROR("Painter::setTexture() should not be called"); }
// drawDecal asks for pass 0, so a painter that keeps this null answer gets an untextured second
// pass.
Texture* Painter::getTexture(int) { return nullptr; }
void Painter::getTextureSize(int, int& width, int& height) {
  width = 0;
  height = 0;
}
void Painter::draw(DrawTriMesh*, const Array<int>&, Lumo::RenderState&) {
  FATAL_ERROR("Painter::draw() should not be called");
}
void Painter::drawCombined(SolidItemKeyData*, Lumo::RenderState&) {}
void Painter::drawSolidColor(DrawTriMesh*, const float*, Lumo::RenderState&) {}
void Painter::drawDecal(DrawTriMesh* mesh, Decal* decal, Lumo::RenderState& rs) {
  // The state set below belongs to the decal, so no painter may be taken for the one that set it
  // up last.
  rs.lastPainter = nullptr;
  // Row vectors: a vertex goes through the model matrix, then the decal's.
  Math::Matrix4 projector;
  projector.setProduct(decal->matrix, rs.transformStack->model->top());
  const DrawTriMesh::DrawDataList& batches = mesh->drawDataList;
  if (batches.empty()) return;
  // typeid compares the exact class: a class derived from CoplanarSimplePainter would get the
  // ordinary entries.
  bool coplanar = typeid(*this) == typeid(CoplanarSimplePainter);
  int first = coplanar ? Lumo::Vu1::kProjectedCoplanar : Lumo::Vu1::kProjected;
  int second = coplanar ? Lumo::Vu1::kFillCoplanar : Lumo::Vu1::kFillFade;
  rs.appendVu1(Lumo::Vu1::kConstants, projector.m, 4);
  Psx2::Packet& packet = *rs.currentPacket;
  if (!decal->twoPass) {
    for (const DrawDataEntry& e : batches) callBatch(packet, e, first);
    return;
  }
  // Pass 1 writes only alpha, from the decal's texture; pass 2 draws the
  // mesh's own texture blended by it.
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE);
  rs.setFadeAlpha(128);
  // Read before the mesh's own texture is bound, since that replaces it; a negative context counts
  // as context 0.
  Texture* bound = rs.boundTexture[rs.currentContext < 0 ? 0 : rs.currentContext];
  Texture* own = getTexture(0);
  rs.setAlphaTest(Lumo::ALPHA_ALWAYS, 0.0f);
  // With blending off and colour masked, the decal's alpha lands in the frame buffer unmixed and
  // the visible colours stay as they are.
  rs.setBlending(0);
  rs.setColorMask(0, 0, 0, 1);
  for (const DrawDataEntry& e : batches) callBatch(packet, e, first);
  rs.setColorMask(1, 1, 1, 1);
  if (own)
    own->bind(rs);
  else
    rs.setTexturing(0);
  rs.setBlending(1);
  // The stored alpha now weighs the two colours: where pass 1 wrote 0 the frame keeps its colour,
  // where it wrote 128 (1.0 to the GS) the mesh's colour replaces it.
  rs.setBlendFunc(Lumo::BLEND_DST_ALPHA, Lumo::BLEND_ONE_MINUS_DST_ALPHA);
  for (const DrawDataEntry& e : batches) callBatch(packet, e, second);
  if (bound) bound->bind(rs);
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
}

void Painter::resetDeform(DrawTriMesh*) { FATAL_ERROR("Painter::resetDeform() should not be called"); }
Painter* Painter::clone() { FATAL_ERROR("Painter::clone() should not be called"); }
int32_t Painter::canShareWith(const Painter*, int) const { return 0; }

void Painter::callBatch(Psx2::Packet& packet, const DrawDataEntry& entry, int programEntry) {
  // The ref tag copies nothing, so the batch's memory must stay in place until the DMA has read
  // it.
  packet.ref(entry.address, entry.qwc);
  callProgram(packet, programEntry);
}

void Painter::callProgram(Psx2::Packet& packet, int programEntry) {
  // The qword below is a DMA tag written by hand, so an open tag has to end first or it would
  // count as that tag's data.
  packet.closeTag();
  packet.put128(0x10000000, 0, 0x15000000 | static_cast<uint32_t>(programEntry), 0x10000000);
}

namespace {

// Each instance of T in registry order, when the class has its post-load step.
template <class T>
void initMultitextureOf() {
  // Decided at compile time: for a class without initMultitexture the function is empty.
  if constexpr (requires(T& painter) { painter.initMultitexture(); }) {
    for (int i = 0; i < Base<T>::instances.size(); ++i) Base<T>::instances[i]->initMultitexture();
  }
}

MicroProgram& program() {
  static MicroProgram* vu1 = [] {
    // Comes before the image bounds are read; the static makes both happen once, on the first
    // call.
    Lumo::Vu1::install();
    return new MicroProgram(1, Lumo::Vu1::imageStart(), Lumo::Vu1::imageEnd());
  }();
  return *vu1;
}

}  // namespace

void Painter::initAllMultitexture() {
  initMultitextureOf<SimpleMultitexturePainter>();
  initMultitextureOf<XformMultitexturePainter>();
  initMultitextureOf<ReflectLitPainter>();
  initMultitextureOf<ReflectPainter>();
  initMultitextureOf<LitSimplePainter>();
  initMultitextureOf<DynamicReflectLitPainter>();
  initMultitextureOf<RawPainter>();
}

void Painter::loadMicroProgram(Psx2::Packet& packet) {
  MicroProgram& vu1 = program();
  if (vu1.loaded()) return;
  vu1.load(packet);
  // A defined flat colour for a colour flash before the first solid-colour draw.
  packet.cnt();
  packet.vifStcycl(1, 1);
  // An UNPACK of one V4-32 qword. The address is absolute, without the 0x8000 bit that would add
  // the current input buffer's base, so the colour stays put when the buffers swap.
  packet.put32(0x6C010000 | Lumo::Vu1::kFlatColor);
  packet.put128(128, 128, 128, 128);
  packet.closeTag();
}

const MicroProgram& Painter::microProgram() { return program(); }

void PainterStats::print(std::ostream& out) {
  // A reference, so the assignment at the end clears the counters themselves. The first number
  // printed is the sum of four triangle counts: 100 simple, 20 reflecting, 30 lit and 10
  // multi-pass give 160.
  PainterStats& s = counters;
  char text[128];
  std::snprintf(text, sizeof text, "%5d sm=%5d(%4d)ml=%4d(%2d)lt=%4d(%2d)rf=%4d(%2d) %4d",
                s.simpleTris + s.reflectTris + s.litTris + s.multiPassTris, s.simpleTris, s.simpleItems,
                s.multiPassTris, s.multiItems, s.litTris, s.litItems, s.reflectTris, s.reflectItems, s.extraCount);
  out << text;
  s = PainterStats();
}
