// Writers of the interpolators and their matrix pools. Scenes state key times
// and values per channel; the writers compute the cubic coefficient matrices
// that the interpolators sample.
//
//   MatrixPoolWriter pool(file, "curves");
//   InterpolatorDesc swing{"Sceno::AxisRotationInterpolator", "swing", {{0, 1}, {{0}, {1.5f}}}};
//   swing.target = {"Sceno::Movable", arm};
//   addInterpolator(file, pool, swing);
//   pool.write();
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/math/Matrix4.h"
#include "tools/scenebuild/MeshWriters.h"
#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

struct KeyedCurve {
  enum Shape { kLinear, kSmooth };
  std::vector<float> times;
  // values[k][c]: channel c at key k; every key has the same channel count.
  std::vector<std::vector<float>> values;
  // Linear: straight between keys. Smooth: through the keys with slopes from
  // the neighbouring keys (one-sided at the ends).
  Shape shape = kLinear;

  int channels() const { return values.empty() ? 0 : static_cast<int>(values[0].size()); }
};

// Appends one matrix per interval and group of four channels to the pool (row
// r holds the coefficients of s^(3-r), column j channel j of the group) and
// returns the index list: interval i, group g at i x groups + g.
std::vector<uint16_t> appendCoefficients(const KeyedCurve& curve, std::vector<Math::Matrix4>& pool);

// One "Sceno::InterpolatorMatrixPool", written after the interpolators that
// use it have added their curves.
class MatrixPoolWriter {
 public:
  MatrixPoolWriter(SceneFile& file, std::string name);
  // The curve's matrices appended; its index list.
  std::vector<uint16_t> add(const KeyedCurve& curve) { return appendCoefficients(curve, matrices_); }
  NamedRef ref() const { return {"Sceno::InterpolatorMatrixPool", position_}; }
  int32_t size() const { return static_cast<int32_t>(matrices_.size()); }
  // Appends the pool's object; once.
  void write();

 private:
  SceneFile& file_;
  std::string name_;
  int32_t position_;
  std::vector<Math::Matrix4> matrices_;
  bool written_ = false;
};

// One interpolator of any of the eleven classes that write (or of the classes
// without a write step). Fields that a class does not have are not written.
struct InterpolatorDesc {
  std::string className;
  std::string name;
  KeyedCurve curve;
  bool active = true;
  uint8_t interpolation = 0;
  uint8_t endTreatment = 1;
  float startTime = 0.0f;
  // Negative: the last key time.
  float activeLength = -1.0f;
  float duration = -1.0f;
  uint8_t evaluationPhase = 1;
  // A "Sceno::Movable", or a painter for the texture-transform class.
  NamedRef target{};
  // The rotation classes.
  bool initRot = true;
  bool initScale = false;
  Vec3 scale{1.0f, 1.0f, 1.0f};
  int32_t axis = 1;
  // The scale class.
  bool initOrientation = false;
  float xRot = 0.0f, yRot = 0.0f, zRot = 0.0f;
  // The texture-transform class.
  int32_t type = 0;
  int32_t channel = 0;
  // Written in place of the computed index list when not empty (broken files).
  std::vector<uint16_t> indexOverride{};
};

// The field list of an interpolator class, its levels' fields in file order.
std::vector<QzWriter::Field> interpolatorFields(const std::string& className);
// Adds the curve to the pool and appends the interpolator; its position.
int32_t addInterpolator(SceneFile& file, MatrixPoolWriter& pool, const InterpolatorDesc& desc);

}  // namespace scenebuild
