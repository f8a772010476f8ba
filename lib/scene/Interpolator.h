// Keyed animation. An interpolator holds a few channels of piecewise cubic
// curves over a common list of key times: each key interval of each group of
// four channels is one 4x4 matrix of polynomial coefficients in a shared pool,
// picked through a per-interval index list. Sampling maps the elapsed time
// through the end treatment, finds the key interval (cached) and multiplies
// (s^3, s^2, s, 1) by the interval's matrix.
//
// Three schedules evaluate interpolators: the frame list (once per frame), the
// step list (every fixed physics step) and the lists of what they animate (a
// movable's `animators` and a painter's `interpolators`, when it is drawn).
// A walk starts at a list's head and passes on through `next`.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Registered.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Vector4.h"

class XformMultitexturePainter;

namespace Sceno {

class Movable;

class InterpolatorMatrixPool : public Registered<InterpolatorMatrixPool> {
 public:
  static constexpr const char* qzName = "Sceno::InterpolatorMatrixPool";

  Qz::FieldList fields() { return {Qz::field("data", &data)}; }
  const Math::Matrix4& getMatrix(int i) const { return data[i]; }
  int getMatrixCount() const { return data.size(); }

  // Row r of a matrix holds the coefficients of s^(3-r); column j is channel j.
  QzArray<Math::Matrix4> data;
};

class Interpolator : public Registered<Interpolator> {
 public:
  static constexpr const char* qzName = "Sceno::Interpolator";
  static constexpr int kMaxKeys = 255;

  using FinishCallback = int (*)(Interpolator* interpolator, void* userData);

  enum EndTreatment : uint8_t { kNoTreatment = 0, kClamp = 1, kLoop = 2, kPingPong = 3, kLoopAlso = 4 };
  enum Phase : uint8_t { kFrameList = 1, kStepList = 2, kAnimators = 3 };
  // The list an interpolator is linked into; it is never in two.
  enum class List : uint8_t { kNone, kFrame, kStep, kAnimators, kPainter };

  explicit Interpolator(int channels = 0);
  ~Interpolator() override;
  Interpolator(const Interpolator&) = delete;
  Interpolator& operator=(const Interpolator&) = delete;

  Qz::FieldList fields();
  // Notes the file the interpolator came from, for the load check's report.
  void validate(QzIn& in);
  // Checks the keys and matrix indices (a fault is reported and leaves the
  // interpolator disabled) and caches the first interval.
  void init();

  virtual bool isMovableInterpolator() const { return false; }
  virtual bool isPainterInterpolator() const { return false; }
  virtual bool isTMInterpolator() const { return false; }
  virtual bool isPositionInterpolator() const { return false; }
  virtual bool isRotationInterpolator() const { return false; }
  virtual bool isOrientationInterpolator() const { return false; }
  virtual bool isAxisRotationInterpolator() const { return false; }
  virtual bool isScaleInterpolator() const { return false; }
  virtual bool isUVInterpolator() const { return false; }
  virtual bool isMorphInterpolator() const { return false; }

  // The walks along a list from this interpolator: each samples at the time
  // and writes its target, then the next one follows. `force` makes every
  // member count as active for this walk; an interpolator that stops itself
  // on the way unlinks itself from the frame or step list and ends the walk.
  void evaluate(bool force, float time);
  void evaluateForDraw(float time);
  // Writes the pose of time 0 whatever the state; `passOn` walks on.
  void reset(bool passOn);

  virtual bool start(float time);
  // Stops a running interpolator; with `notify` the finish callback runs and
  // its result is returned.
  virtual int stop(bool notify);

  // Channels 0 to 3 at the time; false when nothing is to be written.
  bool sample(Math::Vector4& out, float time);
  // Every group of four channels, group g into out[g].
  bool sampleGroups(Math::Vector4* out, float time);
  // The end treatment of an elapsed time.
  float mapTime(float u) const;

  void setFinishCallback(FinishCallback callback, void* userData) {
    finishCallback = callback;
    callbackData = userData;
  }
  float getStartTime() const { return startTime; }
  void setStartTime(float t) { startTime = t; }
  float getActiveLength() const { return activeLength; }
  float getDuration() const { return duration; }
  void setDuration(float d) { duration = d; }
  bool isActive() const { return active; }
  uint8_t getEvaluationPhase() const { return evaluationPhase; }
  void setEvaluationPhase(uint8_t phase) { evaluationPhase = phase; }
  uint8_t getEndTreatment() const { return endTreatment; }
  void setEndTreatment(uint8_t t) { endTreatment = t; }
  uint8_t getInterpolation() const { return interpolation; }
  void setInterpolation(uint8_t i) { interpolation = i; }
  // False when the load check found a fault: such an interpolator never runs.
  bool isUsable() const { return usable; }
  List linkedList() const { return linkedIn; }

  static Array<Interpolator*>& getAll() { return all; }
  static Interpolator* getFrameList() { return frameHead; }
  static Interpolator* getStepList() { return stepHead; }
  static void evaluateFrameList(float time) {
    if (frameHead) frameHead->evaluate(false, time);
  }
  static void evaluateStepList(float time) {
    if (stepHead) stepHead->evaluate(false, time);
  }
  static float getEvaluationTime() { return 0.0f; }

  Interpolator* next = nullptr;
  Interpolator* prev = nullptr;
  bool active = false;
  FinishCallback finishCallback = nullptr;
  void* callbackData = nullptr;
  uint8_t interpolation = 0;
  uint8_t endTreatment = kClamp;
  uint8_t numChannels = 0;
  uint8_t numGroups = 1;
  uint8_t numKeys = 0;
  uint8_t currentInterval = 0;
  uint8_t evaluationPhase = kFrameList;
  QzStaticArray<float> keyTimes;
  float startTime = 0.0f;
  float activeLength = 0.0f;
  float duration = -1.0f;
  float invIntervalLength = 0.0f;
  QzStaticArray<uint16_t> mIdx;
  InterpolatorMatrixPool* matPool = nullptr;

 protected:
  // Samples at the time and writes the target; the classes without a write
  // step of their own write nothing.
  virtual void write(float time) { (void)time; }
  // Whether `evaluate` writes (the transform writers); the draw-time writers
  // write only in `evaluateForDraw` and `reset`.
  virtual bool writesInEvaluate() const { return false; }

  // Pushes on the frame or step list, doubly linked.
  void pushOnSchedule(List list);
  void unlinkFromSchedule();
  // Pushes on a singly linked list whose head is `head`, unless already there.
  void pushOnList(Interpolator*& head, List list);
  // Reports a fault of the data with the file and the object.
  void reportFault(const char* what, const char* consequence) const;

  List linkedIn = List::kNone;
  bool usable = false;
  const char* sourceFile = nullptr;

 private:
  // The key interval of a mapped time and s within it.
  float intervalPosition(float u);
  bool beginSample(float time, float& s);

  static inline Array<Interpolator*> all;
  static inline Interpolator* frameHead = nullptr;
  static inline Interpolator* stepHead = nullptr;
};

class MovableInterpolator : public Registered<MovableInterpolator, Interpolator> {
 public:
  static constexpr const char* qzName = "Sceno::MovableInterpolator";

  Qz::FieldList fields();
  bool isMovableInterpolator() const override { return true; }
  Movable* getTarget() const { return target; }
  void setTarget(Movable* movable) { target = movable; }

  Movable* target = nullptr;

 protected:
  // Pushes on the target's `animators` and marks it animated.
  void linkToTarget();
};

// A painter's interpolators run when the painter draws, most recently
// initialised first.
class PainterInterpolator : public Registered<PainterInterpolator, Interpolator> {
 public:
  static constexpr const char* qzName = "Sceno::PainterInterpolator";

  Qz::FieldList fields() { return {Qz::field("target", &target)}; }
  // Joins the target's `interpolators`, whatever the state and phase say.
  void init();
  bool isPainterInterpolator() const override { return true; }
  Painter* getTarget() const { return target; }
  // Sets the target and joins its list.
  void setTarget(Painter* painter) {
    target = painter;
    init();
  }

  Painter* target = nullptr;
};

// The transform family: honours the evaluation phase when linking.
class TMInterpolator : public Registered<TMInterpolator, MovableInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::TMInterpolator";

  // Active at load: joins the step list (phase 2), the target's `animators`
  // (phase 3) or the frame list.
  void init();
  bool isTMInterpolator() const override { return true; }
  // A running one keeps its start time; else it joins the step list (phase
  // 2) or the frame list, unless it is in a list already.
  bool start(float time) override;
  // Leaves the frame or step list, then stops.
  int stop(bool notify) override;

 protected:
  bool writesInEvaluate() const override { return writesMatrix(); }
  // The sampled channels written into the target's local transform and the
  // target's subtree refreshed; nothing without a target or a sample.
  void write(float time) override;
  // The classes with a write step of their own.
  virtual bool writesMatrix() const { return false; }
  virtual void writeMatrix(Math::Matrix4& m, const Math::Vector4& c) { (void)m, (void)c; }
};

class PositionInterpolator : public Registered<PositionInterpolator, TMInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::PositionInterpolator";

  PositionInterpolator() { numChannels = 3; }
  bool isPositionInterpolator() const override { return true; }

 protected:
  bool writesMatrix() const override { return true; }
  void writeMatrix(Math::Matrix4& m, const Math::Vector4& c) override;
};

class RotationInterpolator : public Registered<RotationInterpolator, TMInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::RotationInterpolator";

  Qz::FieldList fields();
  // A zero scale under `initScale` is reported; the target then keeps its scale.
  void init();
  bool isRotationInterpolator() const override { return true; }

  bool initRot = false;
  bool initScale = false;
  Math::Vector3 scale;

 protected:
  // The 3x3 part becomes E(x, y, z) = Rx(x) Rz(z) Ry(y), keeping the old row
  // lengths when the scale is unusable.
  void setRotation(Math::Matrix4& m, float x, float y, float z) const;
  // Rows 0 to 2 times `scale` when `initScale` says so.
  void applyScale(Math::Matrix4& m) const;
  bool scaleUsable = true;
};

class OrientationInterpolator : public Registered<OrientationInterpolator, RotationInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::OrientationInterpolator";

  OrientationInterpolator() { numChannels = 3; }
  bool isOrientationInterpolator() const override { return true; }

 protected:
  bool writesMatrix() const override { return true; }
  void writeMatrix(Math::Matrix4& m, const Math::Vector4& c) override;
};

class AxisRotationInterpolator : public Registered<AxisRotationInterpolator, RotationInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::AxisRotationInterpolator";

  AxisRotationInterpolator() { numChannels = 1; }
  Qz::FieldList fields() { return {Qz::field("axis", &axis)}; }
  bool isAxisRotationInterpolator() const override { return true; }
  int32_t getAxis() const { return axis; }
  void setAxis(int32_t a) { axis = a; }

  // 0 X, 1 Y, 2 Z; any other value turns nothing.
  int32_t axis = 3;

 protected:
  bool writesMatrix() const override { return true; }
  void writeMatrix(Math::Matrix4& m, const Math::Vector4& c) override;
};

class ScaleInterpolator : public Registered<ScaleInterpolator, TMInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::ScaleInterpolator";

  ScaleInterpolator() { numChannels = 3; }
  Qz::FieldList fields();
  bool isScaleInterpolator() const override { return true; }

  bool initOrientation = false;
  float xRot = 0.0f;
  float yRot = 0.0f;
  float zRot = 0.0f;

 protected:
  bool writesMatrix() const override { return true; }
  void writeMatrix(Math::Matrix4& m, const Math::Vector4& c) override;
};

// Drives the morph weights of every mesh of the target, at draw time.
class MorphInterpolator : public Registered<MorphInterpolator, MovableInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::MorphInterpolator";

  MorphInterpolator() = default;
  ~MorphInterpolator() override;
  // Joins the target's `animators` whatever the state and phase say.
  void init();
  bool isMorphInterpolator() const override { return true; }

  // The sampled weights, four per group.
  Math::Vector4* weights = nullptr;

 protected:
  void write(float time) override;
};

// Drives one texture-transform value of one pass of a transform multitexture
// painter, at draw time.
class UVInterpolator : public Registered<UVInterpolator, PainterInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::UVInterpolator";

  UVInterpolator() { numChannels = 1; }
  Qz::FieldList fields() { return {Qz::field("type", &type), Qz::field("channel", &channel)}; }
  // Runs from time 0 whatever the file says. A target that is no transform
  // multitexture painter, or a channel beyond its values, is reported.
  void init();
  bool isUVInterpolator() const override { return true; }
  void setType(int32_t t) { type = t; }
  int32_t getType() const { return type; }
  int32_t getChannel() const { return channel; }
  void setChannel(int32_t c) { channel = c; }

  int32_t type = 0;
  int32_t channel = 0;

 protected:
  void write(float time) override;
  // The painter's value that `type` and `channel` pick; null when none.
  float* slot() const;
  static Array<float>* values(XformMultitexturePainter& painter, int32_t type);
};

}  // namespace Sceno
