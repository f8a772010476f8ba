#include "tools/scenebuild/EffectsProps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "tools/scenebuild/CircuitLook.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/SceneGraphWriters.h"
#include "tools/scenebuild/WorldWriters.h"

namespace scenebuild {

namespace {

constexpr float kPi = 3.14159265f;

uint32_t rgba(int r, int g, int b, int a) { return (rgb(r, g, b) & 0x00FFFFFFu) | uint32_t(std::clamp(a, 0, 255)) << 24; }

// The road's height so many metres down the straight (its vertices lie 10 m
// apart there).
float roadY(const std::vector<Vec3>& centre, float metres) {
  const float at = std::clamp(metres / 10.0f, 0.0f, static_cast<float>(centre.size() - 2));
  const std::size_t i = static_cast<std::size_t>(at);
  return centre[i].y + (centre[i + 1].y - centre[i].y) * (at - static_cast<float>(i));
}

// One object: quads in world units per painter, written as a static under a
// placement of its own at `origin` (mesh units are millimetres from it, y
// from the world's zero).
class Prop {
 public:
  Prop(const std::string& name, const Vec3& origin) : name_(name), origin_(origin) {}

  // A quad a-b-c-d; it faces (b - a) x (c - b).
  void quad(int part, const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float s0, float t0, float s1, float t1,
            const uint8_t colour[3]) {
    parts_[static_cast<std::size_t>(part)].mesh.quad(corner(a, s0, t1), corner(b, s1, t1), corner(c, s1, t0),
                                                     corner(d, s0, t0), colour);
  }
  // An eight-sided band round (x, z) from radius r0 at y0 up to r1 at y1,
  // facing out, the texture `repeats` times round it; with `cap` a lid at y1
  // facing up.
  void band(int part, float x, float z, float y0, float r0, float y1, float r1, float repeats, bool cap,
            const uint8_t colour[3], bool inward = false) {
    auto at = [&](int k, float r, float y) {
      const float a = 2.0f * kPi * static_cast<float>(k % 8) / 8.0f;
      return Vec3{x + r * std::cos(a), y, z + r * std::sin(a)};
    };
    for (int k = 0; k < 8; ++k) {
      // Outward faces run towards smaller angles.
      const int from = inward ? k : k + 1, to = inward ? k + 1 : k;
      const float s0 = repeats * static_cast<float>(k) / 8.0f, s1 = repeats * static_cast<float>(k + 1) / 8.0f;
      quad(part, at(from, r0, y0), at(to, r0, y0), at(to, r1, y1), at(from, r1, y1), s0, 0.0f, s1, 1.0f, colour);
    }
    if (!cap) return;
    const int fan[3][4] = {{0, 7, 6, 5}, {0, 5, 4, 3}, {0, 3, 2, 1}};
    for (const auto& f : fan) {
      auto st = [&](int k) {
        const float a = 2.0f * kPi * static_cast<float>(k) / 8.0f;
        return std::array<float, 2>{0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)};
      };
      const std::array<float, 2> c[4] = {st(f[0]), st(f[1]), st(f[2]), st(f[3])};
      Part& p = parts_[static_cast<std::size_t>(part)];
      p.mesh.quad(corner(at(f[0], r1, y1), c[0][0], c[0][1]), corner(at(f[1], r1, y1), c[1][0], c[1][1]),
                  corner(at(f[2], r1, y1), c[2][0], c[2][1]), corner(at(f[3], r1, y1), c[3][0], c[3][1]), colour);
    }
  }
  // A part drawn with the painter; a see-through one is sorted with the
  // other transparent things by its middle.
  int painter(const NamedRef& p, bool seeThrough = false) {
    parts_.push_back({p, {}, seeThrough});
    return static_cast<int>(parts_.size()) - 1;
  }

  StreetCircuit::Extra write(SceneFile& file) const {
    GeometryDesc g;
    g.name = name_;
    g.flags = 0;
    g.boxMin = lo_;
    g.boxMax = hi_;
    g.boxValid = true;
    g.center = {(lo_.x + hi_.x) * 500.0f - origin_.x * 1000.0f, (lo_.y + hi_.y) * 500.0f,
                (lo_.z + hi_.z) * 500.0f - origin_.z * 1000.0f};
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      DrawTriMeshDesc mesh = parts_[i].mesh.mesh(name_ + std::to_string(i), parts_[i].painter, true);
      if (parts_[i].seeThrough) mesh.centers.assign(mesh.batches.size(), g.center);
      g.lods[0].push_back({"DrawTriMesh", addDrawTriMesh(file, mesh)});
    }
    const int32_t s = addStaticNoClipGeo(file, g, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, origin_.x, 0, origin_.z, 1});
    return {"Sceno::StaticNoClipGeo", s, {lo_, hi_, {lo_.x, 0, hi_.z}, {hi_.x, 0, lo_.z}}};
  }

 private:
  struct Part {
    NamedRef painter;
    QuadMesh mesh;
    bool seeThrough;
  };
  QuadMesh::Corner corner(const Vec3& p, float s, float t) {
    lo_ = {std::min(lo_.x, p.x), std::min(lo_.y, p.y), std::min(lo_.z, p.z)};
    hi_ = {std::max(hi_.x, p.x), std::max(hi_.y, p.y), std::max(hi_.z, p.z)};
    return {{(p.x - origin_.x) * 1000.0f, p.y * 1000.0f, (p.z - origin_.z) * 1000.0f}, s, t};
  }
  std::string name_;
  Vec3 origin_;
  std::vector<Part> parts_;
  Vec3 lo_{1e30f, 1e30f, 1e30f}, hi_{-1e30f, -1e30f, -1e30f};
};

const uint8_t kFull[3] = {128, 128, 128};
const uint8_t kShaded[3] = {104, 104, 104};

// Red paint, a white band below the cap, the bolts of the cap darker.
ImageDesc hydrantImage() {
  return image("hydrantPaint", 16, 32, [](int x, int y) {
    if (y >= 6 && y < 9) return rgb(235, 235, 228);
    const int v = int(8.0f * grain(x, y));
    if (y < 6 && x % 4 == 0) return rgb(120 + v, 20, 18);
    return rgb(196 + v, 34 + v / 2, 28);
  });
}

// Pale stone blocks with dark joints.
ImageDesc stoneImage() {
  return image("fountainStone", 32, 32, [](int x, int y) {
    const bool joint = y % 16 == 0 || (x + (y / 16) * 8) % 16 == 0;
    const int v = (joint ? 130 : 196) + int(10.0f * grain(x, y));
    return rgb(v, v - 4, v - 14);
  });
}

// Blue water with light ripples round the middle.
ImageDesc waterImage() {
  return image("fountainWater", 32, 32, [](int x, int y) {
    const float r = std::hypot(static_cast<float>(x) - 15.5f, static_cast<float>(y) - 15.5f);
    const int ripple = int(28.0f * std::max(0.0f, std::cos(r * 1.3f)));
    return rgb(40 + ripple, 90 + ripple, 170 + ripple / 2);
  });
}

// Brown bark with dark vertical furrows.
ImageDesc barkImage() {
  return image("bark", 16, 32, [](int x, int y) {
    const int v = int(14.0f * grain(x, y / 3)) - ((x * 5 + y / 8) % 7 == 0 ? 30 : 0);
    return rgb(104 + v, 72 + v, 44 + v / 2);
  });
}

// Leaves in greens and autumn browns, clumped.
ImageDesc foliageImage() {
  return image("foliage", 32, 32, [](int x, int y) {
    const float g = grain(x / 2, y / 2), f = grain(x, y);
    if (g > 0.55f) return rgb(176 + int(20 * f), 110 + int(20 * f), 30);
    const int v = int(26.0f * g + 10.0f * f);
    return rgb(58 + v, 110 + v, 40 + v / 2);
  });
}

// Pale blue, mostly see-through, with two white streaks of reflection.
ImageDesc glassImage() {
  ImageDesc d = image("glassPane", 32, 32, [](int x, int y) {
    const int streak = (x + y) % 32;
    if ((streak >= 6 && streak < 9) || (streak >= 12 && streak < 13)) return rgba(240, 248, 255, 150);
    return rgba(150, 190, 215, 70);
  });
  d.transparent = true;
  return d;
}

// Dark grey metal.
ImageDesc frameImage() {
  return image("paneFrame", 16, 16, [](int x, int y) {
    const int v = 70 + int(8.0f * grain(x, y));
    return rgb(v, v + 2, v + 6);
  });
}

// Steel plate: rows of raised diamonds, lighter on their upper edges.
ImageDesc rampSteelImage() {
  return image("rampSteel", 32, 32, [](int x, int y) {
    const int u = (x + (y / 8) * 4) % 8, v = y % 8;
    const int d = std::abs(u - 4) + std::abs(v - 4);
    const int g = int(6.0f * grain(x, y));
    if (d == 2 && v < 4) return rgb(168 + g, 170 + g, 174 + g);
    if (d <= 2) return rgb(124 + g, 126 + g, 130 + g);
    return rgb(96 + g, 98 + g, 102 + g);
  });
}

// Yellow and black stripes on the slant, for the steep face.
ImageDesc rampHazardImage() {
  return image("rampHazard", 32, 32, [](int x, int y) {
    const int g = int(6.0f * grain(x, y));
    if ((x + y) % 16 < 8) return rgb(236 + g, 190 + g, 24);
    return rgb(28 + g, 28 + g, 30 + g);
  });
}

// Pictures side by side, each from a shape test in -1..1 across its cell.
// A clear texel takes the colour of the nearest solid one of its cell
// (alpha staying 0): the filtered edge of a piece then fades out in the
// piece's own colour instead of darkening towards black.
ImageDesc sheet(const std::string& name, int cells,
                const std::function<uint32_t(int cell, float u, float v)>& texel) {
  ImageDesc d = image(name, 16 * cells, 16, [&](int x, int y) {
    return texel(x / 16, (static_cast<float>(x % 16) - 7.5f) / 8.0f, (static_cast<float>(y) - 7.5f) / 8.0f);
  });
  const std::vector<uint32_t> drawn = d.pixels;
  for (int y = 0; y < d.height; ++y)
    for (int x = 0; x < d.width; ++x) {
      uint32_t& p = d.pixels[static_cast<std::size_t>(y * d.width + x)];
      if (p >> 24 != 0) continue;
      int best = -1;
      for (int sy = 0; sy < d.height; ++sy)
        for (int sx = x / 16 * 16; sx < x / 16 * 16 + 16; ++sx) {
          const uint32_t s = drawn[static_cast<std::size_t>(sy * d.width + sx)];
          const int distance = (sx - x) * (sx - x) + (sy - y) * (sy - y);
          if (s >> 24 != 0 && (best < 0 || distance < best)) {
            best = distance;
            p = s & 0xFFFFFFu;
          }
        }
    }
  d.transparent = true;
  d.repeatS = d.repeatT = false;
  return d;
}

}  // namespace

std::vector<StreetCircuit::Extra> addGlassPane(SceneFile& file, const EffectsLayout& l) {
  const StreetCircuit circuit;
  const std::vector<Vec3> centre = circuit.centre();
  std::vector<StreetCircuit::Extra> extras;
  const float y = roadY(centre, l.impactAt);
  const Vec3 a = l.along(l.impactAt, l.paneSide - l.paneHalfWidth, y + l.paneLow - l.start.y);
  const Vec3 b = l.along(l.impactAt, l.paneSide + l.paneHalfWidth, y + l.paneLow - l.start.y);
  const float h = l.paneHigh - l.paneLow;
  const Vec3 a1{a.x, a.y + h, a.z}, b1{b.x, b.y + h, b.z};
  Prop glass("glassPane", l.along(l.impactAt, l.paneSide));
  const int pane = glass.painter(texturedPainter(file, "glassPane", glassImage()), true);
  glass.quad(pane, a, b, b1, a1, 0, 0, 2, 1, kFull);
  glass.quad(pane, b, a, a1, b1, 0, 0, 2, 1, kFull);
  extras.push_back(glass.write(file));

  Prop frame("paneFrame", l.along(l.impactAt, l.paneSide));
  const int metal = frame.painter(texturedPainter(file, "paneFrame", frameImage()));
  for (float side : {l.paneSide - l.paneHalfWidth - 0.06f, l.paneSide + l.paneHalfWidth + 0.06f}) {
    const Vec3 post = l.along(l.impactAt, side);
    frame.band(metal, post.x, post.z, y, 0.07f, y + l.paneHigh + 0.1f, 0.07f, 1.0f, true, kFull);
  }
  const float top = y + l.paneHigh;
  const Vec3 r0 = l.along(l.impactAt, l.paneSide - l.paneHalfWidth), r1 = l.along(l.impactAt, l.paneSide + l.paneHalfWidth);
  const Vec3 f{l.forward.x * 0.05f, 0, l.forward.z * 0.05f};
  const Vec3 lo0{r0.x - f.x, top, r0.z - f.z}, lo1{r1.x - f.x, top, r1.z - f.z};
  const Vec3 hi0{r0.x - f.x, top + 0.1f, r0.z - f.z}, hi1{r1.x - f.x, top + 0.1f, r1.z - f.z};
  const Vec3 lo2{r0.x + f.x, top, r0.z + f.z}, lo3{r1.x + f.x, top, r1.z + f.z};
  const Vec3 hi2{r0.x + f.x, top + 0.1f, r0.z + f.z}, hi3{r1.x + f.x, top + 0.1f, r1.z + f.z};
  frame.quad(metal, lo0, lo1, hi1, hi0, 0, 0, 4, 1, kShaded);
  frame.quad(metal, lo3, lo2, hi2, hi3, 0, 0, 4, 1, kShaded);
  frame.quad(metal, hi0, hi1, hi3, hi2, 0, 0, 4, 1, kFull);
  frame.quad(metal, lo2, lo3, lo1, lo0, 0, 0, 4, 1, kShaded);
  extras.push_back(frame.write(file));
  return extras;
}

StreetCircuit::Extra addImpactSheet(SceneFile& file, const EffectsLayout& l, const std::string& name, int32_t geometry) {
  const StreetCircuit circuit;
  const float y = roadY(circuit.centre(), l.impactAt) + 0.5f;
  std::vector<Vec3> corners;
  for (float along : {l.impactAt - 1.0f, l.impactAt + 0.5f})
    for (float side : {l.paneSide - l.paneHalfWidth, l.paneSide + l.paneHalfWidth}) {
      const Vec3 p = l.along(along, side);
      corners.push_back({p.x, y, p.z});
    }
  TriMeshDesc mesh{name + "Sheet", corners, {{{0, 1, 2, 3}, false}}};
  const int32_t t = addTrigger(file, {name, addTriMesh(file, mesh), 0, geometry, true});
  return {"Sceno::Trigger", t, mesh.positions};
}

RampPieces addSparkRamp(SceneFile& file, const EffectsLayout& l, const SparkRamp& r) {
  const std::vector<Vec3> centre = StreetCircuit{}.centre();
  // The profile along the straight: foot, top of the face, end of the top,
  // foot of the way down; each point on the road beside it (g) and on the
  // ramp (t), at the right side and the left.
  const float along[4] = {r.at, r.at + r.face, r.at + r.face + r.top, r.at + r.face + r.top + r.down};
  const float rise[4] = {0.0f, r.height, r.height, 0.0f};
  Vec3 gR[4], gL[4], tR[4], tL[4];
  for (int k = 0; k < 4; ++k) {
    const float y = roadY(centre, along[k]) - l.start.y;
    gR[k] = l.along(along[k], r.right, y);
    gL[k] = l.along(along[k], r.left, y);
    tR[k] = l.along(along[k], r.right, y + rise[k]);
    tL[k] = l.along(along[k], r.left, y + rise[k]);
  }

  RampPieces pieces;
  Prop ramp("sparkRamp", l.along(r.at + 0.5f * (along[3] - r.at), 0.5f * (r.left + r.right)));
  const int steel = ramp.painter(texturedPainter(file, "rampSteel", rampSteelImage()));
  const int hazard = ramp.painter(texturedPainter(file, "rampHazard", rampHazardImage()));
  const float across = (r.left - r.right) / 1.2f;
  for (int k = 0; k < 3; ++k) {
    const float run = (along[k + 1] - along[k]) / 1.2f;
    ramp.quad(k == 0 ? hazard : steel, tL[k], tR[k], tR[k + 1], tL[k + 1], 0, 0, across, run, kFull);
    // The sides: a foot's corner doubled where the slope meets the road.
    ramp.quad(steel, tR[k], gR[k], gR[k + 1], tR[k + 1], 0, 0, run, 0.6f, kShaded);
    ramp.quad(steel, tL[k + 1], gL[k + 1], gL[k], tL[k], 0, 0, run, 0.6f, kShaded);
  }
  pieces.drawn = ramp.write(file);

  // The collision shape: the three slopes as the road's strips (left, right,
  // left, right: they face up), the sides as the walls' (they face out).
  TriMeshDesc mesh{"sparkRamp", {}, {}};
  auto index = [&](const Vec3& p) {
    mesh.positions.push_back(p);
    return static_cast<uint16_t>(mesh.positions.size() - 1);
  };
  for (int k = 0; k < 3; ++k)
    mesh.strips.push_back({{index(tL[k]), index(tR[k]), index(tL[k + 1]), index(tR[k + 1])}, false});
  // Right side (facing right), then left: triangles at the face and the way
  // down, a quad under the top.
  mesh.strips.push_back({{index(gR[0]), index(gR[1]), index(tR[1])}, false});
  mesh.strips.push_back({{index(tR[1]), index(gR[1]), index(tR[2]), index(gR[2])}, false});
  mesh.strips.push_back({{index(gR[2]), index(gR[3]), index(tR[2])}, false});
  mesh.strips.push_back({{index(gL[0]), index(tL[1]), index(gL[1])}, false});
  mesh.strips.push_back({{index(gL[1]), index(tL[1]), index(gL[2]), index(tL[2])}, false});
  mesh.strips.push_back({{index(gL[2]), index(tL[2]), index(gL[3])}, false});
  GeometryDesc g;
  g.name = "sparkRampGeo";
  g.flags |= static_cast<uint32_t>(ST_METAL) << kSectionTypeShift;
  g.flags |= static_cast<uint32_t>(2) << StreetCircuit::kSoundKindShift;
  // Kerb level: the cars' wheels and bodies meet it.
  const int32_t shape = addCollisionGeometry(file, {"sparkRamp", addTriMesh(file, mesh), 1, addGeometry(file, g)});
  pieces.collision = {"CollisionGeometry", shape, mesh.positions};
  return pieces;
}

RampPieces addWetPatch(SceneFile& file, const EffectsLayout& l, const WetPatch& w) {
  const std::vector<Vec3> centre = StreetCircuit{}.centre();
  // Corners on the road, a centimetre up, one row every metre down the
  // straight: right then left.
  std::vector<Vec3> right, left;
  for (float at = w.from;; at = std::min(at + 1.0f, w.to)) {
    const float y = roadY(centre, at) - l.start.y + 0.01f;
    right.push_back(l.along(at, w.right, y));
    left.push_back(l.along(at, w.left, y));
    if (at >= w.to) break;
  }
  RampPieces pieces;
  Prop water("duskWet", l.along(0.5f * (w.from + w.to), 0.5f * (w.left + w.right)));
  const ImageDesc sheen = image("duskWetSheen", 32, 32, [](int x, int y) {
    const int ripple = int(24.0f * grain(x, y / 2));
    return rgba(96 + ripple, 112 + ripple, 140 + ripple, 110);
  });
  const int paint = water.painter(texturedPainter(file, "duskWetSheen", sheen), true);
  const float across = (w.left - w.right) / 4.0f;
  for (std::size_t k = 0; k + 1 < right.size(); ++k)
    water.quad(paint, right[k], right[k + 1], left[k + 1], left[k], 0, 0, across, 0.25f, kFull);
  pieces.drawn = water.write(file);

  TriMeshDesc mesh{"duskWet", {}, {}};
  for (std::size_t k = 0; k + 1 < right.size(); ++k) {
    const uint16_t n = static_cast<uint16_t>(mesh.positions.size());
    for (const Vec3& p : {left[k], right[k], left[k + 1], right[k + 1]}) mesh.positions.push_back(p);
    mesh.strips.push_back({{n, static_cast<uint16_t>(n + 1), static_cast<uint16_t>(n + 2), static_cast<uint16_t>(n + 3)},
                           false});
  }
  GeometryDesc g;
  g.name = "duskWetGeo";
  g.flags |= static_cast<uint32_t>(ST_WET) << kSectionTypeShift;
  const int32_t shape = addCollisionGeometry(file, {"duskWet", addTriMesh(file, mesh), 1, addGeometry(file, g)});
  pieces.collision = {"CollisionGeometry", shape, mesh.positions};
  return pieces;
}

StreetCircuit::Extra addStartGantry(SceneFile& file, const EffectsLayout& l, const StartGantry& g) {
  const float y = roadY(StreetCircuit{}.centre(), g.at) - l.start.y;
  Prop gantry("startGantry", l.along(g.at));
  // Dark blue with a yellow band along its middle.
  const ImageDesc board = image("gantryBoard", 32, 16, [](int x, int yy) {
    const int v = int(8.0f * grain(x, yy));
    if (yy >= 6 && yy < 10) return rgb(226 + v, 184 + v, 36);
    return rgb(30 + v, 38 + v, 86 + v);
  });
  const int paint = gantry.painter(texturedPainter(file, "gantryBoard", board));
  auto at = [&](float side, float up, float ahead = 0.0f) { return l.along(g.at + ahead, side, y + up); };
  const float s = g.halfSpan, repeats = 4.0f;
  // The face towards the grid, its back, and the lower edge.
  gantry.quad(paint, at(s, g.low), at(-s, g.low), at(-s, g.high), at(s, g.high), 0, 0, repeats, 1, kFull);
  gantry.quad(paint, at(-s, g.low, 0.1f), at(s, g.low, 0.1f), at(s, g.high, 0.1f), at(-s, g.high, 0.1f), 0, 0,
              repeats, 1, kShaded);
  gantry.quad(paint, at(-s, g.low), at(s, g.low), at(s, g.low, 0.1f), at(-s, g.low, 0.1f), 0, 0.4f, repeats, 0.6f,
              kShaded);
  // A post at each end, from the paving up to the board's top.
  for (const float side : {s, -s}) {
    const float a = side - g.post, b = side + g.post;
    gantry.quad(paint, at(b, 0), at(a, 0), at(a, g.high), at(b, g.high), 0, 0.4f, 0.2f, 0.6f, kShaded);
  }
  return gantry.write(file);
}

std::vector<StreetCircuit::Extra> addEffectsProps(SceneFile& file, const EffectsLayout& l) {
  const StreetCircuit circuit;
  const std::vector<Vec3> centre = circuit.centre();
  const float ground = StreetCircuit::kGroundLevel;
  std::vector<StreetCircuit::Extra> extras;

  // The hydrant on the kerb: a body, a wider collar and a domed cap.
  {
    const Vec3 at = l.along(l.hydrantAt, l.hydrantSide);
    const float base = roadY(centre, l.hydrantAt) + circuit.kerbHeight;
    Prop p("hydrant", at);
    const int paint = p.painter(texturedPainter(file, "hydrantPaint", hydrantImage()));
    p.band(paint, at.x, at.z, base, 0.15f, base + 0.55f, 0.15f, 2.0f, false, kFull);
    p.band(paint, at.x, at.z, base + 0.55f, 0.2f, base + 0.62f, 0.2f, 2.0f, true, kShaded);
    p.band(paint, at.x, at.z, base + 0.62f, 0.13f, base + 0.74f, 0.06f, 2.0f, true, kFull);
    extras.push_back(p.write(file));
  }
  // The fountain: a basin of stone, its water, a column in the middle.
  {
    const Vec3 at = l.along(l.fountainAt, l.fountainSide);
    const float r = l.fountainRadius, rim = ground + 0.55f;
    Prop p("fountain", at);
    const int stone = p.painter(texturedPainter(file, "fountainStone", stoneImage()));
    const int water = p.painter(texturedPainter(file, "fountainWater", waterImage()));
    p.band(stone, at.x, at.z, ground, r, rim, r, 6.0f, false, kFull);
    p.band(stone, at.x, at.z, rim, r, rim, r - 0.25f, 6.0f, false, kFull, true);
    p.band(stone, at.x, at.z, rim, r - 0.25f, ground + 0.1f, r - 0.25f, 6.0f, false, kShaded, true);
    p.band(water, at.x, at.z, ground + 0.4f, r - 0.25f, ground + 0.4f, r - 0.25f, 1.0f, true, kFull);
    p.band(stone, at.x, at.z, ground + 0.4f, 0.3f, ground + 1.3f, 0.2f, 1.0f, true, kFull);
    extras.push_back(p.write(file));
  }
  // The tree: a trunk and a crown widening then closing to its top.
  {
    const Vec3 at = l.along(l.treeAt, l.treeSide);
    const float top = ground + l.treeHeight;
    Prop p("tree", at);
    const int bark = p.painter(texturedPainter(file, "bark", barkImage()));
    const int leaves = p.painter(texturedPainter(file, "foliage", foliageImage()));
    p.band(bark, at.x, at.z, ground, 0.25f, top - 3.0f, 0.18f, 2.0f, false, kFull);
    p.band(leaves, at.x, at.z, top - 3.8f, 1.4f, top - 2.4f, 2.6f, 4.0f, false, kShaded);
    p.band(leaves, at.x, at.z, top - 2.4f, 2.6f, top - 0.9f, 2.2f, 4.0f, false, kFull);
    p.band(leaves, at.x, at.z, top - 0.9f, 2.2f, top, 0.9f, 4.0f, true, kFull);
    // the crown's underside
    p.band(leaves, at.x, at.z, top - 3.8f, 1.4f, top - 3.8f, 0.2f, 4.0f, false, kShaded, true);
    extras.push_back(p.write(file));
  }
  for (const StreetCircuit::Extra& e : addGlassPane(file, l)) extras.push_back(e);
  return extras;
}

std::vector<ImageDesc> effectsParticlePictures() {
  std::vector<ImageDesc> pictures;
  // Jagged chunks: a blob whose edge wobbles with the angle, each its own.
  pictures.push_back(sheet("debrisPieces", 4, [](int cell, float u, float v) {
    const float a = std::atan2(v, u), r = std::hypot(u, v);
    const float edge = 0.75f + 0.2f * std::sin(a * static_cast<float>(3 + cell) + static_cast<float>(cell));
    if (r > edge) return 0u;
    const int x = int((u + 1.0f) * 8.0f), y = int((v + 1.0f) * 8.0f);
    const int g = int(18.0f * grain(x + cell * 16, y));
    if (cell % 2) return rgb(120 + g, 66 + g, 34);
    return rgb(70 + g, 72 + g, 78 + g);
  }));
  // Shards: triangles of pale glass, brighter along one edge.
  pictures.push_back(sheet("glassShards", 4, [](int cell, float u, float v) {
    const float k = 0.3f * static_cast<float>(cell) - 0.45f;
    const bool inside = v > -0.9f && v < 0.95f && u > -0.9f + (v + 0.9f) * k && u < 0.9f - (v + 0.9f) * 0.45f;
    if (!inside) return 0u;
    if (u > 0.7f - (v + 0.9f) * 0.45f) return rgba(255, 255, 255, 230);
    return rgba(200, 225, 240, 150);
  }));
  // Leaves: a pointed oval with a midrib, one upright and one broader.
  pictures.push_back(sheet("leafSheet", 2, [](int cell, float u, float v) {
    const float width = cell ? 0.75f : 0.55f;
    const float w = width * (1.0f - v * v);
    if (std::fabs(u) > w || std::fabs(v) > 0.95f) return 0u;
    if (std::fabs(u) < 0.06f) return rgba(170, 170, 170, 255);
    return rgba(255, 255, 255, 255);
  }));
  return pictures;
}

void addEffectsParticlePictures(SceneFile& file) {
  for (const ImageDesc& picture : effectsParticlePictures()) addImageTexture(file, picture);
}

}  // namespace scenebuild
