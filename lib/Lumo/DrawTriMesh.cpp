/*
 * Loads triangle meshes as ready-made VIF1 batches, checks them and routes their draws. draw
 * itself sends nothing to the painter: it queues a mesh with a key entry on the solid lists and
 * any other as one item per centre on a transparent list. Those lists later call drawSolid or
 * drawTransparent, which share drawWithState to set the state around the painter's draw. finalize
 * must run after loading, since it chooses the route and sums the totals. Later changes to painter
 * or flags take effect on the route only when buildKey runs again.
 */
#include "lib/Lumo/DrawTriMesh.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "console/ee/GuestMemory.h"
#include "lib/Lumo/CoplanarSimplePainter.h"
#include "lib/Lumo/Decal.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/SimplePainter.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/Vu1Program.h"

namespace {

// The first fault of a batch's VIF1 codes into `text`, false when there is
// none: a batch holds only commands that set up and unpack data (with their
// data inside the batch) and programs started within the VU1 program, never
// an upload of a program.
bool batchFault(const uint8_t* data, int qwc, char* text, std::size_t size) {
  const std::size_t words = std::size_t(qwc) * 4;
  // The cycle lengths carry over from one code to the next, because the amount of data an UNPACK
  // takes depends on the last STCYCL before it.
  uint32_t cl = 1, wl = 1;
  for (std::size_t i = 0; i < words;) {
    uint32_t code;
    std::memcpy(&code, data + 4 * i++, 4);
    // The mask drops the interrupt bit, which changes neither the command nor its length.
    const uint32_t cmd = (code >> 24) & 0x7F, imm = code & 0xFFFF, num = (code >> 16) & 0xFF;
    std::size_t follow = 0;
    if (cmd >= 0x60) {  // UNPACK
      const uint32_t vl = cmd & 3, vn = (cmd >> 2) & 3;
      if (vl == 3 && vn != 3) {
        std::snprintf(text, size, "UNPACK format %u (code 0x%08X) has no 5-bit form", cmd & 0xF, code);
        return true;
      }
      // A num or wl of 0 means 256. Three 16-bit components make 48 bits, so 5 such elements take
      // 240 bits, rounded up to 8 words.
      const uint32_t bits = vl == 3 ? 16 : (32 >> vl) * (vn + 1), n = num ? num : 256, w = wl ? wl : 256;
      // When cl is below wl the unit fills in the missing writes itself, and only cl of every wl
      // elements come from the data. With cl 1, wl 3 and num 7 that is 2 full cycles plus 1, so 3
      // elements.
      const uint32_t elements = cl < w ? (n / w) * cl + (n % w < cl ? n % w : cl) : n;
      follow = (std::size_t(elements) * bits + 31) / 32;
    } else {
      switch (cmd) {
        case 0x00: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:  // NOP to MARK
        case 0x10: case 0x11: case 0x13: case 0x17:                                   // flushes, MSCNT
          break;
        case 0x01:  // STCYCL
          cl = imm & 0xFF;
          wl = (imm >> 8) & 0xFF;
          break;
        case 0x14: case 0x15:  // MSCAL, MSCALF
          if (imm >= Lumo::Vu1::kProgramDoublewords) {
            std::snprintf(text, size, "MSCAL of address %u (code 0x%08X) lies past the program's %u instructions",
                          imm, code, Lumo::Vu1::kProgramDoublewords);
            return true;
          }
          break;
        case 0x20: follow = 1; break;             // STMASK
        case 0x30: case 0x31: follow = 4; break;  // STROW, STCOL
        // An immediate of 0 means 65536 quadwords, which is more than a batch can hold and so is
        // refused below.
        case 0x50: case 0x51: follow = std::size_t(imm ? imm : 65536) * 4; break;  // DIRECT, DIRECTHL
        case 0x4A:
          std::snprintf(text, size, "MPG (code 0x%08X): a batch does not load programs", code);
          return true;
        default:
          std::snprintf(text, size, "unknown VIF command 0x%02X (code 0x%08X)", cmd, code);
          return true;
      }
    }
    // i already points past the code and never exceeds words, so the subtraction cannot wrap;
    // comparing i + follow is not needed.
    if (follow > words - i) {
      std::snprintf(text, size, "code 0x%08X at word %zu takes %zu words, past the end of the batch", code, i - 1,
                    follow);
      return true;
    }
    i += follow;
  }
  return false;
}

// "DrawTriMesh::DrawDataList": int32 count; per batch int16 qwc, triangles and
// vertices, then qwc qwords of VIF1 data.
class DrawDataListReader : public Qz::FieldHandler {
 public:
  DrawDataListReader(const char* n, DrawTriMesh::DrawDataList* list, bool* owns)
      : FieldHandler(n, list), owns_(owns) {}
  const char* typeName() const override { return "DrawTriMesh::DrawDataList"; }
  // Returns 0 at the first fault. Batches appended before it stay in the list, and the mesh's
  // destructor frees them.
  int read(QzIn& in) override {
    auto& list = *static_cast<DrawTriMesh::DrawDataList*>(address);
    int32_t count = 0;
    if (!in.readInt(count, "the batch count of a draw-data list")) return 0;
    // Each batch needs at least its 6-byte header, which bounds the count before memory is
    // reserved for it. The product is taken in 64 bits so a huge count cannot overflow.
    if (count < 0 || int64_t(count) * 6 > in.remainingBound()) {
      in.fault("a draw-data list announces %d batches, more than the data can hold", count);
      return 0;
    }
    list.reserve(list.size() + count);
    for (int32_t i = 0; i < count; ++i) {
      int16_t header[3];
      if (!in.readExact(header, sizeof header, "a batch header of a draw-data list")) return 0;
      int qwc = header[0];
      if (qwc < 1 || qwc > DrawTriMesh::kMaxBatchQwords) {
        in.fault("batch %d of a draw-data list has %d qwords; a batch holds 1 to %d", i, qwc,
                 DrawTriMesh::kMaxBatchQwords);
        return 0;
      }
      // Checked before the allocation, so a false size costs no memory.
      if (int64_t(qwc) * 16 > in.remainingBound()) {
        in.fault("batch %d of a draw-data list (%d qwords) runs past the end of the data", i, qwc);
        return 0;
      }
      // DMA transfers need quadword alignment. Memory obtained this way must also be released with
      // the aligned form of delete, as is done below and in the destructor.
      auto* block = new (std::align_val_t(16)) uint8_t[qwc * 16];
      *owns_ = true;
      if (!in.readExact(block, qwc * 16, "the data of a batch")) {
        ::operator delete[](block, std::align_val_t(16));
        return 0;
      }
      char fault[160];
      // The block is not in the list yet, so the destructor would miss it and it has to be freed
      // here.
      if (batchFault(block, qwc, fault, sizeof fault)) {
        ::operator delete[](block, std::align_val_t(16));
        in.fault("%s '%s': batch %d of its draw-data list: %s", QzIn::contextClass(), QzIn::contextObject(), i,
                 fault);
        return 0;
      }
      list.append({ee::toGuest(block), static_cast<uint16_t>(qwc), static_cast<uint16_t>(header[1]),
                   static_cast<uint16_t>(header[2])});
    }
    return 1;
  }
  // "N batches, Q qwords, T triangles, V vertices [" the first eight batches "...]".
  void describe(Qz::FieldValue& out) const override {
    const auto& list = *static_cast<const DrawTriMesh::DrawDataList*>(address);
    int64_t qwords = 0, triangles = 0, vertices = 0;
    for (const DrawDataEntry& e : list) {
      qwords += e.qwc;
      triangles += e.triangles;
      vertices += e.vertices;
    }
    out.text = std::to_string(list.size()) + " batches, " + std::to_string(qwords) + " qwords, " +
               std::to_string(triangles) + " triangles, " + std::to_string(vertices) + " vertices [";
    for (int i = 0; i < list.size() && i < 8; ++i)
      out.text += (i ? ", " : "") + std::to_string(list[i].qwc) + " qw " + std::to_string(list[i].triangles) + "/" +
                  std::to_string(list[i].vertices);
    out.text += list.size() > 8 ? ", ...]" : "]";
  }

 private:
  bool* owns_;
};

const Array<int>& wholeMesh() {
  // An empty part list is what drawSolid passes to the painter, in contrast to the chosen parts of
  // a transparent draw.
  static const Array<int> none;
  return none;
}

// Every registered mesh: the instances and the members of the groups.
template <class Visit>
void forEachMesh(Visit visit) {
  for (DrawTriMesh* mesh : Base<DrawTriMesh>::instances) visit(mesh);
  for (Array<DrawTriMesh*>* group : Base<DrawTriMesh>::groups)
    for (DrawTriMesh* mesh : *group) visit(mesh);
}

}  // namespace

DrawTriMesh::~DrawTriMesh() {
  // Copies made by copyInto point at the same blocks, so the mesh that loaded them must outlive
  // its clones.
  if (ownsBatches_)
    for (const DrawDataEntry& e : drawDataList) ::operator delete[](ee::fromGuest<uint8_t>(e.address), std::align_val_t(16));
  drawDataList.release();
  delete[] centersList.data;
}

Qz::FieldList DrawTriMesh::fields() {
  return {Qz::field("centersList", &centersList),
          Qz::make<DrawDataListReader>("drawDataList", &drawDataList, &ownsBatches_),
          Qz::field("layer", &layer),
          Qz::field("flags", &flags),
          Qz::field("lodK", &lodK),
          Qz::field("painter", &painter)};
}

void DrawTriMesh::validate(QzIn& in) {
  // The layer later indexes an entry's lists without another check.
  if (layer >= kDrawLayers) in.fault("DrawTriMesh '%s' is on layer %d; the layers are 0 to 4", getName(), layer);
}

uint8_t* DrawTriMesh::batchData(int entry) const { return ee::fromGuest<uint8_t>(drawDataList[entry].address); }

DrawTriMesh* DrawTriMesh::clone() {
  auto* c = new DrawTriMesh();
  copyInto(c);
  return c;
}

// The centres are copied, but the batch data, painter, key entry and decal chain are shared.
// Batches are appended, so the target is expected to have none. Ownership of the blocks is not
// passed on.
void DrawTriMesh::copyInto(DrawTriMesh* c) const {
  c->name = getName();
  c->owner = owner;
  c->painter = painter;
  c->layer = layer;
  c->flags = flags;
  c->decalFrame = decalFrame;
  c->lodK = lodK;
  c->numTriangles = numTriangles;
  c->numVertices = numVertices;
  c->decals = decals;
  c->keyEntry = keyEntry;
  c->centersList.growTo(centersList.size);
  for (int i = 0; i < centersList.size; ++i) c->centersList.data[i] = centersList.data[i];
  c->drawDataList.reserve(drawDataList.size());
  for (const DrawDataEntry& e : drawDataList) c->drawDataList.append(e);
}

void DrawTriMesh::draw(Lumo::RenderState& rs) {
  rs.triangleCount += numTriangles;
  rs.vertexCount += numVertices;
  ++stats.meshes;
  stats.triangles += numTriangles;
  stats.vertices += numVertices;
  // The key entry alone decides the route. A mesh without one and without centres is counted but
  // not queued.
  if (keyEntry) {
    DrawList::addSolidItem(this, rs, keyEntry, layer, (flags & kCombineDraw) ? painter : nullptr);
  } else if (!hideTransparents && centersList.size > 0 && layer < rs.transparentListCount) {
    TransparentDrawList& list = *rs.transparentLists[layer];
    TransformStack& stack = *rs.transformStack;
    ModelRecord* record = stack.getModelRecord();
    const Math::Matrix4& model = stack.model->top();
    Math::Vector3 camera(rs.cameraPosition.x, rs.cameraPosition.y, rs.cameraPosition.z);
    // Each centre becomes its own item, so parts of one mesh can be ordered against other meshes.
    // The distance is negated: centres 2 and 5 units away get -4 and -25, so the farther one has
    // the lower value.
    for (int n = centersList.size - 1; n >= 0; --n)
      list.add() = {this, n, record, -Math::Matrix4::distanceSquared(centersList.data[n], model, camera)};
    stats.triangles2 += numTriangles;
  }
  // A chain from an earlier pass points into a pool that has been rewound, so it is followed only
  // under the current stamp.
  if (decalFrame == Decal::frameStamp()) {
    for (DecalNode* node = decals; node; node = node->next) Decal::addDrawMesh(node->decal, this, rs);
    // Dropping the chain keeps a second draw in the same pass from recording the mesh again.
    decals = nullptr;
  }
}

void DrawTriMesh::addDecal(Decal* decal) {
  uint32_t stamp = Decal::frameStamp();
  // The first attachment of a pass discards the old chain without freeing it, as its nodes belong
  // to the pool.
  if (stamp != decalFrame) {
    decalFrame = stamp;
    decals = nullptr;
  }
  decals = new (Decal::allocateAttachment(sizeof(DecalNode))) DecalNode{decal, decals};
}

void DrawTriMesh::drawSolidColor(Lumo::RenderState& rs, const float* colour) {
  if (painter) painter->drawSolidColor(this, colour, rs);
}

void DrawTriMesh::drawDecal(Lumo::RenderState& rs, Decal* decal) {
  // The value is stored in the image texture, which other meshes may share, so it is set again
  // before each use.
  applyLodK();
  if (painter) painter->drawDecal(this, decal, rs);
}

void DrawTriMesh::drawSolid(Lumo::RenderState& rs) {
  // draw still queues and counts solid meshes while this switch is on; the items are dropped only
  // here.
  if (hideSolids) return;
  drawWithState(rs, wholeMesh(), false);
}

void DrawTriMesh::drawTransparent(Lumo::RenderState& rs, const Array<int>& parts) { drawWithState(rs, parts, true); }

// Fog is set for each draw and left as it is, while depth writing and colour scaling are put back
// to 1 for whatever follows. depthFirst changes only the order in which those two are switched
// off.
void DrawTriMesh::drawWithState(Lumo::RenderState& rs, const Array<int>& parts, bool depthFirst) {
  rs.setFog(owner ? owner->getFog() : 1);
  bool noDepthWrite = flags & kNoZUpdate;
  if (noDepthWrite && depthFirst) rs.setDepthWrite(0);
  // Remembered before the switch, so that scaling is turned back on only if this draw turned it
  // off.
  bool scalingOff = owner && owner->getFlash() && rs.colorScalingEnabled;
  if (scalingOff) rs.setColorScaling(0);
  if (noDepthWrite && !depthFirst) rs.setDepthWrite(0);
  applyLodK();
  if (painter) painter->draw(this, parts, rs);
  if (noDepthWrite) rs.setDepthWrite(1);
  if (scalingOff) rs.setColorScaling(1);
}

void DrawTriMesh::applyLodK() {
  Texture* texture = painter ? painter->getTexture(0) : nullptr;
  ImageTexture* image = texture ? texture->getImageTexture() : nullptr;
  if (image) image->lodK = useMeshLodK ? lodK : Texture::globalLodK;
}

// Asking for combined drawing clears the flag unless the painter is exactly a SimplePainter;
// derived classes do not count. The flag is part of the key, so set it before the key is built.
void DrawTriMesh::setCombineDraw(bool on) {
  setFlag(kCombineDraw, on && painter && painter->isExactly(Base<SimplePainter>::descriptor.classId));
}

bool DrawTriMesh::updateTransparency() {
  bool transparent = (flags & kForceTransparent) || (painter && painter->isTransparent());
  // The veto wins: a mesh with both force flags set is not transparent.
  setFlag(kTransparent, transparent && !(flags & kForceNoTransparent));
  return isTransparent();
}

// The order matters. Transparency decides whether a key is made at all, and the depth flag is part
// of the key, so both are settled first. A transparent mesh marked solid-always still gets an
// entry, and a null entry sends draw to the transparent lists.
void DrawTriMesh::buildKey() {
  updateTransparency();
  if (painter && painter->isExactly(Base<CoplanarSimplePainter>::descriptor.classId)) setNoZUpdate(true);
  keyEntry = (!isTransparent() || isSolidAlways()) ? SolidItemKey::create(this) : nullptr;
}

void DrawTriMesh::finalize() {
  buildKey();
  // The sums are kept in 16 bits and wrap past 65535.
  uint16_t triangles = 0;
  uint16_t vertices = 0;
  for (const DrawDataEntry& e : drawDataList) {
    triangles = static_cast<uint16_t>(triangles + e.triangles);
    vertices = static_cast<uint16_t>(vertices + e.vertices);
  }
  numTriangles = static_cast<int16_t>(triangles);
  numVertices = static_cast<int16_t>(vertices);
}

void DrawTriMesh::rebuildAllKeys() {
  forEachMesh([](DrawTriMesh* mesh) { mesh->buildKey(); });
}

// Points meshes with interchangeable painters at one painter, which lets their keys coincide once
// they are rebuilt. The painters are compared in pairs, and the earliest of each matching set is
// kept.
void DrawTriMesh::shareSimplePainters() {
  Array<Painter*> painters;
  for (Painter* p : Base<Painter>::instances) painters.append(p);
  for (Array<Painter*>* group : Base<Painter>::groups)
    for (Painter* p : *group) painters.append(p);
  for (int i = 0; i < painters.size(); ++i) {
    Painter* first = painters[i];
    // Skipping painters that are already duplicates prevents chains. If A, B and C match, B and C
    // both point to A and B is never used as a target, so a single replacement per mesh is enough.
    if (first->duplicateOf) continue;
    for (int j = i + 1; j < painters.size(); ++j) {
      Painter* later = painters[j];
      if (!later->duplicateOf && later->getClassId() == first->getClassId() && first->canShareWith(later, 1))
        later->duplicateOf = first;
    }
  }
  painters.release();
  forEachMesh([](DrawTriMesh* mesh) {
    if (mesh->painter && mesh->painter->duplicateOf) mesh->setPainter(mesh->painter->duplicateOf);
  });
}

void DrawTriMesh::printStats(std::ostream& out) {
  // The test avoids dividing by zero when nothing was drawn; 300 vertices over 200 triangles print
  // as 1.5.
  float perTriangle = stats.triangles ? float(stats.vertices) / float(stats.triangles) : 0.0f;
  char line[96];
  std::snprintf(line, sizeof line, "Msh=%3d Tri=%5d(%4d) vtx=%5d v/t=%3.1f", stats.meshes, stats.triangles,
                stats.triangles2, stats.vertices, static_cast<double>(perTriangle));
  out << line;
  // Clearing here makes each printed line cover only the draws since the previous one.
  stats = Stats{};
}
