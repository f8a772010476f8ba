// The drawing side of a particle system: queueing, the render-state set-up,
// the particles' corners, texture cells and colours, and the shared buffers.
#include <cmath>
#include <cstring>

#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Im.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/Lumo/TransformStack.h"
#include "lib/Lumo/TransparentDrawList.h"
#include "lib/math/SineTable.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/System.h"
#include "lib/util/ErrorStream.h"

// Turns the live particles of each system into scaled vertices and hands them to the current sink,
// one call per system. The scene calls draw in each pass, which may update the system and then
// queues it; the replayed list later calls drawTransparent, which builds the geometry. All systems
// append to the same half of this buffer, with count as the common write position in vertices.
// allocateQuadBuffers has to give it capacity before anything can appear, and swapQuadBuffers has
// to reset count between frames, or later systems find no room.
Particle::System::QuadBuffers Particle::System::quadBuffers;

namespace {

// Vertices are written this many times too large, and beginDraw pushes a model matrix of the
// inverse scale, so the two cancel: a coordinate of 2.5 is stored as 2500 and drawn at 2.5. Both
// sides must use the same constant.
constexpr float kOutputScale = 1000.0f;

struct V3 {
  float x, y, z;
};

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float f) { return {a.x * f, a.y * f, a.z * f}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 of(const Math::Vector3& v) { return {v.x, v.y, v.z}; }

// The fourth word is left as it is.
void put(Math::Vector4& out, float x, float y, float z) {
  out.x = x;
  out.y = y;
  out.z = z;
}

// p x M, a row vector with translation; M's rows are four consecutive floats.
V3 carry(const float* p, const float* m) {
  // The translation is in m[12] to m[14], so the origin lands exactly there.
  return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
          p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}

V3 rotate(V3 v, const float r[3][3]) {
  // Each row of r is the image of one unit axis. There is no translation, because this turns
  // directions and not points.
  return {v.x * r[0][0] + v.y * r[1][0] + v.z * r[2][0], v.x * r[0][1] + v.y * r[1][1] + v.z * r[2][1],
          v.x * r[0][2] + v.y * r[1][2] + v.z * r[2][2]};
}

// Rows of the turn by the angle whose sine and cosine are given, about the
// axis normal to the particle's axis pair.
void axisRows(uint32_t axis, float s, float c, const V3& n, float r[3][3]) {
  // In the XY case a quarter turn (s = 1, c = 0) takes x to y. The default case needs a
  // unit-length n; with n = (0, 0, 1) it yields the same rows as AXIS_XY.
  switch (axis) {
    case Particle::AXIS_XY: {
      const float rows[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
      std::memcpy(r, rows, sizeof rows);
      return;
    }
    case Particle::AXIS_XZ: {
      const float rows[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
      std::memcpy(r, rows, sizeof rows);
      return;
    }
    case Particle::AXIS_YZ: {
      const float rows[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
      std::memcpy(r, rows, sizeof rows);
      return;
    }
    default: {
      // Rodrigues: row i is the turned unit vector i.
      const float t = 1.0f - c;
      const float rows[3][3] = {
          {c + n.x * n.x * t, n.x * n.y * t + n.z * s, n.x * n.z * t - n.y * s},
          {n.y * n.x * t - n.z * s, c + n.y * n.y * t, n.y * n.z * t + n.x * s},
          {n.z * n.x * t + n.y * s, n.z * n.y * t - n.x * s, c + n.z * n.z * t},
      };
      std::memcpy(r, rows, sizeof rows);
    }
  }
}

// Red ends up in the lowest byte and alpha in the highest. Halving leaves alpha alone: (255, 128,
// 0, 255) becomes (127, 64, 0, 255), packed as 0xFF00407F.
uint32_t pack(ColorRGBA8 c, bool halve) {
  if (halve) {
    c.r = static_cast<uint8_t>(c.r >> 1);
    c.g = static_cast<uint8_t>(c.g >> 1);
    c.b = static_cast<uint8_t>(c.b >> 1);
  }
  return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
}

// Per draw call, the free pair's normal.
struct FreeNormal {
  // Set even when the axes prove unusable, so a degenerate pair is tested only once per draw. This
  // works because the free pair belongs to the system and is the same for all its particles.
  bool computed = false;
  bool usable = false;
  V3 n{0, 0, 0};
  void compute(const V3& p, const V3& s) {
    if (computed) return;
    computed = true;
    const V3 c = cross(p, s);
    const float length = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    // Parallel or zero axes: no rotation axis.
    usable = length > 0.0f;
    if (usable) n = c * (1.0f / length);
  }
};

// The rows of the last turn built: particles of one system mostly share their
// rotation, so the rows are rebuilt only when the angle or the axis changes.
struct Turn {
  // The cache key is only angle and axis; the normal and the exact flag are not compared. An
  // instance must therefore stay local to one draw call, where the normal is fixed and exactness
  // depends on the axis alone.
  float angle = 0.0f;
  uint32_t axis = ~0u;
  float rows[3][3];
  // sine and cosine: exact (true) or from the sine table
  const float (&get(float a, uint32_t ax, const V3& n, bool exact))[3][3] {
    if (a != angle || ax != axis) {
      float sine, cosine;
      if (exact) {
        sine = std::sin(a);
        cosine = std::cos(a);
      } else {
        Math::fastSinCos(a, sine, cosine);
      }
      axisRows(ax, sine, cosine, n, rows);
      angle = a;
      axis = ax;
    }
    return rows;
  }
};

struct Axes {
  V3 p, s;
};

// The particle's axis pair turned by its rotation: the corners are linear in
// the pair, so turning the pair turns them. No turn without a rotation, or for
// free axes without a normal.
Axes turned(const Axes& a, const Particle& p, uint32_t axis, FreeNormal& freeNormal, Turn& lastTurn, bool exact) {
  // The normal must be computed before the rows are requested, since the free-axis rows are built
  // from it. For the three fixed pairs it is passed along unused.
  if (p.rotation == 0.0f) return a;
  if (axis == Particle::AXIS_FREE) {
    freeNormal.compute(a.p, a.s);
    if (!freeNormal.usable) return a;
  }
  const auto& r = lastTurn.get(p.rotation, axis, freeNormal.n, exact);
  return {rotate(a.p, r), rotate(a.s, r)};
}

class ImSink : public Particle::System::DrawSink {
 public:
  void triangles(Lumo::RenderState& rs, int32_t vertices, const Math::Vector4* positions,
                 const Math::Vector4* texCoords, const uint32_t* colours) override {
    Im::drawRawMesh(rs, Im::TRIANGLES, vertices, positions, true, texCoords, true, colours, true, nullptr, false,
                    nullptr, nullptr, nullptr, false, false);
  }
  void quads(Lumo::RenderState& rs, int32_t vertices, const Math::Vector4* positions, const Math::Vector4* texCoords,
             const uint32_t* colours) override {
    Im::drawQuads(rs, vertices, positions, true, texCoords, true, colours, true);
  }
};

Particle::System::DrawSink& sink() {
  // drawSink is read on every call, so a replacement takes effect at the next submission. It is
  // not owned here and must outlive its use.
  static ImSink im;
  return Particle::System::drawSink ? *Particle::System::drawSink : im;
}

}  // namespace

void Particle::System::Node::draw(Lumo::RenderState& rs) { owner_.draw(rs); }

void Particle::System::draw(Lumo::RenderState& rs) {
  if (isFinished()) return;
  // The update comes before the liveCount test below, because an empty system may only get its
  // first particles from it. Stamping the frame keeps a second view from ageing the particles
  // twice; while paused, neither the stamp nor the particles change.
  if (autoUpdate == VISIBLE && lastUpdateFrame != frameGlobals.frameCounter && !rs.paused) {
    lastUpdateFrame = frameGlobals.frameCounter;
    update(frameGlobals.frameTime);
  }
  if (movable.isHidden() || liveCount == 0) return;
  // A node reached twice in one pass would otherwise be queued, and its particles blended, twice.
  if (movable.passStamp == frameGlobals.passCounter) return;
  movable.passStamp = frameGlobals.passCounter;
  if (layer < 0 || layer >= rs.transparentListCount || !rs.transparentLists || !rs.transparentLists[layer]) {
    if (!layerReported_)
      LOG_MESSAGE(LOG_WARNING, "Particle::System::draw - '" << name << "': layer " << layer << " is not one of the "
                                                            << rs.transparentListCount
                                                            << " transparent lists; the system is not drawn");
    // Keeps the warning from being repeated in every pass.
    layerReported_ = true;
    return;
  }
  const Math::Vector3 centre = movable.getCenter(movable.worldMatrix);
  const float dx = rs.cameraPosition.x - centre.x, dy = rs.cameraPosition.y - centre.y,
              dz = rs.cameraPosition.z - centre.z;
  // The entry keeps a bare pointer to the system, which must still exist when the list is
  // replayed.
  TransparentDrawList::Entry& entry = rs.transparentLists[layer]->add();
  entry.item = this;
  entry.part = -1;
  entry.record = rs.transformStack->getModelRecord();
  // Negated squared distance from the camera to the clip centre, so farther systems have smaller
  // keys: -25 at 5 units, -100 at 10. The square root is not needed for ordering.
  entry.key = -(dx * dx + dy * dy + dz * dz);
}

void Particle::System::drawTransparent(Lumo::RenderState& rs, const Array<int>&) {
  // Any type value other than TYPE_TRIANGLES is drawn as quads.
  if (type == TYPE_TRIANGLES)
    drawTriangles(rs);
  else
    drawQuads(rs);
}

// Sets m to the matrix that carries particle centres, and pushes the matrices that the finished
// vertices go through. Each call needs a matching endDraw to keep the stacks balanced.
void Particle::System::beginDraw(Lumo::RenderState& rs, Math::Matrix4& m, bool scaled) {
  TransformStack& ts = *rs.transformStack;
  const float k = scaled ? 1.0f / kOutputScale : 1.0f;
  ts.model->push(Math::Matrix4(k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, 0, 0, 0, 0, 1));
  ts.setModelRecord(nullptr);
  // With billboarding, m takes centres straight into view space and the view becomes identity, so
  // corner offsets added afterwards stay aligned with the screen. Without it, offsets are added in
  // world space. Either way the node's rotation and scale affect the centres but not the size or
  // orientation of the particles. The product must be taken before the push, as it reads the view
  // being covered.
  if (enableBillboarding) {
    // world x view in the row form.
    m.setProduct(ts.view->top(), movable.worldMatrix);
    ts.view->push(Math::Matrix4::identity);
  } else {
    m = movable.worldMatrix;
  }
  ts.modelViewChanged();
  rs.immediateDrawFlag = 0;
  rs.setDepthTest(enableDepthTest);
  rs.setDepthWrite(enableDepthWrites);
}

void Particle::System::endDraw(Lumo::RenderState& rs) {
  TransformStack& ts = *rs.transformStack;
  ts.model->pop();
  // Tests the same setting as beginDraw, so enableBillboarding must not change between the two
  // calls or the view stack loses its balance.
  if (enableBillboarding) ts.view->pop();
  ts.setModelRecord(nullptr);
  // Depth test and writes are switched on, not returned to the values they had before beginDraw.
  rs.setDepthTest(1);
  rs.setDepthWrite(1);
  rs.immediateDrawFlag = 1;
}

namespace {

struct Cells {
  int32_t columns;
  float du, dv;
};

Axes axesOf(uint32_t axis, const Math::Vector3& freeP, const Math::Vector3& freeS) {
  switch (axis) {
    case Particle::AXIS_XY: return {{1, 0, 0}, {0, 1, 0}};
    case Particle::AXIS_XZ: return {{1, 0, 0}, {0, 0, 1}};
    case Particle::AXIS_YZ: return {{0, 1, 0}, {0, 0, 1}};
    // Free axes are used at their given length, so a vector of length 2 doubles the particle's
    // extent along it.
    default: return {of(freeP), of(freeS)};
  }
}

struct Pass {
  bool textured;
  Cells cells;
  Particle* slots;
  int32_t size;
  // The current half of the buffers.
  Math::Vector4* positions;
  Math::Vector4* coords;
  uint32_t* colours;
};

// The render state set for one system's particles: depth, texture, blending.
Pass beginPass(Particle::System& s, Lumo::RenderState& rs, Math::Matrix4& m) {
  s.beginDraw(rs, m, true);
  const bool textured = s.enableTexture && s.texture;
  rs.setTexturing(textured);
  if (textured) s.texture->bind(rs);
  rs.setBlending(1);
  // A system without an array gets size 0, so the particle loops do not run. The buffer pointers
  // are taken once here, so the halves must not be swapped before the draw ends.
  return {textured,
          {s.textureSubX, 1.0f / static_cast<float>(s.textureSubX), 1.0f / static_cast<float>(s.textureSubY)},
          s.array ? s.array->getParticles() : nullptr,
          s.array ? s.array->getMaxParticles() : 0,
          Particle::System::quadBuffers.positions[Particle::System::quadBuffers.index],
          Particle::System::quadBuffers.coords[Particle::System::quadBuffers.index],
          Particle::System::quadBuffers.colors[Particle::System::quadBuffers.index]};
}

}  // namespace

void Particle::System::drawTriangles(Lumo::RenderState& rs) {
  QuadBuffers& qb = quadBuffers;
  // Vertices before this position belong to earlier draws of the frame; only the range from here
  // on is submitted.
  const int32_t start = qb.count;
  Math::Matrix4 m;
  const Pass pass = beginPass(*this, rs, m);
  const auto& [textured, cells, slots, size, positions, coords, colours] = pass;
  FreeNormal freeNormal;
  Turn lastTurn;
  for (int32_t i = 0; i < size; ++i) {
    const Particle& p = slots[i];
    if (!p.isAlive()) continue;
    // When the shared buffer is full, the remaining particles are left out of this draw. Slots are
    // visited upwards here, so the highest ones are lost first.
    if (qb.count + 3 > qb.capacity) break;
    const uint32_t axis = p.axis();
    const Axes a = axesOf(axis, freeAxisP, freeAxisS);
    // Free axes of triangles turn by the exact sine and cosine.
    const Axes t = turned(a, p, axis, freeNormal, lastTurn, axis == AXIS_FREE);
    const V3 pp = t.p * (p.sizeP / 2.0f), ss = t.s * (p.sizeS / 2.0f);
    // Apex, lower left, lower right. On the XY pair with sizeP 2 and sizeS 4 and no rotation, the
    // offsets are (0, 2), (-1, -2) and (1, -2).
    const V3 offsets[3] = {ss, V3{0, 0, 0} - pp - ss, pp - ss};
    const V3 c = carry(p.position, m.m);
    const int32_t at = qb.count;
    for (int k = 0; k < 3; ++k) {
      const V3 v = (c + offsets[k]) * kOutputScale;
      put(positions[at + k], v.x, v.y, v.z);
    }
    if (textured) {
      // Cells are numbered along the rows, with row 0 at v = 0. With 4 columns and 2 rows, index 6
      // is column 2, row 1: u runs from 0.5 to 0.75 and v from 0.5 to 1, with the apex at u =
      // 0.625.
      const int32_t index = static_cast<int32_t>(p.subtexture());
      const float uLeft = static_cast<float>(index % cells.columns) * cells.du, uRight = uLeft + cells.du;
      const float vUpper = static_cast<float>(index / cells.columns) * cells.dv, vLower = vUpper + cells.dv;
      coords[at].x = uLeft + cells.du / 2.0f;
      coords[at].y = vUpper;
      coords[at + 1].x = uLeft;
      coords[at + 1].y = vLower;
      coords[at + 2].x = uRight;
      coords[at + 2].y = vLower;
    }
    const uint32_t cc = pack(p.colour, textured), ec = pack(p.effectColour, textured);
    colours[at] = cc;
    switch (p.effect()) {
      case EFFECT_TOP_TO_BOTTOM: colours[at + 1] = ec, colours[at + 2] = ec; break;
      case EFFECT_LEFT_TO_RIGHT: colours[at + 1] = ec, colours[at + 2] = cc; break;
      default: colours[at + 1] = cc, colours[at + 2] = cc;
    }
    qb.count += 3;
  }
  // Nothing is submitted when no vertex was added, but endDraw must still run to undo the pushes.
  if (qb.count > start)
    sink().triangles(rs, qb.count - start, positions + start, textured ? coords + start : nullptr, colours + start);
  endDraw(rs);
}

void Particle::System::drawQuads(Lumo::RenderState& rs) {
  QuadBuffers& qb = quadBuffers;
  const int32_t start = qb.count;
  Math::Matrix4 m;
  const Pass pass = beginPass(*this, rs, m);
  const auto& [textured, cells, slots, size, positions, coords, colours] = pass;
  FreeNormal freeNormal;
  Turn lastTurn;
  // Slots are visited downwards, the reverse of drawTriangles, so a full buffer drops the lowest
  // slots.
  for (int32_t i = size - 1; i >= 0; --i) {
    const Particle& p = slots[i];
    if (!p.isAlive()) continue;
    if (qb.count + 4 > qb.capacity) break;
    const uint32_t axis = p.axis();
    const Axes a = axesOf(axis, freeAxisP, freeAxisS);
    // The corners of the vector unit's billboard routine, in plain code.
    const Axes t = turned(a, p, axis, freeNormal, lastTurn, false);
    const V3 pp = t.p * (p.sizeP * 0.5f), ss = t.s * (p.sizeS * 0.5f);
    // The corners go in two rows, not around the outline: for a 2 by 2 particle (-1, -1), (1, -1),
    // (-1, 1), (1, 1). The texture coordinates and colours below rely on this order, and so must
    // any sink.
    const V3 offsets[4] = {V3{0, 0, 0} - pp - ss, pp - ss, ss - pp, pp + ss};
    const V3 c = carry(p.position, m.m);
    const int32_t at = qb.count;
    for (int k = 0; k < 4; ++k) {
      const V3 v = (offsets[k] + c) * kOutputScale;
      put(positions[at + k], v.x, v.y, v.z);
    }
    if (textured) {
      const int32_t index = static_cast<int32_t>(p.subtexture());
      const int32_t row = index / cells.columns;
      const float uLeft = static_cast<float>(index % cells.columns) * cells.du, uRight = uLeft + cells.du;
      // Rows count down from v = 1, unlike in drawTriangles. With 4 columns and 2 rows, index 6
      // gives 0.5 at the bottom corners and 0 at the top ones.
      const float vBottom = 1.0f - static_cast<float>(row) * cells.dv;
      const float vTop = 1.0f - static_cast<float>(row + 1) * cells.dv;
      coords[at].x = uLeft, coords[at].y = vBottom;
      coords[at + 1].x = uRight, coords[at + 1].y = vBottom;
      coords[at + 2].x = uLeft, coords[at + 2].y = vTop;
      coords[at + 3].x = uRight, coords[at + 3].y = vTop;
    }
    const uint32_t cc = pack(p.colour, textured), ec = pack(p.effectColour, textured);
    colours[at] = cc;
    // Left to right puts the effect colour on the odd corners, the +P side; top to bottom puts it
    // on corners 2 and 3, the +S side.
    switch (p.effect()) {
      case EFFECT_LEFT_TO_RIGHT: colours[at + 1] = ec, colours[at + 2] = cc, colours[at + 3] = ec; break;
      case EFFECT_TOP_TO_BOTTOM: colours[at + 1] = cc, colours[at + 2] = ec, colours[at + 3] = ec; break;
      default: colours[at + 1] = cc, colours[at + 2] = cc, colours[at + 3] = cc;
    }
    qb.count += 4;
  }
  if (qb.count > start)
    sink().quads(rs, qb.count - start, positions + start, textured ? coords + start : nullptr, colours + start);
  endDraw(rs);
}

void Particle::System::allocateQuadBuffers(void*, int32_t) {
  QuadBuffers& qb = quadBuffers;
  // Both halves are freed, so nothing may still be reading vertices from them. On the first call
  // the pointers are null, which delete[] accepts.
  for (int h = 0; h < 2; ++h) {
    delete[] qb.positions[h];
    delete[] qb.coords[h];
    delete[] qb.colors[h];
  }
  // Room for 70 percent of all particles as quads: 1000 particles give 700 quads, a capacity of
  // 2800 vertices per half, which also holds 933 triangles.
  const int32_t b = static_cast<int32_t>(static_cast<float>(Particle::totalParticles) * 0.7f);
  qb.capacity = 4 * b;
  // With no particles one element is still allocated, so the pointers are not null, while capacity
  // stays 0 and the draw loops stop at their first live particle.
  const int32_t n = qb.capacity > 0 ? qb.capacity : 1;
  for (int h = 0; h < 2; ++h) {
    qb.positions[h] = new Math::Vector4[n]();
    qb.coords[h] = new Math::Vector4[n]();
    qb.colors[h] = new uint32_t[n]();
  }
  qb.count = 0;
  qb.index = 0;
}

void Particle::System::swapQuadBuffers() {
  // Flips between 0 and 1, so the vertices just submitted stay untouched while the next frame
  // fills the other half from its start.
  quadBuffers.index ^= 1;
  quadBuffers.count = 0;
}
