// Shared by the VU1 program tests: the program uploaded through MPG, VIF1 set
// up as the frame opening leaves it, constants written by hand, batches sent
// through DMA and VIF1, and the GS writes of the kicks decoded into primitives.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "console/dma/Channel.h"
#include "console/gif/Gif.h"
#include "console/gif/GsSink.h"
#include "console/vif/Vif.h"
#include "console/vu/VectorUnit.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/tests/Vu1Harness.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/platform/MicroProgram.h"
#include "lib/platform/Packet.h"

namespace vu1test {

struct Q4 {
  uint32_t w[4];
};
inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
inline float flt(uint32_t w) { return std::bit_cast<float>(w); }

// One vertex as the GS received it.
struct GsVertex {
  float s, t, q;
  uint32_t r, g, b, a;
  uint32_t x, y, z, fog;
  bool adc;
};
// A primitive: its PRIM and the vertices up to the next PRIM.
struct GsPrimitive {
  uint32_t prim;
  std::vector<GsVertex> vertices;
};

struct GsTrace : gif::GsSink {
  std::vector<std::pair<uint8_t, uint64_t>> writes;
  void writeRegister(uint8_t address, uint64_t value) override { writes.emplace_back(address, value); }
  void writeImage(const uint64_t*, std::size_t) override {}

  std::vector<GsPrimitive> primitives() const {
    std::vector<GsPrimitive> out;
    GsVertex v{};
    for (auto [address, value] : writes) {
      uint32_t lo = static_cast<uint32_t>(value), hi = static_cast<uint32_t>(value >> 32);
      switch (address) {
        case 0x00:
          out.push_back({lo & 0x7FF, {}});
          break;
        case 0x02:
          v.s = flt(lo);
          v.t = flt(hi);
          break;
        case 0x01:
          v.r = lo & 0xFF, v.g = lo >> 8 & 0xFF, v.b = lo >> 16 & 0xFF, v.a = lo >> 24;
          v.q = flt(hi);
          break;
        case 0x04:
        case 0x0C:
          v.x = lo & 0xFFFF, v.y = lo >> 16, v.z = hi & 0xFFFFFF, v.fog = hi >> 24;
          v.adc = address == 0x0C;
          if (out.empty()) out.push_back({0xFFFFFFFF, {}});
          out.back().vertices.push_back(v);
          break;
        default:
          break;
      }
    }
    return out;
  }
};

// GIF tag templates as the render state builds them: PRE, PRIM, NREG 3, REGS
// ST RGBAQ XYZF2.
constexpr uint32_t kPrimStrip = 12, kPrimFan = 13;
inline Q4 gifTemplate(uint32_t prim, uint32_t word3 = 0) {
  uint64_t low = 1ull << 46 | uint64_t(prim) << 47 | 3ull << 60;
  return {{0, static_cast<uint32_t>(low >> 32), 0x412, word3}};
}

// A 640 × 448 viewport centred on (2048, 2048), and a projection looking down
// +z from the origin: near 1, far 1000, x and y at 45 degrees either side.
constexpr float kNear = 1.0f, kFar = 1000.0f;
constexpr float kScaleX = 8 * 640, kScaleY = -8 * 448, kScaleZ = -67108864.0f;
constexpr float kOffsetXY = 16 * 2048, kOffsetZ = 67108864.0f;
inline void projection(float m[16]) {
  float a = (kFar + kNear) / (kFar - kNear), b = -2 * kFar * kNear / (kFar - kNear);
  const float rows[16] = {1, 0, 0, 0, 0, 640.0f / 448.0f, 0, 0, 0, 0, a, 1, 0, 0, b, 0};
  std::memcpy(m, rows, sizeof rows);
}

// Clip position of a point under a row-major matrix, in double.
struct D4 {
  double x, y, z, w;
};
inline D4 clipOf(const float m[16], double x, double y, double z) {
  return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
          x * m[2] + y * m[6] + z * m[10] + m[14], x * m[3] + y * m[7] + z * m[11] + m[15]};
}
// Screen X, Y (12.4) and Z of a clip position under the standard viewport.
inline void screenOf(const D4& c, double& x, double& y, double& z) {
  x = kScaleX * (c.x / c.w) + kOffsetXY;
  y = kScaleY * (c.y / c.w) + kOffsetXY;
  z = kScaleZ * (c.z / c.w) + kOffsetZ;
}

class Vu1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    gif::setGsSink(&trace);
    ASSERT_TRUE(setUpVu1());
    setStandardConstants();
  }
  void TearDown() override {
    gif::setGsSink(nullptr);
    Lumo::Vu1::setKickHook(nullptr);
  }

  static void send(Psx2::Packet& p) { ASSERT_TRUE(sendPacket(p)); }

  uint8_t* mem(uint32_t address) { return vu1Memory(address); }
  void setF(uint32_t address, float x, float y, float z, float w) { setFloats(address, x, y, z, w); }
  void setI(uint32_t address, int32_t x, int32_t y, int32_t z, int32_t w) { setInts(address, x, y, z, w); }
  void setQ(uint32_t address, const Q4& q) { std::memcpy(mem(address), q.w, 16); }
  int32_t wordI(uint32_t address, int i) {
    int32_t v;
    std::memcpy(&v, mem(address) + 4 * i, 4);
    return v;
  }
  float wordF(uint32_t address, int i) { return flt(static_cast<uint32_t>(wordI(address, i))); }
  void setMatrix(uint32_t address, const float m[16]) { std::memcpy(mem(address), m, 64); }

  void setStandardConstants() {
    setF(Lumo::Vu1::kViewportScale, kScaleX, kScaleY, kScaleZ, 0);
    setF(Lumo::Vu1::kViewportOffset, kOffsetXY, kOffsetXY, kOffsetZ, 0);
    projection(matrix);
    setMatrix(Lumo::Vu1::kMatrix, matrix);
    setQ(Lumo::Vu1::kTemplateStrip, gifTemplate(kPrimStrip));
    setQ(Lumo::Vu1::kTemplateFan, gifTemplate(kPrimFan, 100));
    setF(Lumo::Vu1::kFog, 255.0f, 255.0f / kFar, 0.0f, kFar);
    setI(Lumo::Vu1::kDispatch, Lumo::Vu1::kTransform, 0, 0, 0);
    setI(Lumo::Vu1::kCounters, 0, 0, 0, 0);
  }

  // Sends the batches through VIF1, each started at `entry`.
  void run(const std::vector<DrawDataEntry>& batches, uint32_t entry) {
    Psx2::Packet p(64 + 2 * uint32_t(batches.size()), 1, "vu1 test batches");
    for (const DrawDataEntry& e : batches) {
      p.ref(e.address, e.qwc);
      p.put128(0x10000000, 0, 0x15000000 | entry, 0x10000000);
    }
    send(p);
  }
  void run(const DrawDataEntry& batch, uint32_t entry) { run(std::vector<DrawDataEntry>{batch}, entry); }
  // MSCAL of an entry without a batch (1091 between passes).
  void call(uint32_t entry) {
    Psx2::Packet p(8, 1, "vu1 test call");
    p.put128(0x10000000, 0, 0x14000000 | entry, 0);
    send(p);
  }

  GsTrace trace;
  float matrix[16];
};

}  // namespace vu1test
