// A draw tri-mesh whose batch positions are the weighted sum of morph
// targets; the simple painters apply changed weights when they draw it.
#pragma once

#include <cstdint>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/PositionEdits.h"

class MorphTriMesh : public Registered<MorphTriMesh, DrawTriMesh> {
 public:
  static constexpr const char* qzName = "MorphTriMesh";

  // A target position and the vertex; the byte after the vertex is unused.
  struct TargetRecord {
    static constexpr int kFileBytes = 8;
    static void decode(const uint8_t* bytes, TargetRecord& r);
    int16_t position[3];
    int8_t vertex;
  };
  using TargetList = PositionLists<TargetRecord>;

  ~MorphTriMesh() override;
  Qz::FieldList fields();
  // One wanted and one applied weight per target: 1.0 for target 0, 0 for the
  // others; none without targets.
  void init();

  // Rewrites the positions as the weighted sum of the targets with non-zero
  // weights, when a weight changed since the last call.
  void applyMorph(int stride, int p0, int p1, int p2);

  float getWeight(int i) const { return weights[i]; }
  void setWeight(int i, float weight) { weights[i] = weight; }
  int getTargetCount() const { return targets.size(); }
  const TargetList& getTargets() const { return targets; }

  Array<float> weights;
  Array<float> appliedWeights;
  TargetList targets;

 private:
  bool faultReported_ = false;
};
