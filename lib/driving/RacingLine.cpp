/*
 * Picks one racing line out of the class-wide list and answers a driver's questions about it.
 * init() has to run first: it finds the line, checks the whole list, then samples and smooths the
 * curvature that the sampled queries later blend. The line data itself is looked up by name and
 * only pointed to. Distances run round a closed lap, so indices and differences wrap at its end,
 * and the forward flag decides which way counts as ahead.
 */
#include "lib/driving/RacingLine.h"

#include <cmath>
#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"

using Driving::RacingLineData;
using Math::Vector3;

rt::vector<rt::string> RacingLine::lineNames;

namespace {

ClassDescription description;
const bool described = describeAtStartup<&RacingLine::describe>();

// The window of a search that follows a car along its line.
constexpr float kSearchWindow = 20.0f;

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* RacingLine::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("RacingLine");
  cls->add(new StaticVariable(SymbolName("lineNames"), &lineNames, ValueConverter<rt::vector<rt::string>>::instance(),
                              nullValue()))
      ->add(new InstanceVariable(SymbolName("forward"), offsetof(RacingLine, forward),
                                 ValueConverter<bool>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("lineStep"), offsetof(RacingLine, lineStep),
                                 ValueConverter<float>::instance(), nullValue()));
  return cls;
}
#pragma GCC diagnostic pop

bool RacingLine::checkLineSet() {
  if (lineNames.empty()) {
    LOG_MESSAGE(LOG_WARNING, "RacingLine: lineNames names no racing line");
    return false;
  }
  bool ok = true;
  const RacingLineData* first = nullptr;
  for (std::size_t k = 0; k < lineNames.size(); ++k) {
    const RacingLineData* line = Base<RacingLineData>::find(lineNames[k].c_str());
    if (!line) {
      LOG_MESSAGE(LOG_WARNING, "RacingLine: lineNames[" << k << "] '" << lineNames[k] << "' finds no racing line");
      ok = false;
      continue;
    }
    // The reference is the first line found, which is a later entry when lineNames[0] finds
    // nothing.
    if (!first) {
      first = line;
      continue;
    }
    const int n = first->getNumVertices();
    if (line->getNumVertices() != n)
      FATAL_ERROR("RacingLine: racing line '%s' has %d vertices where the race line '%s' has %d", line->getName(),
                  line->getNumVertices(), first->getName(), n);
    // Without a distance for each vertex on both lines there is nothing more to compare, and the
    // equal vertex count is enough.
    if (line->distances.size() != n || first->distances.size() != n) continue;
    for (int i = 0; i < n; ++i) {
      const float a = first->getDistance(i), b = line->getDistance(i);
      // Written as a negated test so that a distance that is not a number also counts as a
      // mismatch.
      if (!(std::fabs(a - b) <= kDistanceTolerance))
        FATAL_ERROR("RacingLine: vertex %d of racing line '%s' lies %g m along it where vertex %d of the race line "
                    "'%s' lies %g m along",
                    i, line->getName(), static_cast<double>(b), i, first->getName(), static_cast<double>(a));
    }
  }
  return ok;
}

rt::vector<float> RacingLine::init(const char* objectName, int index) {
  // Defaults go in before configure(), so a second init() does not keep the values of the one
  // before.
  lineStep = 1.0f;
  forward = false;
  configure(objectName);
  line = nullptr;
  samples.clear();
  allVertices.clear();
  // The negated comparison also catches a value that is not a number. The spacing is a divisor
  // below, so zero must not get through.
  if (!(lineStep > 0.0f) || !std::isfinite(lineStep)) {
    LOG_MESSAGE(LOG_WARNING, "RacingLine '" << name << "': lineStep " << lineStep << " is not a spacing; 1 m is used");
    lineStep = 1.0f;
  }
  if (lineNames.empty()) {
    LOG_MESSAGE(LOG_WARNING, "RacingLine '" << name << "': lineNames names no racing line");
    return {};
  }
  const int last = static_cast<int>(lineNames.size()) - 1;
  // With three names, index 5 takes entry 2 and index -1 takes entry 0.
  const int k = index < 0 ? 0 : index > last ? last : index;
  line = Base<RacingLineData>::find(lineNames[static_cast<std::size_t>(k)].c_str());
  if (!line) {
    LOG_MESSAGE(LOG_WARNING, "RacingLine '" << name << "': lineNames[" << k << "] '" << lineNames[static_cast<std::size_t>(k)]
                                             << "' finds no racing line");
    return {};
  }
  // The result is not needed here: this object's line is already found, and another name that
  // finds none is only reported. Lines that differ still end in a fatal error.
  checkLineSet();
  for (int i = 0; i < line->getNumVertices(); ++i) allVertices.append(i);

  // The count includes the sample at distance 0: a 100.5 m line at 1 m spacing gives 101 samples,
  // at 0 to 100 m.
  const int n = static_cast<int>(line->getLength() / lineStep) + 1;
  rt::vector<float> raw(static_cast<std::size_t>(n));
  sampleCurvature(0.0f, static_cast<float>(n - 1) * lineStep, n, raw.data());
  samples.assign(static_cast<std::size_t>(n), 0.0f);
  for (int i = 0; i < n; ++i) {
    float sum = 0.0f;
    // A plain mean of 35 samples that wraps round the lap. The double remainder keeps the index
    // positive: with n = 101, j = -17 gives 84. It reads raw and writes samples, so smoothed
    // values never feed back into the sum.
    for (int j = i - kSmoothingHalfWidth; j <= i + kSmoothingHalfWidth; ++j) sum += raw[static_cast<std::size_t>(((j % n) + n) % n)];
    samples[static_cast<std::size_t>(i)] = sum / static_cast<float>(2 * kSmoothingHalfWidth + 1);
  }
  raw = samples;
  return raw;
}

int RacingLine::getFlags(const LinePosition& pos) const {
  if (!line || !line->flagArray.size()) return 0;
  const int n = line->flagArray.size();
  int i = pos.segment < 0 ? 0 : pos.segment >= n ? n - 1 : pos.segment;
  // From the middle of the segment on, the nearer vertex is the next one, and after the last comes
  // vertex 0.
  if (pos.param >= 0.5f) i = i + 1 < n ? i + 1 : 0;
  return line->flagArray[i];
}

// Relies on lineStep still being the spacing init() sampled with; changing it afterwards would
// shift each lookup.
void RacingLine::samplesAt(float distance, int& s, int& next, float& fraction) const {
  const int n = getNumSamples();
  const float at = distance / lineStep;
  // At 2.5 m with a 2 m spacing, at is 1.25, so s is 1 and the fraction 0.25. A distance outside
  // the samples falls back to sample 0 with fraction 0.
  s = at >= 0.0f && at < static_cast<float>(n) ? static_cast<int>(at) : 0;
  fraction = at >= 0.0f && at < static_cast<float>(n) ? (distance - static_cast<float>(s) * lineStep) / lineStep : 0.0f;
  next = s + 1 < n ? s + 1 : 0;
}

float RacingLine::getSampledCurvature(const LinePosition& pos) const {
  if (samples.empty()) return 0.0f;
  int s, next;
  float f;
  samplesAt(pos.distance, s, next, f);
  return samples[static_cast<std::size_t>(s)] * (1.0f - f) + samples[static_cast<std::size_t>(next)] * f;
}

float RacingLine::getMaxSampledCurvature(const LinePosition& a, const LinePosition& b) const {
  const int n = getNumSamples();
  if (!n) return 0.0f;
  float best = getSampledCurvature(a);
  auto consider = [&best](float k) {
    // Magnitudes are compared but the signed value is kept; on a tie the earlier one stays.
    if (std::fabs(k) > std::fabs(best)) best = k;
  };
  consider(getSampledCurvature(b));
  int sa, na, sb, nb;
  float f;
  samplesAt(a.distance, sa, na, f);
  samplesAt(b.distance, sb, nb, f);
  if (forward) {
    // With 1 m spacing, going from 3.4 to 6.2 starts at na = 4 and stops at nb = 7, so samples 4,
    // 5 and 6 are taken. The step count limits the walk to one lap.
    for (int k = na, steps = 0; k != nb && sa != sb && steps < n; k = k + 1 < n ? k + 1 : 0, ++steps)
      consider(samples[static_cast<std::size_t>(k)]);
  } else {
    // The mirror case: from 6.2 down to 3.4 takes samples 6, 5 and 4 and stops at 3, which lies
    // beyond b.
    for (int k = sa, steps = 0; k != sb && steps < n; k = k > 0 ? k - 1 : n - 1, ++steps)
      consider(samples[static_cast<std::size_t>(k)]);
  }
  return best;
}

float RacingLine::getDist(float a, float b) const {
  float d = forward ? b - a : a - b;
  const float length = line ? line->getLength() : 0.0f;
  // On a 1000 m lap with forward set, a = 990 and b = 10 give -980, which becomes 20. Only one lap
  // is added or removed, so both distances should lie within a lap.
  if (d > length * 0.5f)
    d -= length;
  else if (d < -length * 0.5f)
    d += length;
  return d;
}

float RacingLine::findNearest(const Vector3& p, LinePosition& pos) const {
  if (!line) return Line::kNotFound;
  const float window = pos.distance == 0.0f ? line->getLength() : kSearchWindow;
  if (const Sceno::World* world = Sceno::World::getWorld())
    return world->getNearestPointOnLineWindowed(p, line, pos, true, window);
  return line->getNearestPointInWindow(p, allVertices, pos, 1, window);
}

Vector3 RacingLine::getPointAhead(const LinePosition& pos, float distance) const {
  // Works on a copy, so the caller's position stays put; without a line its own point comes back.
  LinePosition moved = pos;
  if (line) line->advance(moved, forward ? distance : -distance);
  return moved.point;
}

Vector3 RacingLine::getTangentPoint(const LinePosition& pos, const Vector3& q, float x) const {
  if (forward || !line) return Vector3::zero;
  const int n = line->getNumVertices();
  if (n < 2 || pos.segment < 0 || pos.segment >= n) return Vector3::zero;
  LinePosition moved = pos;
  line->advance(moved, -x);
  // Both ends on one segment leave no vertex between them to choose from.
  if (moved.segment == pos.segment) return moved.point;
  // q reflected through the position's point, so that a sight line from either side of the line
  // can win.
  const Vector3 mirrored = pos.point + (pos.point - q);
  float best = 0.0f;
  Vector3 kept = Vector3::zero;
  int v = moved.segment;
  do {
    v = v + 1 < n ? v + 1 : 0;
    const Vector3& at = line->getVertex(v);
    Vector3 d = at - line->getVertex(v > 0 ? v - 1 : n - 1);
    d.normalize();
    for (const Vector3* from : {&q, &mirrored}) {
      Vector3 toward = at - *from;
      toward.normalize();
      // The cosine between the segment leading into the vertex and the direction from the
      // viewpoint: 1 means the sight line runs along the line there. The sign is dropped, so
      // either sense counts.
      const float t = std::fabs(d.dot(toward));
      if (t > best) {
        best = t;
        kept = at;
      }
    }
  } while (v != pos.segment);
  return kept;
}

void RacingLine::sampleCurvature(float from, float to, int count, float* out) const {
  if (!line || count <= 0) return;
  LinePosition at;
  at.point = line->getNumVertices() ? line->getVertex(0) : Vector3::zero;
  line->advance(at, from);
  // Both ends are sampled: 0 to 100 with 101 samples steps by 1. A single sample has no step,
  // which also avoids dividing by zero.
  const float step = count > 1 ? (to - from) / static_cast<float>(count - 1) : 0.0f;
  for (int i = 0; i < count; ++i) {
    out[i] = line->getCurvature(at);
    if (i + 1 < count) line->advance(at, step);
  }
}
