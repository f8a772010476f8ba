/*
 * Draws marks over a rendered view by projecting world points on the CPU and appending raw GS
 * primitives. Every point goes through project, and a line, face or mark with a failed point is
 * dropped whole instead of clipped, so shapes partly out of view lose pieces. The line drawers
 * turn the depth test off and on again around their work, while drawBox uses it as it finds it.
 */
#include "tools/sceneview/WorldPicture.h"

#include <cmath>
#include <cstdint>

#include "lib/Lumo/Line.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Window.h"
#include "lib/driving/RacingLineData.h"

namespace sceneview {

namespace {

// A point in GS coordinates (12.4 fixed point, depth), or nothing when it lies
// behind the camera or off the GS's drawing area.
struct ScreenPoint {
  bool ok = false;
  uint64_t xyz = 0;
};

ScreenPoint project(Lumo::RenderState& rs, const Math::Vector3& p) {
  const Math::Matrix4& vp = rs.transformStack->getViewProjection();
  // Row vector times matrix: the translation sits in elements 12 to 14.
  auto times = [](const Math::Vector4& v, const Math::Matrix4& m) {
    Math::Vector4 out;
    for (int c = 0; c < 4; ++c) out[c] = v.x * m.m[c] + v.y * m.m[4 + c] + v.z * m.m[8 + c] + v.w * m.m[12 + c];
    return out;
  };
  Math::Vector4 q = times(Math::Vector4(p.x, p.y, p.z, 1.0f), vp);
  ScreenPoint s;
  // Written as a negated compare so that a NaN fails too. It also keeps the divide below away from
  // a zero or negative w.
  if (!(q.w > 0.1f) || std::fabs(q.z) > q.w) return s;
  q = q / q.w;
  if (rs.viewport) q = times(q, rs.viewport->screenMatrix);
  // The screen matrix gives depth in 1/16 units, as the vector unit packs it
  // for XYZF2; a plain XYZ2 write takes whole units, so the depth the meshes
  // leave in the buffer needs the sixteenth.
  const float z = q.z * 0.0625f;
  // Guards the casts below, again failing a NaN: x and y have to fit 16 bits each and z 24 bits.
  // In 12.4 form pixel 2048 is 32768.
  if (!(q.x >= 0.0f && q.x < 65535.0f && q.y >= 0.0f && q.y < 65535.0f && z >= 0.0f && z <= 16777215.0f)) return s;
  s.ok = true;
  s.xyz = uint64_t(uint16_t(q.x)) | uint64_t(uint16_t(q.y)) << 16 | uint64_t(uint32_t(z)) << 32;
  return s;
}

// The top word is the bit pattern of 1.0f, for Q, and an alpha of 0x80 counts as 1.0 on the GS.
// Nothing is clamped, so r, g and b must be 0 to 255 or they spill into their neighbours.
uint64_t colour(int r, int g, int b) { return uint64_t(r) | uint64_t(g) << 8 | uint64_t(b) << 16 | uint64_t(0x80) << 24 | uint64_t(0x3F800000) << 32; }

}  // namespace

void drawBox(Lumo::RenderState& rs, const Math::Box& b, int r, int g, int bl) {
  const uint32_t prim = 3 | uint32_t(rs.currentContext) << 9;
  // Bits 0, 1 and 2 of k choose max over min in x, y and z: corner 6 is min.x, max.y, max.z.
  auto corner = [&](int k) {
    return Math::Vector3(k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z);
  };
  // Corner indices of each face and its shade.
  const struct {
    // The order matters: the corners run in a Z, so that 0, 1, 2 and 1, 3, 2 make two triangles
    // sharing the diagonal from 1 to 2.
    int k[4];
    float shade;
  } faces[] = {{{2, 3, 6, 7}, 1.0f},  {{0, 2, 4, 6}, 0.6f}, {{1, 3, 5, 7}, 0.75f},
               {{0, 1, 2, 3}, 0.85f}, {{4, 5, 6, 7}, 0.5f}};
  for (const auto& f : faces) {
    ScreenPoint p[4];
    bool ok = true;
    for (int i = 0; i < 4; ++i) {
      p[i] = project(rs, corner(f.k[i]));
      ok = ok && p[i].ok;
    }
    if (!ok) continue;
    const uint64_t rgba = colour(int(float(r) * f.shade), int(float(g) * f.shade), int(float(bl) * f.shade));
    rs.appendPrimitive(prim, {{0x01, rgba}, {0x05, p[0].xyz}, {0x05, p[1].xyz}, {0x05, p[2].xyz}});
    rs.appendPrimitive(prim, {{0x01, rgba}, {0x05, p[1].xyz}, {0x05, p[3].xyz}, {0x05, p[2].xyz}});
  }
}

void drawWorld(Lumo::RenderState& rs, const Line* racingLine, const std::vector<Math::Vector3>& hits) {
  rs.setDepthTest(0);
  const uint32_t line = 1 | uint32_t(rs.currentContext) << 9;
  if (racingLine)
    for (int i = 0; i + 1 < racingLine->getNumVertices(); ++i) {
      ScreenPoint a = project(rs, racingLine->getVertex(i)), b = project(rs, racingLine->getVertex(i + 1));
      if (a.ok && b.ok) rs.appendPrimitive(line, {{0x01, colour(255, 220, 0)}, {0x05, a.xyz}, {0x05, b.xyz}});
    }
  const uint32_t sprite = 6 | uint32_t(rs.currentContext) << 9;
  for (const Math::Vector3& h : hits) {
    ScreenPoint p = project(rs, h);
    if (!p.ok) continue;
    // Works on both packed fields at once: 2 << 4 is two pixels in 12.4, so an x of 32768 gives a
    // sprite from 32736 to 32800, four pixels wide, and y likewise.
    const uint64_t lo = p.xyz - (2 << 4) - (uint64_t(2 << 4) << 16), hi = p.xyz + (2 << 4) + (uint64_t(2 << 4) << 16);
    rs.appendPrimitive(sprite, {{0x01, colour(255, 255, 255)}, {0x05, lo}, {0x05, hi}});
  }
  rs.setDepthTest(1);
}

void drawRacingLines(Lumo::RenderState& rs) {
  rs.setDepthTest(0);
  const uint32_t prim = 1 | uint32_t(rs.currentContext) << 9;
  auto segment = [&](const Math::Vector3& a, const Math::Vector3& b, uint64_t rgba) {
    const ScreenPoint p = project(rs, a), q = project(rs, b);
    if (p.ok && q.ok) rs.appendPrimitive(prim, {{0x01, rgba}, {0x05, p.xyz}, {0x05, q.xyz}});
  };
  // The driver's left of a vertex: the line runs against the driving
  // direction, so its left is the line's own right.
  auto leftOf = [](const Driving::RacingLineData& l, int i) {
    // The direction comes from the vertices on both sides, or from one side at the ends, with
    // height ignored. For a line running along +x, t is (1, 0, 0) and the result (0, 0, 1).
    const int n = l.getNumVertices();
    const Math::Vector3& a = l.getVertex(i > 0 ? i - 1 : 0);
    const Math::Vector3& b = l.getVertex(i + 1 < n ? i + 1 : n - 1);
    Math::Vector3 t(b.x - a.x, 0.0f, b.z - a.z);
    t.normalize();
    return Math::Vector3(-t.z, 0.0f, t.x);
  };
  bool first = true;
  for (const Driving::RacingLineData* l : Base<Driving::RacingLineData>::instances) {
    const int n = l->getNumVertices();
    // The edge drawing below indexes both arrays up to i + 1, so each must hold one distance per
    // vertex.
    const bool edges = l->leftDistArray.size() == n && l->rightDistArray.size() == n;
    for (int i = 0; i + 1 < n; ++i) {
      segment(l->getVertex(i), l->getVertex(i + 1), first ? colour(255, 220, 0) : colour(255, 255, 255));
      if (!edges) continue;
      const Math::Vector3 la = leftOf(*l, i), lb = leftOf(*l, i + 1);
      segment(l->getVertex(i) + la * l->leftDistArray[i], l->getVertex(i + 1) + lb * l->leftDistArray[i + 1],
              colour(40, 230, 60));
      segment(l->getVertex(i) - la * l->rightDistArray[i], l->getVertex(i + 1) - lb * l->rightDistArray[i + 1],
              colour(240, 40, 40));
    }
    if (first) {
      // A bar across the line every 2 m of each zone.
      for (int k = 0; k < l->getNumSpeedLimitZones() && n > 1; ++k) {
        float to, from;
        // The call also fills to and from, so it has to come before the loop. A value above 2 is
        // taken as a limit and the rest as factors: 45 draws magenta, 0.9 orange.
        const bool factor = !(l->getSpeedLimitZone(k, to, from) > 2.0f);
        const uint64_t rgba = factor ? colour(255, 140, 0) : colour(230, 0, 230);
        for (float d = from; d <= to; d += 2.0f) {
          LinePosition p;
          p.point = l->getVertex(0);
          l->advance(p, d < 0.0f ? d + l->getLength() : d);
          const Math::Vector3 across = leftOf(*l, p.segment) * 2.0f;
          segment(p.point + across, p.point - across, rgba);
        }
      }
    }
    first = false;
  }
  rs.setDepthTest(1);
}

}  // namespace sceneview
