/*
 * Rebuilds a mesh's batch positions from weighted morph targets. Callers change the wanted
 * weights; applyMorph compares them with the applied ones and edits the positions only when they
 * differ. init has to size both weight arrays to the target count first, and the destructor
 * releases them together with the target lists.
 */
#include "lib/Lumo/MorphTriMesh.h"

#include "lib/util/ErrorStream.h"

void MorphTriMesh::TargetRecord::decode(const uint8_t* bytes, TargetRecord& r) {
  // The copy works for unaligned file bytes and keeps their byte order.
  std::memcpy(r.position, bytes, 6);
  r.vertex = static_cast<int8_t>(bytes[6]);
}

MorphTriMesh::~MorphTriMesh() {
  weights.release();
  appliedWeights.release();
  releasePositionLists(targets);
}

Qz::FieldList MorphTriMesh::fields() {
  return {Qz::make<PositionListsReader<TargetRecord>>("targets", &targets, "MorphTriMesh::TargetList")};
}

void MorphTriMesh::init() {
  int n = targets.size();
  weights.reserve(n);
  appliedWeights.reserve(n);
  weights.setSize(n);
  appliedWeights.setSize(n);
  for (int i = 0; i < n; ++i) weights[i] = appliedWeights[i] = i == 0 ? 1.0f : 0.0f;
}

void MorphTriMesh::applyMorph(int stride, int p0, int p1, int p2) {
  int n = targets.size();
  // Weights not yet sized for the targets, as before init, leave the mesh untouched.
  if (weights.size() < n || appliedWeights.size() < n) return;
  bool changed = false;
  for (int i = 0; i < n; ++i) changed = changed || appliedWeights[i] != weights[i];
  if (!changed) return;
  int passes[3];
  int passCount = positionPasses(p0, p1, p2, passes);
  auto fault = [this](int batch, int offset, int vertex) {
    if (faultReported_) return;
    faultReported_ = true;
    LOG_MESSAGE(LOG_WARNING, "MorphTriMesh::applyMorph - '" << getName() << "': vertex " << vertex << " at word "
                                                             << offset << " lies outside batch " << batch
                                                             << " of the mesh; such edits are skipped");
  };
  // The first target with a non-zero weight replaces the old positions and later ones add to it:
  // weights 0.5 and 0.5 on coordinates 100 and 40 give 50, then 70. If all weights are 0, nothing
  // is written.
  bool first = true;
  for (int i = 0; i < n; ++i) {
    float weight = weights[i];
    appliedWeights[i] = weight;
    if (weight == 0.0f) continue;
    editPositions(
        *this, targets[i], stride, passes, passCount,
        [weight, first](uint16_t* xyz, const TargetRecord& r) {
          for (int a = 0; a < 3; ++a)
            xyz[a] = wrapAdd(first ? 0 : xyz[a], truncateToInt(weight * float(r.position[a])));
        },
        fault);
    first = false;
  }
}
