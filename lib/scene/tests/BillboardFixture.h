// Shared by the billboard tests: a render state with five transparent lists,
// the camera set on it, sets whose first level holds logging meshes, and the
// log of what those meshes drew.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/Lumo/Painter.h"
#include "lib/Lumo/RenderState.h"
#include "lib/platform/Packet.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace scenetest {

// Set: a billboard set class; Mesh: a draw tri-mesh with `name` and `log`.
template <class Set, class Mesh>
class BillboardFixture : public testing::Test {
 protected:
  void SetUp() override {
    rs_ = lumotest::freshRenderState(5, 16);
  }
  void TearDown() override {
    for (Set* b : sets_) {
      for (auto& level : b->lod) level.triMeshes.clear();
      delete b;
    }
    lumotest::dropRenderState(rs_);
  }
  void placeCamera(Math::Vector3 p, Math::Vector3 d) {
    rs_->cameraPosition.set(p.x, p.y, p.z, 1.0f);
    rs_->cameraDirection.set(d.x, d.y, d.z, 0.0f);
  }
  // A set deleted by the fixture, its first level holding `count` meshes: the
  // first `solids` named s<i>, the others t<i>.
  Set* newSet(std::size_t count, int solids, Painter* painter = nullptr) {
    auto* b = new Set();
    sets_.push_back(b);
    b->numSolids = solids;
    for (std::size_t i = 0; i < count; ++i) {
      meshes_.push_back(std::make_unique<Mesh>());
      meshes_.back()->name = (int(i) < solids ? "s" : "t") + std::to_string(i);
      meshes_.back()->log = &log_;
      if (painter) meshes_.back()->setPainter(painter);
      b->lod[0].triMeshes.append(meshes_.back().get());
    }
    return b;
  }
  // The log since the last call, space-separated.
  std::string drawn() {
    std::string out;
    for (const std::string& s : log_) out += (out.empty() ? "" : " ") + s;
    log_.clear();
    return out;
  }

  std::unique_ptr<Lumo::RenderState> rs_;
  std::vector<Set*> sets_;
  std::vector<std::unique_ptr<Mesh>> meshes_;
  std::vector<std::string> log_;
};

}  // namespace scenetest
