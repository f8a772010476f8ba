/*
 * Fills in the tuning values of one car and publishes them to the script system. setup restores
 * the defaults, stores the wheel and engine pointers, applies the named script object and then
 * checks the result, in that order, because each stage works on what the one before it left.
 * describe builds the class description that ties script key names to byte offsets in the object.
 * A new tuning field therefore needs a line in setDefaults as well as a key in describe.
 */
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
  // A fresh object carries the initialisers of the class declaration, so the default numbers are
  // written in one place. The fields are copied one by one instead of assigning the whole object,
  // which would also overwrite the driver's settings and the five configuration pointers. A field
  // left out here would keep the value of an earlier setup.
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
  // Defaults come first so that a key absent from the script ends up with its default, even when
  // the object is set up a second time.
  setDefaults();
  // The pointers must be in place before configure runs, since the keys fl, fr, rl, rr and engine
  // go through them to the objects they point at.
  fr = frConfig;
  fl = flConfig;
  rl = rlConfig;
  rr = rrConfig;
  engine = engineConfig;
  // The reports of the script's values name the car.
  rt::string context = "CarSimConfig '";
  // A null name only becomes an empty name in the report text; configure below still receives the
  // pointer as it was passed.
  context += configName ? configName : "";
  context += "'";
  ErrorStream::pushContext(context.c_str());
  configure(configName);
  // The checks follow configure because they judge the values the script wrote, and they run
  // before popContext so that their warnings still name the car. A null wheel pointer is skipped.
  checkMassProperties();
  for (WheelConfig* wheel : {fr, fl, rl, rr})
    if (wheel) wheel->checkValues();
  ErrorStream::popContext();
}

void CarSimConfig::checkMassProperties() {
  const CarSimConfig defaults;
  // Each row points at the live field, so writing through value repairs this object directly.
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
    // Zero fails the strict comparison, and NaN and infinity fail isfinite. A script mass of -5 is
    // logged and becomes 1480, while a mass of 0.5 passes.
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
  // Only the first call builds the description; later calls return the cached one, so the members
  // are not added twice.
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("CarSimConfig");
  using carsim::flagKey;
  using carsim::floatKey;
  using carsim::key;
  using C = CarSimConfig;
  // Offsets are taken from CarSimConfig itself, so reordering fields needs no change here, but a
  // field's type must keep matching the kind of key it is given.
  cls->add(floatKey("CarSimConfig", "mass", offsetof(C, mass)))
      ->add(floatKey("CarSimConfig", "Ixx", offsetof(C, Ixx)))
      ->add(floatKey("CarSimConfig", "Iyy", offsetof(C, Iyy)))
      ->add(floatKey("CarSimConfig", "Izz", offsetof(C, Izz)))
      ->add(floatKey("CarSimConfig", "Ixy", offsetof(C, Ixy)))
      ->add(floatKey("CarSimConfig", "b", offsetof(C, b)))
      ->add(floatKey("CarSimConfig", "c", offsetof(C, c)))
      ->add(floatKey("CarSimConfig", "tr", offsetof(C, tr)))
      ->add(floatKey("CarSimConfig", "Cx", offsetof(C, Cx)))
      ->add(floatKey("CarSimConfig", "S", offsetof(C, S)))
      ->add(flagKey("enableCountersteeringAssist", offsetof(C, enableCountersteeringAssist)))
      ->add(flagKey("joystickAutoReverse", offsetof(C, joystickAutoReverse)))
      ->add(flagKey("wheelAutoReverse", offsetof(C, wheelAutoReverse)))
      ->add(floatKey("CarSimConfig", "joystickDeadzone", offsetof(C, joystickDeadzone)))
      ->add(floatKey("CarSimConfig", "wheelDeadzone", offsetof(C, wheelDeadzone)))
      ->add(floatKey("CarSimConfig", "pedalsDeadzone", offsetof(C, pedalsDeadzone)))
      ->add(key<Math::Vector3>("geomOffset", offsetof(C, geomOffset)))
      ->add(floatKey("CarSimConfig", "bestSteer", offsetof(C, bestSteer)))
      ->add(floatKey("CarSimConfig", "maxSteer", offsetof(C, maxSteer)))
      ->add(floatKey("CarSimConfig", "bestSteerSpeed", offsetof(C, bestSteerSpeed)))
      ->add(floatKey("CarSimConfig", "maxSteerSpeed", offsetof(C, maxSteerSpeed)))
      ->add(floatKey("CarSimConfig", "bestSteerExp", offsetof(C, bestSteerExp)))
      ->add(floatKey("CarSimConfig", "steeringInputDamping", offsetof(C, steeringInputDamping)))
      ->add(floatKey("CarSimConfig", "steeringInputExpMin", offsetof(C, steeringInputExpMin)))
      ->add(floatKey("CarSimConfig", "steeringInputExpMax", offsetof(C, steeringInputExpMax)))
      ->add(floatKey("CarSimConfig", "handBrakeDamping", offsetof(C, handBrakeDamping)))
      ->add(floatKey("CarSimConfig", "weightTransferFactor", offsetof(C, weightTransferFactor)))
      ->add(floatKey("CarSimConfig", "weightTransferRiseRate", offsetof(C, weightTransferRiseRate)))
      ->add(floatKey("CarSimConfig", "weightTransferFallRate", offsetof(C, weightTransferFallRate)))
      ->add(floatKey("CarSimConfig", "antiRollFactor", offsetof(C, antiRollFactor)))
      ->add(floatKey("CarSimConfig", "speedBoostDragFactor", offsetof(C, speedBoostDragFactor)));
  Class* wheel = WheelConfig::describe();
  // The next five members are at the offsets of pointers, so a script reaches whichever object
  // setup stored there. The driver is embedded by value and is described at its own offset inside
  // this object.
  cls->addInstance(new ObjectPointerMember(SymbolName("fl"), offsetof(C, fl), wheel));
  cls->addInstance(new ObjectPointerMember(SymbolName("fr"), offsetof(C, fr), wheel));
  cls->addInstance(new ObjectPointerMember(SymbolName("rl"), offsetof(C, rl), wheel));
  cls->addInstance(new ObjectPointerMember(SymbolName("rr"), offsetof(C, rr), wheel));
  cls->addInstance(new ObjectPointerMember(SymbolName("engine"), offsetof(C, engine), EngineConfig::describe()));
  cls->addInstance(new EmbeddedObjectMember(SymbolName("driver"), offsetof(C, driver), DriverConfig::describe()));
  return cls;
}
#pragma GCC diagnostic pop
