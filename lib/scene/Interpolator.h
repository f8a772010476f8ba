// Loadable classes read from QZ data files; their fields and
// initialisation come with the scene graph. What the painters use is here:
// an interpolator's evaluation at a time, and the chain of painter
// interpolators that drive one painter.
#pragma once

#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Registered.h"

namespace Sceno {

class InterpolatorMatrixPool : public Registered<InterpolatorMatrixPool> {
 public:
  static constexpr const char* qzName = "Sceno::InterpolatorMatrixPool";
};

class Interpolator : public Registered<Interpolator> {
 public:
  static constexpr const char* qzName = "Sceno::Interpolator";
  // Applies the keyed value at time t to the target.
  virtual void evaluate(float t) { (void)t; }
};

class MovableInterpolator : public Registered<MovableInterpolator, Interpolator> {
 public:
  static constexpr const char* qzName = "Sceno::MovableInterpolator";
};

// One link of a painter's chain: evaluating it evaluates the rest of the
// chain at the same time, so the painter evaluates only the head.
class PainterInterpolator : public Registered<PainterInterpolator, Interpolator> {
 public:
  static constexpr const char* qzName = "Sceno::PainterInterpolator";

  // Links this interpolator in front of the target's chain.
  void setTarget(Painter* painter) {
    target = painter;
    next = painter->interpolatorChain;
    painter->interpolatorChain = this;
  }
  void evaluate(float t) override {
    if (next) next->evaluate(t);
  }

  Painter* target = nullptr;
  PainterInterpolator* next = nullptr;
};

class TMInterpolator : public Registered<TMInterpolator, MovableInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::TMInterpolator";
};

class PositionInterpolator : public Registered<PositionInterpolator, TMInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::PositionInterpolator";
};

class RotationInterpolator : public Registered<RotationInterpolator, TMInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::RotationInterpolator";
};

class OrientationInterpolator : public Registered<OrientationInterpolator, RotationInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::OrientationInterpolator";
};

class AxisRotationInterpolator : public Registered<AxisRotationInterpolator, RotationInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::AxisRotationInterpolator";
};

class ScaleInterpolator : public Registered<ScaleInterpolator, TMInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::ScaleInterpolator";
};

class MorphInterpolator : public Registered<MorphInterpolator, MovableInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::MorphInterpolator";
};

class UVInterpolator : public Registered<UVInterpolator, PainterInterpolator> {
 public:
  static constexpr const char* qzName = "Sceno::UVInterpolator";
};

}  // namespace Sceno
