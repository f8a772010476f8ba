// The clipper of the VU1 output stage: one triangle against the six planes of
// clip space, drawn as a fan packet of its own.
#include "lib/Lumo/Vu1Internal.h"
#include "lib/util/ErrorStream.h"

namespace Lumo::Vu1 {

namespace {

constexpr uint32_t kNearFar = 0x30;
constexpr float kGuardBand = 65535.0f;

// A polygon vertex: 3 qwords {S, T, z of ST, w = outcode | 0x100}, {colour},
// {clip position}.
struct PolygonVertex {
  F4 st, colour, position;
};

PolygonVertex loadVertex(const Context& c, uint32_t address) {
  return {loadF(c.at(address)), loadF(c.at(address + 1)), loadF(c.at(address + 2))};
}

void storeVertex(const Context& c, uint32_t address, const PolygonVertex& v) {
  store(c.at(address), v.st);
  store(c.at(address + 1), v.colour);
  store(c.at(address + 2), v.position);
}

uint32_t outcodeOf(const PolygonVertex& v) { return static_cast<uint32_t>(asInt(v.st.w)) & 0x3F; }

// Signed distance inside plane p: x <= w, x >= -w, y <= w, y >= -w, z <= w, z >= -w.
float distance(const F4& p, int plane) {
  float a = plane < 2 ? p.x : plane < 4 ? p.y : p.z;
  return plane % 2 ? p.w + a : p.w - a;
}

F4 lerp(const F4& a, const F4& b, float t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.w + t * (b.w - a.w)};
}

PolygonVertex intersect(const PolygonVertex& prev, const PolygonVertex& cur, int plane) {
  float dp = distance(prev.position, plane), dc = distance(cur.position, plane);
  float t = dp / (dp - dc);
  PolygonVertex v{lerp(prev.st, cur.st, t), lerp(prev.colour, cur.colour, t), lerp(prev.position, cur.position, t)};
  v.st.w = asFloat(static_cast<int32_t>(clipCode(v.position) | 0x100));
  return v;
}

}  // namespace

bool clipTriangle(Context& c, const HeldVertex& a, const HeldVertex& b, const HeldVertex& d) {
  const HeldVertex* tri[3] = {&a, &b, &d};
  if (((a.outcode | b.outcode | d.outcode) & kNearFar) == 0) {
    float minX = kGuardBand, maxX = -1.0f, minY = kGuardBand, maxY = -1.0f;
    for (const HeldVertex* v : tri) {
      float x = static_cast<float>(v->screenX), y = static_cast<float>(v->screenY);
      minX = x < minX ? x : minX;
      maxX = x > maxX ? x : maxX;
      minY = y < minY ? y : minY;
      maxY = y > maxY ? y : maxY;
    }
    if (minX >= 0.0f && maxX < kGuardBand && minY >= 0.0f && maxY < kGuardBand) return false;
  }

  // The polygon buffers may still be on their way to the GS: an empty kick waits for PATH1.
  store(c.at(kEmptyTag), I4{0x8000, 0, 0, 0});
  kick(c, kEmptyTag);

  uint32_t buffer = kPolygonA;
  int n = 3;
  uint32_t outside = 0;
  for (int i = 0; i < 3; ++i) {
    const HeldVertex& v = *tri[i];
    PolygonVertex p{v.st, v.colour, v.position};
    p.st.w = asFloat(static_cast<int32_t>(v.outcode | 0x100));
    storeVertex(c, buffer + 3 * i, p);
    outside |= v.outcode;
  }
  for (int plane = 0; plane < 6 && outside; ++plane) {
    uint32_t bit = 1u << plane;
    uint32_t target = buffer == kPolygonA ? kPolygonB : kPolygonA;
    int capacity = target == kPolygonA ? int(kPolygonB - kPolygonA) / 3 : int(kEmptyTag - kPolygonB) / 3;
    int m = 0;
    outside = 0;
    auto emit = [&](const PolygonVertex& v) {
      if (m == capacity)
        FATAL_ERROR("VU1 entry %u: the clipper's polygon buffer at %u overflows its %d vertices", c.entry, target,
                    capacity);
      storeVertex(c, target + 3 * m++, v);
      outside |= outcodeOf(v);
    };
    PolygonVertex prev = loadVertex(c, buffer + 3 * (n - 1));
    for (int i = 0; i < n; ++i) {
      PolygonVertex cur = loadVertex(c, buffer + 3 * i);
      bool prevIn = !(outcodeOf(prev) & bit), curIn = !(outcodeOf(cur) & bit);
      if (prevIn && curIn) {
        emit(cur);
      } else if (prevIn != curIn) {
        emit(intersect(prev, cur, plane));
        if (curIn) emit(cur);
      }
      prev = cur;
    }
    buffer = target;
    n = m;
    if (n < 3) return true;
  }

  // The polygon becomes GIF data in place, behind a fan tag of its own.
  F4 scale = loadF(c.at(kViewportScale)), offset = loadF(c.at(kViewportOffset)), fog = loadF(c.at(kFog));
  for (int i = 0; i < n; ++i) {
    uint32_t address = buffer + 3 * i;
    PolygonVertex v = loadVertex(c, address);
    float q = vuDivide(1.0f, v.position.w);
    store(c.at(address), F4{v.st.x * q, v.st.y * q, v.st.z * q, 0.0f});
    store(c.at(address + 1), I4{ftoi0(v.colour.x + 0.5f), ftoi0(v.colour.y + 0.5f), ftoi0(v.colour.z + 0.5f),
                                ftoi0(v.colour.w + 0.5f)});
    const F4& p = v.position;
    store(c.at(address + 2), I4{ftoi0(scale.x * (p.x * q) + offset.x), ftoi0(scale.y * (p.y * q) + offset.y),
                                ftoi0(scale.z * (p.z * q) + offset.z), ftoi4(fogOf(p.z, fog))});
  }
  I4 tag = loadI(c.at(kTemplateFan));
  tag.x = n | 0x8000;
  store(c.at(buffer - 1), tag);
  kick(c, buffer - 1);
  return true;
}

}  // namespace Lumo::Vu1
