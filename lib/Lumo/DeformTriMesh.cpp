/*
 * Keeps the vertex positions inside a mesh's batches in step with one damage amount per delta
 * list. The setters touch only the target amounts; applyDeform later adds the difference between
 * target and applied amount to the positions in place, while resetDeform overwrites them with the
 * stored rest positions. init has to run once the delta lists are loaded, because it sizes both
 * amount arrays to match them.
 */
#include "lib/Lumo/DeformTriMesh.h"

#include "lib/util/ErrorStream.h"

// The fields sit packed at bytes 0, 6 and 12, so they are copied out one by one. The last byte is
// signed: 0xFF reads as -1.
void DeformTriMesh::DeltaRecord::decode(const uint8_t* bytes, DeltaRecord& r) {
  std::memcpy(r.delta, bytes, 6);
  std::memcpy(r.rest, bytes + 6, 6);
  r.vertex = static_cast<int8_t>(bytes[12]);
}

DeformTriMesh::~DeformTriMesh() {
  appliedDamage.release();
  targetDamage.release();
  releasePositionLists(deformMeshDeltaLists);
  damageIdxs.release();
  damageIDs.release();
  centers.release();
}

Qz::FieldList DeformTriMesh::fields() {
  return {Qz::make<PositionListsReader<DeltaRecord>>("deformMeshDeltaLists", &deformMeshDeltaLists,
                                                     "DeformTriMesh::DeformMeshDeltaLists"),
          Qz::field("damageIdxs", &damageIdxs), Qz::field("centers", &centers), Qz::field("damageIDs", &damageIDs)};
}

void DeformTriMesh::init() {
  int n = deformMeshDeltaLists.size();
  appliedDamage.reserve(n);
  targetDamage.reserve(n);
  appliedDamage.setSize(n);
  targetDamage.setSize(n);
  for (int i = 0; i < n; ++i) appliedDamage[i] = targetDamage[i] = 0.0f;
}

void DeformTriMesh::reportEditFault(const char* operation, int batch, int offset, int vertex) {
  // One flag serves both operations, so a mesh warns once however many edits fall outside its
  // batches.
  if (faultReported_) return;
  faultReported_ = true;
  LOG_MESSAGE(LOG_WARNING, "DeformTriMesh::" << operation << " - '" << getName() << "': vertex " << vertex
                                             << " at word " << offset << " lies outside batch " << batch
                                             << " of the mesh; such edits are skipped");
}

// Writes absolute positions, so the result does not depend on what earlier blends added up to.
void DeformTriMesh::resetDeform(int stride, int p0, int p1, int p2) {
  for (int i = 0; i < appliedDamage.size(); ++i) appliedDamage[i] = targetDamage[i] = 0.0f;
  int passes[3];
  int n = positionPasses(p0, p1, p2, passes);
  auto fault = [this](int b, int o, int v) { reportEditFault("resetDeform", b, o, v); };
  for (const PositionList<DeltaRecord>& list : deformMeshDeltaLists)
    editPositions(*this, list, stride, passes, n,
                  [](uint16_t* xyz, const DeltaRecord& r) { std::memcpy(xyz, r.rest, sizeof r.rest); }, fault);
}

void DeformTriMesh::applyDeform(int stride, int p0, int p1, int p2) {
  int lists = deformMeshDeltaLists.size();
  // Without init the amount arrays are shorter than the lists and the loops below would index past
  // them.
  if (appliedDamage.size() < lists || targetDamage.size() < lists) return;
  bool changed = false;
  for (int i = 0; i < lists; ++i) changed = changed || appliedDamage[i] != targetDamage[i];
  if (!changed) return;
  int passes[3];
  int n = positionPasses(p0, p1, p2, passes);
  auto fault = [this](int b, int o, int v) { reportEditFault("applyDeform", b, o, v); };
  for (int i = 0; i < lists; ++i) {
    if (appliedDamage[i] == targetDamage[i]) continue;
    // Only the change is added: going from 0.25 to 0.75 gives d = 0.5, and a delta of 100 moves
    // the coordinate by 50.
    float d = targetDamage[i] - appliedDamage[i];
    appliedDamage[i] = targetDamage[i];
    editPositions(
        *this, deformMeshDeltaLists[i], stride, passes, n,
        [d](uint16_t* xyz, const DeltaRecord& r) {
          for (int a = 0; a < 3; ++a) xyz[a] = wrapAdd(xyz[a], truncateToInt(d * float(r.delta[a])));
        },
        fault);
  }
}
