#include "lib/carsim/CarSimConfig.h"

#include <cmath>
#include <cstddef>

#include "lib/carsim/ConfigKeys.h"
#include "lib/carsim/EngineConfig.h"
#include "lib/carsim/WheelConfig.h"
#include "lib/config/Class.h"
#include "lib/config/ObjectMember.h"
#include "lib/config/VectorConverters.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&CarSimConfig::describe>();

}  // namespace

void CarSimConfig::setDefaults() {
  const CarSimConfig defaults;
  mass = defaults.mass;
  Ixx = defaults.Ixx;
  Iyy = defaults.Iyy;
  Izz = defaults.Izz;
  Ixy = defaults.Ixy;
  b = defaults.b;
  c = defaults.c;
  tr = defaults.tr;
  Cx = defaults.Cx;
  S = defaults.S;
  bestSteer = defaults.bestSteer;
  maxSteer = defaults.maxSteer;
  bestSteerSpeed = defaults.bestSteerSpeed;
  maxSteerSpeed = defaults.maxSteerSpeed;
  bestSteerExp = defaults.bestSteerExp;
  steeringInputDamping = defaults.steeringInputDamping;
  steeringInputExpMin = defaults.steeringInputExpMin;
  steeringInputExpMax = defaults.steeringInputExpMax;
  handBrakeDamping = defaults.handBrakeDamping;
  weightTransferFactor = defaults.weightTransferFactor;
  weightTransferRiseRate = defaults.weightTransferRiseRate;
  weightTransferFallRate = defaults.weightTransferFallRate;
  antiRollFactor = defaults.antiRollFactor;
  joystickDeadzone = defaults.joystickDeadzone;
  wheelDeadzone = defaults.wheelDeadzone;
  pedalsDeadzone = defaults.pedalsDeadzone;
  enableCountersteeringAssist = defaults.enableCountersteeringAssist;
  joystickAutoReverse = defaults.joystickAutoReverse;
  wheelAutoReverse = defaults.wheelAutoReverse;
  geomOffset = defaults.geomOffset;
  speedBoostDragFactor = defaults.speedBoostDragFactor;
}

void CarSimConfig::setup(const char* configName, WheelConfig* frConfig, WheelConfig* flConfig,
                         WheelConfig* rlConfig, WheelConfig* rrConfig, EngineConfig* engineConfig) {
  setDefaults();
  fr = frConfig;
  fl = flConfig;
  rl = rlConfig;
  rr = rrConfig;
  engine = engineConfig;
  // The reports of the script's values name the car.
  rt::string context = "CarSimConfig '";
  context += configName ? configName : "";
  context += "'";
  ErrorStream::pushContext(context.c_str());
  configure(configName);
  checkMassProperties();
  ErrorStream::popContext();
}

void CarSimConfig::checkMassProperties() {
  const CarSimConfig defaults;
  const struct {
    const char* key;
    float* value;
    float fallback;
  } properties[] = {
      {"mass", &mass, defaults.mass},
      {"Ixx", &Ixx, defaults.Ixx},
      {"Iyy", &Iyy, defaults.Iyy},
      {"Izz", &Izz, defaults.Izz},
  };
  for (const auto& p : properties) {
    if (std::isfinite(*p.value) && *p.value > 0.0f) continue;
    LOG_MESSAGE(LOG_WARNING,
                "CarSimConfig::" << p.key << " " << *p.value << " must be a positive number; the default "
                                 << p.fallback << " stays");
    *p.value = p.fallback;
  }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* CarSimConfig::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("CarSimConfig");
  using carsim::flagKey;
  using carsim::key;
  using C = CarSimConfig;
  cls->add(key<float>("mass", offsetof(C, mass)))
      ->add(key<float>("Ixx", offsetof(C, Ixx)))
      ->add(key<float>("Iyy", offsetof(C, Iyy)))
      ->add(key<float>("Izz", offsetof(C, Izz)))
      ->add(key<float>("Ixy", offsetof(C, Ixy)))
      ->add(key<float>("b", offsetof(C, b)))
      ->add(key<float>("c", offsetof(C, c)))
      ->add(key<float>("tr", offsetof(C, tr)))
      ->add(key<float>("Cx", offsetof(C, Cx)))
      ->add(key<float>("S", offsetof(C, S)))
      ->add(flagKey("enableCountersteeringAssist", offsetof(C, enableCountersteeringAssist)))
      ->add(flagKey("joystickAutoReverse", offsetof(C, joystickAutoReverse)))
      ->add(flagKey("wheelAutoReverse", offsetof(C, wheelAutoReverse)))
      ->add(key<float>("joystickDeadzone", offsetof(C, joystickDeadzone)))
      ->add(key<float>("wheelDeadzone", offsetof(C, wheelDeadzone)))
      ->add(key<float>("pedalsDeadzone", offsetof(C, pedalsDeadzone)))
      ->add(key<Math::Vector3>("geomOffset", offsetof(C, geomOffset)))
      ->add(key<float>("bestSteer", offsetof(C, bestSteer)))
      ->add(key<float>("maxSteer", offsetof(C, maxSteer)))
      ->add(key<float>("bestSteerSpeed", offsetof(C, bestSteerSpeed)))
      ->add(key<float>("maxSteerSpeed", offsetof(C, maxSteerSpeed)))
      ->add(key<float>("bestSteerExp", offsetof(C, bestSteerExp)))
      ->add(key<float>("steeringInputDamping", offsetof(C, steeringInputDamping)))
      ->add(key<float>("steeringInputExpMin", offsetof(C, steeringInputExpMin)))
      ->add(key<float>("steeringInputExpMax", offsetof(C, steeringInputExpMax)))
      ->add(key<float>("handBrakeDamping", offsetof(C, handBrakeDamping)))
      ->add(key<float>("weightTransferFactor", offsetof(C, weightTransferFactor)))
      ->add(key<float>("weightTransferRiseRate", offsetof(C, weightTransferRiseRate)))
      ->add(key<float>("weightTransferFallRate", offsetof(C, weightTransferFallRate)))
      ->add(key<float>("antiRollFactor", offsetof(C, antiRollFactor)))
      ->add(key<float>("speedBoostDragFactor", offsetof(C, speedBoostDragFactor)));
  Class* wheel = WheelConfig::describe();
  cls->addInstance(new ObjectPointerMember(SymbolName("fl"), offsetof(C, fl), wheel));
  cls->addInstance(new ObjectPointerMember(SymbolName("fr"), offsetof(C, fr), wheel));
  cls->addInstance(new ObjectPointerMember(SymbolName("rl"), offsetof(C, rl), wheel));
  cls->addInstance(new ObjectPointerMember(SymbolName("rr"), offsetof(C, rr), wheel));
  cls->addInstance(new ObjectPointerMember(SymbolName("engine"), offsetof(C, engine), EngineConfig::describe()));
  cls->addInstance(new EmbeddedObjectMember(SymbolName("driver"), offsetof(C, driver), DriverConfig::describe()));
  return cls;
}
#pragma GCC diagnostic pop
