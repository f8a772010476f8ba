// Loadable classes read from QZ data files; their fields and
// initialisation come with the scene graph.
#pragma once

#include "lib/Lumo/Registered.h"

namespace Sceno {

class InterpolatorMatrixPool : public Registered<InterpolatorMatrixPool> {
 public:
  static constexpr const char* qzName = "Sceno::InterpolatorMatrixPool";
};

class Interpolator : public Registered<Interpolator> {
 public:
  static constexpr const char* qzName = "Sceno::Interpolator";
};

class MovableInterpolator : public Registered<MovableInterpolator, Interpolator> {
 public:
  static constexpr const char* qzName = "Sceno::MovableInterpolator";
};

class PainterInterpolator : public Registered<PainterInterpolator, Interpolator> {
 public:
  static constexpr const char* qzName = "Sceno::PainterInterpolator";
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
