// A draw tri-mesh that blends damage displacements into the positions of its
// batches, by an amount kept per delta list: a painter applies the changed
// amounts when it draws the mesh, the car code resets them.
#pragma once

#include <cstdint>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/PositionEdits.h"

class DeformTriMesh : public Registered<DeformTriMesh, DrawTriMesh> {
 public:
  static constexpr const char* qzName = "DeformTriMesh";

  // A displacement, the rest position it starts from, and the vertex.
  struct DeltaRecord {
    static constexpr int kFileBytes = 13;
    static void decode(const uint8_t* bytes, DeltaRecord& r);
    int16_t delta[3];
    uint16_t rest[3];
    int8_t vertex;
  };
  using DeformMeshDeltaLists = PositionLists<DeltaRecord>;

  ~DeformTriMesh() override;
  Qz::FieldList fields();
  // One applied and one target amount per delta list, all 0.
  void init();

  // Both amounts of every list to 0 and the rest positions written back.
  void resetDeform(int stride, int p0, int p1, int p2);
  // Blends the change of each list's amount into the positions.
  void applyDeform(int stride, int p0, int p1, int p2);

  float getDamage(int i) const { return targetDamage[i]; }
  void setDamage(int i, float amount) { targetDamage[i] = amount; }
  // Capped at 1.0, with no lower bound.
  void addDamage(int i, float amount) {
    float v = targetDamage[i] + amount;
    targetDamage[i] = v < 1.0f ? v : 1.0f;
  }
  float getAppliedDamage(int i) const { return appliedDamage[i]; }
  void setAppliedDamage(int i, float amount) { appliedDamage[i] = amount; }
  int getDeltaListCount() const { return deformMeshDeltaLists.size(); }
  const DeformMeshDeltaLists& getDeformMeshDeltaLists() const { return deformMeshDeltaLists; }
  const QzArray<uint16_t>& getDamageIdxs() const { return damageIdxs; }
  const QzArray<uint16_t>& getDamageIDs() const { return damageIDs; }
  const QzArray<Math::Vector3>& getCenters() const { return centers; }

  Array<float> appliedDamage;
  Array<float> targetDamage;
  DeformMeshDeltaLists deformMeshDeltaLists;
  QzArray<uint16_t> damageIdxs;
  QzArray<uint16_t> damageIDs;
  QzArray<Math::Vector3> centers;

 private:
  void reportEditFault(const char* operation, int batch, int offset, int vertex);
  bool faultReported_ = false;
};
