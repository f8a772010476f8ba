/*
 * Plays keyed curves into transforms, morph weights and texture-transform values.
 * Interpolator::init checks the loaded keys and derives the counts that sampling relies on, so it
 * has to run before the init of a derived class, which links the object into a list or sizes
 * buffers by those counts. A walk over a list calls write, which samples through beginSample,
 * mapTime and intervalPosition and then stores the result in the target. Sampling is not
 * read-only: it moves the cached interval, and passing the duration stops the interpolator, which
 * may run its finish callback.
 */
#include "lib/scene/Interpolator.h"

#include <cmath>
#include <cstdio>

#include "lib/Lumo/MorphTriMesh.h"
#include "lib/Lumo/XformMultitexturePainter.h"
#include "lib/scene/Movable.h"
#include "lib/util/Containers.h"
#include "lib/util/ErrorStream.h"

namespace Sceno {

namespace {

// The names of the files interpolators came from; a list keeps them in place.
const char* internFileName(const char* name) {
  // Only the last name is compared, so a run of objects from one file shares an entry, while files
  // in the order A, B, A make three. Entries are not removed, which keeps the returned pointers
  // valid.
  static rt::list<rt::string> names;
  if (names.empty() || names.back() != name) names.emplace_back(name);
  return names.back().c_str();
}

}  // namespace

// Interpolator

Interpolator::Interpolator(int channels) : numChannels(static_cast<uint8_t>(channels)) { all.append(this); }

Interpolator::~Interpolator() {
  unlinkFromSchedule();
  int kept = 0;
  // Closes the gap in place and keeps the order of the others.
  for (int i = 0; i < all.size(); ++i)
    if (all[i] != this) all[kept++] = all[i];
  all.setSize(kept);
  // The key times and indices belong to this object; the matrix pool is shared and is left alone.
  delete[] keyTimes.data;
  delete[] mIdx.data;
}

// The interval cache, numKeys, numGroups and usable are not among the fields; init works them out
// from these.
Qz::FieldList Interpolator::fields() {
  return {Qz::field("active", &active),
          Qz::field("interpolation", &interpolation),
          Qz::field("endTreatment", &endTreatment),
          Qz::field("numChannels", &numChannels),
          Qz::field("keyTimes", &keyTimes),
          Qz::field("mIdx", &mIdx),
          Qz::field("matPool", &matPool),
          Qz::field("startTime", &startTime),
          Qz::field("activeLength", &activeLength),
          Qz::field("duration", &duration),
          Qz::field("evaluationPhase", &evaluationPhase)};
}

void Interpolator::validate(QzIn& in) { sourceFile = internFileName(in.name().c_str()); }

void Interpolator::reportFault(const char* what, const char* consequence) const {
  LOG_MESSAGE(LOG_WARNING, "Interpolator '" << (getName() ? getName() : "") << "' of '"
                                            << (sourceFile ? sourceFile : "(not from a file)") << "': " << what << "; "
                                            << consequence);
}

void Interpolator::init() {
  currentInterval = 0;
  // The checks below use the full int count, since 256 keys would wrap to 0 here. kMaxKeys is the
  // largest count that fits.
  numKeys = static_cast<uint8_t>(keyTimes.size & 0xff);
  // Rounds up to whole groups of four: 4 channels make 1 group, 5 make 2, and 0 still makes 1. It
  // is set ahead of the checks, so even a faulty interpolator has a valid count for sizing
  // buffers.
  numGroups = static_cast<uint8_t>((numChannels - 1) / 4 + 1);
  usable = false;
  char fault[200] = "";
  const int keys = keyTimes.size;
  // One index per group and interval: 5 keys with 2 groups need (5 - 1) * 2 = 8.
  const int needed = (keys - 1) * numGroups;
  if (keys < 2) {
    std::snprintf(fault, sizeof fault, "%d key times, fewer than two", keys);
  } else if (keys > kMaxKeys) {
    std::snprintf(fault, sizeof fault, "%d key times, more than %d", keys, kMaxKeys);
  } else if (!matPool) {
    std::snprintf(fault, sizeof fault, "no matrix pool");
  } else if (mIdx.size < needed) {
    std::snprintf(fault, sizeof fault, "%d matrix indices where %d intervals of %d channel groups need %d", mIdx.size,
                  keys - 1, numGroups, needed);
  }
  // Keys must rise strictly, or an interval of length 0 would be divided by later. The negated
  // comparison also catches NaN. Both loops are skipped once a fault is noted, so the first one
  // found is the one reported, and the second loop can count on a pool and enough indices.
  for (int k = 1; !fault[0] && k < keys; ++k)
    if (!(keyTimes.data[k] > keyTimes.data[k - 1]) || !std::isfinite(keyTimes.data[k]))
      std::snprintf(fault, sizeof fault, "key time %d (%g) does not follow key time %d (%g)", k,
                    static_cast<double>(keyTimes.data[k]), k - 1, static_cast<double>(keyTimes.data[k - 1]));
  for (int i = 0; !fault[0] && i < needed; ++i)
    if (mIdx.data[i] >= matPool->getMatrixCount())
      std::snprintf(fault, sizeof fault, "matrix index %d (entry %d) lies beyond the %d matrices of pool '%s'",
                    mIdx.data[i], i, matPool->getMatrixCount(), matPool->getName() ? matPool->getName() : "");
  if (fault[0]) {
    reportFault(fault, "it stays disabled");
    active = false;
    return;
  }
  usable = true;
  invIntervalLength = 1.0f / (keyTimes.data[1] - keyTimes.data[0]);
}

// With an active length of 2, an elapsed 3.5 gives 2 when clamped, 1.5 when looped and 0.5 in
// ping-pong; with no treatment it stays 3.5.
float Interpolator::mapTime(float u) const {
  const float clamped = u > activeLength ? activeLength : u;
  switch (endTreatment) {
    case kClamp:
      return clamped;
    case kLoop:
    case kLoopAlso:
      // A length of 0 would give no number: such a loop clamps.
      return activeLength > 0.0f ? std::fmod(u, activeLength) : clamped;
    case kPingPong: {
      if (!(activeLength > 0.0f)) return clamped;
      const float r = std::fmod(u, activeLength);
      // Counts the whole lengths passed; rounding removes the division's error so that the parity
      // test is exact. For 3.5 over 2 this is (3.5 - 1.5) / 2 = 1, which is odd, so the time runs
      // backwards: 2 - 1.5 = 0.5.
      const float lengths = std::nearbyint((u - r) / activeLength);
      return std::fmod(lengths, 2.0f) != 0.0f ? activeLength - r : r;
    }
    default:
      return u;
  }
}

// Keeps the cached interval while u lies within it, ends included. Moving forward scans on from
// there; moving back, as after a loop, scans from the first interval. With keys 0, 1, 2, 4,
// interval 0 cached and u = 3, the scan starts at key 2 and stops at key 3, giving interval 2 and
// s = (3 - 2) * 0.5 = 0.5. Before the first key s is negative, and past the last it exceeds 1.
float Interpolator::intervalPosition(float u) {
  const float* k = keyTimes.data;
  int i = currentInterval;
  int scanFrom = 0;
  if (k[i + 1] < u)
    scanFrom = i + 2;
  else if (u < k[i])
    scanFrom = 1;
  if (scanFrom > 0) {
    int j = scanFrom;
    while (j < numKeys && !(u <= k[j])) ++j;
    // Past the last key: the last interval, continued.
    if (j >= numKeys) j = numKeys - 1;
    i = j - 1;
    currentInterval = static_cast<uint8_t>(i);
    // Has to change together with currentInterval, as later calls in the same interval reuse it.
    invIntervalLength = 1.0f / (k[j] - k[i]);
  }
  return (u - k[i]) * invIntervalLength;
}

bool Interpolator::beginSample(float time, float& s) {
  if (!active || !usable) return false;
  float u = time - startTime;
  // Before its start time an interpolator writes nothing but stays active; a NaN time is turned
  // away here too.
  if (!(u >= 0.0f)) return false;
  // A duration of 0 or less, such as the default of -1, sets no limit. At exactly the duration it
  // still samples; beyond it, it stops without writing a final pose.
  if (duration > 0.0f && u > duration) {
    stop(true);
    return false;
  }
  s = intervalPosition(mapTime(u));
  return true;
}

bool Interpolator::sample(Math::Vector4& out, float time) {
  float s;
  if (!beginSample(time, s)) return false;
  out.set(s * s * s, s * s, s, 1.0f);
  // Yields a cubic per channel: s = 0.5 weighs the matrix rows by 0.125, 0.25, 0.5 and 1. With
  // several groups this reads the first one only.
  matPool->getMatrix(mIdx.data[currentInterval * numGroups]).transform(out);
  return true;
}

bool Interpolator::sampleGroups(Math::Vector4* out, float time) {
  float s;
  if (!beginSample(time, s)) return false;
  // Indices are stored interval by interval: with 2 groups, interval 2 uses entries 4 and 5. The
  // caller's array must hold numGroups vectors.
  const int first = currentInterval * numGroups;
  for (int g = 0; g < numGroups; ++g) {
    out[g].set(s * s * s, s * s, s, 1.0f);
    matPool->getMatrix(mIdx.data[first + g]).transform(out[g]);
  }
  return true;
}

void Interpolator::evaluate(bool force, float time) {
  for (Interpolator* it = this; it;) {
    // Only an idle member is forced, so clearing the flag afterwards cannot switch off one that
    // was running.
    const bool forced = force && !it->active;
    if (forced) it->active = true;
    if (it->writesInEvaluate()) it->write(time);
    // Read after the write: one that stopped itself and left its list ends the walk.
    Interpolator* after = it->next;
    if (forced) it->active = false;
    it = after;
  }
}

void Interpolator::evaluateForDraw(float time) {
  for (Interpolator* it = this; it;) {
    it->write(time);
    // Members of the draw lists stay linked when they stop, as unlinkFromSchedule passes over
    // those lists, so the walk carries on.
    it = it->next;
  }
}

void Interpolator::reset(bool passOn) {
  for (Interpolator* it = this; it; it = passOn ? it->next : nullptr) {
    const bool wasActive = it->active;
    const float wasStart = it->startTime;
    // With the start time at 0 the elapsed time is 0, which passes the start check and cannot
    // exceed a duration, so no finish callback runs. An interpolator with faulty data still writes
    // nothing.
    it->active = true;
    it->startTime = 0.0f;
    it->write(0.0f);
    it->active = wasActive;
    it->startTime = wasStart;
  }
}

bool Interpolator::start(float time) {
  if (!usable) return false;
  startTime = time;
  active = true;
  return true;
}

int Interpolator::stop(bool notify) {
  if (!active) return 0;
  // Cleared before the callback, so a callback that starts the interpolator again is not undone
  // here, and a repeated stop does not notify twice.
  active = false;
  if (notify && finishCallback) return finishCallback(this, callbackData);
  return 0;
}

void Interpolator::pushOnSchedule(List list) {
  // The links are shared by all kinds of list, so joining a second one would cut the first.
  if (linkedIn != List::kNone) return;
  Interpolator*& head = list == List::kStep ? stepHead : frameHead;
  prev = nullptr;
  next = head;
  if (head) head->prev = this;
  head = this;
  linkedIn = list;
}

void Interpolator::unlinkFromSchedule() {
  // The lists of movables and painters are singly linked from a head held by the target, so they
  // cannot be unlinked through prev.
  if (linkedIn != List::kFrame && linkedIn != List::kStep) return;
  Interpolator*& head = linkedIn == List::kStep ? stepHead : frameHead;
  if (prev)
    prev->next = next;
  else if (head == this)
    head = next;
  if (next) next->prev = prev;
  // The null next is what ends an evaluate walk standing on this member.
  next = prev = nullptr;
  linkedIn = List::kNone;
}

// A member of another kind of list stays where it is. One marked for this kind is searched for
// from the head and pushed again if it is not found.
void Interpolator::pushOnList(Interpolator*& head, List list) {
  if (linkedIn != List::kNone) {
    if (linkedIn != list) return;
    // Still there unless its owner emptied the list (initialised again).
    for (const Interpolator* p = head; p; p = p->next)
      if (p == this) return;
  }
  prev = nullptr;
  next = head;
  head = this;
  linkedIn = list;
}

// MovableInterpolator, PainterInterpolator

Qz::FieldList MovableInterpolator::fields() { return {Qz::field("target", &target)}; }

// The target must not be null; callers check it first.
void MovableInterpolator::linkToTarget() {
  pushOnList(target->animators, List::kAnimators);
  target->animated = 1;
}

void PainterInterpolator::init() {
  if (target) pushOnList(target->interpolators, List::kPainter);
}

// Transform interpolators

void TMInterpolator::init() {
  // Relies on Interpolator::init having set usable; faulty or idle interpolators join no list at
  // load.
  if (!usable || !active) return;
  if (evaluationPhase == kStepList)
    pushOnSchedule(List::kStep);
  else if (evaluationPhase == kAnimators) {
    if (target) linkToTarget();
  } else
    pushOnSchedule(List::kFrame);
}

bool TMInterpolator::start(float time) {
  if (active) return true;
  if (!usable) return false;
  // Unlike init, this has no case for the animators phase: such an interpolator goes to the frame
  // list unless it is already linked.
  pushOnSchedule(evaluationPhase == kStepList ? List::kStep : List::kFrame);
  return Interpolator::start(time);
}

int TMInterpolator::stop(bool notify) {
  if (!active) return 0;
  // Unlinked before the base class runs the callback, so a restart from the callback finds it free
  // to join a list again.
  unlinkFromSchedule();
  return Interpolator::stop(notify);
}

void TMInterpolator::write(float time) {
  // reset and evaluateForDraw call write without asking writesInEvaluate, so the test for a matrix
  // writer is repeated here.
  if (!writesMatrix() || !target) return;
  Math::Vector4 c;
  if (!sample(c, time)) return;
  writeMatrix(target->transformMatrix, c);
  target->updateWorldTransform(true, true, Movable::kWholeTree);
}

void PositionInterpolator::writeMatrix(Math::Matrix4& m, const Math::Vector4& c) { m.setPosition(c.x, c.y, c.z); }

Qz::FieldList RotationInterpolator::fields() {
  return {Qz::field("initRot", &initRot), Qz::field("initScale", &initScale), Qz::field("scale", &scale)};
}

void RotationInterpolator::init() {
  // A zero matters only when initScale would apply the scale; otherwise the scale is never used
  // and counts as usable.
  scaleUsable = !initScale || (scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f);
  if (scaleUsable) return;
  char fault[120];
  std::snprintf(fault, sizeof fault, "scale (%g, %g, %g) has a zero", static_cast<double>(scale.x),
                static_cast<double>(scale.y), static_cast<double>(scale.z));
  reportFault(fault, "the target keeps its scale");
}

namespace {

// The lengths of memory rows 0 to 2: the scale of each axis.
Math::Vector3 rowLengths(const Math::Matrix4& m) {
  float l[3];
  for (int r = 0; r < 3; ++r)
    l[r] = std::sqrt(m.m[4 * r] * m.m[4 * r] + m.m[4 * r + 1] * m.m[4 * r + 1] + m.m[4 * r + 2] * m.m[4 * r + 2]);
  return Math::Vector3(l[0], l[1], l[2]);
}

}  // namespace

void RotationInterpolator::setRotation(Math::Matrix4& m, float x, float y, float z) const {
  // Measured before the rotation overwrites the rows. With a usable scale the rows are left at
  // length 1, ready for applyScale.
  const Math::Vector3 kept = scaleUsable ? Math::Vector3(1.0f, 1.0f, 1.0f) : rowLengths(m);
  m.setRotationEuler(x, z, y);
  if (!scaleUsable) m.scale(kept);
}

void RotationInterpolator::applyScale(Math::Matrix4& m) const {
  if (initScale && scaleUsable) m.scale(scale);
}

void OrientationInterpolator::writeMatrix(Math::Matrix4& m, const Math::Vector4& c) {
  // The rotation replaces the 3x3 part, so a scale applied before it would be lost.
  setRotation(m, c.x, c.y, c.z);
  applyScale(m);
}

void AxisRotationInterpolator::writeMatrix(Math::Matrix4& m, const Math::Vector4& c) {
  if (axis >= 0 && axis <= 2) {
    const float x = axis == 0 ? c.x : 0.0f, y = axis == 1 ? c.x : 0.0f, z = axis == 2 ? c.x : 0.0f;
    // With initRot the angle is absolute. Without it the turn is added to the matrix as found, so
    // writing 0.1 radians twice, with nothing resetting the matrix between, turns it by 0.2.
    if (initRot) {
      setRotation(m, x, y, z);
    } else {
      // M = M R with points as row vectors: the translation turns too.
      Math::Matrix4 r = Math::Matrix4::identity;
      r.setRotationEuler(x, z, y);
      m.setProduct(r, m);
    }
  }
  applyScale(m);
}

Qz::FieldList ScaleInterpolator::fields() {
  return {Qz::field("initOrientation", &initOrientation), Qz::field("xRot", &xRot), Qz::field("yRot", &yRot),
          Qz::field("zRot", &zRot)};
}

void ScaleInterpolator::writeMatrix(Math::Matrix4& m, const Math::Vector4& c) {
  // Resets the 3x3 part so that the sampled scale is absolute. Without this it multiplies the rows
  // as they stand: a scale of 2 written twice gives 4.
  if (initOrientation) m.setRotationEuler(xRot, zRot, yRot);
  m.scale(Math::Vector3(c.x, c.y, c.z));
}

// Draw-time writers

MorphInterpolator::~MorphInterpolator() { delete[] weights; }

void MorphInterpolator::init() {
  delete[] weights;
  // Sized by the count that Interpolator::init derives: 6 channels make 2 groups, hence 8 floats.
  // Freeing the old buffer first lets init run again.
  weights = new Math::Vector4[numGroups];
  if (!target) return;
  linkToTarget();
  // Stops at the first mesh of another kind, so one report is made however many there are. The
  // interpolator is already linked and still drives the morph meshes.
  for (int level = 0; level < 3; ++level)
    for (DrawTriMesh* mesh : target->lod[level].triMeshes)
      if (mesh && !dynamic_cast<MorphTriMesh*>(mesh)) {
        char fault[QzIn::kStringBuffer + 40];
        std::snprintf(fault, sizeof fault, "mesh '%s' of its target is no morph mesh",
                      mesh->getName() ? mesh->getName() : "");
        reportFault(fault, "that mesh keeps its shape");
        return;
      }
}

void MorphInterpolator::write(float time) {
  if (!target || !weights || !sampleGroups(weights, time)) return;
  // Reads the vectors as one flat run of floats, channel w at index w.
  const float* values = &weights[0].x;
  for (int level = 2; level >= 0; --level) {
    const auto& meshes = target->lod[level].triMeshes;
    for (int i = meshes.size() - 1; i >= 0; --i) {
      auto* mesh = dynamic_cast<MorphTriMesh*>(meshes[i]);
      if (!mesh) continue;
      // The shorter count wins: 6 channels on a mesh with 4 weights write 4, and on one with 8 the
      // last 2 keep their values.
      const int n = numChannels < mesh->weights.size() ? numChannels : mesh->weights.size();
      for (int w = 0; w < n; ++w) mesh->weights[w] = values[w];
    }
  }
}

void UVInterpolator::init() {
  // Activates it even if the loaded flag is off, unless the data check failed, in which case start
  // refuses.
  Interpolator::start(0.0f);
  if (!target) return;
  auto* painter = dynamic_cast<XformMultitexturePainter*>(target);
  char fault[QzIn::kStringBuffer + 80];
  if (!painter) {
    std::snprintf(fault, sizeof fault, "its target '%s' is no transform multitexture painter",
                  target->getName() ? target->getName() : "");
    reportFault(fault, "it writes nothing");
  } else if (type >= 0 && type <= 6 && !slot()) {
    // With a painter and a type from 0 to 6, slot can be null only because of the channel, so
    // values returns an array here. A type outside that range is not reported and writes nothing.
    std::snprintf(fault, sizeof fault, "channel %d lies outside the %d values of painter '%s'", channel,
                  values(*painter, type)->size(), painter->getName() ? painter->getName() : "");
    reportFault(fault, "it writes nothing");
  }
}

Array<float>* UVInterpolator::values(XformMultitexturePainter& p, int32_t type) {
  // The order defines the meaning of type: 0 is uOffset, 4 is uAngle.
  Array<float>* const arrays[7] = {&p.uOffset, &p.vOffset, &p.uScale, &p.vScale, &p.uAngle, &p.vAngle, &p.wAngle};
  return type >= 0 && type <= 6 ? arrays[type] : nullptr;
}

float* UVInterpolator::slot() const {
  // A null target casts to null and so gives no slot. The lookup runs at each write, so a new type
  // or channel takes effect at the next one.
  auto* painter = dynamic_cast<XformMultitexturePainter*>(target);
  Array<float>* a = painter ? values(*painter, type) : nullptr;
  return a && channel >= 0 && channel < a->size() ? &(*a)[channel] : nullptr;
}

void UVInterpolator::write(float time) {
  float* value = slot();
  // Leaves before sampling, so without a slot the duration is not checked and the finish callback
  // does not run from here.
  if (!value) return;
  Math::Vector4 c;
  if (sample(c, time)) *value = c.x;
}

}  // namespace Sceno
