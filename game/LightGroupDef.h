// A light group of the track from the scripts: which scene lights light it,
// the line and entry points that place it along the track, its flicker, and
// the triggers that switch a body passing them into it (a tunnel's lighting):
//
//   LightGroupDef tunnel;
//   tunnel.lightNames = {"tunnelLight0"};       // at most four
//   tunnel.pointLightNames = {"tunnelLamp0"};   // at most two
//   tunnel.triggerNames = "tunnel";             // triggers "tunnel*"
//   tunnel.entryPoints = {{10, 0, -130}, {70, 0, -130}};
//
// One definition builds one group, which lives for the run.
#pragma once

#include <memory>

#include "lib/Lumo/LightGroup.h"
#include "lib/config/ConfigObject.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"
#include "lib/util/Containers.h"

class LightGroupDef : public ConfigObject {
 public:
  LightGroupDef() = default;
  Class* getClass() override { return describe(); }
  static Class* describe();

  // Builds (or completes) the group from the named lights, the entry points,
  // the default line and the flicker values.
  void init();
  // Binds the triggers of each name followed by "*"; when any is bound, the
  // group's point lights light through the group only (the world unlinks
  // them from its cells). The number of triggers bound.
  int initTriggers();
  // Each of the group's lights' specular colour times the factor.
  void scaleSpecularColors(const Math::Vector4& factor);

  LightGroup* group() const { return group_.get(); }

  rt::vector<rt::string> triggerNames;
  rt::vector<Math::Vector3> entryPoints;
  rt::vector<rt::string> lightNames;
  rt::vector<rt::string> pointLightNames;
  rt::string defaultLineName;
  bool flicker = false;
  float flickerOnDist = 10.0f;
  float flickerOffDist = 10.0f;
  float flickerIntensity = 0.75f;
  Math::Vector4 sunSpecularColor{-1.0f, -1.0f, -1.0f, -1.0f};

 private:
  static void onTriggered(int mode, void* group, Sceno::Movable* movable);

  std::unique_ptr<LightGroup> group_;
};
