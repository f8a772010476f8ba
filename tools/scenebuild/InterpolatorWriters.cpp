// Writers of "Sceno::InterpolatorMatrixPool" and the interpolator classes.
#include "tools/scenebuild/InterpolatorWriters.h"

#include <stdexcept>

namespace scenebuild {

namespace {

// The slope of a channel at key k, in value per second.
float slopeAt(const KeyedCurve& curve, int k, int c) {
  // Divides the change between the neighbouring keys by the time between them; an end key takes
  // its own place where it has no neighbour. Keys at 0, 1 and 3 s with values 0, 2 and 4 give
  // slopes of 2, 4/3 and 1. There must be at least two keys, at different times, or the divisor is
  // zero.
  const int last = static_cast<int>(curve.times.size()) - 1;
  const int a = k > 0 ? k - 1 : k, b = k < last ? k + 1 : k;
  return (curve.values[b][c] - curve.values[a][c]) / (curve.times[b] - curve.times[a]);
}

// What a class adds to its parent's fields, and the parent.
struct ClassLevel {
  const char* name;
  const char* parent;
  std::vector<QzWriter::Field> fields;
};

// A new class with fields of its own needs an entry here and a write step in addInterpolator() in
// the same order, since the table holds only types and names. Its parent must have an entry too,
// or level() throws.
const std::vector<ClassLevel>& classLevels() {
  static const std::vector<ClassLevel> levels = {
      {"Sceno::Interpolator", nullptr,
       {{"bool", "active"},
        {"unsigned char", "interpolation"},
        {"unsigned char", "endTreatment"},
        {"unsigned char", "numChannels"},
        {"QzStaticArray", "keyTimes"},
        {"QzStaticArray", "mIdx"},
        {"Base<T>*", "matPool"},
        {"float", "startTime"},
        {"float", "activeLength"},
        {"float", "duration"},
        {"unsigned char", "evaluationPhase"}}},
      {"Sceno::MovableInterpolator", "Sceno::Interpolator", {{"Base<T>*", "target"}}},
      {"Sceno::PainterInterpolator", "Sceno::Interpolator", {{"Base<T>*", "target"}}},
      {"Sceno::TMInterpolator", "Sceno::MovableInterpolator", {}},
      {"Sceno::PositionInterpolator", "Sceno::TMInterpolator", {}},
      {"Sceno::RotationInterpolator", "Sceno::TMInterpolator",
       {{"bool", "initRot"}, {"bool", "initScale"}, {"Math::Vector3", "scale"}}},
      {"Sceno::OrientationInterpolator", "Sceno::RotationInterpolator", {}},
      {"Sceno::AxisRotationInterpolator", "Sceno::RotationInterpolator", {{"int", "axis"}}},
      {"Sceno::ScaleInterpolator", "Sceno::TMInterpolator",
       {{"bool", "initOrientation"}, {"float", "xRot"}, {"float", "yRot"}, {"float", "zRot"}}},
      {"Sceno::MorphInterpolator", "Sceno::MovableInterpolator", {}},
      {"Sceno::UVInterpolator", "Sceno::PainterInterpolator", {{"int", "type"}, {"int", "channel"}}},
  };
  return levels;
}

const ClassLevel& level(const std::string& className) {
  for (const ClassLevel& l : classLevels())
    if (className == l.name) return l;
  throw std::invalid_argument("no interpolator class '" + className + "'");
}

// The class and its ancestors, the root first.
std::vector<const ClassLevel*> lineage(const std::string& className) {
  std::vector<const ClassLevel*> chain;
  for (const ClassLevel* l = &level(className);; l = &level(l->parent)) {
    chain.insert(chain.begin(), l);
    // Stops before the loop's step, because the root's parent is null and cannot become the string
    // that level() takes.
    if (!l->parent) break;
  }
  return chain;
}

bool has(const std::vector<const ClassLevel*>& chain, const char* className) {
  for (const ClassLevel* l : chain)
    if (std::string(l->name) == className) return true;
  return false;
}

}  // namespace

// Indices count on from the pool's present size, so several curves can share one pool. Three keys
// of five channels make 2 intervals x 2 groups = 4 matrices; in a pool that already holds ten they
// get indices 10 to 13.
std::vector<uint16_t> appendCoefficients(const KeyedCurve& curve, std::vector<Math::Matrix4>& pool) {
  const int keys = static_cast<int>(curve.times.size());
  const int channels = curve.channels();
  if (keys < 2 || static_cast<int>(curve.values.size()) != keys)
    throw std::invalid_argument("a keyed curve needs two or more keys, each with its values");
  // Rounds up to whole groups: 4 channels give 1, 5 give 2. Columns past the last channel keep
  // what a new Matrix4 holds.
  const int groups = (channels - 1) / 4 + 1;
  std::vector<uint16_t> indices;
  for (int i = 0; i + 1 < keys; ++i) {
    const float length = curve.times[i + 1] - curve.times[i];
    for (int g = 0; g < groups; ++g) {
      Math::Matrix4 m;
      for (int j = 0; j < 4 && g * 4 + j < channels; ++j) {
        const int c = g * 4 + j;
        const float p0 = curve.values[i][c], p1 = curve.values[i + 1][c];
        // Hermite form over s in [0, 1]: tangents are slopes times the length.
        const float m0 = curve.shape == KeyedCurve::kLinear ? p1 - p0 : slopeAt(curve, i, c) * length;
        const float m1 = curve.shape == KeyedCurve::kLinear ? p1 - p0 : slopeAt(curve, i + 1, c) * length;
        // With both tangents equal to p1 - p0 the first two terms cancel: from 1 to 3 the row is
        // 0, 0, 2, 1, which is 2s + 1. Smooth slopes are per second while s spans the whole
        // interval, hence their factor of length.
        const float row[4] = {2 * p0 + m0 - 2 * p1 + m1, -3 * p0 - 2 * m0 + 3 * p1 - m1, m0, p0};
        // Memory row r, column j.
        for (int r = 0; r < 4; ++r) m.m[4 * r + j] = row[r];
      }
      // Tested before each append, so the highest index given out is 65534 and the cast to 16 bits
      // loses nothing. Matrices appended before the throw stay in the pool.
      if (pool.size() >= 65535) throw std::length_error("a matrix pool holds at most 65535 matrices");
      indices.push_back(static_cast<uint16_t>(pool.size()));
      pool.push_back(m);
    }
  }
  return indices;
}

// The position is claimed here so that ref() works before the matrices are written. Write one pool
// before constructing the next writer: two made together claim the same position, and the second
// write() throws.
MatrixPoolWriter::MatrixPoolWriter(SceneFile& file, std::string name)
    : file_(file), name_(std::move(name)), position_(file.count("Sceno::InterpolatorMatrixPool")) {
  file_.block("Sceno::InterpolatorMatrixPool", {{"QzArray", "data"}});
}

void MatrixPoolWriter::write() {
  if (written_) throw std::logic_error("matrix pool '" + name_ + "' written twice");
  QzWriter::Block& block = file_.block("Sceno::InterpolatorMatrixPool", {{"QzArray", "data"}});
  if (static_cast<int32_t>(block.objects.size()) != position_)
    throw std::logic_error("matrix pools written out of order at '" + name_ + "'");
  QzWriter::Bytes& b = block.object({name_});
  b.i32(size()).i32(64);
  for (const Math::Matrix4& m : matrices_)
    for (float f : m.m) b.f32(f);
  written_ = true;
}

// The scale class, for example, gets 11 root fields, the target, none from the TM level and 4 of
// its own: 16.
std::vector<QzWriter::Field> interpolatorFields(const std::string& className) {
  std::vector<QzWriter::Field> fields;
  for (const ClassLevel* l : lineage(className)) fields.insert(fields.end(), l->fields.begin(), l->fields.end());
  return fields;
}

int32_t addInterpolator(SceneFile& file, MatrixPoolWriter& pool, const InterpolatorDesc& d) {
  // Looked up first, so that an unknown class throws before the pool has changed.
  const std::vector<const ClassLevel*> chain = lineage(d.className);
  std::vector<uint16_t> indices = d.curve.times.size() >= 2 ? pool.add(d.curve) : std::vector<uint16_t>();
  // Only the list is replaced; the curve's matrices are in the pool by now. A curve of fewer than
  // two keys adds none and leaves the computed list empty.
  if (!d.indexOverride.empty()) indices = d.indexOverride;
  const int32_t targetWord = refWord(file, d.target);
  const int32_t poolWord = refWord(file, pool.ref());
  QzWriter::Block& block = file.block(d.className, interpolatorFields(d.className));
  const int32_t position = static_cast<int32_t>(block.objects.size());
  QzWriter::Bytes& b = block.object({d.name});
  // The other levels' headers: a chain of single bases reads them all first.
  for (size_t i = 1; i < chain.size(); ++i) b.level(d.name);
  b.boolean(d.active).u8(d.interpolation).u8(d.endTreatment).u8(static_cast<uint8_t>(d.curve.channels()));
  b.floatArray(d.curve.times);
  std::vector<uint8_t> indexBytes;
  // Low byte first: index 258 becomes the bytes 2, 1.
  for (uint16_t i : indices) indexBytes.insert(indexBytes.end(), {uint8_t(i & 0xff), uint8_t(i >> 8)});
  b.array(static_cast<int32_t>(indices.size()), 2, indexBytes);
  b.i32(poolWord);
  // Key times 0 and 1.5 with the default of -1 give 1.5. Without keys the negative value is
  // written unchanged, as a negative duration is in either case.
  const float length = d.activeLength >= 0.0f || d.curve.times.empty() ? d.activeLength : d.curve.times.back();
  b.f32(d.startTime).f32(length).f32(d.duration).u8(d.evaluationPhase);
  // From here the tests go down the levels in the order of interpolatorFields(). The movable and
  // painter classes are separate branches, so one target at most is written.
  if (has(chain, "Sceno::MovableInterpolator") || has(chain, "Sceno::PainterInterpolator")) b.i32(targetWord);
  if (has(chain, "Sceno::RotationInterpolator"))
    b.boolean(d.initRot).boolean(d.initScale).vec(d.scale.x, d.scale.y, d.scale.z);
  if (has(chain, "Sceno::AxisRotationInterpolator")) b.i32(d.axis);
  if (has(chain, "Sceno::ScaleInterpolator")) b.boolean(d.initOrientation).f32(d.xRot).f32(d.yRot).f32(d.zRot);
  if (has(chain, "Sceno::UVInterpolator")) b.i32(d.type).i32(d.channel);
  return position;
}

}  // namespace scenebuild
